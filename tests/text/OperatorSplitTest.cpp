/*
 * Checks the split that the customize line operator=ZRN_Q527 selects in system mode 0: independent
 * parts of up to 102 septets or 45 characters. Each test builds a TextHost, which resets the
 * process-wide splitting state, writes the setting and then splits through Parts. The later tests
 * bound the selection: a near-miss name leaves the ordinary split in force, and page mode takes
 * precedence.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TextTestSupport.h"
#include "text/ConcatInfo.h"

namespace {

using texttest::Content;
using texttest::Parts;
using texttest::Repeat;

TEST(OperatorSplit, IndependentPartsOf102SeptetsOr45Characters) {
    texttest::TextHost host;
    host.WriteCustomize("operator=ZRN_Q527");
    const WString cjk = W("\xe4\xb8\xad");
    struct Row {
        const char* name;
        WString text;
        unsigned char coding;
        std::vector<unsigned> unitCounts;
    };
    // Counts are text units, not septets: 51 braces fill 102 septets with 51 units. 64 braces (128
    // septets) stay 7-bit, while 65 (130) go to coding 12. In the last row 101 + 2 septets would
    // make 103, so the euro moves whole to the second part.
    const Row rows[] = {
        {"102 septets", Repeat("a", 102), 0, {102}},
        {"103 septets", Repeat("a", 103), 0, {102, 1}},
        {"51 ext = 102 septets", Repeat("{", 51), 0, {51}},
        {"52 ext", Repeat("{", 52), 0, {51, 1}},
        {"64 ext", Repeat("{", 64), 0, {51, 13}},
        {"65 ext", Repeat("{", 65), 12, {45, 20}},
        {"UCS2 45", cjk + Repeat("a", 44), 12, {45}},
        {"UCS2 46", cjk + Repeat("a", 45), 12, {45, 1}},
        {"UCS2 200", Repeat("a", 199) + cjk, 12, {45, 45, 45, 45, 20}},
        {"extension across 102", Repeat("a", 101) + W("\xe2\x82\xac"), 0, {101, 1}},
    };
    for (const Row& r : rows) {
        const std::vector<SMS_PARAM> parts = Parts(r.text);
        ASSERT_EQ(parts.size(), r.unitCounts.size()) << r.name;
        WString joined;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].unitCount, r.unitCounts[i]) << r.name;
            EXPECT_EQ(parts[i].dataCoding, r.coding) << r.name;
            EXPECT_EQ(parts[i].TotalPack, 1) << r.name;
            EXPECT_EQ(parts[i].Pack, 1) << r.name;
            EXPECT_EQ(parts[i].concatenated, 0) << r.name;
            joined += Content(parts[i]);
        }
        EXPECT_EQ(joined, r.text) << r.name;
    }
    EXPECT_EQ(CurrentConcatReference(), 0);
}

TEST(OperatorSplit, OnlyTheExactOperatorNameSelectsIt) {
    texttest::TextHost host;
    const char* const others[] = {"operator=zrn_q527", "operator=ZRN_Q5270", "operator="};
    for (const char* setting : others) {
        host.WriteCustomize(setting);
        // 103 septets tell the splits apart: 102 + 1 under the operator, one part of 103
        // otherwise.
        const std::vector<SMS_PARAM> parts = Parts(Repeat("a", 103));
        ASSERT_EQ(parts.size(), 1u) << setting;
        EXPECT_EQ(parts[0].unitCount, 103u) << setting;
    }
    // Read afresh at every split.
    host.WriteCustomize("operator=ZRN_Q527");
    EXPECT_EQ(Parts(Repeat("a", 103)).size(), 2u);
}

TEST(OperatorSplit, PageModeWinsOverTheOperator) {
    texttest::TextHost host;
    host.WriteCustomize("operator=ZRN_Q527");
    host.SetMode(1);
    const std::vector<SMS_PARAM> parts = Parts(Repeat("a", 103));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].unitCount, 103u);
}

}  // namespace
