// The receive path: new-message notifications read from the device and kept there or moved
// to the local store, records delivered with their event, the pending announcements of the
// device stores' moves, the full-memory check and the pace of the receive thread, driven
// through the modem's events and the service's interfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ReceiveHarness.h"
#include "model/RecordValues.h"
#include "platform/HostLookup.h"
#include "sim/SimRecords.h"

using recvtest::Config;
using recvtest::Incoming;
using recvtest::Narrow;
using recvtest::OfType;
using recvtest::ReceiveHost;
using smstest::WaitUntil;
// NewMsgQueueSize and PendingCount take the matching list's mutex while they count, whereas
// DeviceReady and the two full flags are plain reads. Each value is a snapshot of a running
// service, so tests poll it with WaitUntil or let idle cycles pass first.
typedef CSMSServiceTestAccess Access;

namespace {

// With mode 0 the service has the device store read an announced message through GetRecord, and an
// ordinary one stays on the device.
const char kKeep[] = "[SMSSERVICE]\nReceviceMode=0\n";
// With mode 1 the service reads an announced message itself with SMSReadNewMsg, adds it to the
// local store and then deletes it on the device. A missing key and the value 2 behave the same
// way, as the table in NotifiedMessageIsStoredDeletedAndAnnounced shows.
const char kMove[] = "[SMSSERVICE]\nReceviceMode=1\n";

// The other Config fields keep their defaults: all three stores present, the receive thread
// started with the service, a 2 ms idle pause and the callback registered.
Config WithSettings(const std::string& settings) {
    Config config;
    config.settings = settings;
    return config;
}

// Asks the simulated modem itself, so the answer does not depend on what a FakeDeviceStore has put
// in its own list.
bool OnDevice(ReceiveHost& host, int memory, int index) {
    SMReadRecord out;
    return host.modem.Message(memory, index, &out);
}

// Used where only the beginning of a trace line is fixed. Searching backwards from position 0 can
// match nowhere but at the start, so a line that merely contains "ID=3;" further on does not
// count.
bool SomeLineStartsWith(const smstest::TraceCapture& trace, const std::string& prefix) {
    for (const std::string& text : trace.Texts())
        if (text.rfind(prefix, 0) == 0) return true;
    return false;
}

// The count runs from the creation of the host, so a test takes it before and after a step and
// compares the difference.
int MessagePluginQueries(ReceiveHost& host) {
    return host.manager.QueryCount(kMessagePluginGuid, kMessagePluginId);
}

// True when the read-new-message lock can be taken from another thread within a while.
bool ReadLockIsFree(CSMSServiceImpl* service) {
    // The attempt is made on a second thread because the caller may be the receive thread itself,
    // inside a callback. Were the lock recursive, that thread could enter it again and a lock
    // still held would look free.
    std::atomic<bool> taken{false};
    std::thread other([&] {
        service->ReadNewMsgLock();
        service->ReadNewMsgUnlock();
        taken = true;
    });
    const bool ok = WaitUntil([&] { return taken.load(); }, std::chrono::milliseconds(5000));
    if (ok)
        other.join();
    else
        other.detach();
    return ok;
}

// ---------------------------------------------------------------------------------------
// Keep mode: the message stays on the device

TEST(ReceiveKeepMode, OrdinaryMessageIsReadByItsStoreAndAnnouncedOnce) {
    // The index serves twice: it is where the message is put on the device and the id the
    // announced record must carry, since a kept message gets no local row id.
    struct Row {
        const char* name;
        int memory;
        int index;
        int position;
    };
    const Row rows[] = {
        {"SIM card index 5", SMS_MEM_SM, 5, SMS_POS_SIM_RECEIVED},
        {"device memory index 3", SMS_MEM_ME, 3, SMS_POS_ME_RECEIVED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own host, so the modem's log, the callback's records and the stores'
        // lists start out empty and the exact counts below hold.
        ReceiveHost host(WithSettings(kKeep));
        ASSERT_NE(host.Start(), nullptr);
        // The class must not be 0 here: a class-0 message would be moved by its store even in keep
        // mode.
        host.Arrive(row.memory, row.index, Incoming("kept here", 1));
        ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
        // The wait above ends at the first announcement. The extra idle cycles give a second,
        // unwanted one time to show up before the exact count is checked.
        ASSERT_TRUE(host.WaitIdleCycles(3));

        const std::vector<CSMSRecordImpl> records = host.callback.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].GetID(), row.index);
        EXPECT_EQ(records[0].GetPosition(), row.position);
        EXPECT_EQ(records[0].GetUnread(), 1);
        EXPECT_EQ(Narrow(records[0].GetContent()), "kept here");
        EXPECT_TRUE(OnDevice(host, row.memory, row.index));
        EXPECT_EQ(host.modem.Log().Count("SMSDeleteMsg"), 0);
        // In keep mode the read goes through the store's GetRecord, so the service's own read
        // operation must not appear in the modem's log.
        EXPECT_EQ(host.modem.Log().Count("SMSReadNewMsg"), 0);
        EXPECT_EQ(host.local.adds.load(), 0);
        recvtest::FakeDeviceStore& store = row.memory == SMS_MEM_SM ? host.sim : host.me;
        EXPECT_EQ(store.Kept().size(), 1u);
    }
}

