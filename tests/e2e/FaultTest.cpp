// Faults around the plug-in: the device lost and back during a send and during a list read,
// every device call refused, the database locked by another connection. Each ends within
// seconds, and nothing received or sent goes missing.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "E2eSupport.h"

namespace e2e {
namespace {

// Runs the plug-in against the simulated modem and an SQLite file, breaks one thing it depends on,
// and checks that messages survive. The tests share one path: start a session, inject the fault,
// cause traffic, undo the fault, then compare what was expected with what is kept and announced.
// The plug-in works on threads of its own, so a test waits for a notice, a modem count or a trace
// line before it takes the next step. Kept means on the device or in the local store, because a
// message may rightly be in either place while a fault lasts.
const std::string kA = "+4915112345678";
const std::string kB = "+4917698765432";

// The phrase has 20 characters, so the loop stops at 360 and the cut leaves 350. In the 7-bit
// alphabet a concatenated part holds 153 characters, which gives parts of 153, 153 and 44.
std::string ThreeParts() {
    std::string text;
    while (text.size() < 350) text += "three parts of text ";
    return text.substr(0, 350);
}

// The kind is compared along with the code, because other kinds of notice use the same field for
// other numbers, such as the store in a ListReady notice.
bool HasStatus(const std::vector<Notice>& notices, int code) {
    return std::any_of(notices.begin(), notices.end(), [code](const Notice& n) {
        return n.kind == Notice::Status && n.code == code;
    });
}

// ---- the device lost and back

TEST_F(E2eTest, DeviceLostDuringASendFailsTheRestAndTheNextSendGoesThrough) {
    // An ASSERT that fails inside a helper only returns from the helper. The wrapper ends the test
    // as well, so nothing below runs on a session that did not start.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    // Plans are used up in the order of the hand-overs: A's first part is sent and A's second part
    // stays without an answer.
    Modem().PlanSend(smssim::SendPlan::Sent());
    Modem().PlanSend(smssim::SendPlan::Held());
    const std::string text = ThreeParts();
    const std::vector<unsigned short> to = smshost::ToUcs2(kA + ";" + kB);
    const std::vector<unsigned short> body = smshost::ToUcs2(text);
    ASSERT_EQ(Service().SendMsg(to.data(), body.data()), 0);
    // The device may go only once the second part is in flight. Lost any earlier, it would
    // interrupt the send between two parts and test another case.
    ASSERT_TRUE(smstest::WaitUntil([&] { return Modem().HeldCount() == 1; }));
    Modem().LoseDevice();

    // The saved record marks the end of the send, a failed one included, so the checks below look
    // at a finished list of notices.
    ASSERT_TRUE(WaitNotice([&](const Notice& n) {
        return n.kind == Notice::SentSaved && n.record.content == text;
    }));
    EXPECT_TRUE(HasStatus(Events().Notices(), ISMSEvent::DEVICE_NOT_AVAILABLE));
    // Two of six possible parts: A's third part is dropped along with B's three.
    EXPECT_EQ(Modem().SentCount(), 2);  // B is not tried without a device
    const std::vector<Notice> saved = Events().Of(Notice::SentSaved);
    // Recipients with the same result share one record. A failed at its second part and B was
    // never tried, so both count as failed (1) and their numbers stand together. With differing
    // results there would be a record for each.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].record.number, kA + ";" + kB);
    EXPECT_EQ(saved[0].record.sendResult, 1);
    // The part in flight when the device went is reported, as failed, exactly once.
    EXPECT_EQ(ReportedParts(Events()), TakenParts(Modem()));
    const std::vector<Notice> results = Events().Of(Notice::SendResult);
    // Stops the test before back() is called on an empty vector, which is undefined.
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().record.sendResult, 1);

