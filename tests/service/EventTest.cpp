// Device events as the host delivers them: through either event sink, with the status codes
// they send to the host's callbacks, the queues they fill and the send result they hand on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "common/StringFunctions.h"
#include "platform/JTime.h"
#include "sim/SimRecords.h"

using svctest::FakeStore;
using svctest::RecordingCallback;
using svctest::ServiceHost;
using svctest::StoreSet;
// The tests set and read the service's internal flags, queues and send signals through this class.
typedef CSMSServiceTestAccess Access;

namespace {

// Allows a list of codes inside a test macro: the preprocessor would split a bare braced list at
// its commas, but not one within a call's parentheses.
std::vector<int> Codes(std::initializer_list<int> codes) { return std::vector<int>(codes); }

// Start of the bracket lines a handled event writes to the trace. The event's name follows
// directly, so the blank at the end counts.
const char kEnter[] = "InfoAT: Enter CSMSServiceImpl::OnDeviceMgrEvent() ";
const char kLeave[] = "InfoAT: Leave CSMSServiceImpl::OnDeviceMgrEvent() ";

// A service with the three stores and one registered callback whose registration answers
// are already cleared. The device is not available at the start, so no receive thread
// takes the queues, and the stores are loaded, so the start-up thread has announced them
// and ended: nothing runs in the background.
class Events : public ::testing::Test {
protected:
    // The work is in Begin, so that a derived fixture can start the service with other settings.
    void SetUp() override { Begin(); }

    void Begin(const char* settings = "") {
        // Ends the old host before the new one is built. The next line alone would construct the
        // second while the first still exists.
        host.reset();
        host.reset(new ServiceHost());
        host->dir.WriteSettings(settings);
        // Has to come before Start, as do the loaded flags below: with a device available at the
        // start, the receive thread would run and empty the queues the tests look at.
        host->modem.SetDeviceStatus(0);
        local.loaded = sim.loaded = me.loaded = true;
        service = host->Start(StoreSet{&local, &sim, &me});
        service->RegCallBack(&callback);
        // Without this wait, the start-up thread could still send statuses or call the stores
        // after the records are cleared below.
        ASSERT_TRUE(smstest::WaitUntil([&] { return !Access::CheckInitRunning(service); }));
        ASSERT_FALSE(Access::ReceiveRunning(service));
        callback.Clear();
        // From here on, the calls a test sees come from its own events.
        svctest::ClearAllStoreCalls();
    }
    // Ends the service while the callback and the stores it uses still exist.
    void TearDown() override { host.reset(); }

    // The host's two ways in.
    bool DeviceSink(unsigned id, void* data) {
        // The cast selects the interface, so the call enters the service through this sink as a
        // host's call would. QuenloSink does the same for the other one.
        return static_cast<IDeviceMgrEvent*>(service)->OnDeviceMgrEvent(id, data);
    }
    bool QuenloSink(unsigned id, void* data) {
        return static_cast<IQuenloEvent*>(service)->OnQuenloEvent(id, data);
    }
    // Passes the address of a local copy, so the value can be read only until the call returns.
    bool IntEvent(unsigned id, int value) { return DeviceSink(id, &value); }

    FakeStore local{"local"}, sim{"sim"}, me{"me"};
    RecordingCallback callback;
    std::unique_ptr<ServiceHost> host;
    CSMSServiceImpl* service = nullptr;
};

TEST_F(Events, UnhandledIdsAnswerFalseAndChangeNothing) {
    // These ids lie in the gaps between the handled ones or just outside them. 20409 is left out
    // because broadcasts have tests of their own.
    const unsigned ids[] = {0, 5, 7, 10, 20400, 20405, 20406, 20410, 20411, 6602};
    smstest::TraceCapture trace;
    int value = 2;
    for (unsigned id : ids) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(DeviceSink(id, &value));
        EXPECT_FALSE(QuenloSink(id, &value));
    }
    // An unhandled id does not even get the Enter and Leave lines.
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_TRUE(callback.Events().empty());
    EXPECT_TRUE(svctest::AllStoreCalls().empty());
    EXPECT_TRUE(Access::NewMsgQueue(service).empty());
    EXPECT_TRUE(Access::DirectQueue(service).empty());
}

