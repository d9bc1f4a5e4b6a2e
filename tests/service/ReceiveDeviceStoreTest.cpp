// The receive path in keep-on-device mode against the device stores the service makes
// itself (the real SIM-card and device-memory stores and the real local store), reading the
// simulated modem.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/RecordValues.h"
#include "model/SMSRecordImpl.h"
#include "model/SMSRecordSetImpl.h"
#include "model/SMSSettingImpl.h"
#include "platform/HostLookup.h"
#include "service/SMSServiceImpl.h"
#include "sim/FakePluginMgr.h"
#include "sim/SimModem.h"
#include "sim/SimRecords.h"
#include "store/DeviceSMSImpl.h"

using smstest::WaitUntil;

namespace {

// Keeps one char per code unit: 0x41 gives 'A', and a unit of 0x80 or above gives '?', so only
// ASCII texts compare exactly. A null pointer gives an empty string.
std::string Narrow(const unsigned short* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Keeps a copy of every announced record and every announced list.
class Listener : public ISMSEvent {
public:
    void OnSendResult(ISMSRecord*) override {}
    void OnNewMessage(ISMSRecord* record) override {
        // The lock is needed because announcements can arrive while the test thread polls
        // Records() and ListReady().
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.emplace_back(record);
    }
    void OnStatus(int) override {}
    void OnSentMessageSaved(ISMSRecord*) override {}
    void OnListReady(int store) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lists.push_back(store);
    }
    void OnRecordEvent(ISMSRecord*, int) override {}

    // Hands out a copy made under the lock, so a test can index it while further announcements
    // arrive.
    std::vector<CSMSRecordImpl> Records() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }
    // Entries are never removed from m_lists, so once a store has been announced this stays true;
    // it cannot be used to wait for a second announcement.
    bool ListReady(int store) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int ready : m_lists)
            if (ready == store) return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<CSMSRecordImpl> m_records;
    std::vector<int> m_lists;
};

// A service in keep-on-device mode over the simulated modem, with the stores it makes.
class KeepModeHost {
public:
    // The settings file and the plugin manager are in place before Start makes the service. The
    // timings are cut to milliseconds so that idle cycles and retries pass quickly.
    explicit KeepModeHost(int pinState = 8) {
        dir.WriteSettings("[SMSSERVICE]\nReceviceMode=0\n");
        modem.SetPinState(pinState);
        modem.Install(manager);
        StorePluginManager(&manager);
        CSMSServiceImpl::TimingConfig().checkInitPeriodMs = 10;
        CSMSServiceImpl::TimingConfig().receiveIdleMs = 2;
        CDeviceSMSImpl::TimingConfig().retryPeriodMs = 20;
    }
    // The body runs before any member is destroyed, so the service is deleted while the listener,
    // modem and manager it works with still exist.
    ~KeepModeHost() {
        // There may be no service here, when Start was not called or could not create one.
        if (CSMSServiceImpl* s = CSMSServiceImpl::GetServiceInstance()) s->UnregisterEventSinks();
        CSMSServiceImpl::DeleteServiceInstance();
        CSMSSettingImpl::Destroy();
        StorePluginManager(nullptr);
        // The timing values outlive this host, so they are set back for whichever test runs next
        // in the process.
        CSMSServiceImpl::TimingConfig().checkInitPeriodMs = 1000;
        CSMSServiceImpl::TimingConfig().receiveIdleMs = 200;
        CDeviceSMSImpl::TimingConfig().retryPeriodMs = 3000;
    }
    // The service and the plugin manager hook hold the addresses of this object's members, so a
    // copy must not be made.
    KeepModeHost(const KeepModeHost&) = delete;
    KeepModeHost& operator=(const KeepModeHost&) = delete;

    // Creates the service, registers the listener and waits for the lists that are to load.
    CSMSServiceImpl* Start(bool simLoads = true) {
        service = CSMSServiceImpl::CreateServiceInstance();
        if (service == nullptr) return nullptr;
        service->RegCallBack(&listener);
        // With simLoads false the SIM list is left out of the wait, since with the PIN not entered
        // it is not announced and the wait would time out. A timeout returns null, but the service
        // still exists and the destructor deletes it.
        const bool loaded = WaitUntil([&] {
            return listener.ListReady(SMS_STORE_LOCAL) && listener.ListReady(SMS_STORE_ME) &&
                   (!simLoads || listener.ListReady(SMS_STORE_SIM));
        });
        return loaded ? service : nullptr;
    }