// A device store moves status reports out even in keep mode. MoveToLocal stores the record at
// once, but its announcement sits in the pending list until the SIM card's and the device memory's
// lists have both been read. One unread list is enough to hold it back, even when the report came
// from the other memory.
TEST(ReceiveKeepMode, ReportsAreAnnouncedFromThePendingListOnceBothListsAreRead) {
    ReceiveHost host(WithSettings(kKeep));
    host.sim.loaded = false;  // the SIM card's list is still being read
    ASSERT_NE(host.Start(), nullptr);
    host.Arrive(SMS_MEM_ME, 2, OfType(SMS_IDENTIFYER_REPORT, "report one"));
    host.Arrive(SMS_MEM_ME, 4, OfType(SMS_IDENTIFYER_REPORT, "report two"));
    // Waits for the rows rather than for announcements, because storing does not depend on the
    // lists. Five idle cycles later the callback must still have heard nothing.
    ASSERT_TRUE(WaitUntil([&] { return host.LocalRows() == 2; }));
    ASSERT_TRUE(host.WaitIdleCycles(5));
    EXPECT_EQ(host.callback.Count(), 0u);
    // The device copies go as soon as the move succeeds. While the announcement is pending, the
    // local row is therefore the one remaining copy of the report.
    EXPECT_FALSE(OnDevice(host, SMS_MEM_ME, 2));
    EXPECT_FALSE(OnDevice(host, SMS_MEM_ME, 4));

    host.sim.loaded = true;
    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 2; }));
    ASSERT_TRUE(host.WaitIdleCycles(3));
    const std::vector<CSMSRecordImpl> records = host.callback.Records();
    ASSERT_EQ(records.size(), 2u);
    // The pending list is announced in the order of the moves, so a report that waited longer is
    // not overtaken by a later report.
    EXPECT_EQ(host.callback.Texts(), (std::vector<std::string>{"report one", "report two"}));
    std::set<int> rowIds;
    // An announced report must carry the id of its local row, not the device index (2 or 4) it was
    // read from, so that the host can find it in the local store.
    for (const CSMSRecordImpl& row : host.LocalRecords()) rowIds.insert(row.GetID());
    for (const CSMSRecordImpl& record : records) {
        EXPECT_EQ(record.GetMsgType(), SMS_IDENTIFYER_REPORT);
        EXPECT_EQ(record.GetPosition(), SMS_POS_INBOX);
        // A report is shown in the inbox, while the initial position still records that it belongs
        // with the reports.
        EXPECT_EQ(record.GetInitialPosition(), SMS_POS_REPORT);
        EXPECT_EQ(rowIds.count(record.GetID()), 1u);
    }
}

TEST(ReceiveKeepMode, ClassZeroMessageReachesTheCallbacksOnce) {
    struct Row {
        const char* name;
        bool local;
        // True where the move fails: without a local store the device store keeps the message, so
        // it stays at index 1 on the device.
        bool leftOnDevice;
        bool simListRead;
    };
    const Row rows[] = {
        {"moved by its store", true, false, true},
        {"no local store: kept by its store", false, true, true},
        // Nothing keeps it, so it does not wait for the lists as moved reports do.
        {"moved by its store, the SIM card's list not read", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = WithSettings(kKeep);
        config.local = row.local;
        ReceiveHost host(config);
        host.sim.loaded = row.simListRead;
        ASSERT_NE(host.Start(), nullptr);
        host.Arrive(SMS_MEM_ME, 1, Incoming("flash", 0));
        ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
        // A class-0 message could reach the callback by two routes, from the move's pending entry
        // and from the read that triggered it. The extra cycles would expose a second
        // announcement.
        ASSERT_TRUE(host.WaitIdleCycles(5));
        const std::vector<CSMSRecordImpl> records = host.callback.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].GetMsgClass(), 0);
        EXPECT_EQ(Narrow(records[0].GetContent()), "flash");
        EXPECT_EQ(OnDevice(host, SMS_MEM_ME, 1), row.leftOnDevice);
        if (row.local) {
            EXPECT_EQ(host.LocalRows(), 0);  // shown, never kept
        }
    }
}

// ---------------------------------------------------------------------------------------
// Move mode: the message goes to the local store

