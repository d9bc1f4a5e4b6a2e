// The send path, driven as the host drives it, against the simulated modem: the request,
// the recipient loop and its waits, cancels, and the records kept in the sent box.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SendTestSupport.h"
#include "TestPlatform.h"
#include "model/RecordValues.h"
#include "platform/HostLookup.h"
#include "text/CharMapPath.h"
#include "text/SMSCharMap.h"

using sendtest::RecordSeen;
using sendtest::SendRig;
using smssim::SendPlan;
// Runs sends through a SendRig, whose service works on its own thread against a simulated modem
// and a recording store. A test normally sets up settings and modem plans, starts the service,
// calls Send and waits for the send to end before it compares results. Held plans stop a send at a
// known part, so that a cancel or a device loss falls at a chosen moment. Results are read at
// three levels: parts taken by the modem, part reports and saved records at the callback, and
// trace lines.
typedef CSMSServiceTestAccess Access;
typedef std::vector<std::string> Texts;

namespace {

const char kCancel[] = "CSMSServiceImpl::Send() send cancel";
const char kSuccess[] = "CSMSServiceImpl::Send() send success";
const char kFailed[] = "CSMSServiceImpl::Send() send failed";
const char kTimeOut[] = "CSMSServiceImpl::Send() JEVENT_WAIT_TIME_OUT";
// The line ending in 0 is expected before the one ending in 1 when a cancel stops a send. The line
// ending in 1 is also expected when a lost device ends the recipient loop early, but not when the
// recipient list is merely empty.
const char kCanceled0[] = "CSMSServiceImpl::Send() m_hEventCanceled.SetEvent()0";
const char kCanceled1[] = "CSMSServiceImpl::Send() m_hEventCanceled.SetEvent()1";
const char kRefused[] = "Get At's SMSSendMsg API Fails! ";
const char kSendEnd[] = "send end";

// 153 septets per concatenated part: 200 letters are 2 parts, 400 are 3.
const std::string kTwoParts(200, 'a');
const std::string kThreeParts(400, 'b');

// Keeps order and duplicates, so a recipient with two reported parts appears twice.
std::vector<std::string> Numbers(const std::vector<RecordSeen>& records) {
    std::vector<std::string> out;
    for (const RecordSeen& r : records) out.push_back(r.number);
    return out;
}

std::vector<int> Results(const std::vector<RecordSeen>& records) {
    std::vector<int> out;
    for (const RecordSeen& r : records) out.push_back(r.sendResult);
    return out;
}

// The sent-box records as "number=result".
Texts Stored(const SendRig& rig) {
    Texts out;
    // Saved() holds the records announced to the callback. One that the store refused is missing
    // here, although AddRecord was called for it.
    for (const RecordSeen& r : rig.callback.Saved())
        out.push_back(r.number + "=" + std::to_string(r.sendResult));
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The request and the recipients

TEST(SendPath, OnePartTextToTwoNumbersIsStoredOnceAsSent) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    ASSERT_EQ(rig.Send("111,222", "hello"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());

    EXPECT_EQ(rig.SentNumbers(), Texts({"111", "222"}));
    EXPECT_EQ(rig.SentTexts(), Texts({"hello", "hello"}));
    for (const SMS_PARAM& part : rig.modem.SentParts()) EXPECT_EQ(part.status, 3);

    // The callback gets one report per part and recipient, apart from the single sent-box record
    // checked below.
    const std::vector<RecordSeen> parts = rig.callback.Parts();
    EXPECT_EQ(Numbers(parts), Texts({"111", "222"}));
    EXPECT_EQ(Results(parts), std::vector<int>({0, 0}));

    const std::vector<RecordSeen> saved = rig.callback.Saved();
    // Recipients that end with the same result share one record. Their numbers are joined with a
    // semicolon, although the request used a comma.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].number, "111;222");
    EXPECT_EQ(saved[0].sendResult, 0);
    EXPECT_EQ(saved[0].content, "hello");
    EXPECT_EQ(saved[0].position, SMS_POS_SENT);
    EXPECT_EQ(saved[0].initialPosition, SMS_POS_SENT);
    EXPECT_EQ(saved[0].time.size(), 14u);
    EXPECT_EQ(rig.local.Count("AddRecord"), 1);
    EXPECT_TRUE(rig.trace.Contains(kSendEnd));
}

TEST(SendPath, RecipientsAreSplitAtEveryCommaAndSemicolon) {
    struct Row {
        const char* recipients;
        Texts numbers;        // as the device gets them
        const char* stored;   // the sent record's number; null: nothing stored
    };
    // Empty pieces between separators are dropped, but blanks are kept: "111; 333" gives "111" and
    // " 333" with its leading space. The stored list is joined with semicolons whatever separator
    // came in, so "a,b;c" becomes "a;b;c".
    const Row rows[] = {
        {"111;;222,", {"111", "222"}, "111;222"},
        {"111; 333", {"111", " 333"}, "111; 333"},
        {"a,b;c", {"a", "b", "c"}, "a;b;c"},
        {",;;,", {}, nullptr},
        {"", {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.recipients);
        SendRig rig;
        ASSERT_NE(rig.Start(), nullptr);
        // A list without any number is still accepted with 0 and runs to its normal end; it just
        // sends and stores nothing.
        ASSERT_EQ(rig.Send(row.recipients, "hi"), 0);
        ASSERT_TRUE(rig.WaitSendEnd());
        EXPECT_EQ(rig.SentNumbers(), row.numbers);
        if (row.stored == nullptr) {
            EXPECT_EQ(rig.local.Count("AddRecord"), 0);
            EXPECT_TRUE(rig.callback.Saved().empty());
            // Running out of recipients is a normal end, so the line for a loop that was stopped
            // early must not appear.
            EXPECT_FALSE(rig.trace.Contains(kCanceled1));
        } else {
            EXPECT_EQ(Stored(rig), Texts({std::string(row.stored) + "=0"}));
        }
        EXPECT_TRUE(rig.trace.Contains(kSendEnd));
    }
}

TEST(SendPath, NullArgumentsAndMissingDeviceServiceAreRefused) {
    {
        SendRig rig;
        ASSERT_NE(rig.Start(), nullptr);
        const WString text = W("x");
        EXPECT_EQ(rig.service->SendMsg(nullptr, text.c_str()), -1);
        EXPECT_EQ(rig.service->SendMsg(text.c_str(), nullptr), -1);
        // One line for each of the two refused SendMsg calls. The count is taken before
        // CancelSendMsg is called with null, so that call is not covered by it.
        EXPECT_EQ(rig.trace.Count("Number UnValid"), 2u);
        EXPECT_EQ(rig.service->CancelSendMsg(nullptr), -1);
        EXPECT_EQ(rig.modem.Log().Count("SMSSendMsg"), 0);
    }
    {
        // Clears one bit of the service mask, so the rig starts with everything except the device
        // communication service.
        SendRig rig(smssim::kAllServices & ~smssim::kQuenloService);
        ASSERT_NE(rig.Start(), nullptr);
        // A marker that no count of unsent parts can equal. If it is still there after the call,
        // the output was not written.
        int notSent = -7;
        EXPECT_EQ(rig.Send("111", "x"), -1);
        EXPECT_EQ(rig.Cancel(&notSent), -1);
        EXPECT_EQ(notSent, -7);
        // The arguments are valid here, so the refusal must not be logged as a bad number.
        EXPECT_FALSE(rig.trace.Contains("Number UnValid"));
    }
}

TEST(SendPath, SendWhileASendRunsIsRefusedAndNeverSent) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    // The modem takes a held part but gives no result until AnswerHeld, which keeps the first send
    // running for as long as the test needs.
    rig.modem.PlanSend(SendPlan::Held());
    ASSERT_EQ(rig.Send("111", "first"), 0);
    // Waiting for the held part makes sure the thread is in the middle of the send before the
    // second request comes.
    ASSERT_TRUE(smstest::WaitUntil([&] { return rig.modem.HeldCount() == 1; }));

    EXPECT_EQ(rig.Send("222", "second"), -1);
    EXPECT_TRUE(rig.trace.Contains(
        "CSMSServiceImpl::SendMsg() a send is running, the message is not taken"));

    ASSERT_TRUE(rig.modem.AnswerHeld(0));
    ASSERT_TRUE(rig.WaitSendEnd());
    // The refused text is dropped, not queued: it goes out neither now nor with the third message
    // further down.
    EXPECT_EQ(rig.SentTexts(), Texts({"first"}));
    EXPECT_EQ(Stored(rig), Texts({"111=0"}));

    // Once the send has ended the thread takes the next one.
    ASSERT_EQ(rig.Send("333", "third"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    EXPECT_EQ(rig.SentTexts(), Texts({"first", "third"}));
    EXPECT_EQ(rig.SentNumbers(), Texts({"111", "333"}));
}

// ---------------------------------------------------------------------------------------
// Cancel

TEST(SendPath, CancelStopsAfterThePartInFlightAndCountsWhatIsLeft) {
    struct Row {
        const char* name;
        std::string text;
        int partsBeforeHeld;  // parts answered sent before the one held in flight
        int heldResult;       // the held part's result once the cancel is in
        // With i and k counted from 0, the count is (recipients - i) x parts - k - 1. Row one
        // stops at i = 0, k = 1 with 3 parts: 2 x 3 - 1 - 1 = 4. The other rows stop at i = 1, k =
        // 0 with 2 parts: 1 x 2 - 0 - 1 = 1. A held part counts as used up even when it fails.
        int unsent;
        // The recipient being served is filed by the result of its part in flight. In row one 111
        // is stored as sent although its third part never went out, while 222, not yet begun, is
        // stored with 1. In row two the held part of 222 succeeds, so both numbers share one
        // record; in row three it fails and they are separated.
        Texts stored;
        Texts lines;          // logged in this order
    };
    const Row rows[] = {
        {"3 parts, part 2 of the first recipient", kThreeParts, 1, 0, 4,
         {"111=0", "222=1"}, {kCancel, kSuccess, kCanceled0, kCanceled1, kSendEnd}},
        {"2 parts, part 1 of the second recipient", kTwoParts, 2, 0, 1,
         {"111;222=0"}, {kCancel, kSuccess, kCanceled0, kCanceled1, kSendEnd}},
        {"2 parts, part 1 of the second recipient fails", kTwoParts, 2, 1, 1,
         {"111=0", "222=1"}, {kCancel, kFailed, kCanceled0, kCanceled1, kSendEnd}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SendRig rig;
        ASSERT_NE(rig.Start(), nullptr);
        // Plans are used up in order, one per part, so these let the leading parts through and the
        // next plan catches the part to be held.
        for (int k = 0; k < row.partsBeforeHeld; ++k) rig.modem.PlanSend(SendPlan::Sent());
        rig.modem.PlanSend(SendPlan::Held());
        ASSERT_EQ(rig.Send("111,222", row.text), 0);
        // Without this wait the cancel could arrive during an earlier part, and the unsent count
        // and the records would differ from the row.
        ASSERT_TRUE(smstest::WaitUntil([&] { return rig.modem.HeldCount() == 1; }));

        // The send still waits for the part in flight: -1, and the count is kept.
        int notSent = -7;
        EXPECT_EQ(rig.Cancel(&notSent), -1);
        EXPECT_EQ(notSent, -7);
        EXPECT_TRUE(rig.trace.Contains("Enter CancelSendMsg(), WaitForSingleObject"));
        EXPECT_TRUE(rig.trace.Contains("leave CancelSendMsg(), WaitForSingleObject"));

        // The result comes only after the cancel is in. That fixes the order of the trace: the
        // cancel line first, then success or failure of the part in flight, then the two event
        // lines.
        ASSERT_TRUE(rig.modem.AnswerHeld(row.heldResult));
        ASSERT_TRUE(rig.WaitSendEnd());
        // The held part is the last one handed over; nothing follows it once the cancel has been
        // seen.
        EXPECT_EQ(rig.modem.SentCount(), row.partsBeforeHeld + 1);
        EXPECT_EQ(Stored(rig), row.stored);
        EXPECT_TRUE(sendtest::LoggedInOrder(rig.trace.Texts(), row.lines));

        // With no send running the count is handed out once, then cleared.
        EXPECT_EQ(rig.Cancel(&notSent), 0);
        EXPECT_EQ(notSent, row.unsent);
        EXPECT_EQ(rig.Cancel(&notSent), 0);
        EXPECT_EQ(notSent, 0);
    }
}

TEST(SendPath, CancelWithoutASendAnswersZeroUnsent) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    int notSent = -7;
    EXPECT_EQ(rig.Cancel(&notSent), 0);
    EXPECT_EQ(notSent, 0);
    // With no send running there is nothing to wait for, so the call answers at once and the lines
    // around the wait are not logged.
    EXPECT_FALSE(rig.trace.Contains("Enter CancelSendMsg(), WaitForSingleObject"));
}

TEST(SendPath, NextSendClearsTheCountOfACanceledOne) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    rig.modem.PlanSend(SendPlan::Held());
    ASSERT_EQ(rig.Send("111,222", "x"), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return rig.modem.HeldCount() == 1; }));
    int notSent = 0;
    EXPECT_EQ(rig.Cancel(&notSent), -1);
    ASSERT_TRUE(rig.modem.AnswerHeld(0));
    // The canceled send leaves (2 - 0) x 1 - 0 - 1 = 1 unsent part. The test does not ask for it
    // here, because a successful Cancel would clear the count itself and hide whether the next
    // send does.
    ASSERT_TRUE(rig.WaitSendEnd());

    ASSERT_EQ(rig.Send("333", "y"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    EXPECT_EQ(rig.Cancel(&notSent), 0);
    EXPECT_EQ(notSent, 0);
}

TEST(SendPath, CancelMadeAsSoonAsSendMsgAnswersIsHonoured) {
    struct Row {
        const char* name;
        bool earlierCanceled;  // the earlier send left an unsent count behind
    };
    const Row rows[] = {{"earlier send ended", false}, {"earlier send canceled", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SendRig rig;
        ASSERT_NE(rig.Start(), nullptr);
        // Marks the output as unwritten; in the canceled case the count left behind is
        // deliberately not collected before the next send.
        int notSent = -7;
        if (row.earlierCanceled) {
            rig.modem.PlanSend(SendPlan::Held());
            ASSERT_EQ(rig.Send("888,999", "earlier"), 0);
            ASSERT_TRUE(smstest::WaitUntil([&] { return rig.modem.HeldCount() == 1; }));
            EXPECT_EQ(rig.Cancel(&notSent), -1);
            ASSERT_TRUE(rig.modem.AnswerHeld(0));
        } else {
            ASSERT_EQ(rig.Send("999", "earlier"), 0);
        }
        ASSERT_TRUE(rig.WaitSendEnd());
        // The modem and the callback keep what earlier sends produced, so the sizes are noted here
        // and only later entries are compared.
        const size_t sentBefore = rig.modem.SentParts().size();
        const size_t savedBefore = rig.callback.Saved().size();

        {
            // The send is accepted but its thread waits at its first step, so the cancel
            // comes before the thread has done anything.
            CAutoLocker held(&Access::SendMutex(rig.service));
            ASSERT_EQ(rig.Send("111,222", kThreeParts), 0);
            notSent = -7;
            // The cancel must survive the start of the thread. A thread that cleared the cancel as
            // its first step would lose this one and go on to send all six parts.
            EXPECT_EQ(rig.Cancel(&notSent), -1);
            EXPECT_EQ(notSent, -7);
        }
        ASSERT_TRUE(rig.WaitSendEnd());

        // The part that was going out when the send saw the cancel, and nothing after it.
        const Texts numbers = rig.SentNumbers();
        EXPECT_EQ(Texts(numbers.begin() + static_cast<long>(sentBefore), numbers.end()),
                  Texts({"111"}));
        // The one part of 111 that went out succeeded, so 111 is stored as sent although two of
        // its parts are missing. The second recipient was never begun and is stored with 1.
        const Texts stored = Stored(rig);
        EXPECT_EQ(Texts(stored.begin() + static_cast<long>(savedBefore), stored.end()),
                  Texts({"111=0", "222=1"}));
        // (2 - 0) x 3 - 0 - 1, handed out once.
        EXPECT_EQ(rig.Cancel(&notSent), 0);
        EXPECT_EQ(notSent, 5);
        EXPECT_EQ(rig.Cancel(&notSent), 0);
        EXPECT_EQ(notSent, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Failures of a part

TEST(SendPath, FailedPartDropsTheRestOfItsRecipientOnly) {
    struct Row {
        const char* name;
        SendPlan first;
        // A refused part is missing from this list because the device never took it, though the
        // call itself still counts. A part that fails later was taken and is listed.
        Texts taken;  // numbers of the parts the device took
        const char* line;
    };
    const Row rows[] = {
        {"result 1", SendPlan::Failed(1), {"111", "222", "222"}, kFailed},
        {"result 7", SendPlan::Failed(7), {"111", "222", "222"}, kFailed},
        {"refused", SendPlan::Refused(), {"222", "222"}, kRefused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SendRig rig;
        ASSERT_NE(rig.Start(), nullptr);
        rig.modem.PlanSend(row.first);
        ASSERT_EQ(rig.Send("111,222", kTwoParts), 0);
        ASSERT_TRUE(rig.WaitSendEnd());

        // Two recipients with two parts would need four calls. The first part of 111 fails, its
        // second is dropped, and both parts of 222 still go out: 1 + 2 = 3.
        EXPECT_EQ(rig.modem.Log().Count("SMSSendMsg"), 3);
        EXPECT_EQ(rig.SentNumbers(), row.taken);
        const std::vector<RecordSeen> parts = rig.callback.Parts();
        EXPECT_EQ(Numbers(parts), Texts({"111", "222", "222"}));
        // Reports carry 1 for any of these failures: the device's own result 7 is not passed on.
        EXPECT_EQ(Results(parts), std::vector<int>({1, 0, 0}));
        // The record of the successful numbers is stored before that of the failed ones, whatever
        // the order of the recipients, so 222 comes before 111 here.
        EXPECT_EQ(Stored(rig), Texts({"222=0", "111=1"}));
        EXPECT_TRUE(rig.trace.Contains(row.line));
    }
}

TEST(SendPath, PartWithoutResultTimesOutAndTheNextRecipientIsTried) {
    // Shortens the wait for a part's result. The held part is never answered in this test, so only
    // the end of that wait lets the send go on.
    sendtest::ScopedPartWait shortWait(100);
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    rig.modem.PlanSend(SendPlan::Held());
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.Send("111,222", "x"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    // Shows that the shortened wait was really used; the time covers the whole send, including the
    // second recipient.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));

    const std::vector<RecordSeen> parts = rig.callback.Parts();
    EXPECT_EQ(Numbers(parts), Texts({"111", "222"}));
    EXPECT_EQ(Results(parts), std::vector<int>({1, 0}));
    EXPECT_EQ(Stored(rig), Texts({"222=0", "111=1"}));
    // Only the first part is planned as held. The second recipient's part gets the modem's default
    // answer and succeeds, hence a single time-out.
    EXPECT_EQ(rig.trace.Count(kTimeOut), 1u);
}

TEST(SendPath, DeviceLostWhileAPartWaitsFailsEveryRecipientLeft) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    rig.modem.PlanSend(SendPlan::Held());
    ASSERT_EQ(rig.Send("111,222,333", kTwoParts), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return rig.modem.HeldCount() == 1; }));
    rig.modem.LoseDevice();
    ASSERT_TRUE(rig.WaitSendEnd());
    // The send and the modem finish independently, so both must be at rest before the calls and
    // statuses are compared.
    ASSERT_TRUE(rig.modem.WaitIdle());

    // Of the six parts only the first was handed over. The loss ends the recipient loop, yet the
    // two numbers that were never tried are stored as failed together with the first.
    EXPECT_EQ(rig.modem.Log().Count("SMSSendMsg"), 1);
    EXPECT_EQ(Stored(rig), Texts({"111;222;333=1"}));
    EXPECT_TRUE(sendtest::LoggedInOrder(rig.trace.Texts(), {kFailed, kCanceled1, kSendEnd}));
    const std::vector<int> statuses = rig.callback.Statuses();
    // Guards the next line, where stepping back two entries from the end of a shorter vector would
    // be undefined. Only the last two statuses are compared, because earlier ones may stem from
    // the start.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(std::vector<int>(statuses.end() - 2, statuses.end()), std::vector<int>({3, 8}));
}

// The device communication service of the modem, with a test's own hand-over of a part:
// the device can come and go at the chosen moment of a send.
class HookedQuenlo : public IQuenloService {
public:
    // The hook gets the wrapped service as well, so it can act before or after the real hand-over,
    // and its return value is what the send sees as taken or refused.
    typedef std::function<bool(IQuenloService& inner, SMS_PARAM* part, int* err)> SendHook;
    // The wrapped service is borrowed, not owned, and must outlive this object. The hook runs on
    // the thread that sends, not on the test's own.
    HookedQuenlo(IQuenloService* inner, SendHook send) : m_inner(inner), m_send(send) {}
    bool RegQuenloEvent(IQuenloEvent* s) override { return m_inner->RegQuenloEvent(s); }
    bool DeRegQuenloEvent(IQuenloEvent* s) override { return m_inner->DeRegQuenloEvent(s); }
    bool SMSSaveMsg(int m, SMS_PARAM* p, int* i, int* e) override {
        return m_inner->SMSSaveMsg(m, p, i, e);
    }
    bool SMSReadNewMsg(int m, int i, SMReadRecord* o, int* e) override {
        return m_inner->SMSReadNewMsg(m, i, o, e);
    }
    bool SMSReadMsg(int m, int* i, SMReadRecord* o, int f, int* e) override {
        return m_inner->SMSReadMsg(m, i, o, f, e);
    }
    bool SMSDeleteMsg(int m, int i, int* e) override { return m_inner->SMSDeleteMsg(m, i, e); }
    bool SMSSetSetting(SMS_SETTING* s, int* e) override { return m_inner->SMSSetSetting(s, e); }
    bool SMSGetSetting(SMS_SETTING* s, int* e) override { return m_inner->SMSGetSetting(s, e); }
    bool SMSSetSendOption(int v, int* e) override { return m_inner->SMSSetSendOption(v, e); }
    bool SMSGetMsgList(int m, SMS_MSGLIST* o, int* e) override {
        return m_inner->SMSGetMsgList(m, o, e);
    }
    bool SMSFreeMsgList(int m, SMS_MSGLIST* l, int* e) override {
        return m_inner->SMSFreeMsgList(m, l, e);
    }
    bool SMSGetStorageInfo(int m, int* t, int* u, int* x) override {
        return m_inner->SMSGetStorageInfo(m, t, u, x);
    }
    // The one call that is diverted; the others go straight to the modem, so the rest of the
    // service behaves as usual.
    bool SMSSendMsg(SMS_PARAM* p, int* e) override { return m_send(*m_inner, p, e); }
    bool SMSSetReadMode(int mode, int* e) override { return m_inner->SMSSetReadMode(mode, e); }

private:
    IQuenloService* m_inner;
    SendHook m_send;
};

TEST(SendPath, PartTakenJustBeforeTheDeviceIsLostIsReportedFailedOnce) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    // The device goes away the moment it has taken the part: no result event will ever come.
    HookedQuenlo quenlo(rig.modem.Quenlo(), [&rig](IQuenloService& inner, SMS_PARAM* p, int* e) {
        const bool taken = inner.SMSSendMsg(p, e);
        // The ready flag drops only after the modem has accepted the part. The send must notice
        // this itself, since the held plan means that no result will wake it.
        if (taken) Access::SetDeviceReady(rig.service, false);
        return taken;
    });
    // Takes the place of the modem's own service in the host's registry, so that the coming send
    // hands its parts to the hook.
    rig.host.manager.Register(kQuenloServiceGuid, kQuenloServiceId, &quenlo);
    rig.modem.PlanSend(SendPlan::Held());
    ASSERT_EQ(rig.Send("111,222", "x"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());

    EXPECT_EQ(rig.modem.Log().Count("SMSSendMsg"), 1);
    const std::vector<RecordSeen> parts = rig.callback.Parts();
    // Only 111 had a part under way, so only 111 gets a part report. The record below still covers
    // both numbers, because 222 counts as failed without being tried.
    EXPECT_EQ(Numbers(parts), Texts({"111"}));
    EXPECT_EQ(Results(parts), std::vector<int>({1}));
    EXPECT_EQ(Stored(rig), Texts({"111;222=1"}));
    // A result that still comes later finds no part to report again.
    rig.modem.AnswerHeld(0);
    // Lets the late result pass through the service before the reports are counted; otherwise a
    // second report could arrive after the check.
    ASSERT_TRUE(rig.modem.WaitIdle());
    EXPECT_EQ(rig.callback.Parts().size(), 1u);
    // The hook object is destroyed before the rig, so the modem's service is put back to keep the
    // registry from pointing at a dead object.
    rig.host.manager.Register(kQuenloServiceGuid, kQuenloServiceId, rig.modem.Quenlo());
}

TEST(SendPath, DeviceLostAndBackWhileNoPartWaitsLeavesTheNextPartItsOwnResult) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    // The first hand-over fails because the device goes away during it; the device is back
    // before the send looks again. Nobody waits for a result while it is lost.
    int calls = 0;
    HookedQuenlo quenlo(rig.modem.Quenlo(), [&](IQuenloService& inner, SMS_PARAM* p, int* e) {
        // Only the first hand-over goes through the loss and the return; later ones pass straight
        // to the modem.
        if (++calls > 1) return inner.SMSSendMsg(p, e);
        rig.modem.LoseDevice();
        // Waits until the loss has been dealt with, so that the hand-over below really meets a
        // lost device and is not taken.
        EXPECT_TRUE(rig.modem.WaitIdle());
        const bool taken = inner.SMSSendMsg(p, e);
        rig.modem.RestoreDevice();
        // By now both the loss and the return have been delivered while no part was waiting. If a
        // trace of the loss were left over, the next part would end with a result that is not its
        // own.
        EXPECT_TRUE(rig.modem.WaitIdle());
        return taken;
    });
    rig.host.manager.Register(kQuenloServiceGuid, kQuenloServiceId, &quenlo);
    // The hand-over refused during the loss does not use up this plan, so it is the part for 222
    // that ends up held.
    rig.modem.PlanSend(SendPlan::Held());
    ASSERT_EQ(rig.Send("111,222", "x"), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return rig.modem.HeldCount() == 1; }));
    // The second recipient's part is still waiting for its own result.
    EXPECT_EQ(Numbers(rig.callback.Parts()), Texts({"111"}));
    // This success must reach 222 unchanged. A leftover failure would have ended its wait earlier
    // and given a second report at the check above.
    ASSERT_TRUE(rig.modem.AnswerHeld(0));
    ASSERT_TRUE(rig.WaitSendEnd());
    ASSERT_TRUE(rig.modem.WaitIdle());

    EXPECT_EQ(rig.modem.Log().Count("SMSSendMsg"), 2);
    const std::vector<RecordSeen> parts = rig.callback.Parts();
    EXPECT_EQ(Numbers(parts), Texts({"111", "222"}));
    EXPECT_EQ(Results(parts), std::vector<int>({1, 0}));
    EXPECT_EQ(Stored(rig), Texts({"222=0", "111=1"}));
    rig.host.manager.Register(kQuenloServiceGuid, kQuenloServiceId, rig.modem.Quenlo());
}

TEST(SendPath, DeviceNotReadyFailsEveryRecipientWithoutSending) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    Access::SetDeviceReady(rig.service, false);
    ASSERT_EQ(rig.Send("111,222", "x"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    EXPECT_EQ(rig.modem.Log().Count("SMSSendMsg"), 0);
    // No part was handed over, so there is no part report at all; the failure shows only in the
    // record for both numbers.
    EXPECT_TRUE(rig.callback.Parts().empty());
    EXPECT_EQ(Stored(rig), Texts({"111;222=1"}));
    EXPECT_TRUE(rig.trace.Contains(kCanceled1));
}

// ---------------------------------------------------------------------------------------
// Texts and numbers as the device gets them

TEST(SendPath, OnePartEmptyTextIsSent) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    // An empty text still makes one part, and that single empty part is sent. It is only among
    // several parts that an empty one is skipped.
    ASSERT_EQ(rig.Send("111", ""), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    EXPECT_EQ(rig.SentTexts(), Texts({""}));
    EXPECT_EQ(Stored(rig), Texts({"111=0"}));
}

TEST(SendPath, TextOfMoreThan255PartsIsStoredAsFailed) {
    struct Row {
        bool deviceReady;
        // With the device ready the loop passes both recipients without sending and ends normally,
        // so no stop line is logged. With the device lost it breaks off and logs one. The stored
        // record is the same either way.
        bool endsEarly;  // the lost device ends the recipient loop
    };
    const Row rows[] = {{true, false}, {false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.deviceReady);
        SendRig rig;
        ASSERT_NE(rig.Start(), nullptr);
        Access::SetDeviceReady(rig.service, row.deviceReady);
        // 256 x 153 = 39168 letters fill exactly 256 parts, one more than a send accepts.
        ASSERT_EQ(rig.Send("111;222", std::string(256 * 153, 'c')), 0);
        ASSERT_TRUE(rig.WaitSendEnd());
        EXPECT_EQ(rig.modem.Log().Count("SMSSendMsg"), 0);
        EXPECT_TRUE(rig.callback.Parts().empty());
        EXPECT_EQ(Stored(rig), Texts({"111;222=1"}));
        EXPECT_EQ(rig.trace.Contains(kCanceled1), row.endsEarly);
        EXPECT_TRUE(rig.trace.Contains(kSendEnd));
    }
}

TEST(SendPath, LongNumberIsCutOnlyInTheDeviceCopy) {
    const std::string number = "1234567890123456789012345678901234567890";
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    ASSERT_EQ(rig.Send(number, "hi"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    // The device's copy holds at most 32 characters, so the last 8 of these 40 digits are missing
    // there. The part report and the stored record keep the full number.
    EXPECT_EQ(rig.SentNumbers(), Texts({number.substr(0, 32)}));
    EXPECT_EQ(Numbers(rig.callback.Parts()), Texts({number}));
    EXPECT_EQ(Stored(rig), Texts({number + "=0"}));
}

TEST(SendPath, PartRecordCarriesThePartsOwnText) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    ASSERT_EQ(rig.Send("111", kTwoParts), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    const std::vector<RecordSeen> parts = rig.callback.Parts();
    ASSERT_EQ(parts.size(), 2u);
    // The 200 letters are divided into 153 and 47. Each part report carries its own piece, while
    // the single saved record carries the whole text.
    EXPECT_EQ(parts[0].content, kTwoParts.substr(0, 153));
    EXPECT_EQ(parts[1].content, kTwoParts.substr(153));
    const std::vector<RecordSeen> saved = rig.callback.Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].content, kTwoParts);
}

// ---------------------------------------------------------------------------------------
// Operator send option and character map

TEST(SendPath, OperatorBuildSetsTheSendOptionByNetwork) {
    struct Row {
        const char* name;
        const char* operatorName;
        const char* network;
        bool networkRefused;
        // Send options the modem received. With the matching operator setting the first two
        // network codes give 2 and another code gives 3. If the network query fails, no option is
        // set.
        std::vector<int> options;
        // Without the matching operator setting the network is not even asked, hence 0.
        int networkQueries;
    };
    const Row rows[] = {
        {"00102", "ZRN_Q527", "00102", false, {2}, 1},
        {"00101", "ZRN_Q527", "00101", false, {2}, 1},
        {"other code", "ZRN_Q527", "26201", false, {3}, 1},
        {"network call fails", "ZRN_Q527", "00102", true, {}, 1},
        {"other build", "ZRN_Q528", "00102", false, {}, 0},
        {"no operator setting", "", "00102", false, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SendRig rig;
        // Written before Start, so the setting is in place whenever the service reads it.
        rig.host.dir.WriteSettings(std::string("[customize]\noperator=") + row.operatorName + "\n");
        rig.modem.SetNetworkCode(row.network);
        if (row.networkRefused) rig.modem.Refuse("GetNetworkInfo");
        ASSERT_NE(rig.Start(), nullptr);
        ASSERT_EQ(rig.Send("111", "hi"), 0);
        ASSERT_TRUE(rig.WaitSendEnd());
        EXPECT_EQ(rig.modem.SendOptions(), row.options);
        EXPECT_EQ(rig.modem.Log().Count("GetNetworkInfo"), row.networkQueries);
        // The text goes out in all the rows: neither a failed query nor a missing option stops the
        // send.
        EXPECT_EQ(rig.SentTexts(), Texts({"hi"}));
    }
}

TEST(SendPath, NetworkServiceMayWriteARecordLargerThanTheFieldsRead) {
    // The host's record is bigger than the 137 bytes read here; it writes all of it.
    for (size_t size : {size_t(137), size_t(600)}) {
        SCOPED_TRACE(size);
        SendRig rig;
        rig.host.dir.WriteSettings("[customize]\noperator=ZRN_Q527\n");
        rig.modem.SetNetworkCode("00102");
        // The simulated service writes this many bytes into the caller's record. At 600 a buffer
        // of just 137 bytes would be overrun; 137 is the smallest case.
        rig.modem.SetNetworkRecordSize(size);
        ASSERT_NE(rig.Start(), nullptr);
        ASSERT_EQ(rig.Send("111", "hi"), 0);
        ASSERT_TRUE(rig.WaitSendEnd());
        EXPECT_EQ(rig.modem.Log().Count("GetNetworkInfo"), 1);
        // The record also has to be cleared before it is handed to the network service.
        EXPECT_EQ(rig.modem.UnclearedNetworkRecords(), 0);
        EXPECT_EQ(rig.modem.SendOptions(), std::vector<int>({2}));
        EXPECT_EQ(rig.SentTexts(), Texts({"hi"}));
    }
}

TEST(SendPath, CharacterMapChangesWhatTheDeviceGetsNotWhatIsStored) {
    // The map file lives in "config/" under the module directory, here the test's own.
    const std::string dir =
        WideToMultiByte(CSMSServiceImpl::GetModuleDirectoryString(), 0) + "config/";
    // The process id keeps test processes that run side by side from using or removing each
    // other's map file.
    const std::string name = "send-test-map-" + std::to_string(smstest::ProcessId()) + ".txt";
    std::filesystem::create_directories(dir);
    {
        // The stream lives in its own block, so the file is written out and closed before the
        // service reads it.
        std::ofstream file(dir + name, std::ios::binary);
        file << "{61,62}";  // 'a' becomes 'b'
    }
    // The map and its path are kept for the process; start and end this test without them.
    SendCharMapPath().ResetForTest();
    CSMSCharMap::ResetForTest();
    {
        SendRig rig;
        rig.host.dir.WriteSettings("[customize]\nsmscharmap=" + name + "\n");
        ASSERT_NE(rig.Start(), nullptr);
        ASSERT_EQ(rig.Send("111", "banana"), 0);
        ASSERT_TRUE(rig.WaitSendEnd());
        // The letter b has no entry of its own and stays as it is; only the three a's of "banana"
        // change.
        EXPECT_EQ(rig.SentTexts(), Texts({"bbnbnb"}));
        const std::vector<RecordSeen> parts = rig.callback.Parts();
        ASSERT_EQ(parts.size(), 1u);
        // The part report shows the mapped text that went to the device, whereas the saved record
        // below keeps the text as the user gave it.
        EXPECT_EQ(parts[0].content, "bbnbnb");
        const std::vector<RecordSeen> saved = rig.callback.Saved();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].content, "banana");
    }
    // The rig is gone at this point, so no send can still be using the map when it is dropped and
    // its file removed.
    SendCharMapPath().ResetForTest();
    CSMSCharMap::ResetForTest();
    std::remove((dir + name).c_str());
}

TEST(SendPath, CharacterMapNamingAFolderLeavesTheTextAsItIs) {
    const std::string dir =
        WideToMultiByte(CSMSServiceImpl::GetModuleDirectoryString(), 0) + "config/";
    const std::string name = "send-test-folder-" + std::to_string(smstest::ProcessId());
    // Creates a folder under the very name that the setting gives as map file, so the path exists
    // but holds no map to read.
    std::filesystem::create_directories(dir + name);
    SendCharMapPath().ResetForTest();
    CSMSCharMap::ResetForTest();
    {
        SendRig rig;
        rig.host.dir.WriteSettings("[customize]\nsmscharmap=" + name + "\n");
        ASSERT_NE(rig.Start(), nullptr);
        ASSERT_EQ(rig.Send("111", "banana"), 0);
        ASSERT_TRUE(rig.WaitSendEnd());
        // A map that cannot be read is no error for the send: the text goes out unchanged and is
        // stored as sent.
        EXPECT_EQ(rig.SentTexts(), Texts({"banana"}));
        EXPECT_EQ(Stored(rig), Texts({"111=0"}));
    }
    SendCharMapPath().ResetForTest();
    CSMSCharMap::ResetForTest();
    // Removes the folder only if it is empty, which it is, since nothing was put in it.
    std::filesystem::remove(dir + name);
}

// ---------------------------------------------------------------------------------------
// The sent-box records

TEST(SendPath, SentRecordPriorityFollowsSystemModeAndDeviceSetting) {
    struct Row {
        const char* name;
        int systemMode;
        int sendPriority;
        bool settingRefused;
        // In modes 0 and 2 the setting is not read and the record gets 4. In modes 1 and 3 a send
        // priority of 2 or 3 is taken over, while 0 and 1 both become 0. A failed read gives 4
        // again.
        int priority;
        int settingReads;
    };
    const Row rows[] = {
        {"mode 0", 0, 2, false, 4, 0},
        {"mode 2", 2, 3, false, 4, 0},
        {"mode 1, priority 2", 1, 2, false, 2, 1},
        {"mode 1, priority 3", 1, 3, false, 3, 1},
        {"mode 1, priority 1", 1, 1, false, 0, 1},
        {"mode 3, priority 0", 3, 0, false, 0, 1},
        {"mode 1, read fails", 1, 2, true, 4, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SendRig rig;
        rig.modem.SetSystemMode(row.systemMode);
        SMS_SETTING setting;
        // Puts the other fields into a defined state first, so that the row changes nothing but
        // the priority.
        ClearSettingForRead(&setting);
        setting.sendPriority = row.sendPriority;
        rig.modem.SetSmsSetting(setting);
        ASSERT_NE(rig.Start(), nullptr);
        // Refused only after Start, so that the refusal meets the send and not the start of the
        // service.
        if (row.settingRefused) rig.modem.Refuse("SMSGetSetting");
        ASSERT_EQ(rig.Send("111", "hi"), 0);
        ASSERT_TRUE(rig.WaitSendEnd());
        const std::vector<RecordSeen> saved = rig.callback.Saved();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].priority, row.priority);
        const std::vector<smssim::SimCall> reads = rig.modem.Log().Calls("SMSGetSetting");
        // Covers the whole run, start included, so the single read belongs to the send. A refused
        // read is logged as well and counts as 1.
        ASSERT_EQ(static_cast<int>(reads.size()), row.settingReads);
        for (const smssim::SimCall& call : reads) EXPECT_EQ(call.args, std::vector<int>({4}));
    }
}

TEST(SendPath, PriorityIsReadAlsoWhenNoRecipientIsLeft) {
    const char* const lists[] = {"", ",;;,"};
    for (const char* recipients : lists) {
        SCOPED_TRACE(recipients);
        SendRig rig;
        rig.modem.SetSystemMode(1);
        ASSERT_NE(rig.Start(), nullptr);
        // Starting the service may query the mode too, so only queries beyond this number show
        // that the send asked.
        const int modeQueries = rig.modem.Log().Count("GetSystemMode");
        ASSERT_EQ(rig.Send(recipients, "hi"), 0);
        ASSERT_TRUE(rig.WaitSendEnd());
        EXPECT_GT(rig.modem.Log().Count("GetSystemMode"), modeQueries);
        const std::vector<smssim::SimCall> reads = rig.modem.Log().Calls("SMSGetSetting");
        // The priority is read even though there is no record to put it in.
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].args, std::vector<int>({4}));
        EXPECT_EQ(rig.local.Count("AddRecord"), 0);
        EXPECT_TRUE(rig.callback.Saved().empty());
    }
}

