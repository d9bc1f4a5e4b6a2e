/*
 * Checks the standard split at its limits: 160 septets or 70 UCS2 units for a single part, 153 or
 * 67 for a concatenated one. Some cases go through Parts, the service's whole path, and are
 * compared with a table; others call SplitText or the bit-budget splitters directly to isolate one
 * step. The concatenation reference and the customised-alphabet flag are process-wide, so each
 * test builds a TextHost to reset them before it splits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TextTestSupport.h"
#include "platform/Gsm7bit.h"
#include "text/BitSplit.h"
#include "text/ConcatInfo.h"
#include "text/SplitText.h"

namespace {

using texttest::Content;
using texttest::Parts;
using texttest::Repeat;

struct SplitRow {
    const char* name;
    WString text;
    std::vector<unsigned> unitCounts;
    unsigned char coding;
};

// Checks the parts against the row and that they hold the text in order.
void ExpectParts(const SplitRow& row, const std::vector<SMS_PARAM>& parts) {
    // A failed ASSERT leaves only this helper, so the indexing below is skipped and the caller
    // goes on with its next row.
    ASSERT_EQ(parts.size(), row.unitCounts.size()) << row.name;
    WString joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].unitCount, row.unitCounts[i]) << row.name << " part " << i;
        // Content reads up to the terminating zero, so equal sizes show that the text ends exactly
        // at unitCount.
        EXPECT_EQ(Content(parts[i]).size(), row.unitCounts[i]) << row.name << " part " << i;
        EXPECT_EQ(parts[i].dataCoding, row.coding) << row.name << " part " << i;
        EXPECT_EQ(parts[i].TotalPack, parts.size()) << row.name;
        EXPECT_EQ(parts[i].Pack, i + 1) << row.name;
        EXPECT_EQ(parts[i].concatenated, parts.size() > 1 ? 1 : 0) << row.name;
        EXPECT_EQ(parts[i].MR, parts[0].MR) << row.name;
        EXPECT_EQ(parts[i].content[SMS_CONTENT_UNITS - 1], 0) << row.name;
        joined += Content(parts[i]);
    }
    EXPECT_EQ(joined, row.text) << row.name;
}

TEST(StandardSplit, PartsFollowTheSeptetAndUcs2Limits) {
    texttest::TextHost host;
    const WString cjk = W("\xe4\xb8\xad");
    // 81 euros are 162 septets; a 153-septet part holds 76 whole pairs, leaving 5. 81 letters and
    // 40 braces make 161: the first part takes 81 letters and 36 braces (81 + 72 = 153), which is
    // 117 units.
    const SplitRow rows[] = {
        {"160 GSM", Repeat("a", 160), {160}, 0},
        {"161 GSM", Repeat("a", 161), {153, 8}, 0},
        {"306 GSM", Repeat("a", 306), {153, 153}, 0},
        {"307 GSM", Repeat("a", 307), {153, 153, 1}, 0},
        {"80 euro", Repeat("\xe2\x82\xac", 80), {80}, 0},
        {"81 euro", Repeat("\xe2\x82\xac", 81), {76, 5}, 0},
        {"80 GSM + 40 ext", Repeat("a", 80) + Repeat("{", 40), {120}, 0},
        {"81 GSM + 40 ext", Repeat("a", 81) + Repeat("{", 40), {117, 4}, 0},
        // The euro would be the 153rd and 154th septet: it opens the second part.
        {"ext across 153", Repeat("a", 152) + W("\xe2\x82\xac") + Repeat("b", 10), {152, 11}, 0},
        {"ext ends at 153", Repeat("a", 151) + W("\xe2\x82\xac") + Repeat("b", 10), {152, 10}, 0},
        {"UCS2 70", cjk + Repeat("a", 69), {70}, 8},
        {"UCS2 71", cjk + Repeat("a", 70), {67, 4}, 8},
        {"UCS2 134", Repeat("a", 133) + cjk, {67, 67}, 8},
        {"UCS2 135", Repeat("a", 134) + cjk, {67, 67, 1}, 8},
        {"one char", W("x"), {1}, 0},
    };
    for (const SplitRow& row : rows) ExpectParts(row, Parts(row.text));
}

TEST(StandardSplit, CustomisedAlphabetLowersTheLimitsOnlyForTextsWithExtensionCharacters) {
    texttest::TextHost host;
    // Has to follow the host's construction, which clears the flag.
    CGsm7bit::m_bHaveCustomize = true;
    // With an extension character present, 155 septets is the most for a single part and 149 for a
    // concatenated one. 154 letters and a euro make 156: 149 letters, then 5 letters and the euro.
    const SplitRow rows[] = {
        {"155 septets with ext", Repeat("a", 153) + W("\xe2\x82\xac"), {154}, 0},
        {"156 septets with ext", Repeat("a", 154) + W("\xe2\x82\xac"), {149, 6}, 0},
        {"160 without ext", Repeat("a", 160), {160}, 0},
        {"161 without ext", Repeat("a", 161), {153, 8}, 0},
    };
    for (const SplitRow& row : rows) ExpectParts(row, Parts(row.text));
}

TEST(StandardSplit, BitBudgetsGiveTheirSeptetAndUcs2Capacities) {
    struct Row {
        const char* name;
        bool (*split)(const unsigned short*, int, std::vector<SMS_PARAM>&, bool);
        bool concatenated;
        int single7, part7, single16, part16;
    };
    // 160 septets and 70 UCS2 units are both 1120 bits. Called directly, the customised splitters
    // apply their lower capacity to plain letters too; the service's split keeps 160 for such
    // texts, as the test above shows.
    const Row rows[] = {
        {"gsm7 concatenated", SplitGsm7, true, 160, 153, 70, 67},
        {"gsm7 independent", SplitGsm7, false, 160, 160, 70, 70},
        {"customised concatenated", SplitGsm7Customize, true, 155, 149, 68, 65},
        {"customised independent", SplitGsm7Customize, false, 155, 155, 68, 68},
    };
    texttest::TextHost host;
    const WString cjk = W("\xe4\xb8\xad");
    for (const Row& r : rows) {
        struct Case {
            WString text;
            std::vector<unsigned> counts;
        };
        // Each capacity is tried exactly full and one unit over. In the concatenated rows the
        // overflow drops the first part to the smaller size: 161 gives 153 + 8, while independent
        // parts give 160 + 1.
        const Case cases[] = {
            {Repeat("a", r.single7), {static_cast<unsigned>(r.single7)}},
            {Repeat("a", r.single7 + 1),
             {static_cast<unsigned>(r.part7), static_cast<unsigned>(r.single7 + 1 - r.part7)}},
            {cjk + Repeat("a", r.single16 - 1), {static_cast<unsigned>(r.single16)}},
            {cjk + Repeat("a", r.single16),
             {static_cast<unsigned>(r.part16), static_cast<unsigned>(r.single16 + 1 - r.part16)}},
        };
        for (const Case& c : cases) {
            std::vector<SMS_PARAM> parts;
            EXPECT_TRUE(r.split(c.text.c_str(), static_cast<int>(c.text.size()), parts,
                                r.concatenated))
                << r.name;
            ASSERT_EQ(parts.size(), c.counts.size()) << r.name << " " << c.text.size();
            for (size_t i = 0; i < parts.size(); ++i)
                EXPECT_EQ(parts[i].unitCount, c.counts[i]) << r.name << " " << c.text.size();
        }
        std::vector<SMS_PARAM> none;
        // The length argument decides, not the text behind the pointer: 0 gives false and no part.
        EXPECT_FALSE(r.split(cjk.c_str(), 0, none, r.concatenated)) << r.name;
        EXPECT_TRUE(none.empty());
    }

    std::vector<SMS_PARAM> shortParts;
    const WString text = Repeat("a", 103);
    SplitGsm7Short(text.c_str(), 103, shortParts);
    ASSERT_EQ(shortParts.size(), 2u);
    EXPECT_EQ(shortParts[0].unitCount, 102u);
    EXPECT_EQ(shortParts[0].TotalPack, 0);  // not numbered
}

TEST(StandardSplit, EachPartIsClassifiedAfresh) {
    texttest::TextHost host;
    // The whole-text split goes UCS2 for one such character; the bit-budget split keeps
    // the parts before it 7-bit.
    const WString text = Repeat("a", 300) + W("\xe4\xb8\xad");
    const std::vector<SMS_PARAM> parts = Parts(text);
    ASSERT_EQ(parts.size(), 5u);  // UCS2 for the whole text: 301 / 67
    for (const SMS_PARAM& p : parts) EXPECT_EQ(p.dataCoding, 8);

    std::vector<SMS_PARAM> bits;
    // The second part closes at 147 units, below its 153, because the CJK character goes into a
    // UCS2 part of its own.
    SplitGsm7(text.c_str(), static_cast<int>(text.size()), bits, true);
    ASSERT_EQ(bits.size(), 3u);
    EXPECT_EQ(bits[0].unitCount, 153u);
    EXPECT_EQ(bits[0].dataCoding, 0);
    EXPECT_EQ(bits[1].unitCount, 147u);
    EXPECT_EQ(bits[1].dataCoding, 0);
    EXPECT_EQ(bits[2].unitCount, 1u);
    EXPECT_EQ(bits[2].dataCoding, 8);
}

TEST(StandardSplit, ReferenceRunsFrom1To255ThenWrapsTo0) {
    texttest::TextHost host;
    const WString two = Repeat("a", 161);
    // Calls SplitText directly, since Parts counts before it fills and would advance the reference
    // twice per text.
    auto split = [](const WString& text) {
        std::vector<SMS_PARAM> parts;
        SplitText(text.c_str(), static_cast<int>(text.size()), parts, true);
        return parts;
    };
    // The reset leaves the reference at 0 and a split advances it before use, so the first split
    // carries 1 and the 256th carries 0.
    for (int i = 1; i <= 256; ++i) {
        const std::vector<SMS_PARAM> parts = split(two);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0].MR, i % 256) << i;
        EXPECT_EQ(parts[1].MR, i % 256) << i;
    }
    // A one-part split carries the current reference with flag 0 and does not advance it.
    const std::vector<SMS_PARAM> single = split(W("hello"));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].MR, 0);
    EXPECT_EQ(single[0].concatenated, 0);
    EXPECT_EQ(single[0].TotalPack, 1);
    EXPECT_EQ(single[0].Pack, 1);
    // The first reference after the wrap is 1, which shows that the single part used none up.
    EXPECT_EQ(split(two)[0].MR, 1);
}

TEST(StandardSplit, CountingAdvancesTheReferenceLikeASplit) {
    texttest::TextHost host;
    const WString two = Repeat("a", 161);
    EXPECT_EQ(texttest::Count(two), 2);
    EXPECT_EQ(CurrentConcatReference(), 1);
    // SplitContent counts first and then fills: two steps.
    EXPECT_EQ(Parts(two)[0].MR, 3);
}

TEST(StandardSplit, MoreThan255PartsGiveNoPartAndKeepTheReference) {
    texttest::TextHost host;
    const WString cjk = W("\xe4\xb8\xad");
    struct Row {
        const char* name;
        WString text;
        size_t parts;
    };
    // 255 * 153 = 39015 septets and 255 * 67 = 17085 units reach the highest part number that one
    // octet can hold. One more unit needs a 256th part, and then the whole text is refused.
    const Row rows[] = {
        {"7-bit 255", Repeat("a", 255 * 153), 255},
        {"7-bit 256", Repeat("a", 255 * 153 + 1), 0},
        {"UCS2 255", cjk + Repeat("a", 255 * 67 - 1), 255},
        {"UCS2 256", cjk + Repeat("a", 255 * 67), 0},
    };
    for (const Row& r : rows) {
        // Earlier rows have moved the reference, so it is compared with its value just before this
        // split, not with 0.
        const unsigned char before = CurrentConcatReference();
        const std::vector<SMS_PARAM> parts = Parts(r.text);
        EXPECT_EQ(parts.size(), r.parts) << r.name;
        if (r.parts == 0) {
            EXPECT_EQ(CurrentConcatReference(), before) << r.name;
            EXPECT_EQ(texttest::Count(r.text), 0) << r.name;
        } else {
            EXPECT_EQ(parts.back().Pack, 255) << r.name;
            EXPECT_EQ(parts.back().TotalPack, 255) << r.name;
        }
    }
}

TEST(StandardSplit, IndependentPartsAreEachNumberedOneOfOne) {
    texttest::TextHost host;
    const WString text = Repeat("a", 161);
    std::vector<SMS_PARAM> parts;
    // Without concatenation a part has the full 160 septets instead of 153, so 161 letters give
    // 160 + 1.
    ASSERT_TRUE(SplitText(text.c_str(), 161, parts, false));
    ASSERT_EQ(parts.size(), 2u);
    for (const SMS_PARAM& p : parts) {
        EXPECT_EQ(p.TotalPack, 1);
        EXPECT_EQ(p.Pack, 1);
        EXPECT_EQ(p.concatenated, 0);
        EXPECT_EQ(p.MR, 0);
    }
    EXPECT_EQ(parts[0].unitCount, 160u);
    EXPECT_EQ(CurrentConcatReference(), 0);
}

TEST(StandardSplit, EmptyOrNullTextGivesNoPartFromTheSplitters) {
    texttest::TextHost host;
    std::vector<SMS_PARAM> parts;
    const unsigned short empty[] = {0};
    EXPECT_FALSE(SplitText(empty, 0, parts, true));
    EXPECT_FALSE(SplitText(nullptr, 5, parts, true));
    EXPECT_TRUE(parts.empty());
}

}  // namespace