TEST(ReceiveMoveMode, NotifiedMessageIsStoredDeletedAndAnnounced) {
    // The flags after storeRefusals are expectations. Every text in lines must be traced exactly
    // once and no text in notLines may be traced at all.
    struct Row {
        const char* name;
        std::string settings;
        bool local;
        const char* refuse;    // modem operation refused once, or null
        int storeRefusals;
        bool stored;
        bool announced;
        bool leftOnDevice;
        bool deleteTried;
        std::vector<std::string> lines;
        std::vector<std::string> notLines;
    };
    const std::string saveError = "SaveMsg error";
    const std::string deleteError = "delete me's msg error";
    // The rows fix the order store, delete, announce. If the local store refuses, no delete is
    // tried and the message survives on the device. If only the delete is refused, the row already
    // exists, so the message is announced although a device copy remains. Without a local store
    // the message is announced but left on the device, with no delete and no save error.
    const Row rows[] = {
        {"mode 1", kMove, true, nullptr, 0, true, true, false, true, {}, {saveError}},
        {"mode absent", "", true, nullptr, 0, true, true, false, true, {}, {saveError}},
        {"mode 2", "[SMSSERVICE]\nReceviceMode=2\n", true, nullptr, 0, true, true, false, true,
         {}, {}},
        {"local store refuses", kMove, true, nullptr, 1, false, false, true, false, {saveError},
         {deleteError}},
        {"delete refused", kMove, true, "SMSDeleteMsg", 0, true, true, true, true,
         {deleteError}, {saveError}},
        {"read refused", kMove, true, "SMSReadNewMsg", 0, false, false, true, false, {},
         {saveError}},
        {"no local store", kMove, false, nullptr, 0, false, true, true, false, {}, {saveError}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = WithSettings(row.settings);
        config.local = row.local;
        ReceiveHost host(config);
        ASSERT_NE(host.Start(), nullptr);
        // Both refusals are set after Start, so nothing the service does while starting can use up
        // the single refusal meant for this message.
        if (row.refuse != nullptr) host.modem.Refuse(row.refuse, 1);
        host.local.refuseAdds = row.storeRefusals;
        smstest::TraceCapture trace;

        host.Arrive(SMS_MEM_ME, 3, Incoming("moving", 1));
        // This wait works for the refused read too, because the modem logs an operation even when
        // it refuses it. Rows without an announcement have no other event to wait for.
        ASSERT_TRUE(WaitUntil([&] { return host.modem.Log().Count("SMSReadNewMsg") >= 1; }));
        if (row.announced) {
            ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
        }
        ASSERT_TRUE(host.WaitIdleCycles(3));

        // Exactly one read also for the refused one: the service does not retry a failed
        // notification, and the message simply stays on the device.
        EXPECT_EQ(host.modem.Log().Count("SMSReadNewMsg"), 1);
        EXPECT_EQ(OnDevice(host, SMS_MEM_ME, 3), row.leftOnDevice);
        EXPECT_EQ(host.modem.Log().Count("SMSDeleteMsg"), row.deleteTried ? 1 : 0);
        const std::vector<CSMSRecordImpl> stored = host.LocalRecords();
        ASSERT_EQ(stored.size(), row.stored ? 1u : 0u);
        const std::vector<CSMSRecordImpl> records = host.callback.Records();
        ASSERT_EQ(records.size(), row.announced ? 1u : 0u);
        if (row.stored) {
            EXPECT_EQ(stored[0].GetPosition(), SMS_POS_INBOX);
            EXPECT_EQ(stored[0].GetUnread(), 1);
        }
        if (row.announced) {
            // The host gets the id of the local row, or SMS_ID_NONE when nothing was stored. The
            // device index 3 is not passed on, since in move mode it no longer names the message
            // after the delete.
            EXPECT_EQ(records[0].GetID(), row.stored ? stored[0].GetID() : SMS_ID_NONE);
            EXPECT_EQ(records[0].GetPosition(), SMS_POS_INBOX);
            EXPECT_EQ(records[0].GetUnread(), 1);
            EXPECT_EQ(Narrow(records[0].GetContent()), "moving");
        }
        // The line is traced for a message that was read, with its device index as the id. After a
        // refused read there is no record to trace, so that row is left out.
        if (row.refuse == nullptr || std::string(row.refuse) != "SMSReadNewMsg") {
            EXPECT_TRUE(SomeLineStartsWith(trace, "ID=3;"));
        }
        for (const std::string& line : row.lines) EXPECT_EQ(trace.Count(line), 1u) << line;
        for (const std::string& line : row.notLines) EXPECT_FALSE(trace.Contains(line)) << line;
    }
}

TEST(ReceiveMoveMode, NotifiedMmsNotificationIsSignalledStoredAndAnnounced) {
    ReceiveHost host(WithSettings(kMove));
    ASSERT_NE(host.Start(), nullptr);
    host.Arrive(SMS_MEM_ME, 0, OfType(SMS_IDENTIFYER_MMS_NOTIFY, "mms"));
    // The checks below run right after the announcement without further waiting. They rely on the
    // row being added and the device copy deleted before the host is told.
    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
    EXPECT_EQ(host.LocalRows(), 1);
    EXPECT_EQ(host.callback.Records()[0].GetMsgType(), SMS_IDENTIFYER_MMS_NOTIFY);
    EXPECT_FALSE(OnDevice(host, SMS_MEM_ME, 0));
}

TEST(ReceiveNotReady, NotificationsWhileTheDeviceIsNotReadyAreDropped) {
    struct Row {
        const char* name;
        const char* settings;
    };
    const Row rows[] = {{"move mode", kMove}, {"keep mode", kKeep}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReceiveHost host(WithSettings(row.settings));
        ASSERT_NE(host.Start(), nullptr);
        // StoreAt puts the messages on the device without announcing them; the announcements
        // follow only once the service knows that the device is gone.
        for (int index = 0; index < 3; ++index)
            host.modem.StoreAt(SMS_MEM_ME, index, Incoming("waiting " + std::to_string(index)));
        host.modem.LoseDevice();
        // The loss reaches the service as an event, so the flag must be seen to change first. A
        // notification sent earlier could still be handled as if the device were ready.
        ASSERT_TRUE(WaitUntil([&] { return !Access::DeviceReady(host.service()); }));
        for (int index = 0; index < 3; ++index) host.Notify(SMS_MEM_ME, index);
        // A record delivered with its event is still stored and announced.
        const SMReadRecord report = smssim::StatusReportRecord("+4915550003", "report");
        host.modem.Deliver(smssim::SimChannel::Quenlo, 20401, &report, sizeof report);
        ASSERT_TRUE(host.modem.WaitIdle());
        // An empty queue shows that the notifications were taken out and dropped, not held until
        // the device returns.
        ASSERT_TRUE(WaitUntil([&] { return Access::NewMsgQueueSize(host.service()) == 0; }));
        ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));

        host.modem.RestoreDevice();
        ASSERT_TRUE(host.modem.WaitIdle());
        ASSERT_TRUE(Access::DeviceReady(host.service()));
        // Gives the service time to read the messages after all. Nothing may be replayed when the
        // device comes back: the three messages stay on the device, and the one local row is the
        // delivered report.
        ASSERT_TRUE(host.WaitIdleCycles(5));
        EXPECT_EQ(host.modem.Log().Count("SMSReadNewMsg"), 0);
        EXPECT_EQ(host.me.reads.load(), 0);
        EXPECT_EQ(host.callback.Texts(), std::vector<std::string>{"report"});
        EXPECT_EQ(host.modem.Count(SMS_MEM_ME), 3);
        EXPECT_EQ(host.LocalRows(), 1);
    }
}

// A host may call back into the service from OnNewMessage. If the receive thread still held the
// read lock while announcing, a host that waits there for another thread needing that lock would
// never return.
TEST(ReceiveLocks, ReadLockIsFreeWhileTheHostIsTold) {
    // The two modes read and announce along different paths, so each has to release the lock on
    // its own.
    for (const char* settings : {kMove, kKeep}) {
        SCOPED_TRACE(settings);
        ReceiveHost host(WithSettings(settings));
        ASSERT_NE(host.Start(), nullptr);
        // The value -1 means the hook has not run, which keeps a missing call apart from a lock
        // found taken (0).
        std::atomic<int> free{-1};
        // The hook blocks inside OnNewMessage until the other thread has had the lock or five
        // seconds have passed. The log keeps the record only after the hook returns, so once Count
        // reaches 1 the result is set.
        host.callback.hook = [&](const ISMSRecord&) { free = ReadLockIsFree(host.service()); };
        host.Arrive(SMS_MEM_ME, 0, Incoming("told", 1));
        ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
        EXPECT_EQ(free.load(), 1);
    }
}

// ---------------------------------------------------------------------------------------
// Records delivered with their event