TEST(SendPath, WithoutDeviceInformationTheRecordHasNoPriority) {
    SendRig rig(smssim::kAllServices & ~smssim::kDeviceInfo);
    ASSERT_NE(rig.Start(), nullptr);
    // A send fails its recipients while the device is not ready, so the flag is set by hand here
    // to let this one go through without the device information service.
    Access::SetDeviceReady(rig.service, true);
    ASSERT_EQ(rig.Send("111", "hi"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    const std::vector<RecordSeen> saved = rig.callback.Saved();
    ASSERT_EQ(saved.size(), 1u);
    // The same value as when the setting cannot be read; without the system mode the setting is
    // not asked for at all.
    EXPECT_EQ(saved[0].priority, 4);
    EXPECT_EQ(rig.modem.Log().Count("SMSGetSetting"), 0);
}

TEST(SendPath, RefusedRecordIsLoggedAndNotAnnounced) {
    SendRig rig;
    ASSERT_NE(rig.Start(), nullptr);
    // Makes the local store refuse the records it is given.
    rig.local.answer = -1;
    // The first part fails and the second goes through, so the send has both a record of sent and
    // a record of failed numbers to store.
    rig.modem.PlanSend(SendPlan::Failed());
    ASSERT_EQ(rig.Send("111,222", "x"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    EXPECT_EQ(rig.local.Count("AddRecord"), 2);  // the second is still tried
    EXPECT_EQ(rig.trace.Count("SaveRecord Fail"), 2u);
    EXPECT_TRUE(rig.callback.Saved().empty());
}

TEST(SendPath, WithoutLocalStoreNothingIsStored) {
    // The second argument leaves out the local store, while the modem offers its full set of
    // services.
    SendRig rig(smssim::kAllServices, false);
    ASSERT_NE(rig.Start(), nullptr);
    ASSERT_EQ(rig.Send("111", "x"), 0);
    ASSERT_TRUE(rig.WaitSendEnd());
    EXPECT_EQ(rig.modem.SentCount(), 1);
    EXPECT_TRUE(rig.callback.Saved().empty());
    // A missing store is not treated as a failed save, so nothing is logged for it and the send
    // ends normally.
    EXPECT_FALSE(rig.trace.Contains("SaveRecord Fail"));
    EXPECT_TRUE(rig.trace.Contains(kSendEnd));
}