    Modem().RestoreDevice();
    ASSERT_TRUE(WaitNotice(
        [](const Notice& n) { return n.kind == Notice::Status && n.code == ISMSEvent::DEVICE_AVAILABLE; }));
    ASSERT_TRUE(SendAndWait(kB, "back again"));
    EXPECT_EQ(Events().Of(Notice::SendResult).back().record.sendResult, 0);
    Modem().Receive(smssim::IncomingRecord(kA, "received after the loss"));
    EXPECT_TRUE(WaitMessage([](const RecordView& v) { return v.content == "received after the loss"; }));
}

// E2eTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class DeviceLostDuringListRead : public E2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(DeviceLostDuringListRead, TheListIsReadWholeOnceTheDeviceIsBack) {
    const int memory = GetParam();
    // The parameter names a memory of the modem, while the host's calls take a store number. The
    // two numberings are separate, hence the mapping.
    const int store = memory == SMS_MEM_SM ? SMS_STORE_SIM : SMS_STORE_ME;
    // Room for all 160 messages; the simulated SIM otherwise holds 20.
    Modem().SetCapacity(memory, 300);
    std::vector<std::string> texts;
    for (int i = 0; i < 160; ++i) {
        // Every eighth message is unread: 0, 8, up to 152, which makes 20. The other 140 are
        // marked as read below and have to stay in the device's list.
        const bool unread = i % 8 == 0;  // moved to the inbox by the reader
        const std::string text = (unread ? "moved-" : "kept-") + std::to_string(i);
        SMReadRecord r = smssim::IncomingRecord("+4977" + std::to_string(i), text);
        if (!unread) r.status = SMS_STATUS_RECEIVED_READ;
        ASSERT_GE(Modem().Store(memory, r), 0);
        texts.push_back(text);
    }
    // Start is used without waiting for the lists, because the device has to be lost while the
    // list is still being read.
    ASSERT_NO_FATAL_FAILURE(Start());

    // The host walks the list all the while.
    std::atomic<bool> stop{false};
    // Counted so that the end of the test can show that at least one walk was completed alongside
    // the reader.
    std::atomic<int> walks{0};
    std::thread walker([&] {
        while (!stop) {
            smshost::ReadStore(Service(), store);
            ++walks;
            std::this_thread::yield();
        }
    });
    // Ten read calls show that reading is under way, and with 160 messages stored it is unlikely
    // to be finished already.
    ASSERT_TRUE(smstest::WaitUntil([&] { return Modem().Log().Count("SMSReadMsg") >= 10; }));
    Modem().LoseDevice();
    // The device is restored only after the plug-in has announced the loss. Otherwise the loss and
    // the return could pass as one event.
    ASSERT_TRUE(WaitNotice([](const Notice& n) {
        return n.kind == Notice::Status && n.code == ISMSEvent::DEVICE_NOT_AVAILABLE;
    }));
    Modem().RestoreDevice();
    // The outcome is kept in a variable, not asserted on the spot, so that the walker is stopped
    // and joined before the verdict. The expected size is 160 less the 20 unread messages that
    // move to the inbox.
    const bool whole = smstest::WaitUntil(
        [&] {
            const smshost::StoreList list = smshost::ReadStore(Service(), store);
            return list.available && list.records.size() == 140;
        },
        kWait);
    stop = true;
    walker.join();
    EXPECT_TRUE(whole) << smshost::ReadStore(Service(), store).records.size() << " listed";
    EXPECT_GT(walks.load(), 0);
    // The list can be complete while unread messages are still on their way to the inbox, so this
    // is polled too. It covers all 160 texts, wherever they are kept.
    EXPECT_TRUE(smstest::WaitUntil([&] { return AllKept(texts); }, kWait));
}

// Runs the test once for each memory. The function supplies the test name suffix, which may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Memories, DeviceLostDuringListRead,
                         ::testing::Values(static_cast<int>(SMS_MEM_SM), static_cast<int>(SMS_MEM_ME)),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param == SMS_MEM_SM ? std::string("SimCard")
                                                             : std::string("DeviceMemory");
                         });

// ---- every device call refused