TEST(ReceiveDelivered, RecordsAreStoredAndAnnouncedByTheirKind) {
    // These records arrive complete with their event and need no read from the device. The
    // expected id follows from stored: the row's id, or SMS_ID_NONE if there is no row.
    struct Row {
        const char* name;
        SMReadRecord record;
        bool local;
        int storeRefusals;
        bool stored;
        bool announced;
        int position;
        int initialPosition;
        int pluginQueries;  // signals to the notification plug-in; -1: not looked at
        bool saveError;
    };
    const SMReadRecord report = smssim::StatusReportRecord("+4915550004", "delivered");
    const SMReadRecord mms = OfType(SMS_IDENTIFYER_MMS_NOTIFY, "mms");
    // A class-0 message is announced but not stored. A missing local store does not stop an
    // announcement, while a store that refuses does: the host hears nothing and "SaveMsg error" is
    // traced. The two rows with plug-in counts show that an MMS notification signals the plug-in
    // once and a status report does not.
    const Row rows[] = {
        {"class 0", Incoming("flash", 0), true, 0, false, true, SMS_POS_INBOX, SMS_POS_INBOX, -1,
         false},
        {"status report", report, true, 0, true, true, SMS_POS_INBOX, SMS_POS_REPORT, -1, false},
        {"MMS notification", mms, true, 0, true, true, SMS_POS_INBOX, SMS_POS_INBOX, -1, false},
        {"MMS notification, no local store", mms, false, 0, false, true, SMS_POS_INBOX,
         SMS_POS_INBOX, 1, false},
        {"status report, no local store", report, false, 0, false, true, SMS_POS_INBOX,
         SMS_POS_REPORT, 0, false},
        {"local store refuses", report, true, 1, false, false, 0, 0, -1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = WithSettings(kMove);
        config.local = row.local;
        ReceiveHost host(config);
        ASSERT_NE(host.Start(), nullptr);
        host.local.refuseAdds = row.storeRefusals;
        smstest::TraceCapture trace;
        // Starting the service may already have queried the plug-in, so only queries made after
        // this point are counted for the record.
        const int queriesBefore = MessagePluginQueries(host);

        // Despite its name, the call is used here for every kind of record in the table, class 0
        // and MMS notifications included.
        host.modem.DeliverStatusReport(row.record);
        ASSERT_TRUE(host.modem.WaitIdle());
        if (row.announced) {
            ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
        }
        // A refused record produces no announcement, so the trace line is the sign that the
        // service has finished with it.
        if (row.saveError) {
            ASSERT_TRUE(WaitUntil([&] { return trace.Contains("SaveMsg error"); }));
        }
        ASSERT_TRUE(host.WaitIdleCycles(3));

        const std::vector<CSMSRecordImpl> stored = host.LocalRecords();
        ASSERT_EQ(stored.size(), row.stored ? 1u : 0u);
        const std::vector<CSMSRecordImpl> records = host.callback.Records();
        ASSERT_EQ(records.size(), row.announced ? 1u : 0u);
        if (row.announced) {
            EXPECT_EQ(records[0].GetID(), row.stored ? stored[0].GetID() : SMS_ID_NONE);
            EXPECT_EQ(records[0].GetPosition(), row.position);
            EXPECT_EQ(records[0].GetInitialPosition(), row.initialPosition);
            EXPECT_EQ(records[0].GetUnread(), 1);
        }
        if (row.stored) {
            EXPECT_EQ(stored[0].GetInitialPosition(), row.initialPosition);
        }
        if (row.pluginQueries >= 0) {
            EXPECT_EQ(MessagePluginQueries(host) - queriesBefore, row.pluginQueries);
        }
        EXPECT_EQ(trace.Contains("SaveMsg error"), row.saveError);
        // A delivered record has no device index and is traced with id 0, where a message read
        // after a notification shows its index.
        EXPECT_TRUE(SomeLineStartsWith(trace, "ID=0;"));
    }
}

// Nothing else holds such a record once the event has gone: told to nobody, it is lost.
TEST(ReceiveDelivered, RecordKeptNowhereWaitsForAListener) {
    struct Row {
        const char* name;
        SMReadRecord record;
        bool local;
    };
    const Row rows[] = {
        {"class 0", Incoming("flash", 0), true},
        {"status report, no local store", smssim::StatusReportRecord("+4915550004", "report"),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = WithSettings(kMove);
        config.local = row.local;
        config.registerCallback = false;
        ReceiveHost host(config);
        ASSERT_NE(host.Start(), nullptr);
        host.modem.DeliverStatusReport(row.record);
        ASSERT_TRUE(host.modem.WaitIdle());
        ASSERT_TRUE(WaitUntil([&] { return Access::PendingCount(host.service()) == 1; }));

        host.service()->RegCallBack(&host.callback);
        ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
        ASSERT_TRUE(host.WaitIdleCycles(3));
        const std::vector<CSMSRecordImpl> records = host.callback.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].GetID(), SMS_ID_NONE);
        EXPECT_EQ(Access::PendingCount(host.service()), 0u);
        EXPECT_EQ(host.LocalRows(), row.local ? 0 : -1);  // -1: there is no local store
    }
}

