// The send path with parts the test chooses: splits that the text rules give only rarely.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedTextMembers.h"
#include "SendTestSupport.h"
#include "sim/SimRecords.h"

using sendtest::SendRig;
// Scripts a split, runs a whole send through SendRig, and compares what the modem took with the
// parts and the sent-box record. The script is shared by the process, so it is set before Send and
// must last until the send has ended. ScopedSplit therefore stands before the rig, which is then
// destroyed first.
typedef std::vector<std::string> Texts;

namespace {

SMS_PARAM Part(const std::string& text) {
    SMS_PARAM part = MakeFreshSmsParam();
    smssim::SetTextField(part.content, SMS_CONTENT_UNITS, text);
    // Counts bytes, which equals the number of characters only for ASCII text: "three" gives 5.
    part.unitCount = static_cast<uint32_t>(text.size());
    return part;
}

// Ends the script with the test.
class ScopedSplit {
public:
    explicit ScopedSplit(const std::vector<SMS_PARAM>& parts) { sendtest::ScriptSplit(parts); }
    ~ScopedSplit() { sendtest::EndSplitScript(); }
    ScopedSplit(const ScopedSplit&) = delete;
    ScopedSplit& operator=(const ScopedSplit&) = delete;
};

}  // namespace

TEST(SendPathSplit, EmptyPartAmongSeveralIsSkippedAndCountsAsDone) {
    ScopedSplit split({Part("one"), Part(""), Part("three")});
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    ASSERT_EQ(rig.Send("111,222", "whatever"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    // Three parts for two numbers would be six messages; without the empty one four go out.
    EXPECT_EQ(rig.SentTexts(), Texts({"one", "three", "one", "three"}));
    EXPECT_EQ(rig.SentNumbers(), Texts({"111", "111", "222", "222"}));
    const std::vector<sendtest::RecordSeen> saved = rig.callback.Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].number, "111;222");
    EXPECT_EQ(saved[0].sendResult, 0);
    // The record keeps the text given to Send, not the scripted parts.
    EXPECT_EQ(saved[0].content, "whatever");
}

TEST(SendPathSplit, EveryPartGoesWithStatusSentAndItsOwnFields) {
    SMS_PARAM first = Part("x");
    first.MR = 9;
    first.TotalPack = 2;
    first.Pack = 1;
    first.dataCoding = 8;
    first.concatenated = 1;
    // Starts at 0, so the 3 seen at the modem must come from the send.
    first.status = 0;
    SMS_PARAM second = first;
    second.Pack = 2;
    ScopedSplit split({first, second});
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    ASSERT_EQ(rig.Send("111", "x"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    const std::vector<SMS_PARAM> sent = rig.modem.SentParts();
    ASSERT_EQ(sent.size(), 2u);
    for (size_t k = 0; k < sent.size(); ++k) {
        EXPECT_EQ(sent[k].status, 3);
        EXPECT_EQ(sent[k].MR, 9);
        EXPECT_EQ(sent[k].TotalPack, 2);
        EXPECT_EQ(sent[k].Pack, k + 1);
        EXPECT_EQ(sent[k].dataCoding, 8);
        EXPECT_EQ(sent[k].concatenated, 1);
    }
}