TEST_F(Events, HandledIdsAreBracketedByEnterAndLeaveThroughBothSinks) {
    struct Row {
        unsigned id;
        const char* name;
    } rows[] = {
        {4, "EVENT_NET_SERVER_STATUS"},
        {6, "EVENT_SRV_SIM_STATE"},
        {8, "EVENT_SRV_MS_AVAILABLE"},
        {9, "EVENT_SRV_MS_UNAVAILABLE or EVENT_DEVICE_REJECT"},
        {6601, "EVENT_SRV_MS_UNAVAILABLE or EVENT_DEVICE_REJECT"},
        {6604, "EVENT_SRV_MS_UNAVAILABLE or EVENT_DEVICE_REJECT"},
        {20401, "WMS_REPORT_STATUS_DIRECT"},
        {20402, "WMS_REPORT_STATUS_DIRECT"},
        {20403, "WMS_NEW_SMS_DIRECT_NOTIFY or WMS_RECEIVE_SMS_NOTIFY"},
        {20404, "WMS_MEMORY_STORE_FULL"},
        {20407, "WMS_MO_SMS_STATUS"},
        {20408, "WMS_EVENT_READY"},
    };
    // Each id is sent without data, which the handlers have to accept and still answer true.
    for (const Row& row : rows) {
        for (int sink = 0; sink < 2; ++sink) {
            SCOPED_TRACE(std::to_string(row.id) + (sink ? " quenlo" : " device"));
            smstest::TraceCapture trace;
            EXPECT_TRUE(sink ? QuenloSink(row.id, nullptr) : DeviceSink(row.id, nullptr));
            // Only the handler's own bracket lines: a thread it starts logs meanwhile.
            std::vector<std::string> lines;
            for (const std::string& text : trace.Texts())
                if (text.rfind("InfoAT: ", 0) == 0) lines.push_back(text);
            // With fewer than two lines, front and back could be the same line, or there might be
            // none to read.
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines.front(), std::string(kEnter) + row.name);
            EXPECT_EQ(lines.back(), std::string(kLeave) + row.name);
        }
    }
}

TEST_F(Events, SimStateStatusCodes) {
    // The rows mark the borders: 1 and 254 still count as an available SIM and send status 1,
    // while 0, 255, larger and negative states send 5 and then 8.
    struct Row {
        int state;
        std::vector<int> codes;
        bool released;
    } rows[] = {{1, Codes({1}), false},        {254, Codes({1}), false},
                {100, Codes({1}), false},      {0, Codes({5, 8}), true},
                {255, Codes({5, 8}), true},    {1000, Codes({5, 8}), true},
                {-1, Codes({5, 8}), true},     {-2147483647 - 1, Codes({5, 8}), true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        callback.Clear();
        svctest::ClearAllStoreCalls();
        smstest::TraceCapture trace;
        EXPECT_TRUE(IntEvent(6, row.state));
        EXPECT_EQ(callback.Statuses(), row.codes);
        // The SIM store's records are released just in the rows where the SIM is not available,
        // and the other stores are left alone.
        EXPECT_EQ(svctest::AllStoreCalls(),
                  row.released ? std::vector<std::string>{"sim.ReleaseRecordList"}
                               : std::vector<std::string>{});
        EXPECT_EQ(trace.Contains("Info: CSMSServiceImpl::OnDeviceMgrEvent()SIM_NOT_AVAILABLE!"),
                  row.released);
    }
}

TEST_F(Events, NetworkStatusCodes) {
    // Of these values, 2 alone means that sending is possible and gives code 7. Its neighbours 1
    // and 3 give 8, so the test is for equality, not for a minimum.
    struct Row {
        int status;
        int code;
        const char* line;
    } rows[] = {{2, 7, "Info: CSMSServiceImpl::OnDeviceMgrEvent() CAN_SEND_SMS!"},
                {0, 8, "Info: CSMSServiceImpl::OnDeviceMgrEvent() CANNOT_SEND_SMS!"},
                {1, 8, "Info: CSMSServiceImpl::OnDeviceMgrEvent() CANNOT_SEND_SMS!"},
                {3, 8, "Info: CSMSServiceImpl::OnDeviceMgrEvent() CANNOT_SEND_SMS!"}};
    // Taken before the rows run, because a change in network status must leave the device flag as
    // it was.
    const bool ready = Access::DeviceReady(service);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        callback.Clear();
        smstest::TraceCapture trace;
        EXPECT_TRUE(IntEvent(4, row.status));
        EXPECT_EQ(callback.Statuses(), Codes({row.code}));
        EXPECT_TRUE(trace.Contains(row.line));
        EXPECT_EQ(Access::DeviceReady(service), ready);  // no flag changes
    }
}