// A flash message that the device announces by its location, while the host has no
// callback (swapping its callback objects, say): the local store takes it without keeping
// it, so once its device copy is gone it waits on the pending list for the next callback.
// Without a local store its device copy stays.
TEST(ReceiveKeptNowhere, FlashMessageNotifiedByItsLocationWaitsForTheNextCallback) {
    struct Row {
        const char* name;
        const char* settings;
        bool local;
        bool leftOnDevice;
        bool told;  // to the next callback
    };
    const Row rows[] = {
        {"move mode", kMove, true, false, true},
        {"keep mode: moved by its store", kKeep, true, false, true},
        {"move mode, no local store: the device keeps it", kMove, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recvtest::NewMessageLog next;  // outlives the service
        Config config = WithSettings(row.settings);
        config.local = row.local;
        ReceiveHost host(config);
        ASSERT_NE(host.Start(), nullptr);
        host.service()->DeRegCallBack(&host.callback);  // the only callback leaves
        host.Arrive(SMS_MEM_ME, 2, Incoming("flash", 0));
        ASSERT_TRUE(host.modem.WaitIdle());
        ASSERT_TRUE(WaitUntil([&] { return Access::NewMsgQueueSize(host.service()) == 0; }));
        ASSERT_TRUE(host.WaitIdleCycles(3));
        EXPECT_EQ(OnDevice(host, SMS_MEM_ME, 2), row.leftOnDevice);
        EXPECT_EQ(Access::PendingCount(host.service()), row.told ? 1u : 0u);

        host.service()->RegCallBack(&next);
        if (row.told) {
            ASSERT_TRUE(WaitUntil([&] { return next.Count() >= 1; }));
        }
        ASSERT_TRUE(host.WaitIdleCycles(5));
        const std::vector<CSMSRecordImpl> records = next.Records();
        ASSERT_EQ(records.size(), row.told ? 1u : 0u);
        if (row.told) {
            EXPECT_EQ(Narrow(records[0].GetContent()), "flash");
            EXPECT_EQ(records[0].GetID(), SMS_ID_NONE);
            EXPECT_EQ(host.LocalRows(), 0);  // shown, never kept
        }
        EXPECT_EQ(host.callback.Count(), 0u);
        EXPECT_EQ(Access::PendingCount(host.service()), 0u);
        host.service()->DeRegCallBack(&next);
    }
}

// A flash message waits because nobody listens; a callback registers, and a second one is
// delivered before the next cycle: the host is told the first one first.
TEST(ReceiveKeptNowhere, FlashMessagesReachTheHostInTheOrderTheyCame) {
    Config config = WithSettings(kKeep);
    config.registerCallback = false;
    ReceiveHost host(config);
    ASSERT_NE(host.Start(), nullptr);
    host.modem.DeliverStatusReport(Incoming("flash 1", 0));
    ASSERT_TRUE(host.modem.WaitIdle());
    ASSERT_TRUE(WaitUntil([&] { return Access::PendingCount(host.service()) == 1; }));

    // The next cycle is held in its new-message step, before its delivered-record step.
    host.me.readGate.Close();
    host.Arrive(SMS_MEM_ME, 0, Incoming("ordinary", 1));
    ASSERT_TRUE(host.me.readGate.WaitArrived());
    host.service()->RegCallBack(&host.callback);
    host.modem.DeliverStatusReport(Incoming("flash 2", 0));
    ASSERT_TRUE(host.modem.WaitIdle());
    ASSERT_EQ(Access::DirectQueueSize(host.service()), 1u);
    host.me.readGate.Open();

    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 3; }));
    ASSERT_TRUE(host.WaitIdleCycles(3));
    EXPECT_EQ(host.callback.Texts(), (std::vector<std::string>{"ordinary", "flash 1", "flash 2"}));
    EXPECT_EQ(Access::PendingCount(host.service()), 0u);
}

// The callback found for a record that nothing keeps is told before it can leave: the look
// for a listener and the announcement are one hold of the callback lock. A second host
// thread deregisters it just then, and waits.
class LeaveWhenFound {
public:
    LeaveWhenFound(CSMSServiceImpl* service, ISMSEvent* callback)
        : m_service(service), m_callback(callback) {
        g_current = this;
        CSMSServiceImpl::TestHooksConfig().onListenerFound = &OnFound;
    }
    ~LeaveWhenFound() {
        CSMSServiceImpl::TestHooksConfig().onListenerFound = nullptr;
        m_leave.Join();
        g_current = nullptr;
    }
    LeaveWhenFound(const LeaveWhenFound&) = delete;
    LeaveWhenFound& operator=(const LeaveWhenFound&) = delete;

    bool Left() { return m_leave.Ended(); }

private:
    static void OnFound() {
        CSMSServiceImpl::TestHooksConfig().onListenerFound = nullptr;  // this look only
        LeaveWhenFound* self = g_current;
        self->m_leave.Start([self] { self->m_service->DeRegCallBack(self->m_callback); });
        // A deregistration that waits for the announcement does not end in this while.
        self->m_leave.WaitEnded(std::chrono::milliseconds(300));
    }

    static LeaveWhenFound* g_current;
    CSMSServiceImpl* m_service;
    ISMSEvent* m_callback;
    smstest::CallAside m_leave;
};
LeaveWhenFound* LeaveWhenFound::g_current = nullptr;

TEST(ReceiveKeptNowhere, CallbackLeavingAsItIsFoundIsToldFirst) {
    recvtest::NewMessageLog next;  // outlives the service
    Config config = WithSettings(kKeep);
    config.registerCallback = false;
    ReceiveHost host(config);
    ASSERT_NE(host.Start(), nullptr);
    const SMReadRecord flash = Incoming("flash", 0);
    ASSERT_TRUE(host.service()->StoreHost()->MoveToLocal(&flash));
    ASSERT_TRUE(host.WaitIdleCycles(3));
    ASSERT_EQ(Access::PendingCount(host.service()), 1u);
    {
        LeaveWhenFound leave(host.service(), &host.callback);
        host.service()->RegCallBack(&host.callback);
        ASSERT_TRUE(WaitUntil([&] { return leave.Left(); }));
    }
    host.service()->RegCallBack(&next);
    ASSERT_TRUE(host.WaitIdleCycles(5));
    EXPECT_EQ(host.callback.Texts(), std::vector<std::string>({"flash"}));
    EXPECT_EQ(next.Count(), 0u);
    EXPECT_EQ(Access::PendingCount(host.service()), 0u);
    host.service()->DeRegCallBack(&next);
}

// ---------------------------------------------------------------------------------------
// Announcements of what the device stores moved