struct Refusal {
    // The string given to Refuse, and so the name under which the modem knows the call. It may
    // contain dots or colons, which a test name may not, so `name` holds a separate form.
    const char* operation;
    bool eventsArrive;  // the messaging sink is registered, so arrivals and send results come
    const char* name;
    // Arrivals are stored while the call is refused; without a device at the start the
    // receive thread waits for the device, and they wait in its queues.
    bool storedWhileRefused = true;
};

// GoogleTest finds this through the namespace of Refusal and prints the operation in its messages.
// Without it the struct would appear as raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.operation; }

class DeviceCallRefused : public E2eTest, public ::testing::WithParamInterface<Refusal> {};

// Seeds the device, refuses one call from the start, and drives arrivals, a send and host calls
// through the session. It then allows the call, cycles the device and checks that every expected
// text is still kept. Results that depend on the refused call are not asserted; what counts is
// that each step ends and that nothing accepted is lost.
TEST_P(DeviceCallRefused, SessionGoesOnNothingIsLostAndItRecovers) {
    const Refusal row = GetParam();
    SMReadRecord read = smssim::IncomingRecord("+4988", "read on the device");
    read.status = SMS_STATUS_RECEIVED_READ;
    Modem().Store(SMS_MEM_ME, read);
    Modem().Store(SMS_MEM_ME, smssim::IncomingRecord("+4988", "unread on the device"));
    Modem().Store(SMS_MEM_SM, smssim::IncomingRecord("+4988", "unread on the SIM"));
    std::vector<std::string> texts = {"read on the device", "unread on the device",
                                      "unread on the SIM"};
    // Set before the start, so that calls made during start-up are refused as well. For the same
    // reason Start does not wait for the lists, which may not come in some rows.
    Modem().Refuse(row.operation);
    ASSERT_NO_FATAL_FAILURE(Start());

    // While refused: arrivals, a send, and the host's own calls.
    Modem().Receive(smssim::IncomingRecord("+4989", "arrived while refused"));
    // The second part arrives before the first. The parts are listed as separate texts because
    // AllKept accepts a text inside a longer message, so the check holds whether or not they have
    // been joined.
    Modem().ReceiveConcatenated("+4989", {"refused part a ", "refused part b"}, 3, {2, 1});
    texts.insert(texts.end(), {"arrived while refused", "refused part a ", "refused part b"});
    // Reports and broadcasts reach the plug-in through its sink alone. Without one they are not
    // expected to be kept, whereas ordinary messages still lie in the device's memory.
    if (row.eventsArrive) {
        Modem().DeliverStatusReport(smssim::StatusReportRecord("+4989", "report while refused"));
        Modem().DeliverBroadcast(5, 50, 1, 1, "broadcast while refused");
        texts.insert(texts.end(), {"report while refused", "broadcast while refused"});
    }
    const std::string sent = "sent while refused";
    if (row.eventsArrive) {
        const std::vector<unsigned short> to = smshost::ToUcs2(kA);
        const std::vector<unsigned short> body = smshost::ToUcs2(sent);
        // Zero means that the send was accepted, not that it succeeded. Its end is the saved
        // record, whose result is left open because the row may refuse the very call that sends.
        ASSERT_EQ(Service().SendMsg(to.data(), body.data()), 0);
        ASSERT_TRUE(WaitNotice([&](const Notice& n) {
            return n.kind == Notice::SentSaved && n.record.content == sent;
        })) << "the send did not end";
    }
    ISMSRecord* onSim = nullptr;
    ASSERT_EQ(Service().CreateRecord(&onSim, -1), 0);
    const std::vector<unsigned short> number = smshost::ToUcs2(kB);
    const std::vector<unsigned short> body = smshost::ToUcs2("saved to the SIM");
    onSim->SetNumber(number.data());
    onSim->SetContent(body.data());
    onSim->SetPosition(6);
    int ids[1] = {-1};
    int count = 1;
    // The count goes in as the room in `ids` and comes back as the number of ids filled in. The
    // row may refuse this save, so the text is expected later only if the plug-in reported
    // success.
    const bool savedToSim = Service().AddRecord(onSim, ids, &count) == 0 && count == 1;
    onSim->Release();
    if (savedToSim) texts.push_back("saved to the SIM");
    // The results are ignored on purpose: with a call refused these may fail, but they have to
    // return.
    for (int store : {SMS_STORE_LOCAL, SMS_STORE_SIM, SMS_STORE_ME}) {
        int total = 0, used = 0;
        Service().GetCapacity(&total, &used, store);
        smshost::ReadStore(Service(), store);
    }
    if (ISMSSetting* setting = m_session->Setting()) {
        unsigned short centre[32] = {0};
        setting->GetSMSCenter(centre, 32);
        int priority = 0;
        // Writes back the value just read, which exercises the setter without changing the
        // setting.
        if (setting->GetSendPriority(&priority) == 0) setting->SetSendPriority(priority);
    }
    ASSERT_TRUE(Modem().WaitIdle());
    // Reports and broadcasts travel in the service's queue before they are stored.
    if (row.storedWhileRefused) {
        EXPECT_TRUE(smstest::WaitUntil([&] { return AllKept(texts); }, kWait))
            << "lost while refused";
    }

    // Allowed again; the device goes and comes back, as after a modem reset.
    Modem().Log().AllowAll();
    // The call is allowed before the device goes and returns, so that what the plug-in does on the
    // return can succeed.
    Modem().LoseDevice();
    Modem().RestoreDevice();
    Modem().Receive(smssim::IncomingRecord("+4990", "after the recovery"));
    texts.push_back("after the recovery");
    ASSERT_TRUE(Modem().WaitIdle());
    EXPECT_TRUE(smstest::WaitUntil([&] { return AllKept(texts); }, kWait)) << "lost on recovery";
    // In the row without a sink the new message has to be kept, but no announcement or send is
    // demanded.
    if (row.eventsArrive) {
        EXPECT_TRUE(WaitMessage([](const RecordView& v) { return v.content == "after the recovery"; }));
        EXPECT_TRUE(SendAndWait(kB, "sent after the recovery"));
    }
    EXPECT_TRUE(EachPartReportedOnce(Events(), Modem()));

    const auto begin = std::chrono::steady_clock::now();
    Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_EQ(Events().Overlaps(), 0);
}