TEST_F(Events, DeviceAvailableStartsTheReceiveThreadOnlyWhenItDoesNotRun) {
    ASSERT_FALSE(Access::ReceiveRunning(service));  // the device was not available at start
    const std::string line = "Info: CSMSServiceImpl::OnDeviceMgrEvent()  Receiver StartThread()";
    // The status request is set for the receive thread, which may already have acted on it
    // (cleared it and sent the SIM and sending status again).
    auto requeried = [&] { return Access::RequeryStatus(service) || callback.Statuses().size() > 1; };
    // The first round finds no receive thread and has to start one. The second meets the thread
    // left running by the first, and comes in through the other sink.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "receive thread not running" : "receive thread running");
        // Both flags are lowered first, so finding them set afterwards shows that this event did
        // it.
        Access::SetDeviceReady(service, false);
        Access::SetRequeryStatus(service, false);
        callback.Clear();
        smstest::TraceCapture trace;
        EXPECT_TRUE(round == 0 ? DeviceSink(8, nullptr) : QuenloSink(8, nullptr));
        EXPECT_EQ(trace.Contains(line), round == 0);
        EXPECT_TRUE(Access::ReceiveRunning(service));
        EXPECT_TRUE(Access::DeviceReady(service));
        EXPECT_TRUE(smstest::WaitUntil(requeried));
        // The receive thread, started before status 0 goes out, may resend its statuses first.
        const std::vector<int> statuses = callback.Statuses();
        // Searches for status 0 instead of comparing the whole list, since the position of the
        // resent statuses depends on timing.
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), 0), statuses.end());
    }
}

TEST_F(Events, DeviceLostWhileAPartIsInFlight) {
    for (unsigned id : {9u, 6601u, 6604u}) {
        SCOPED_TRACE(id);
        // Raises the flags the event has to lower and puts a part in flight. This is done again
        // for each id, because the round before has already cleared them.
        Access::SetDeviceReady(service, true);
        Access::SetFullReported(service, true, true);
        Access::SetSendingPart(service, new CSMSRecordImpl(1));
        callback.Clear();
        svctest::ClearAllStoreCalls();
        EXPECT_TRUE(DeviceSink(id, nullptr));
        EXPECT_FALSE(Access::DeviceReady(service));
        EXPECT_FALSE(Access::SimFullReported(service));
        EXPECT_FALSE(Access::DeviceFullReported(service));
        EXPECT_EQ(svctest::AllStoreCalls(),
                  (std::vector<std::string>{"sim.ReleaseRecordList", "me.ReleaseRecordList"}));
        // The loss is reported as 3, followed by 8, the code that also stands for a network that
        // cannot send.
        EXPECT_EQ(callback.Statuses(), Codes({3, 8}));
        // The waiting send takes the part as failed.
        EXPECT_TRUE(Access::TakeSendFail(service));
        // A loss must not leave a success behind for a waiting send to take.
        EXPECT_FALSE(Access::TakeSendOK(service));
    }
}