TEST(ReceivePending, MoveToLocalAnswersWhetherTheSystemNowKeepsTheMessage) {
    struct Row {
        const char* name;
        bool local;
        bool meStore;
        int storeRefusals;
        bool answer;
        bool announced;
        bool saveError;
    };
    // The last row separates the answer from the announcement: without a device-memory store the
    // report is stored and the answer is true, yet the host is not told.
    const Row rows[] = {
        {"stored", true, true, 0, true, true, false},
        {"local store refuses", true, true, 1, false, false, true},
        {"no local store", false, true, 0, false, false, false},
        {"no device-memory store: stored, never announced", true, false, 0, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = WithSettings(kKeep);
        config.local = row.local;
        config.me = row.meStore;
        ReceiveHost host(config);
        ASSERT_NE(host.Start(), nullptr);
        host.local.refuseAdds = row.storeRefusals;
        smstest::TraceCapture trace;
        const SMReadRecord report = OfType(SMS_IDENTIFYER_REPORT, "moved");
        // The answer is given at once and speaks only of storage. The announcement comes later
        // from the pending list, which is why it has to be waited for.
        EXPECT_EQ(host.service()->StoreHost()->MoveToLocal(&report), row.answer);
        if (row.announced) {
            ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
        }
        ASSERT_TRUE(host.WaitIdleCycles(3));
        const std::vector<CSMSRecordImpl> records = host.callback.Records();
        ASSERT_EQ(records.size(), row.announced ? 1u : 0u);
        if (row.announced) {
            const std::vector<CSMSRecordImpl> stored = host.LocalRecords();
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(records[0].GetID(), stored[0].GetID());
            EXPECT_EQ(records[0].GetUnread(), 1);
        }
        EXPECT_EQ(trace.Contains("SaveMsg error"), row.saveError);
    }
}

TEST(ReceivePending, RecordKeptNowhereWaitsForAListenerButNotForTheLists) {
    Config config = WithSettings(kKeep);
    // Starts without a listener, so the test can tell two reasons for waiting apart: nobody to
    // tell, which holds both records, and an unread list, which holds only the stored one.
    config.registerCallback = false;
    ReceiveHost host(config);
    host.sim.loaded = false;  // the SIM card's list is not read
    ASSERT_NE(host.Start(), nullptr);
    const SMReadRecord report = OfType(SMS_IDENTIFYER_REPORT, "report");
    const SMReadRecord flash = Incoming("flash", 0);
    ASSERT_TRUE(host.service()->StoreHost()->MoveToLocal(&report));
    // The move of a class-0 message also answers true, although no row is made for it. Its pending
    // entry is then all that is left of it, so it must not be dropped while nobody listens.
    ASSERT_TRUE(host.service()->StoreHost()->MoveToLocal(&flash));
    ASSERT_TRUE(host.WaitIdleCycles(5));
    EXPECT_EQ(Access::PendingCount(host.service()), 2u);  // nobody to tell

    host.service()->RegCallBack(&host.callback);
    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
    ASSERT_TRUE(host.WaitIdleCycles(5));
    // The flash message was moved second but is announced first. A report that has to wait stays
    // in the list without blocking the entries behind it.
    EXPECT_EQ(host.callback.Texts(), std::vector<std::string>({"flash"}));
    EXPECT_EQ(Access::PendingCount(host.service()), 1u);  // the report waits for the list

    host.sim.loaded = true;
    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 2; }));
    ASSERT_TRUE(host.WaitIdleCycles(3));
    EXPECT_EQ(host.callback.Texts(), std::vector<std::string>({"flash", "report"}));
    EXPECT_EQ(Access::PendingCount(host.service()), 0u);
}

// Nothing else holds such a record: when the last callback goes between two
// announcements, the rest wait for the next one to come.
TEST(ReceivePending, RecordKeptNowhereWaitsAgainWhenTheLastListenerLeaves) {
    recvtest::NewMessageLog next;  // outlives the service
    Config config = WithSettings(kKeep);
    config.registerCallback = false;
    ReceiveHost host(config);
    ASSERT_NE(host.Start(), nullptr);
    for (const char* text : {"flash 1", "flash 2"}) {
        const SMReadRecord flash = Incoming(text, 0);
        ASSERT_TRUE(host.service()->StoreHost()->MoveToLocal(&flash));
    }
    ASSERT_TRUE(host.WaitIdleCycles(3));
    ASSERT_EQ(Access::PendingCount(host.service()), 2u);

    // A host swapping its callback objects: the first leaves inside its first announcement.
    host.callback.hook = [&](const ISMSRecord&) { host.service()->DeRegCallBack(&host.callback); };
    host.service()->RegCallBack(&host.callback);
    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
    ASSERT_TRUE(host.WaitIdleCycles(5));
    EXPECT_EQ(host.callback.Texts(), std::vector<std::string>({"flash 1"}));
    EXPECT_EQ(Access::PendingCount(host.service()), 1u);

    host.service()->RegCallBack(&next);
    ASSERT_TRUE(WaitUntil([&] { return next.Count() >= 1; }));
    ASSERT_TRUE(host.WaitIdleCycles(5));
    EXPECT_EQ(next.Texts(), std::vector<std::string>({"flash 2"}));
    EXPECT_EQ(host.callback.Count(), 1u);
    EXPECT_EQ(Access::PendingCount(host.service()), 0u);
    host.service()->DeRegCallBack(&next);
}

TEST(ReceivePending, NullRecordIsRefused) {
    ReceiveHost host;
    ASSERT_NE(host.Start(), nullptr);
    // A null record must be turned away before the local store is touched, hence the check that
    // AddRecord was not called.
    EXPECT_FALSE(host.service()->MoveToLocal(nullptr));
    EXPECT_EQ(host.local.adds.load(), 0);
}

// Four threads append 200 reports to the pending list while the receive thread keeps taking
// entries from it. An entry lost or handled twice in that exchange shows up in the counts at the
// end.
TEST(ReceivePending, RecordsMovedWhileTheListIsTakenOverAreAnnouncedExactlyOnce) {
    ReceiveHost host;
    ASSERT_NE(host.Start(), nullptr);
    const int kThreads = 4;
    const int kEach = 50;
    std::atomic<int> refused{0};
    std::vector<std::thread> movers;
    for (int t = 0; t < kThreads; ++t) {
        movers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each text is unique, such as "m2-17" for the eighteenth report of the third
                // thread, so it identifies one single move.
                const SMReadRecord report =
                    OfType(SMS_IDENTIFYER_REPORT, "m" + std::to_string(t) + "-" + std::to_string(i));
                if (!host.service()->StoreHost()->MoveToLocal(&report)) ++refused;
            }
        });
    }
    for (std::thread& mover : movers) mover.join();
    EXPECT_EQ(refused.load(), 0);
    const size_t total = static_cast<size_t>(kThreads * kEach);
    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= total; },
                          std::chrono::milliseconds(60000)));
    ASSERT_TRUE(host.WaitIdleCycles(3));
    // Two checks are needed: 200 different texts prove that none was lost, and a count of 1 for
    // each proves that none was repeated. The total alone could hide one loss behind one
    // duplicate.
    std::map<std::string, int> seen;
    for (const std::string& text : host.callback.Texts()) ++seen[text];
    EXPECT_EQ(seen.size(), total);
    for (const auto& entry : seen) EXPECT_EQ(entry.second, 1) << entry.first;
    EXPECT_EQ(Access::PendingCount(host.service()), 0u);
}

