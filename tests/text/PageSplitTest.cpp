/*
 * Checks the split into pages that carry a printed prefix such as [1/2] instead of concatenation
 * data. The fixture puts the host into page mode and the tests split through Parts, then compare
 * unit counts, prefixes and the text left without them. Further tests call the prefix arithmetic
 * and CSMSSplitter directly. The page limit comes from a setting that is kept after its first
 * reading, so a test that tries several limits has to reset the text statics in between.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "text/ConcatInfo.h"
#include "text/PageNumber.h"
#include "text/SMSSplitter.h"

namespace {

using texttest::Content;
using texttest::Parts;
using texttest::Repeat;

// Page mode: any system mode but 0 and 2.
class PageSplit : public ::testing::Test {
protected:
    void SetUp() override { host.SetMode(1); }
    texttest::TextHost host;
};

// The text of the pages without their prefixes, checking each prefix on the way.
WString Unprefixed(const std::vector<SMS_PARAM>& parts, int width) {
    WString joined;
    for (const SMS_PARAM& p : parts) joined += Content(p).substr(static_cast<size_t>(width));
    return joined;
}

std::string Prefix(const SMS_PARAM& part, int width) {
    return WideToMultiByte(Content(part).substr(0, static_cast<size_t>(width)), 0);
}

TEST_F(PageSplit, AsciiPagesCarryTheirNumbersAndWidenPastNinePages) {
    // A five-unit prefix leaves 155 of 160 units: 155 + 45 characters, so the last page has 5 + 45
    // = 50 units.
    const WString text200 = Repeat("a", 200);
    std::vector<SMS_PARAM> parts = Parts(text200);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(Prefix(parts[0], 5), "[1/2]");
    EXPECT_EQ(parts[0].unitCount, 160u);
    EXPECT_EQ(Prefix(parts[1], 5), "[2/2]");
    EXPECT_EQ(parts[1].unitCount, 50u);
    EXPECT_EQ(Unprefixed(parts, 5), text200);

    // Nine pages of 155 hold 1395 characters, too few for 1600. With two-digit numbers the prefix
    // takes 7 units and a page holds 153, so ten full pages leave 70 and the last has 77 units.
    const WString text1600 = Repeat("b", 1600);
    parts = Parts(text1600);
    ASSERT_EQ(parts.size(), 11u);
    for (size_t i = 0; i < parts.size(); ++i) {
        char expected[32];
        snprintf(expected, sizeof expected, "[%02d/11]", static_cast<int>(i + 1));
        EXPECT_EQ(Prefix(parts[i], 7), expected);
        EXPECT_EQ(parts[i].unitCount, i < 10 ? 160u : 7u + 1600u - 10u * 153u);
    }
    EXPECT_EQ(Unprefixed(parts, 7), text1600);
    // Pages are linked only by their printed numbers, so the concatenation fields stay 0 and no
    // reference is used up.
    for (const SMS_PARAM& p : parts) {
        EXPECT_EQ(p.dataCoding, 0);
        EXPECT_EQ(p.MR, 0);
        EXPECT_EQ(p.TotalPack, 0);
        EXPECT_EQ(p.Pack, 0);
        EXPECT_EQ(p.concatenated, 0);
    }
    EXPECT_EQ(CurrentConcatReference(), 0);
}

TEST_F(PageSplit, CodingChoosesThePageLength) {
    const WString cjk = W("\xe4\xb8\xad");
    const WString eAcute = W("\xc3\xa9");
    struct Row {
        const char* name;
        WString text;
        unsigned char coding;
        std::vector<unsigned> unitCounts;
    };
    // With a prefix a UCS2 page holds 65 characters and an 8-bit page 135. The 102 characters of
    // the mixed row therefore split into 65 + 37, although the text begins with an 8-bit
    // character.
    const Row rows[] = {
        {"160 ASCII, no prefix", Repeat("a", 160), 0, {160}},
        {"UCS2 70", cjk + Repeat("a", 69), 8, {70}},
        {"UCS2 71", cjk + Repeat("a", 70), 8, {70, 5 + 6}},
        {"8-bit 140", eAcute + Repeat("a", 139), 4, {140}},
        {"8-bit 141", Repeat("a", 140) + eAcute, 4, {140, 5 + 6}},
        // A character above 0xFF after the first 8-bit one makes the whole text UCS2.
        {"8-bit then UCS2", eAcute + Repeat("a", 100) + cjk, 8, {70, 5 + 37}},
        // 0x80 and 0xFF are UCS2 by their codes.
        {"0x80", WString{0x80} + Repeat("a", 70), 8, {70, 5 + 6}},
        {"0xFF", WString{0xFF} + Repeat("a", 69), 8, {70}},
    };
    for (const Row& r : rows) {
        const std::vector<SMS_PARAM> parts = Parts(r.text);
        ASSERT_EQ(parts.size(), r.unitCounts.size()) << r.name;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].unitCount, r.unitCounts[i]) << r.name;
            EXPECT_EQ(parts[i].dataCoding, r.coding) << r.name;
        }
        if (parts.size() > 1) {
            EXPECT_EQ(Prefix(parts[0], 5), "[1/2]") << r.name;
            EXPECT_EQ(Unprefixed(parts, 5), r.text) << r.name;
        } else {
            EXPECT_EQ(Content(parts[0]), r.text) << r.name;
        }
    }
}

TEST_F(PageSplit, ModeChoosesBetweenPagesAndConcatenation) {
    // Both ways give two parts for 200 characters, so the flag and the first part's size tell them
    // apart: 160 units with the prefix, 153 concatenated.
    const WString text = Repeat("a", 200);
    struct Row {
        int mode;
        bool pages;
    };
    const Row rows[] = {{0, false}, {1, true}, {2, false}, {3, true}, {-1, true}};
    for (const Row& r : rows) {
        host.SetMode(r.mode);
        const std::vector<SMS_PARAM> parts = Parts(text);
        ASSERT_EQ(parts.size(), 2u) << r.mode;
        EXPECT_EQ(parts[0].concatenated, r.pages ? 0 : 1) << r.mode;
        EXPECT_EQ(parts[0].unitCount, r.pages ? 160u : 153u) << r.mode;
    }
}

TEST_F(PageSplit, LimitSettingIsReadOnceAndKept) {
    host.WriteCustomize("singlesmmaxchars=100");
    std::vector<SMS_PARAM> parts = Parts(Repeat("a", 200));
    ASSERT_EQ(parts.size(), 3u);  // 95 + 95 + 10 behind 5-unit prefixes
    EXPECT_EQ(parts[0].unitCount, 100u);
    EXPECT_EQ(parts[2].unitCount, 15u);

    // Under a limit of 160 this text would need two pages; three show that the first value still
    // applies.
    host.WriteCustomize("singlesmmaxchars=160");
    EXPECT_EQ(Parts(Repeat("a", 200)).size(), 3u);
}

TEST_F(PageSplit, UnusableLimitsFallBackTo160) {
    struct Row {
        const char* setting;
        WString text;
        std::vector<unsigned> unitCounts;
    };
    const WString cjk = W("\xe4\xb8\xad");
    // A rejected limit shows as pages of 160. A limit of 6 leaves one character a page at width 5,
    // but 20 characters then need 20 pages and a width of 7. A limit of 8 leaves 3, giving 9 = 3 +
    // 3 + 3.
    const Row rows[] = {
        {"singlesmmaxchars=0", Repeat("a", 200), {160, 50}},
        {"singlesmmaxchars=", Repeat("a", 200), {160, 50}},
        {"singlesmmaxchars=abc", Repeat("a", 200), {160, 50}},
        // No room for the prefix and a character: would divide by zero.
        {"singlesmmaxchars=5", Repeat("a", 12), {12}},
        {"singlesmmaxchars=5", Repeat("a", 200), {160, 50}},
        // Room at width 5 but not at the width the page count needs.
        {"singlesmmaxchars=6", Repeat("a", 20), {20}},
        {"singlesmmaxchars=-20", Repeat("a", 200), {160, 50}},
        // Parts beyond the 160 units of their field.
        {"singlesmmaxchars=200", Repeat("a", 300), {160, 150}},
        {"singlesmmaxchars=200", Repeat("a", 170), {160, 20}},
        // 7/16 of 10 leaves 4 UCS2 characters, too few for a prefix.
        {"singlesmmaxchars=10", cjk + Repeat("a", 99), {70, 5 + 35}},
        // Usable small limits stay.
        {"singlesmmaxchars=7", Repeat("a", 4), {4}},
        {"singlesmmaxchars=8", Repeat("a", 9), {8, 5 + 3, 5 + 3}},
    };
    for (const Row& r : rows) {
        // Without this reset the later rows would run on the first row's limit. The page mode
        // lives in the host and survives the reset.
        texttest::ResetTextStatics();
        host.WriteCustomize(r.setting);
        const std::vector<SMS_PARAM> parts = Parts(r.text);
        ASSERT_EQ(parts.size(), r.unitCounts.size()) << r.setting << " " << r.text.size();
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].unitCount, r.unitCounts[i]) << r.setting << " " << r.text.size();
            EXPECT_LE(parts[i].unitCount, 160u);
            EXPECT_EQ(parts[i].content[160], 0);
        }
    }
}

TEST_F(PageSplit, AtMost999Pages) {
    // Width 9 leaves 151 characters a page.
    const WString most = Repeat("a", 999 * 151);
    std::vector<SMS_PARAM> parts = Parts(most);
    ASSERT_EQ(parts.size(), 999u);
    EXPECT_EQ(Prefix(parts[0], 9), "[001/999]");
    EXPECT_EQ(Prefix(parts[998], 9), "[999/999]");
    // One character more would need a 1000th page, which three digits can't number; the answer is
    // no part at all rather than a shortened text.
    EXPECT_TRUE(Parts(most + W("a")).empty());
    EXPECT_EQ(texttest::Count(most + W("a")), 0);
}

TEST(PageNumber, WidthGrowsWithThePageCount) {
    struct Row {
        int length, limit;
        int width, pages, full, rest, per;
    };
    // 1396 characters overflow nine pages of 155, and at 153 become 9 full pages plus 19. 15148
    // overflow 99 pages of 153, and at 151 give 100 full pages plus 48, so the count goes from 99
    // straight to 101.
    const Row rows[] = {
        {200, 160, 5, 2, 1, 45, 155},
        {155 * 9, 160, 5, 9, 9, 0, 155},
        {155 * 9 + 1, 160, 7, 10, 9, 19, 153},
        {153 * 99, 160, 7, 99, 99, 0, 153},
        {153 * 99 + 1, 160, 9, 101, 100, 48, 151},
    };
    for (const Row& r : rows) {
        int pages = 0, full = 0, rest = 0, per = 0;
        EXPECT_EQ(CalcPageNumberWidth(5, r.length, r.limit, &pages, &full, &rest, &per), r.width)
            << r.length;
        EXPECT_EQ(pages, r.pages) << r.length;
        EXPECT_EQ(full, r.full) << r.length;
        EXPECT_EQ(rest, r.rest) << r.length;
        EXPECT_EQ(per, r.per) << r.length;
    }
    int pages = 0, full = 0, rest = 0, per = 0;
    EXPECT_EQ(CalcPageNumberWidth(5, 10, 5, &pages, &full, &rest, &per), -1);
}

TEST(PageNumber, PrefixDigitsHaveLeadingZeros) {
    struct Row {
        int width, index, count;
        const char* prefix;
    };
    const Row rows[] = {{5, 2, 7, "[3/7]"}, {7, 2, 12, "[03/12]"}, {9, 2, 120, "[003/120]"}};
    for (const Row& r : rows) {
        // The zeroed array ends the prefix for the conversion. The index counts from 0, so 2
        // prints as 3.
        unsigned short units[16] = {};
        WritePageNumberTotal(r.width, r.count, units);
        WritePageNumberIndex(r.width, r.index, units);
        EXPECT_EQ(WideToMultiByte(units, 0), r.prefix);
    }
}

TEST(PageSplitHandOut, ArrayTooSmallStaysUnwritten) {
    texttest::TextHost host;
    const WString text = Repeat("a", 200);
    CSMSSplitter splitter;
    SMS_PARAM out[2];
    // The fill pattern makes a write visible: unitCount reads 0x5A5A5A5A until something is stored
    // there.
    std::memset(out, 0x5A, sizeof out);
    // A capacity of 0 asks only for the count, 1 is too small for the two pages and gives 0, and 2
    // is filled.
    EXPECT_EQ(splitter.SplitWithPageNumber(text.c_str(), 200, out, 0, 160), 2);
    EXPECT_EQ(splitter.SplitWithPageNumber(text.c_str(), 200, out, 1, 160), 0);
    EXPECT_EQ(out[0].unitCount, 0x5A5A5A5Au);
    EXPECT_EQ(splitter.SplitWithPageNumber(text.c_str(), 200, out, 2, 160), 2);
    EXPECT_EQ(out[1].unitCount, 50u);
}

}  // namespace