// One test per row. Only the first row goes without events, and only GetDeviceStatus overrides the
// default of the last field. The "Net." prefix tells the network channel's registration calls from
// the messaging ones of the same name.
const Refusal kRefusals[] = {
    {"RegQuenloEvent", false, "RegQuenloEvent"},
    {"DeRegQuenloEvent", true, "DeRegQuenloEvent"},
    {"SMSSaveMsg", true, "SMSSaveMsg"},
    {"SMSReadNewMsg", true, "SMSReadNewMsg"},
    {"SMSReadMsg", true, "SMSReadMsg"},
    {"SMSDeleteMsg", true, "SMSDeleteMsg"},
    {"SMSSetSetting", true, "SMSSetSetting"},
    {"SMSGetSetting", true, "SMSGetSetting"},
    {"SMSSetSendOption", true, "SMSSetSendOption"},
    {"SMSGetMsgList", true, "SMSGetMsgList"},
    {"SMSFreeMsgList", true, "SMSFreeMsgList"},
    {"SMSGetStorageInfo", true, "SMSGetStorageInfo"},
    {"SMSSendMsg", true, "SMSSendMsg"},
    {"SMSSetReadMode", true, "SMSSetReadMode"},
    {"GetPinStatus", true, "GetPinStatus"},
    {"RegDeviceMgrEvent", true, "RegDeviceMgrEvent"},
    {"DeRegDeviceMgrEvent", true, "DeRegDeviceMgrEvent"},
    {"GetStorageEnum", true, "GetStorageEnum"},
    {"IStorageEnum::Release", true, "StorageEnumRelease"},
    {"Net.RegQuenloEvent", true, "NetRegQuenloEvent"},
    {"Net.DeRegQuenloEvent", true, "NetDeRegQuenloEvent"},
    {"GetNetworkInfo", true, "GetNetworkInfo"},
    {"GetServerStatus", true, "GetServerStatus"},
    {"GetDeviceStatus", true, "GetDeviceStatus", false},
    {"GetSystemMode", true, "GetSystemMode"},
    {"GetSimStatus", true, "GetSimStatus"},
    {"IsDeviceBusy", true, "IsDeviceBusy"},
};