TEST(ReceivePending, NotifyMmsSignalsThePluginAndAnswersFalse) {
    ReceiveHost host;
    ASSERT_NE(host.Start(), nullptr);
    const SMReadRecord mms = OfType(SMS_IDENTIFYER_MMS_NOTIFY, "mms");
    const int before = MessagePluginQueries(host);
    // The answer is false even though the plug-in was queried once, so a caller cannot read it as
    // a sign that no signal was sent.
    EXPECT_FALSE(host.service()->StoreHost()->NotifyMMS(&mms));
    EXPECT_EQ(MessagePluginQueries(host) - before, 1);
}

// ---------------------------------------------------------------------------------------
// Pace of the thread

TEST(ReceiveCycles, QueuedWorkIsHandledWithoutSleepingBetweenCycles) {
    Config config = WithSettings(kMove);
    config.deviceStatus = 0;  // the service does not start the thread itself
    config.idleMs = 60000;    // a pause between these cycles would outlast the wait below
    ReceiveHost host(config);
    // With the thread not yet running, both queues can be filled completely first. That makes the
    // order of the cycles predictable.
    ASSERT_NE(host.Start(), nullptr);
    ASSERT_FALSE(Access::ReceiveRunning(host.service()));
    ASSERT_TRUE(Access::DeviceReady(host.service()));  // the registration found the SIM usable

    host.modem.StoreAt(SMS_MEM_ME, 0, Incoming("first"));
    host.modem.StoreAt(SMS_MEM_ME, 1, Incoming("second"));
    host.Notify(SMS_MEM_ME, 0);
    host.Notify(SMS_MEM_ME, 1);
    host.modem.DeliverStatusReport(smssim::StatusReportRecord("+4915550005", "report"));
    // The events must have been turned into queue entries before the thread starts, or it could
    // find a queue empty and go into its 60-second pause.
    ASSERT_TRUE(host.modem.WaitIdle());
    host.modem.Deliver(smssim::SimChannel::Device, 8, nullptr, 0);  // device available

    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 3; }));
    // One notification and one delivered record per cycle.
    EXPECT_EQ(host.callback.Texts(), (std::vector<std::string>{"first", "report", "second"}));
}

TEST(ReceiveCycles, DeviceAvailableMakesTheThreadSendTheStatusAgainOnce) {
    ReceiveHost host;
    ASSERT_NE(host.Start(), nullptr);
    ASSERT_EQ(host.callback.Statuses(), (std::vector<int>{ISMSEvent::SIM_OK, ISMSEvent::CAN_SEND_SMS}));
    host.modem.Deliver(smssim::SimChannel::Device, 8, nullptr, 0);
    // CAN_SEND_SMS is the last status of the pair, so its second arrival means that the whole pair
    // has been sent again. The idle cycles after it would reveal a third round.
    ASSERT_TRUE(WaitUntil([&] { return host.callback.StatusCount(ISMSEvent::CAN_SEND_SMS) >= 2; }));
    ASSERT_TRUE(host.WaitIdleCycles(5));
    EXPECT_EQ(host.callback.StatusCount(ISMSEvent::DEVICE_AVAILABLE), 1);
    EXPECT_EQ(host.callback.StatusCount(ISMSEvent::SIM_OK), 2);
    EXPECT_EQ(host.callback.StatusCount(ISMSEvent::CAN_SEND_SMS), 2);
}

// ---------------------------------------------------------------------------------------
// Full memories

