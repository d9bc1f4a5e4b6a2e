// The time text: how it is written, split and checked, and the one-day distance.
#include <gtest/gtest.h>

#include <climits>

#include "common/StringFunctions.h"
#include "model/TimeText.h"
#include "platform/JTime.h"

// Pins down the fourteen-digit time text in both directions and the distance between two times in
// seconds. Formatting and splitting only convert, without judging the values. The reader that
// yields seconds adds a check of the date, and the tests hold it to the same verdict as the
// separate date check. No state is shared between the tests.
TEST(TimeText, WrittenAsFourteenZeroPaddedDigits)
{
    EXPECT_EQ(FormatTimeText(2000, 1, 5, 9, 3, 7), "20000105090307");
    EXPECT_EQ(FormatTimeText(0, 0, 0, 0, 0, 0), "00000000000000");
    EXPECT_EQ(FormatTimeTextW(2024, 12, 31, 23, 59, 58), W("20241231235958"));
}

TEST(TimeText, SplitNeedsFourteenUnits)
{
    struct Row {
        const char* text;
        bool split;
        TimeTextFields fields;
    };
    // Splitting asks only for length. Month 13 and minute 99 come through as they are, and the
    // unreadable month "ab" becomes 0.
    const Row rows[] = {
        {"2000010509030", false, {}},  // 13 units are not read
        {"", false, {}},
        {"20000105090307", true, {2000, 1, 5, 9, 3, 7}},
        {"20000105090307999", true, {2000, 1, 5, 9, 3, 7}},  // the rest is ignored
        {"18991332009961", true, {1899, 13, 32, 0, 99, 61}},  // split does not check
        {"2000ab05090307", true, {2000, 0, 5, 9, 3, 7}},
    };
    for (const Row& row : rows) {
        TimeTextFields f{-1, -1, -1, -1, -1, -1};
        EXPECT_EQ(SplitTimeText(W(row.text).c_str(), &f), row.split) << row.text;
        if (!row.split)
            continue;
        EXPECT_EQ(f.year, row.fields.year) << row.text;
        EXPECT_EQ(f.month, row.fields.month) << row.text;
        EXPECT_EQ(f.day, row.fields.day) << row.text;
        EXPECT_EQ(f.hour, row.fields.hour) << row.text;
        EXPECT_EQ(f.minute, row.fields.minute) << row.text;
        EXPECT_EQ(f.second, row.fields.second) << row.text;
    }
    TimeTextFields f;
    EXPECT_FALSE(SplitTimeText(nullptr, &f));
}

TEST(TimeText, ComparingReadersCheckTheDateOnly)
{
    struct Row {
        const char* text;
        bool valid;
    };
    const Row rows[] = {
        {"20000105090307", true},
        {"19000101000000", true},
        {"18991231235959", false},  // year 1899
        {"20000005090307", false},  // month 00
        {"20001305090307", false},  // month 13
        {"20000100090307", false},  // day 00
        {"20000132090307", false},  // day 32
        {"20000131000000", true},
        {"20001201000000", true},
        {"20000105999999", true},   // hour, minute and second are not tested
        {"2000010509030", false},   // 13 units
    };
    for (const Row& row : rows) {
        int seconds = 0;
        EXPECT_EQ(TimeTextToSeconds(W(row.text).c_str(), &seconds), row.valid) << row.text;
        TimeTextFields f;
        // A text that is too short yields no fields to judge, so the date check is compared only
        // after a successful split.
        if (SplitTimeText(W(row.text).c_str(), &f)) {
            EXPECT_EQ(IsValidTimeTextDate(f), row.valid) << row.text;
        }
    }
}

TEST(TimeText, SecondsAreThoseOfTheLocalTime)
{
    int seconds = 0;
    ASSERT_TRUE(TimeTextToSeconds(W("20000105090307").c_str(), &seconds));
    // Both sides use local time, so the expected value is not tied to one time zone.
    EXPECT_EQ(seconds, JTime(2000, 1, 5, 9, 3, 7, 0).toTime_t());
    int later = 0;
    ASSERT_TRUE(TimeTextToSeconds(W("20000106090307").c_str(), &later));
    // Widened before subtracting so that the difference cannot overflow an int.
    EXPECT_EQ(static_cast<long long>(later) - seconds, 86400);
}

TEST(TimeText, DistanceWrapsAroundThirtyTwoBits)
{
    struct Row {
        int a, b;
        unsigned distance;
    };
    // The distance is the shorter way around a circle of 2^32 seconds. INT_MIN + 100 and INT_MAX -
    // 100 are 100 + 100 + 1 = 201 apart across the wrap. The largest distance, 0x80000000, does
    // not fit an int, hence the unsigned result.
    const Row rows[] = {
        {86400, 0, 86400},
        {0, 86400, 86400},
        {0, 86401, 86401},
        {5, 5, 0},
        {INT_MAX, INT_MIN, 1},       // neighbours across the wrap
        {INT_MIN, INT_MAX, 1},
        {INT_MIN + 100, INT_MAX - 100, 201},
        {0, INT_MIN, 0x80000000u},   // as far apart as 32 bits allow
        {INT_MIN, 0, 0x80000000u},
        {-1, 1, 2},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TimeDistanceSeconds(row.a, row.b), row.distance) << row.a << " " << row.b;
}
