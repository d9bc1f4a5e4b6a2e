/*
 * Writes record times as digit text and turns such text back into epoch seconds. TimeTextToSeconds
 * chains the reading steps: SplitTimeText cuts out the pieces, IsValidTimeTextDate tests the date,
 * and JTime converts the result. The functions share no state.
 */
#include "model/TimeText.h"

#include <cstdint>
#include <cstdio>

#include "common/StringFunctions.h"
#include "platform/JTime.h"
#include "platform/QovaString.h"

namespace {

int ReadPiece(const unsigned short* text, int first, int count)
{
    // Room for the longest piece, the four-digit year, and a closing zero that stops the parse;
    // count must not exceed 4.
    unsigned short piece[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < count; ++i)
        piece[i] = text[first + i];
    return QOVA_wtoi(piece);
}

}  // namespace

std::string FormatTimeText(int year, int month, int day, int hour, int minute, int second)
{
    char buffer[64] = {0};
    std::snprintf(buffer, sizeof(buffer), "%04d%02d%02d%02d%02d%02d", year, month, day, hour,
                  minute, second);
    return std::string(buffer);
}

WString FormatTimeTextW(int year, int month, int day, int hour, int minute, int second)
{
    return MultiByteToWide(FormatTimeText(year, month, day, hour, minute, second), CP_SYSTEM);
}

bool SplitTimeText(const unsigned short* text, TimeTextFields* out)
{
    if (text == nullptr || out == nullptr)
        return false;
    // Stops at the first zero, so a short text is not read past its end; units after the
    // fourteenth are ignored.
    for (int i = 0; i < 14; ++i)
        if (text[i] == 0)
            return false;
    out->year = ReadPiece(text, 0, 4);
    out->month = ReadPiece(text, 4, 2);
    out->day = ReadPiece(text, 6, 2);
    out->hour = ReadPiece(text, 8, 2);
    out->minute = ReadPiece(text, 10, 2);
    out->second = ReadPiece(text, 12, 2);
    return true;
}

bool IsValidTimeTextDate(const TimeTextFields& fields)
{
    return fields.year >= 1900 && fields.month >= 1 && fields.month <= 12 && fields.day >= 1 &&
           fields.day <= 31;
}

bool TimeTextToSeconds(const unsigned short* text, int* seconds)
{
    TimeTextFields fields;
    // The order matters: fields is filled by the split before the date test reads it.
    if (seconds == nullptr || !SplitTimeText(text, &fields) || !IsValidTimeTextDate(fields))
        return false;
    *seconds = JTime(fields.year, fields.month, fields.day, fields.hour, fields.minute,
                     fields.second, 0)
                   .toTime_t();
    return true;
}

unsigned TimeDistanceSeconds(int a, int b)
{
    // The wrapped difference; as a signed 32-bit value it is negative above 2^31 - 1, and
    // then its magnitude is its negation (2^31 itself stays 2^31).
    const uint32_t diff = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
    // For a = 10 and b = 20 diff is 4294967286, and its negation gives 10.
    return diff <= 0x7FFFFFFFu ? diff : 0u - diff;
}