INSTANTIATE_TEST_SUITE_P(EveryCall, DeviceCallRefused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& p) {
                             return std::string(p.param.name);
                         });

// ---- the database locked by another connection

class Connection {
public:
    // The result of the open is not checked here; a failed open shows in the result of the first
    // Exec. Closing rolls back an open transaction, so the lock ends with the object even if the
    // test returns early. Copying is deleted because two owners would close one handle twice.
    explicit Connection(const std::string& file) { sqlite3_open(file.c_str(), &m_db); }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    int Exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db = nullptr;
};

TEST_F(E2eTest, DatabaseLockedByAnotherConnectionLosesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    ASSERT_TRUE(SendAndWait(kA, "before the lock"));
    Connection other(DatabaseFile());
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first statement.
    // SQLITE_OK therefore proves that the plug-in can no longer write.
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // Made after the first send, because the tail shows only lines written from now on. An older
    // "send end" line would otherwise satisfy the wait below.
    TraceTail trace;

    Modem().Receive(smssim::IncomingRecord(kB, "while locked"));
    // The failed save is observed through the trace. The database cannot take the message, so the
    // check that follows holds only if it stays on the device.
    EXPECT_TRUE(smstest::WaitUntil([&] { return trace.Contains("SaveMsg error"); }, kWait));
    EXPECT_TRUE(AllKept({"while locked"}));

    const std::vector<unsigned short> to = smshost::ToUcs2(kA);
    const std::vector<unsigned short> body = smshost::ToUcs2("sent while locked");
    ASSERT_EQ(Service().SendMsg(to.data(), body.data()), 0);
    // The sent record cannot be written while the lock is held, so the end of the send is taken
    // from the trace instead of from a SentSaved notice.
    EXPECT_TRUE(smstest::WaitUntil([&] { return trace.Contains("send end"); }, kWait));
    EXPECT_EQ(ReportedParts(Events()), TakenParts(Modem()));

    ISMSRecord* draft = nullptr;
    ASSERT_EQ(Service().CreateRecord(&draft, -1), 0);
    draft->SetPosition(2);
    int id = -1, count = 1;
    // A draft that cannot be written has to be refused openly, not reported as stored. The single
    // local record checked next is the one sent before the lock.
    EXPECT_EQ(Service().AddRecord(draft, &id, &count), -1);
    draft->Release();
    EXPECT_EQ(Local().size(), 1u);  // the cached list is still there

    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    Modem().Receive(smssim::IncomingRecord(kB, "after the lock"));
    EXPECT_TRUE(WaitMessage([](const RecordView& v) { return v.content == "after the lock"; }));
    EXPECT_TRUE(AllKept({"while locked", "after the lock", "before the lock"}));

    // The next session moves what stayed on the device into the inbox.
    Restart(true);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    // The modem was kept with its contents, so the message is still there to be moved. It is
    // polled for because the move may finish after the lists are announced.
    EXPECT_TRUE(smstest::WaitUntil(
        [&] {
            const std::vector<RecordView> local = Local();
            return std::any_of(local.begin(), local.end(),
                               [](const RecordView& v) { return v.content == "while locked"; });
        },
        kWait));
}

}  // namespace
}  // namespace e2e