    void Arrive(int memory, int index, const SMReadRecord& record) {
        // The message is stored before the notification goes out, because the notification carries
        // only memory and index and the reader may fetch the message at once.
        modem.StoreAt(memory, index, record);
        const SMS_MSG_LOCATION location = {memory, index};
        modem.Deliver(smssim::SimChannel::Quenlo, 20403, &location, sizeof location);
    }
    // True once the receive thread has gone through n more idle cycles (each asks whether
    // the device is busy).
    bool WaitIdleCycles(int n) {
        // The target counts from now: with 40 calls logged and n = 5 the wait ends at 45, so
        // earlier cycles do not satisfy it.
        const int target = modem.Log().Count("IsDeviceBusy") + n;
        return WaitUntil([&] { return modem.Log().Count("IsDeviceBusy") >= target; });
    }
    // Asks the modem directly, so the answer does not depend on what the service's lists say.
    bool OnDevice(int memory, int index) const {
        SMReadRecord out;
        return modem.Message(memory, index, &out);
    }
    // Whether the store's list holds a record with that id.
    bool Listed(int store, int id) {
        ISMSRecordSet* set = service->GetRecordList(store);
        return set != nullptr && set->FindRecord(id) != nullptr;
    }
    std::vector<CSMSRecordImpl> LocalRecords() {
        std::vector<CSMSRecordImpl> out;
        ISMSRecordSet* set = service->GetRecordList(SMS_STORE_LOCAL);
        if (set == nullptr) return out;
        // MoveFirst and MoveNext return 0 while there is a current record. The walk moves the
        // set's own cursor.
        for (int more = set->MoveFirst(); more == 0; more = set->MoveNext())
            out.emplace_back(set->GetCurrentRecord());
        return out;
    }

    // Members are destroyed in reverse order, so the modem goes before the manager it was
    // installed in, and the data directory goes last.
    smstest::ScopedDataDir dir;
    smssim::FakePluginMgr manager;
    smssim::SimModem modem;
    Listener listener;
    // Not owned through this pointer; the destructor deletes the service with
    // DeleteServiceInstance.
    CSMSServiceImpl* service = nullptr;
};

SMReadRecord Incoming(const std::string& text, int msgClass) {
    SMReadRecord record = smssim::IncomingRecord("+4915550001", text);
    record.msgClass = msgClass;
    return record;
}

// The type alone makes the device store move the message to the local store, even in
// keep-on-device mode.
SMReadRecord Report(const std::string& text) {
    SMReadRecord record = smssim::IncomingRecord("+4915550002", text);
    record.enType = SMS_IDENTIFYER_REPORT;
    return record;
}

