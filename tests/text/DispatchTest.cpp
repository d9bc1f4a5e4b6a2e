/*
 * Checks how a text is cut into message parts, through SplitDispatch with a caller's array,
 * through SplitContent with a vector, and through a plain count. Parts of one text share a
 * reference taken from a process-wide counter. The last tests run splits on several threads at
 * once, to check that counter and the first reading of the settings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <vector>

#include "TextTestSupport.h"
#include "text/ConcatInfo.h"
#include "text/SplitDispatch.h"

namespace {

using texttest::Content;
using texttest::Parts;
using texttest::Repeat;

// A joined part holds 153 seven-bit characters, so 307 letters make 153 + 153 + 1. A maximum of 0
// asks only for the count, while one that is too small gives 0 and writes nothing, not even the
// parts that would fit.
TEST(SplitDispatch, MaxPartsCountsFillsOrRefuses) {
    texttest::TextHost host;
    const WString text = Repeat("a", 307);
    SMS_PARAM out[4];
    // The fill pattern makes any write visible: an untouched unitCount still reads 0x5A5A5A5A.
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(SplitDispatch(text.c_str(), 307, out, 0), 3);
    EXPECT_EQ(out[0].unitCount, 0x5A5A5A5Au);
    EXPECT_EQ(SplitDispatch(text.c_str(), 307, out, 2), 0);
    EXPECT_EQ(out[0].unitCount, 0x5A5A5A5Au);
    EXPECT_EQ(SplitDispatch(text.c_str(), 307, out, -1), 0);
    EXPECT_EQ(SplitDispatch(text.c_str(), 307, nullptr, 3), 0);
    EXPECT_EQ(SplitDispatch(text.c_str(), 307, out, 4), 3);
    EXPECT_EQ(out[2].unitCount, 1u);
    EXPECT_EQ(out[3].unitCount, 0x5A5A5A5Au);
}

TEST(SplitDispatch, WithoutDeviceInformationTheStandardSplitStillApplies) {
    texttest::TextHost host(false);
    host.WriteCustomize("operator=ZRN_Q527");
    const WString text = Repeat("a", 161);
    const std::vector<SMS_PARAM> parts = Parts(text);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(Content(parts[0]) + Content(parts[1]), text);
    EXPECT_EQ(parts[0].concatenated, 1);
    EXPECT_EQ(texttest::Count(text), 2);
    EXPECT_EQ(texttest::Count(WString()), 0);
}

// Empty and null differ: an empty text still gives one part, marked as stored and sent, while null
// leaves no parts at all.
TEST(SplitContent, EmptyTextGivesOneFreshPart) {
    texttest::TextHost host;
    std::vector<SMS_PARAM> parts(3, MakeFreshSmsParam());
    const unsigned short empty[] = {0};
    SplitContent(empty, parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].unitCount, 0u);
    EXPECT_EQ(parts[0].status, SMS_STATUS_STORED_SENT);
    EXPECT_EQ(parts[0].content[0], 0);

    SplitContent(nullptr, parts);
    EXPECT_TRUE(parts.empty());
}

// The four surplus entries must go, and status stays 0 here, unlike for the empty text above, so a
// caller that needs one sets it afterwards.
TEST(SplitContent, ReplacesTheListAndLeavesStatusToTheCaller) {
    texttest::TextHost host;
    std::vector<SMS_PARAM> parts(5, MakeFreshSmsParam());
    SplitContent(W("hi").c_str(), parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(Content(parts[0]), W("hi"));
    EXPECT_EQ(parts[0].status, 0);
    EXPECT_EQ(parts[0].number[0], 0);
    EXPECT_EQ(parts[0].priority, 0);
}

TEST(SplitConcurrency, SimultaneousSplitsNeverShareAReference) {
    texttest::TextHost host;
    const WString text = Repeat("a", 161);
    constexpr int kThreads = 8, kEach = 15;  // 2 references a split: 240 in all
    std::vector<std::vector<int>> seen(kThreads);
    texttest::RunTogether(kThreads, [&](int t) {
        for (int i = 0; i < kEach; ++i) {
            std::vector<SMS_PARAM> parts;
            SplitContent(text.c_str(), parts);
            const bool shared = parts.size() == 2 && parts[0].MR == parts[1].MR;
            // Each thread appends only to its own list, so no lock is needed. -1 marks a split
            // that didn't give two parts with one common reference.
            seen[static_cast<size_t>(t)].push_back(shared ? parts[0].MR : -1);
        }
    });
    std::set<int> distinct;
    for (const auto& list : seen)
        for (int ref : list) {
            EXPECT_NE(ref, -1);
            // insert reports false for a value already present, which would mean that two splits
            // got the same reference.
            EXPECT_TRUE(distinct.insert(ref).second) << "reference " << ref << " taken twice";
        }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(CurrentConcatReference(), 2 * kThreads * kEach);
}

TEST(SplitConcurrency, FirstPageSplitsOnSeveralThreadsAllUseTheSetting) {
    texttest::TextHost host;
    host.SetMode(1);
    host.WriteCustomize("singlesmmaxchars=100");
    const WString text = Repeat("a", 200);
    constexpr int kThreads = 8;
    std::atomic<int> right{0};
    texttest::RunTogether(kThreads, [&](int) {
        // The standard split would need just 2 parts for 200 letters, 153 + 47. A count of 3 shows
        // that the thread saw the setting, even while another was still reading it.
        if (texttest::Count(text) == 3) ++right;
    });
    EXPECT_EQ(right.load(), kThreads);
}

}  // namespace