TEST_F(Events, SendResultGoesToEveryCallbackThenThePartIsGoneAndTheSendWakes) {
    std::vector<std::string> order;
    std::mutex orderMutex;
    // Both callbacks write to one list under one mutex, with their name in front, so the list
    // shows who was called and in which order.
    RecordingCallback a("A", &order, &orderMutex), b("B", &order, &orderMutex);
    // Takes the fixture's callback out, leaving A and B as the listeners.
    service->DeRegCallBack(&callback);
    service->RegCallBack(&a);
    service->RegCallBack(&b);
    // Callbacks get 0 for success and 1 for any other result: 7 and -1 are both reported as 1.
    struct Row {
        int result;
        const char* reported;
        bool ok;
        const char* line;
    } rows[] = {
        {0, "send 0", true, "CSMSServiceImpl::OnDeviceMgrEvent() WMS_MO_SMS_STATUS EventSendOK"},
        {1, "send 1", false, "CSMSServiceImpl::OnDeviceMgrEvent() WMS_MO_SMS_STATUS EventSendFail"},
        {7, "send 1", false, "CSMSServiceImpl::OnDeviceMgrEvent() WMS_MO_SMS_STATUS EventSendFail"},
        {-1, "send 1", false, "CSMSServiceImpl::OnDeviceMgrEvent() WMS_MO_SMS_STATUS EventSendFail"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        CSMSRecordImpl* part = new CSMSRecordImpl(3);
        // Starts from a value that differs from the expected report: 1 where 0 is due and 0 where
        // 1 is due. A handler that forgot to set the result would show up.
        part->SetSendResult(row.ok ? 1 : 0);  // the handler sets it
        Access::SetSendingPart(service, part);
        // Drops entries from the row before, and whatever the registrations may have added.
        order.clear();
        smstest::TraceCapture trace;
        EXPECT_TRUE(IntEvent(20407, row.result));
        // Equality of the whole list proves that each callback was called once, in the order of
        // registration.
        EXPECT_EQ(order, (std::vector<std::string>{std::string("A:") + row.reported,
                                                   std::string("B:") + row.reported}));
        // The part is gone after its result, so a second result could not be reported for it.
        EXPECT_FALSE(Access::HasSendingPart(service));
        EXPECT_TRUE(trace.Contains(row.line));
        // Exactly one of the two signals is raised, so the waiting send cannot mistake a failure
        // for a success.
        EXPECT_EQ(Access::TakeSendOK(service), row.ok);
        EXPECT_EQ(Access::TakeSendFail(service), !row.ok);
    }
}

TEST_F(Events, SendResultWithoutAPartInFlightStillWakesTheSend) {
    smstest::TraceCapture trace;
    EXPECT_TRUE(IntEvent(20407, 0));
    // There is no part to report on, so the callbacks stay silent while the send is woken all the
    // same.
    EXPECT_TRUE(callback.Events().empty());
    EXPECT_TRUE(trace.Contains("CSMSServiceImpl::OnDeviceMgrEvent() WMS_MO_SMS_STATUS EventSendOK"));
    EXPECT_TRUE(Access::TakeSendOK(service));
    // The failure path works the same way without a part: 2 is not 0, so it wakes the send as
    // failed.
    EXPECT_TRUE(IntEvent(20407, 2));
    EXPECT_TRUE(Access::TakeSendFail(service));
    EXPECT_TRUE(callback.Events().empty());
}

TEST_F(Events, IntegerEventsWithoutDataAreIgnoredAndAMissingSendResultIsAFailure) {
    const bool ready = Access::DeviceReady(service);
    // These three events carry an integer. Without it they are still answered as handled, but no
    // status is sent and no store is touched.
    for (unsigned id : {4u, 6u, 20404u}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(DeviceSink(id, nullptr));
    }
    EXPECT_TRUE(callback.Events().empty());
    EXPECT_TRUE(svctest::AllStoreCalls().empty());
    EXPECT_EQ(Access::DeviceReady(service), ready);

    Access::SetSendingPart(service, new CSMSRecordImpl(3));
    // For a send result, missing data cannot be ignored, or the send would go on waiting. It is
    // reported as 1 and wakes the send as failed.
    EXPECT_TRUE(DeviceSink(20407, nullptr));
    EXPECT_EQ(callback.Events(), (std::vector<std::string>{"send 1"}));
    EXPECT_FALSE(Access::HasSendingPart(service));
    EXPECT_TRUE(Access::TakeSendFail(service));
    EXPECT_FALSE(Access::TakeSendOK(service));
}

TEST_F(Events, MemoryFullIsOnlyLogged) {
    // Two memories have names of their own, 0 and 1. Values on either side of them, 2 and -1, get
    // the text for an unknown store.
    struct Row {
        int memory;
        const char* line;
    } rows[] = {{0, "WMS_SIM_MEMORY_STORE_FULL"},
                {1, "WMS_NV_MEMORY_STORE_FULL"},
                {2, "Info: CSMSServiceImpl::OnDeviceMgrEvent() unknow short message MEMORY STORE FULL"},
                {-1, "Info: CSMSServiceImpl::OnDeviceMgrEvent() unknow short message MEMORY STORE FULL"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.memory);
        smstest::TraceCapture trace;
        EXPECT_TRUE(IntEvent(20404, row.memory));
        EXPECT_TRUE(trace.Contains(row.line));
        // Three lines are the Enter line, the one from the row and the Leave line.
        EXPECT_EQ(trace.Lines().size(), 3u);
    }
    EXPECT_TRUE(callback.Events().empty());
}

TEST_F(Events, MessagingReadyStartsBothDeviceStores) {
    smstest::TraceCapture trace;
    EXPECT_TRUE(DeviceSink(20408, nullptr));
    // Compares order and number as well: the SIM store starts first, each store starts once, and
    // the local store is not started.
    EXPECT_EQ(svctest::AllStoreCalls(),
              (std::vector<std::string>{"sim.StartThread", "me.StartThread"}));
    const std::vector<std::string> lines = trace.Texts();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Info: CSMSServiceImpl::OnDeviceMgrEvent()  SimSMS StartThread()");
    EXPECT_EQ(lines[2], "Info: CSMSServiceImpl::OnDeviceMgrEvent()  NVSMS StartThread()");
}

TEST_F(Events, NewMessageNotificationsAndStatusReportsAreQueued) {
    SMS_MSG_LOCATION first{SMS_MEM_SM, 5}, second{SMS_MEM_ME, 12};
    EXPECT_TRUE(DeviceSink(20403, &first));
    EXPECT_TRUE(QuenloSink(20403, &second));
    // A notification without a location is accepted but adds nothing, which the count of 2 below
    // confirms.
    EXPECT_TRUE(DeviceSink(20403, nullptr));
    const std::vector<SMS_MSG_LOCATION> queued = Access::NewMsgQueue(service);
    // Order of arrival is kept across the sinks: the entry from the device sink comes first, then
    // the one from the other sink.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].memory, SMS_MEM_SM);
    EXPECT_EQ(queued[0].index, 5);
    EXPECT_EQ(queued[1].memory, SMS_MEM_ME);
    EXPECT_EQ(queued[1].index, 12);

    SMReadRecord report = smssim::StatusReportRecord("+4912", "delivered");
    // Ids 20401 and 20402 fill the same queue, which is separate from the one for new-message
    // locations.
    EXPECT_TRUE(DeviceSink(20401, &report));
    SMReadRecord other = smssim::StatusReportRecord("+4913", "x");
    EXPECT_TRUE(QuenloSink(20402, &other));
    EXPECT_TRUE(DeviceSink(20402, nullptr));
    std::memset(&report, 0, sizeof(report));  // the queue holds its own copy
    const std::vector<SMReadRecord> direct = Access::DirectQueue(service);
    ASSERT_EQ(direct.size(), 2u);
    EXPECT_EQ(smssim::NumberOf(direct[0]), "+4912");
    EXPECT_EQ(smssim::TextOf(direct[0]), "delivered");
    // Compares the whole record byte by byte, so a field lost in copying would be noticed
    // whichever it is.
    EXPECT_EQ(std::memcmp(&direct[1], &other, sizeof(SMReadRecord)), 0);
    EXPECT_TRUE(callback.Events().empty());
}

// ---------------------------------------------------------------------------------------
// Cell broadcasts

class Broadcasts : public Events {
protected:
    // The section in the settings is what switches broadcasts on; with the empty settings of
    // Events they are dropped.
    void SetUp() override { Begin("[CBSSettingPlugin]\nAutoCleanup=7\n"); }

    // Sends one page and returns the newest queue entry. With no receive thread running the queue
    // just grows, so its last entry is the page just sent. It uses EXPECT and an empty record on
    // failure, because ASSERT cannot be used in a function that returns a value.
    SMReadRecord Deliver(int reference, int number, int total, int page, const std::string& text) {
        std::vector<unsigned char> bytes = smssim::BroadcastBytes(reference, number, total, page, text);
        EXPECT_TRUE(DeviceSink(20409, bytes.data()));
        const std::vector<SMReadRecord> queued = Access::DirectQueue(service);
        EXPECT_FALSE(queued.empty());
        return queued.empty() ? SMReadRecord() : queued.back();
    }
};

TEST_F(Broadcasts, PageBecomesAnUnreadBroadcastRecord) {
    // Without this precondition the page would be dropped, and the checks below would fail for an
    // unrelated reason.
    ASSERT_TRUE(Access::ExistCBS(service));
    const JTime before = JTime::CurrentLocalDateTime();
    const SMReadRecord r = Deliver(0x41, 50, 1, 1, "news");
    EXPECT_EQ(r.enType, SMS_IDENTIFYER_CBS);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.msgClass, 4);
    EXPECT_EQ(r.priority, 0);
    EXPECT_EQ(smssim::NumberOf(r), "50");
    EXPECT_EQ(smssim::TextOf(r), "news");
    // The time is checked loosely, because the clock moves on between the two readings; the exact
    // fields are copied from the record further down.
    EXPECT_GE(r.year, before.year());
    EXPECT_GE(r.month, 1);
    EXPECT_LE(r.month, 12);
    // Everything else stays zero.
    SMReadRecord expected = r;
    // Clears the copy completely and then fills in just the fields a single page may set. Any
    // other field the service wrote makes the comparison fail.
    std::memset(&expected, 0, sizeof(expected));
    expected.year = r.year;
    expected.month = r.month;
    expected.day = r.day;
    expected.hour = r.hour;
    expected.minute = r.minute;
    expected.second = r.second;
    expected.enType = r.enType;
    expected.msgClass = r.msgClass;
    std::memcpy(expected.number, r.number, sizeof(r.number));
    std::memcpy(expected.content, r.content, sizeof(r.content));
    // A byte comparison covers padding too, so the service has to clear the whole record before
    // filling it.
    EXPECT_EQ(std::memcmp(&expected, &r, sizeof(r)), 0);
}