// Each row gets its own host, so log counts, lists and ids from one row cannot affect the next.
// The rows differ in whether the message stays on the device, moves to the local store or is
// dropped after being shown.
TEST(ReceiveKeepModeOnDeviceStores, NotifiedMessageIsReadByItsStoreAndToldOnce) {
    struct Row {
        const char* name;
        int memory;
        int index;
        SMReadRecord record;
        const char* refuse;   // modem operation refused once, or null
        bool announced;
        bool fromLocal;       // announced with the local row's id (moved), else the index
        // This and the next field are compared only when the row is announced, hence the zeros in
        // the refused row.
        int position;
        int initialPosition;
        bool leftOnDevice;
        bool listed;          // in the device store's list afterwards
        size_t localRows;
    };
    const Row rows[] = {
        {"ordinary message, SIM card index 5", SMS_MEM_SM, 5, Incoming("on the card", 1), nullptr,
         true, false, SMS_POS_SIM_RECEIVED, SMS_POS_INBOX, true, true, 0},
        {"ordinary message, device memory index 3", SMS_MEM_ME, 3, Incoming("in memory", 1),
         nullptr, true, false, SMS_POS_ME_RECEIVED, SMS_POS_INBOX, true, true, 0},
        {"status report: moved, told from the pending list", SMS_MEM_ME, 2, Report("delivered"),
         nullptr, true, true, SMS_POS_INBOX, SMS_POS_REPORT, false, false, 1},
        {"class-0 message: shown once, kept nowhere", SMS_MEM_SM, 1, Incoming("flash", 0),
         nullptr, true, true, SMS_POS_INBOX, SMS_POS_INBOX, false, false, 0},
        {"read refused: nothing told, left on the device", SMS_MEM_ME, 4, Incoming("unread", 1),
         "SMSReadMsg", false, false, 0, 0, true, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeepModeHost host;
        ASSERT_NE(host.Start(), nullptr);
        // Set after Start, so that a read made during loading cannot use up the single refusal.
        if (row.refuse != nullptr) host.modem.Refuse(row.refuse, 1);
        const int readsBefore = host.modem.Log().Count("SMSReadMsg");
        host.Arrive(row.memory, row.index, row.record);
        // The refused read has to appear in the log as well, or the last row would time out here.
        ASSERT_TRUE(WaitUntil([&] { return host.modem.Log().Count("SMSReadMsg") > readsBefore; }));
        if (row.announced) {
            ASSERT_TRUE(WaitUntil([&] { return !host.listener.Records().empty(); }));
        }
        // That nothing more is told cannot be waited for directly, so five further idle cycles
        // give a second or unwanted announcement time to show up.
        ASSERT_TRUE(host.WaitIdleCycles(5));

        EXPECT_EQ(host.modem.Log().Count("SMSReadNewMsg"), 0);  // the store reads, not the thread
        const std::vector<CSMSRecordImpl> local = host.LocalRecords();
        // Fatal on a mismatch, as is the check of told below, because the elements are indexed
        // afterwards.
        ASSERT_EQ(local.size(), row.localRows);
        const std::vector<CSMSRecordImpl> told = host.listener.Records();
        ASSERT_EQ(told.size(), row.announced ? 1u : 0u);
        if (row.announced) {
            // The SIM card row expects its index, 5; the report expects the id of its one local
            // row; the class-0 message has no local row, so it expects SMS_ID_NONE.
            const int expectedId = !row.fromLocal ? row.index
                                   : local.empty() ? SMS_ID_NONE
                                                   : local[0].GetID();
            EXPECT_EQ(told[0].GetID(), expectedId);
            EXPECT_EQ(told[0].GetPosition(), row.position);
            EXPECT_EQ(told[0].GetInitialPosition(), row.initialPosition);
            EXPECT_EQ(told[0].GetUnread(), 1);
            EXPECT_EQ(Narrow(told[0].GetContent()), smssim::TextOf(row.record));
        }
        EXPECT_EQ(host.OnDevice(row.memory, row.index), row.leftOnDevice);
        const int store = row.memory == SMS_MEM_SM ? SMS_STORE_SIM : SMS_STORE_ME;
        // Records in a device list carry their device index as id. The refused message is still on
        // the device but not in the list, because it was never read.
        EXPECT_EQ(host.Listed(store, row.index), row.listed);
        // The read-new-message lock is free again.
        host.service->ReadNewMsgLock();
        host.service->ReadNewMsgUnlock();
    }
}

// Moving a report and announcing it are separate steps: the row reaches the local store at once,
// while the announcement waits until the SIM list has been read.
TEST(ReceiveKeepModeOnDeviceStores, ReportIsToldOnlyOnceTheSimListIsRead) {
    KeepModeHost host(0);  // the SIM card's PIN is not entered: its list is not read
    ASSERT_NE(host.Start(false), nullptr);
    host.Arrive(SMS_MEM_ME, 2, Report("held back"));
    ASSERT_TRUE(WaitUntil([&] { return host.LocalRecords().size() == 1; }));
    // Gives a premature announcement ten idle cycles in which to appear before the list is checked
    // for being empty.
    ASSERT_TRUE(host.WaitIdleCycles(10));
    EXPECT_TRUE(host.listener.Records().empty());
    EXPECT_FALSE(host.OnDevice(SMS_MEM_ME, 2));

    // The PIN state has to change before the ready event, because the reading that the event
    // restarts checks the card again.
    host.modem.SetPinState(8);
    host.modem.DeliverReady();  // the device stores start reading again
    ASSERT_TRUE(WaitUntil([&] { return !host.listener.Records().empty(); }));
    ASSERT_TRUE(host.WaitIdleCycles(5));
    const std::vector<CSMSRecordImpl> told = host.listener.Records();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(Narrow(told[0].GetContent()), "held back");
    // The held-back announcement must name the row that was stored earlier, not a new one.
    EXPECT_EQ(told[0].GetID(), host.LocalRecords()[0].GetID());
    EXPECT_EQ(told[0].GetMsgType(), SMS_IDENTIFYER_REPORT);
}

// Unlike a report, a class-0 message does not wait for the SIM list. Both ways in are tried: a
// notification, and the list reading at start-up.
TEST(ReceiveKeepModeOnDeviceStores, ClassZeroMessageIsToldAtOnceWhileTheSimListIsUnread) {
    struct Row {
        const char* name;
        bool notified;  // else on the device memory before the service starts
    };
    const Row rows[] = {{"notified", true}, {"found by the device memory's reader", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeepModeHost host(0);  // the SIM card's PIN is not entered: its list is not read
        // Stored before Start and without a notification, so only the device memory's own reading
        // can find it.
        if (!row.notified) host.modem.StoreAt(SMS_MEM_ME, 1, Incoming("flash", 0));
        ASSERT_NE(host.Start(false), nullptr);
        if (row.notified) host.Arrive(SMS_MEM_ME, 1, Incoming("flash", 0));
        ASSERT_TRUE(WaitUntil([&] { return !host.listener.Records().empty(); }));
        ASSERT_TRUE(host.WaitIdleCycles(5));
        std::vector<CSMSRecordImpl> told = host.listener.Records();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(Narrow(told[0].GetContent()), "flash");
        EXPECT_EQ(told[0].GetMsgClass(), 0);
        // No local row is made for the message, so it has no id to give, and it is deleted from
        // the device all the same.
        EXPECT_EQ(told[0].GetID(), SMS_ID_NONE);
        EXPECT_FALSE(host.OnDevice(SMS_MEM_ME, 1));
        EXPECT_TRUE(host.LocalRecords().empty());

        // Once the SIM card's list is read it is not told again.
        host.modem.SetPinState(8);
        host.modem.DeliverReady();
        // Start(false) did not wait for this list, and it could not be announced while the PIN was
        // missing, so its announcement here is the first.
        ASSERT_TRUE(WaitUntil([&] { return host.listener.ListReady(SMS_STORE_SIM); }));
        ASSERT_TRUE(host.WaitIdleCycles(5));
        // Takes a fresh copy of the records; the total is still 1, so the pending list did not
        // repeat the message.
        EXPECT_EQ(host.listener.Records().size(), 1u);
    }
}

}  // namespace