TEST(ReceiveFullCheck, FullMemoryIsReportedOnlyToListenersAndOnceUntilFoundNotFull) {
    // The code is the status expected for the full memory. The otherCode belongs to the other
    // memory and must not be sent at all, because each memory has its own flag.
    struct Row {
        const char* name;
        bool sim;
        int code;
        int otherCode;
        const char* line;
    };
    const Row rows[] = {
        {"SIM card", true, ISMSEvent::SIM_FULL, ISMSEvent::DEVICE_FULL, "SIM Full!!!!!!!!!!!"},
        {"device memory", false, ISMSEvent::DEVICE_FULL, ISMSEvent::SIM_FULL,
         "Device Full!!!!!!!!!!!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Config config;
        config.registerCallback = false;
        ReceiveHost host(config);
        recvtest::FakeDeviceStore& store = row.sim ? host.sim : host.me;
        auto reported = [&] {
            return row.sim ? Access::SimFullReported(host.service())
                           : Access::DeviceFullReported(host.service());
        };
        // Set before Start, so that even the first check finds the memory full.
        store.fullAnswer = 1;
        smstest::TraceCapture trace;
        ASSERT_NE(host.Start(), nullptr);
        // Three checks without a listener must leave no trace line and no flag. If the flag were
        // set now, a host registering later would not learn that the memory is full.
        ASSERT_TRUE(WaitUntil([&] { return store.fullChecks >= 3; }));
        EXPECT_FALSE(trace.Contains(row.line));
        EXPECT_FALSE(reported());

        host.service()->RegCallBack(&host.callback);
        ASSERT_TRUE(WaitUntil([&] { return host.callback.StatusCount(row.code) >= 1; }));
        // Three further checks find the memory still full, and the flag must keep them from
        // reporting it again.
        int checks = store.fullChecks;
        ASSERT_TRUE(WaitUntil([&] { return store.fullChecks >= checks + 3; }));
        EXPECT_EQ(host.callback.StatusCount(row.code), 1);
        EXPECT_EQ(trace.Count(row.line), 1u);
        EXPECT_TRUE(reported());

        store.fullAnswer = 0;
        checks = store.fullChecks;
        // A second new check can begin only after the first has returned and its answer has been
        // acted on, so by then the flag has been cleared.
        ASSERT_TRUE(WaitUntil([&] { return store.fullChecks >= checks + 2; }));
        EXPECT_FALSE(reported());
        store.fullAnswer = 1;
        // Once a check has found room, the next full answer counts as a new event and is reported
        // a second time.
        ASSERT_TRUE(WaitUntil([&] { return host.callback.StatusCount(row.code) >= 2; }));
        EXPECT_EQ(trace.Count(row.line), 2u);
        EXPECT_EQ(host.callback.StatusCount(row.otherCode), 0);
    }
}

TEST(ReceiveFullCheck, CheckRunsInTheFirstIdleCycleThenEveryFiftieth) {
    ReceiveHost host;
    ASSERT_NE(host.Start(), nullptr);
    // The fourth check falls in idle cycle 151, so the bounds below are tested over several
    // intervals and not just on the first check.
    ASSERT_TRUE(WaitUntil([&] { return host.sim.fullChecks >= 4; }));
    // The thread keeps running during these reads, so the cycle count is taken between two check
    // counts. With 4 checks before, at least 50 * 3 + 1 = 151 cycles must be logged. With exactly
    // 151, at least 150 / 50 = 3 checks must show afterwards and at most 4 before, which leaves
    // room for a cycle already logged whose check is still to come.
    const int checksBefore = host.sim.fullChecks;
    const int cycles = host.modem.Log().Count("IsDeviceBusy");
    const int checksAfter = host.sim.fullChecks;
    // Checks come in idle cycles 1, 51, 101, ...
    EXPECT_GE(cycles, 50 * (checksBefore - 1) + 1);
    EXPECT_GE(checksAfter, (cycles - 1) / 50);
    EXPECT_LE(checksBefore, (cycles - 1) / 50 + 1);
    EXPECT_GE(host.me.fullChecks.load(), checksBefore - 1);  // checked in the same step
}

TEST(ReceiveFullCheck, BusyDeviceNeverRunsTheCheck) {
    ReceiveHost host;
    // Must be set before Start, because the check would otherwise run in the very first idle
    // cycle.
    host.modem.SetBusy(true);
    ASSERT_NE(host.Start(), nullptr);
    // In 200 idle cycles a device that is not busy would be checked four times, in cycles 1, 51,
    // 101 and 151, so a count of zero is no accident of timing.
    ASSERT_TRUE(host.WaitIdleCycles(200));
    EXPECT_EQ(host.sim.fullChecks.load(), 0);
    EXPECT_EQ(host.me.fullChecks.load(), 0);

    host.modem.SetBusy(false);
    ASSERT_TRUE(WaitUntil([&] { return host.sim.fullChecks >= 1 && host.me.fullChecks >= 1; }));
}

// ---------------------------------------------------------------------------------------
// Failures inside a cycle

TEST(ReceiveFailures, ExceptionWhileReadingReleasesTheReadLockAndTheThreadGoesOn) {
    ReceiveHost host(WithSettings(kKeep));
    ASSERT_NE(host.Start(), nullptr);
    smstest::TraceCapture trace;
    // Makes only the next read throw, so the second message below goes through the same store
    // normally.
    host.me.throwOnRead = true;
    host.Arrive(SMS_MEM_ME, 0, Incoming("lost read", 1));
    ASSERT_TRUE(WaitUntil([&] { return trace.Contains("CSMSServiceImpl::Receive() exception!"); }));
    // The read is made under the lock, so the lock must be released on the way out of the
    // exception. Otherwise the next read, or any other thread needing the lock, would wait
    // forever.
    EXPECT_TRUE(ReadLockIsFree(host.service()));

    host.Arrive(SMS_MEM_ME, 1, Incoming("next", 1));
    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
    // The failed notification is not tried again: the message at index 0 is not announced, even
    // after the thread has gone on to the next one.
    EXPECT_EQ(host.callback.Texts(), std::vector<std::string>{"next"});
}

TEST(ReceiveFailures, ExceptionWhileAnnouncingADeliveredRecordEndsOnlyThatCycle) {
    ReceiveHost host(WithSettings(kMove));
    ASSERT_NE(host.Start(), nullptr);
    smstest::TraceCapture trace;
    std::atomic<bool> fail{true};
    // The exchange returns true only for the first record, so the callback throws once. The hook
    // runs before the log keeps the record, which is why "first" is missing from the texts
    // although its row exists.
    host.callback.hook = [&](const ISMSRecord&) {
        if (fail.exchange(false)) throw std::runtime_error("callback failed");
    };
    host.modem.DeliverStatusReport(smssim::StatusReportRecord("+4915550006", "first"));
    ASSERT_TRUE(WaitUntil([&] { return trace.Contains("CSMSServiceImpl::Receive() exception 2!"); }));
    host.modem.DeliverStatusReport(smssim::StatusReportRecord("+4915550006", "second"));
    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= 1; }));
    EXPECT_EQ(host.callback.Texts(), std::vector<std::string>{"second"});
    EXPECT_EQ(host.LocalRows(), 2);  // the first was stored before its announcement failed
}

// ---------------------------------------------------------------------------------------
// A burst

TEST(ReceiveBurst, TwoHundredNotificationsAreAllStoredAndAnnouncedExactlyOnce) {
    ReceiveHost host(WithSettings(kMove));
    // Room for twice the burst, so no message is turned away for lack of space even if the thread
    // has not yet deleted anything when the last one arrives.
    host.modem.SetCapacity(SMS_MEM_ME, 400);
    ASSERT_NE(host.Start(), nullptr);
    const int kCount = 200;
    // An index below zero would mean that the modem did not take the message. Stopping there keeps
    // a problem in the setup from looking like a loss in the receive path.
    for (int i = 0; i < kCount; ++i)
        ASSERT_GE(host.modem.Receive(Incoming("burst " + std::to_string(i)), SMS_MEM_ME), 0);
    ASSERT_TRUE(WaitUntil([&] { return host.callback.Count() >= static_cast<size_t>(kCount); },
                          std::chrono::milliseconds(90000)));
    ASSERT_TRUE(host.WaitIdleCycles(3));

    const std::vector<CSMSRecordImpl> records = host.callback.Records();
    ASSERT_EQ(records.size(), static_cast<size_t>(kCount));
    std::map<std::string, int> seen;
    std::set<int> ids;
    for (const CSMSRecordImpl& record : records) {
        ++seen[Narrow(record.GetContent())];
        ids.insert(record.GetID());
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kCount));
    for (const auto& entry : seen) EXPECT_EQ(entry.second, 1) << entry.first;
    std::set<int> rowIds;
    for (const CSMSRecordImpl& row : host.LocalRecords()) rowIds.insert(row.GetID());
    EXPECT_EQ(rowIds.size(), static_cast<size_t>(kCount));
    // The announced ids must be exactly the ids of the 200 rows, so every announcement leads to
    // its own row and no row went unannounced.
    EXPECT_EQ(ids, rowIds);
    EXPECT_EQ(host.modem.Count(SMS_MEM_ME), 0);
}

}  // namespace