TEST_F(Broadcasts, ConcatenationOnlyForMoreThanOnePage) {
    // With a total of 1 or 0 the three fields stay zero. With 3 pages they are filled, and 0x7A41
    // is cut to its low byte 0x41.
    struct Row {
        int reference;
        int total;
        int page;
        int mr, totalPack, pack;
    } rows[] = {{0x41, 1, 1, 0, 0, 0},
                {0x41, 0, 0, 0, 0, 0},
                {0x41, 3, 2, 0x41, 3, 2},
                {0x7A41, 2, 1, 0x41, 2, 1}};  // only the low byte is the reference
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.total) + "/" + std::to_string(row.page));
        const SMReadRecord r = Deliver(row.reference, 9, row.total, row.page, "p");
        EXPECT_EQ(r.MR, row.mr);
        EXPECT_EQ(r.TotalPack, row.totalPack);
        EXPECT_EQ(r.Pack, row.pack);
    }
}

TEST_F(Broadcasts, NumberIsFiledAsDecimalText) {
    EXPECT_EQ(smssim::NumberOf(Deliver(1, -5, 1, 1, "a")), "-5");
    EXPECT_EQ(smssim::NumberOf(Deliver(1, 0, 1, 1, "a")), "0");
    EXPECT_EQ(smssim::NumberOf(Deliver(1, 2147483647, 1, 1, "a")), "2147483647");
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // Its text needs 11 characters.
    EXPECT_EQ(smssim::NumberOf(Deliver(1, -2147483647 - 1, 1, 1, "a")), "-2147483648");
}

TEST_F(Broadcasts, PageTextIsCutToTheContentField) {
    const SMReadRecord r = Deliver(1, 1, 1, 1, std::string(200, 'z'));
    EXPECT_EQ(smssim::TextOf(r), std::string(160, 'z'));
    // The text is cut at 160 units and the unit after them is zero, so the field still ends in a
    // terminator.
    EXPECT_EQ(r.content[160], 0);

    // A page of exactly 160 units with no terminator, ending the host's block: nothing
    // beyond it is read (AddressSanitizer watches the end of the block).
    const size_t size = 10 + 160 * sizeof(unsigned short);
    std::unique_ptr<unsigned char[]> block(new unsigned char[size]);
    std::memset(block.get(), 0, 10);
    block[8] = 1;
    block[9] = 1;
    // Writes each unit with its low byte first: 'y' and then 0.
    for (size_t i = 10; i < size; i += 2) {
        block[i] = 'y';
        block[i + 1] = 0;
    }
    EXPECT_TRUE(DeviceSink(20409, block.get()));
    EXPECT_EQ(smssim::TextOf(Access::DirectQueue(service).back()), std::string(160, 'y'));
}

TEST_F(Broadcasts, NullPageQueuesNothing) {
    smstest::TraceCapture trace;
    // A null page is still bracketed in the trace, unlike a page that arrives while broadcasts are
    // switched off.
    EXPECT_TRUE(DeviceSink(20409, nullptr));
    EXPECT_TRUE(Access::DirectQueue(service).empty());
    EXPECT_EQ(trace.Texts(), (std::vector<std::string>{
                                 std::string(kEnter) + "CBS_CONTENT_DIRECT_NOTIFY",
                                 std::string(kLeave) + "CBS_CONTENT_DIRECT_NOTIFY"}));
}

TEST_F(Events, BroadcastIsDroppedSilentlyWithoutBroadcastSettings) {
    ASSERT_FALSE(Access::ExistCBS(service));
    std::vector<unsigned char> bytes = smssim::BroadcastBytes(1, 2, 1, 1, "x");
    smstest::TraceCapture trace;
    // The event counts as handled although nothing is queued, and not even the Enter and Leave
    // lines are written.
    EXPECT_TRUE(DeviceSink(20409, bytes.data()));
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_TRUE(Access::DirectQueue(service).empty());
}

// ---------------------------------------------------------------------------------------
// Delivered by the simulated modem on its own thread

TEST_F(Events, ModemEventsReachTheCallbacks) {
    host->modem.ChangeServerStatus(1);
    host->modem.ChangeSimState(0);
    host->modem.LoseDevice(6601);
    // The modem delivers on its own thread, so the statuses are read once it has nothing left to
    // deliver.
    ASSERT_TRUE(host->modem.WaitIdle());
    // The codes follow the order of the three changes: 8 for server status 1, then 5 and 8 for SIM
    // state 0, then 3 and 8 for the lost device.
    EXPECT_EQ(callback.Statuses(), Codes({8, 5, 8, 3, 8}));
    callback.Clear();
    host->modem.RestoreDevice();
    ASSERT_TRUE(host->modem.WaitIdle());
    // Device available; the receive thread may send the SIM and sending status before or
    // after it.
    const std::vector<int> statuses = callback.Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 0), statuses.end());
    EXPECT_TRUE(Access::DeviceReady(service));
}

}  // namespace
