// The SMS service object: its life, the routing of record operations to the stores, the
// host's callbacks and the start-up announcements, driven as the host drives it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServiceTestSupport.h"
#include "model/ISMSSetting.h"
#include "model/SMSSettingImpl.h"
#include "plugin/SMSPluginImpl.h"

using svctest::FakeStore;
using svctest::RecordingCallback;
using svctest::ServiceHost;
using svctest::StoreSet;
typedef CSMSServiceTestAccess Access;

namespace {

// The double space belongs to the text that the tests count.
const char kNoStore[] = "error: SMSMgr's  point is Null";

// Lets a list of codes stand inside EXPECT_EQ: the preprocessor splits macro arguments at commas
// within bare braces, but not at commas within the parentheses of a call.
std::vector<int> Codes(std::initializer_list<int> codes) { return std::vector<int>(codes); }

// ---------------------------------------------------------------------------------------
// Registration of host callbacks

struct RegRow {
    const char* name;
    // Set on the modem before the service starts. In the table 1 leads to code 1, while 0 and 255
    // both lead to code 5.
    int simState;
    bool simRefused;
    int serverStatus;
    bool serverRefused;
    // In order of arrival: the SIM answer, 1 or 5, and then the sending answer, 7 or 8.
    std::vector<int> codes;
    // Readiness after registration, starting from not ready. One good answer is enough: {5, 7} and
    // {1, 8} both end ready, and {5, 8} alone leaves the device not ready.
    bool deviceReady;
    std::vector<std::string> lines;     // logged
    std::vector<std::string> notLines;  // not logged
};

TEST(ServiceCallbacks, RegistrationAnswersSimAndSendingStatus) {
    const std::string simOk = "Error: CSMSServiceImpl::RegCallBack() ISMSEvent::SIM_OK";
    const std::string simNo = "Error: CSMSServiceImpl::RegCallBack() ISMSEvent::SIM_NOT_AVAILABLE";
    const std::string canSend = "Error: CSMSServiceImpl::RegCallBack() ISMSEvent::CAN_SEND_SMS";
    const std::string cannot = "Error: CSMSServiceImpl::RegCallBack() ISMSEvent::CANNOT_SEND_SMS";
    // A refused query counts as the bad answer whatever value the modem holds: SIM state 1 with
    // the query refused still gives 5. The two refusals differ in the log. A refused SIM query
    // writes the SIM_NOT_AVAILABLE line, but a refused status query gives 8 without the
    // CANNOT_SEND_SMS line.
    const RegRow rows[] = {
        {"usable SIM, can send", 1, false, 2, false, Codes({1, 7}), true, {simOk, canSend}, {}},
        {"SIM state 0, can send", 0, false, 2, false, Codes({5, 7}), true, {simNo, canSend}, {}},
        {"usable SIM, status 1", 1, false, 1, false, Codes({1, 8}), true, {simOk, cannot}, {}},
        {"SIM 255, status 0", 255, false, 0, false, Codes({5, 8}), false, {simNo, cannot}, {}},
        {"SIM query refused", 1, true, 2, false, Codes({5, 7}), true, {simNo}, {}},
        {"status query refused", 1, false, 2, true, Codes({1, 8}), true, {simOk}, {cannot}},
        {"both refused", 1, true, 2, true, Codes({5, 8}), false, {simNo}, {cannot}},
    };
    for (const RegRow& row : rows) {
        SCOPED_TRACE(row.name);
        ServiceHost host;
        host.modem.SetDeviceStatus(0);  // the start-up check leaves the device not ready
        host.modem.SetSimState(row.simState);
        host.modem.SetServerStatus(row.serverStatus);
        if (row.simRefused) host.modem.Refuse("GetSimStatus");
        if (row.serverRefused) host.modem.Refuse("GetServerStatus");
        CSMSServiceImpl* service = host.Start();
        ASSERT_NE(service, nullptr);
        // Without this the readiness check further down would prove little, as a device that was
        // ready from the start would also pass it.
        ASSERT_FALSE(Access::DeviceReady(service));
        // Created after Start, so that the lines looked for below come from the registration and
        // not from start-up.
        smstest::TraceCapture trace;
        RecordingCallback callback;
        EXPECT_EQ(service->RegCallBack(&callback), 0);
        EXPECT_EQ(callback.Statuses(), row.codes);
        EXPECT_EQ(Access::DeviceReady(service), row.deviceReady);
        for (const std::string& line : row.lines) EXPECT_TRUE(trace.Contains(line)) << line;
        for (const std::string& line : row.notLines) EXPECT_FALSE(trace.Contains(line)) << line;
        EXPECT_TRUE(trace.Contains("Info: Enter CSMSServiceImpl::RegCallBack()"));
        EXPECT_TRUE(trace.Contains("Info: Leave CSMSServiceImpl::RegCallBack()"));
    }
}

TEST(ServiceCallbacks, StatusGoesToEveryCallbackInRegistrationOrder) {
    ServiceHost host;
    CSMSServiceImpl* service = host.Start();
    std::vector<std::string> order;
    std::mutex orderMutex;
    // Both callbacks write into one shared list, because the order between A and B could not be
    // read from two separate ones.
    RecordingCallback a("A", &order, &orderMutex), b("B", &order, &orderMutex);

    service->RegCallBack(&a);
    service->RegCallBack(&b);
    // A's own registration gives it 1 and 7. Registering B then sends the SIM answer to the whole
    // list before the sending answer goes to the whole list, so A hears both again and the two
    // callbacks alternate.
    EXPECT_EQ(order, (std::vector<std::string>{"A:status 1", "A:status 7", "A:status 1",
                                               "B:status 1", "A:status 7", "B:status 7"}));

    order.clear();
    service->RegCallBack(&a);  // already registered: nothing added, statuses again, once each
    EXPECT_EQ(order, (std::vector<std::string>{"A:status 1", "B:status 1", "A:status 7",
                                               "B:status 7"}));
    EXPECT_EQ(Access::CallbackCount(service), 2u);

    order.clear();
    service->RegCallBack(nullptr);  // registers nothing, re-sends to both
    EXPECT_EQ(order, (std::vector<std::string>{"A:status 1", "B:status 1", "A:status 7",
                                               "B:status 7"}));
    EXPECT_EQ(Access::CallbackCount(service), 2u);
}

TEST(ServiceCallbacks, DeRegisterRemovesOnlyThatCallbackAndIsAlwaysLogged) {
    ServiceHost host;
    CSMSServiceImpl* service = host.Start();
    RecordingCallback a, b, stranger;
    service->RegCallBack(&a);
    service->RegCallBack(&b);
    smstest::TraceCapture trace;
    // Taking off a callback that was not registered, or null, still answers 0 and is logged. The
    // count of 2 below shows that neither call removed a real entry.
    EXPECT_EQ(service->DeRegCallBack(&stranger), 0);
    EXPECT_EQ(service->DeRegCallBack(nullptr), 0);
    EXPECT_EQ(trace.Count("CSMSServiceImpl::DeRegCallBack() Called"), 2u);
    EXPECT_EQ(Access::CallbackCount(service), 2u);

    EXPECT_EQ(service->DeRegCallBack(&a), 0);
    // Drops the statuses that registration delivered, so that what is found afterwards comes from
    // the next round alone.
    a.Clear();
    b.Clear();
    // Registering null serves as a trigger: it adds no callback but sends both statuses to those
    // still on the list.
    service->RegCallBack(nullptr);
    EXPECT_TRUE(a.Events().empty());
    EXPECT_EQ(b.Statuses(), Codes({1, 7}));
}

TEST(ServiceCallbacks, WithoutNetOrDeviceInfoTheCallbackIsRegisteredButHearsNothing) {
    const unsigned missing[] = {smssim::kNetService, smssim::kDeviceInfo};
    for (unsigned service_bit : missing) {
        SCOPED_TRACE(service_bit);
        // Takes one service out of the full set in each pass, so either one missing must be enough
        // to silence the statuses.
        ServiceHost host(smssim::kAllServices & ~service_bit);
        CSMSServiceImpl* service = host.Start();
        smstest::TraceCapture trace;
        RecordingCallback callback;
        EXPECT_EQ(service->RegCallBack(&callback), 0);
        EXPECT_TRUE(callback.Events().empty());
        // The count separates joining the list from hearing a status: the callback is kept
        // although the status could not be fetched, and RegCallBack still answers 0.
        EXPECT_EQ(Access::CallbackCount(service), 1u);
        EXPECT_TRUE(trace.Contains("Error: CSMSServiceImpl::RegCallBack() GetQuenloService fail"));
    }
}

TEST(ServiceCallbacks, CallbackMayRegisterAndUnregisterFromInsideANotification) {
    ServiceHost host;
    CSMSServiceImpl* service = host.Start();
    RecordingCallback first, second, late;
    // Registered ahead of first, so second has already had its 1 when the hook changes the list.
    service->RegCallBack(&second);
    service->RegCallBack(&first);
    bool acted = false;
    first.hook = [&](const std::string&) {
        if (acted) return;
        // Set before the two calls below, because RegCallBack sends statuses itself and the hook
        // must not act again if a notification reaches it in the meantime.
        acted = true;
        service->DeRegCallBack(&first);  // the entry being walked goes
        service->RegCallBack(&late);     // and the list grows during the walk
    };
    second.Clear();
    service->RegCallBack(nullptr);
    // The walk in progress went on to its end with the callbacks it started with.
    EXPECT_EQ(second.Statuses(), Codes({1, 1, 7, 7}));
    EXPECT_FALSE(late.Statuses().empty());
    // The two left are second and late, since first took itself off.
    EXPECT_EQ(Access::CallbackCount(service), 2u);
}

TEST(ServiceCallbacks, CallbackTakenOffDuringARoundIsNotCalledInIt) {
    struct Row {
        const char* name;
        // Starts one round through the callback list. The lambdas in the table capture nothing,
        // which is what lets them convert to a plain function pointer.
        void (*round)(CSMSServiceImpl*);
        std::vector<std::string> order;
    };
    const Row rows[] = {
        {"status", [](CSMSServiceImpl* s) { s->RegCallBack(nullptr); },
         {"A:status 1", "C:status 1", "A:status 7", "C:status 7"}},
        {"record event",
         [](CSMSServiceImpl* s) {
             CSMSRecordImpl record(17);
             s->NotifyEvent(&record, ISMSEvent::LONG_SMS_PART_DELETED);
         },
         {"A:record 20410 17", "C:record 20410 17"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ServiceHost host;
        CSMSServiceImpl* service = host.Start();
        std::vector<std::string> order;
        std::mutex orderMutex;
        RecordingCallback a("A", &order, &orderMutex), c("C", &order, &orderMutex);
        // The host's own object, freed by the host.
        struct HostOwned final : RecordingCallback {
            using RecordingCallback::RecordingCallback;
        };
        // On the heap so that A's hook can delete it in the middle of a round. A later call to B
        // would then use freed memory, so the service has to check the list again before each call
        // and not rely on a copy made at the start.
        HostOwned* b = new HostOwned("B", &order, &orderMutex);
        service->RegCallBack(&a);
        service->RegCallBack(b);
        // Registered after B, so its entries show that the walk goes on past the place where B
        // was.
        service->RegCallBack(&c);
        // As a host does: the first callback takes the second off, then deletes it.
        a.hook = [&](const std::string&) {
            // A is called twice in the status round, with 1 and with 7, and the second call must
            // find nothing left to remove.
            if (b == nullptr) return;
            // Has to come before the delete: the service must have let go of the pointer by the
            // time the object is gone.
            service->DeRegCallBack(b);
            delete b;
            b = nullptr;
        };
        {
            std::lock_guard<std::mutex> lock(orderMutex);
            // The three registrations above have already written entries, and these must not mix
            // with the round under test.
            order.clear();
        }
        row.round(service);
        std::vector<std::string> seen;
        {
            std::lock_guard<std::mutex> lock(orderMutex);
            seen = order;
        }
        EXPECT_EQ(seen, row.order);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(Access::CallbackCount(service), 2u);
    }
}

TEST(ServiceCallbacks, NotifyEventReachesEveryCallbackWithTheRecordAndCode) {
    ServiceHost host;
    CSMSServiceImpl* service = host.Start();
    std::vector<std::string> order;
    std::mutex orderMutex;
    RecordingCallback a("A", &order, &orderMutex), b("B", &order, &orderMutex);
    service->RegCallBack(&a);
    service->RegCallBack(&b);
    order.clear();
    CSMSRecordImpl record(17);
    service->NotifyEvent(&record, ISMSEvent::LONG_SMS_PART_DELETED);
    // A null record is passed on and not dropped, so a callback has to be ready to receive the
    // code without a record.
    service->NotifyEvent(nullptr, ISMSEvent::LONG_SMS_PART_DELETED);
    // Each entry holds the callback's name, the event code and the record's ID, 17 here. The first
    // event reaches both callbacks before the second event starts.
    EXPECT_EQ(order, (std::vector<std::string>{"A:record 20410 17", "B:record 20410 17",
                                               "A:record 20410 null", "B:record 20410 null"}));
}

TEST(ServiceCallbacks, UnregisterEventSinksLeavesNoSinkAndNoCallback) {
    ServiceHost host;
    CSMSServiceImpl* service = host.Start();
    // One sink on each channel to begin with, so that the zeros further down show a removal and
    // not a registration that failed.
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Quenlo), 1);
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Device), 1);
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Net), 1);
    RecordingCallback callback;
    service->RegCallBack(&callback);
    service->UnregisterEventSinks();
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Quenlo), 0);
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Device), 0);
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Net), 0);
    EXPECT_EQ(Access::CallbackCount(service), 0u);
}

// ---------------------------------------------------------------------------------------
// Store routing

struct StoreOpRow {
    const char* name;
    int (*call)(CSMSServiceImpl*, int store);  // -1 / 0 style answer; GetRecordList: 0 or -1
};

// These five operations take the store kind as an argument, so one loop can check them alike.
// AddRecord and UpdateRecord are left out because they choose the store by the record's position.
const StoreOpRow kStoreOps[] = {
    {"GetRecordList",
     [](CSMSServiceImpl* s, int store) { return s->GetRecordList(store) != nullptr ? 0 : -1; }},
    {"GetRecord",
     [](CSMSServiceImpl* s, int store) {
         CSMSRecordImpl record(3);
         return s->GetRecord(&record, store);
     }},
    {"RemoveRecord", [](CSMSServiceImpl* s, int store) { return s->RemoveRecord(3, store); }},
    {"DeleteRecord", [](CSMSServiceImpl* s, int store) { return s->DeleteRecord(3, store); }},
    {"GetCapacity",
     [](CSMSServiceImpl* s, int store) {
         int total = -5, used = -5;
         return s->GetCapacity(&total, &used, store);
     }},
};

TEST(ServiceRouting, UnknownStoreKindFailsWithTheMissingStoreLine) {
    FakeStore local("local"), sim("sim"), me("me");
    ServiceHost host;
    host.modem.SetDeviceStatus(0);  // no receive thread calling the stores meanwhile
    CSMSServiceImpl* service = host.Start(StoreSet{&local, &sim, &me});
    for (const StoreOpRow& op : kStoreOps) {
        for (int kind : {3, -1}) {
            SCOPED_TRACE(std::string(op.name) + " kind " + std::to_string(kind));
            // Start-up and the operation before this one may have left calls behind. With them
            // cleared, the empty list at the end speaks for this operation alone.
            svctest::ClearAllStoreCalls();
            smstest::TraceCapture trace;
            EXPECT_EQ(op.call(service, kind), -1);
            EXPECT_EQ(trace.Count(kNoStore), 1u);
            EXPECT_TRUE(svctest::AllStoreCalls().empty());
        }
    }
}

TEST(ServiceRouting, MissingStoreAnswersAsMissing) {
    ServiceHost host;
    CSMSServiceImpl* service = host.Start();  // no stores at all
    for (const StoreOpRow& op : kStoreOps) {
        // A known kind with no store behind it has to answer just as an unknown kind does: -1 and
        // one line in the log.
        for (int kind : {SMS_STORE_LOCAL, SMS_STORE_SIM, SMS_STORE_ME}) {
            SCOPED_TRACE(std::string(op.name) + " kind " + std::to_string(kind));
            smstest::TraceCapture trace;
            EXPECT_EQ(op.call(service, kind), -1);
            EXPECT_EQ(trace.Count(kNoStore), 1u);
        }
    }
    CSMSRecordImpl record;
    int ids[2] = {0, 0}, count = 2;
    // One position for each store: 0 leads to the local store, 7 to the SIM store and 9 to the
    // device memory store.
    for (int position : {0, 7, 9}) {
        record.SetPosition(position);
        smstest::TraceCapture trace;
        EXPECT_EQ(service->AddRecord(&record, ids, &count), -1);
        EXPECT_EQ(service->UpdateRecord(&record), -1);
        // One line from the add and one from the update.
        EXPECT_EQ(trace.Count(kNoStore), 2u);
    }
    // Transactions take no store kind. They go to the local store, which this host does not have.
    EXPECT_EQ(service->BeginTransaction(), -1);
    EXPECT_EQ(service->EndTransaction(), -1);
}

TEST(ServiceRouting, StoreKindChoosesTheStoreAndItsAnswerIsReturned) {
    FakeStore local("local"), sim("sim"), me("me");
    ServiceHost host;
    host.modem.SetDeviceStatus(0);  // no receive thread calling the stores meanwhile
    CSMSServiceImpl* service = host.Start(StoreSet{&local, &sim, &me});
    struct Row {
        int kind;
        const char* store;
    } rows[] = {{SMS_STORE_LOCAL, "local"}, {SMS_STORE_SIM, "sim"}, {SMS_STORE_ME, "me"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.store);
        // 5 differs from the service's own answers, 0 and -1, so getting it back shows that the
        // store's answer passes through unchanged.
        for (FakeStore* s : {&local, &sim, &me}) s->answer = 5;
        svctest::ClearAllStoreCalls();
        CSMSRecordImpl record(3);
        EXPECT_EQ(service->GetRecord(&record, row.kind), 5);
        EXPECT_EQ(service->RemoveRecord(8, row.kind), 5);
        EXPECT_EQ(service->DeleteRecord(9, row.kind), 5);
        int total = 0, used = 0;
        EXPECT_EQ(service->GetCapacity(&total, &used, row.kind), 5);
        // Both numbers started at 0, so 100 and 7 show that the store's figures reach the caller
        // even though the answer is not 0.
        EXPECT_EQ(total, 100);
        EXPECT_EQ(used, 7);
        const std::string s = row.store;
        // The list covers all three stores, so a call that also went to a wrong store would appear
        // as an extra entry.
        EXPECT_EQ(svctest::AllStoreCalls(),
                  (std::vector<std::string>{s + ".GetRecord", s + ".RemoveRecord 8",
                                            s + ".DeleteRecord 9", s + ".GetCapacity"}));
    }
}

TEST(ServiceRouting, RecordPositionChoosesTheStoreForAddAndUpdate) {
    FakeStore local("local"), sim("sim"), me("me");
    ServiceHost host;
    host.modem.SetDeviceStatus(0);  // no receive thread calling the stores meanwhile
    CSMSServiceImpl* service = host.Start(StoreSet{&local, &sim, &me});
    // Positions 6 and 7 go to the SIM store, 8 and 9 to the device memory store. The other values
    // tried, among them -1 and 1000, fall through to the local store, so a position out of range
    // is stored locally and not refused.
    struct Row {
        int position;
        const char* store;
    } rows[] = {{6, "sim"},    {7, "sim"},    {8, "me"},     {9, "me"},     {10, "local"},
                {0, "local"},  {1, "local"},  {2, "local"},  {4, "local"},  {5, "local"},
                {11, "local"}, {12, "local"}, {-1, "local"}, {1000, "local"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        svctest::ClearAllStoreCalls();
        CSMSRecordImpl record;
        record.SetPosition(row.position);
        int ids[3] = {0, 0, 0};
        // Goes in as the room in ids, 3, and comes back as the number of IDs filled in, 1.
        int count = 3;
        EXPECT_EQ(service->AddRecord(&record, ids, &count), 0);
        EXPECT_EQ(ids[0], 42);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(service->UpdateRecord(&record), 0);
        const std::string s = row.store;
        EXPECT_EQ(svctest::AllStoreCalls(),
                  (std::vector<std::string>{s + ".AddRecord", s + ".UpdateRecord"}));
        // The host's record itself is passed on.
        FakeStore* target = s == "sim" ? &sim : s == "me" ? &me : &local;
        EXPECT_EQ(target->LastRecord(), &record);
    }
}

TEST(ServiceRouting, NullRecordFails) {
    FakeStore local("local"), sim("sim"), me("me");
    ServiceHost host;
    host.modem.SetDeviceStatus(0);  // no receive thread calling the stores meanwhile
    CSMSServiceImpl* service = host.Start(StoreSet{&local, &sim, &me});
    svctest::ClearAllStoreCalls();
    smstest::TraceCapture trace;
    int ids[1], count = 1;
    // With no record there is no position to choose a store by, so add and update answer -1 before
    // they reach a store.
    EXPECT_EQ(service->AddRecord(nullptr, ids, &count), -1);
    EXPECT_EQ(service->UpdateRecord(nullptr), -1);
    EXPECT_EQ(trace.Count(kNoStore), 0u);  // no line for add and update
    EXPECT_EQ(service->GetRecord(nullptr, SMS_STORE_LOCAL), -1);
    // The capture has run since before the add, so this one line is GetRecord's. The local store
    // does exist here; it is the null record that fails, with the same line as a missing store.
    EXPECT_EQ(trace.Count(kNoStore), 1u);
    EXPECT_TRUE(svctest::AllStoreCalls().empty());
}

TEST(ServiceRouting, RecordListIsHandedOutOnItsFirstRecord) {
    FakeStore local("local"), sim("sim"), me("me");
    ServiceHost host;
    CSMSServiceImpl* service = host.Start(StoreSet{&local, &sim, &me});

    EXPECT_EQ(service->GetRecordList(SMS_STORE_SIM), &sim.list);  // empty: still handed out
    // An empty list answers -1 here, so a caller has to check MoveFirst before reading a record
    // from the set.
    EXPECT_EQ(sim.list.MoveFirst(), -1);

    CSMSRecordImpl a(11), b(12);
    me.list.PushSMSRecord(&a);
    me.list.PushSMSRecord(&b);
    // Leaves the list standing on 12, so that the 11 read further down can only come from
    // GetRecordList moving it back to the start.
    me.list.MoveNext();
    ASSERT_EQ(me.list.GetID(), 12);
    ISMSRecordSet* set = service->GetRecordList(SMS_STORE_ME);
    ASSERT_EQ(set, &me.list);
    EXPECT_EQ(set->GetID(), 11);

    local.noList = true;  // a list still loading
    // Null does not have to mean that the store is missing: this store is there but has no list to
    // give yet.
    EXPECT_EQ(service->GetRecordList(SMS_STORE_LOCAL), nullptr);
}

TEST(ServiceRouting, TransactionsFollowTheLocalStore) {
    FakeStore local("local");
    ServiceHost host;
    CSMSServiceImpl* service = host.Start(StoreSet{&local, nullptr, nullptr});
    local.transactionAnswer = 0;
    EXPECT_EQ(service->BeginTransaction(), 0);
    EXPECT_EQ(service->EndTransaction(), 0);
    local.transactionAnswer = 1;  // any status but 0 is a failure
    // The store's 1 becomes -1 here, unlike the record operations, which return the store's answer
    // as it is.
    EXPECT_EQ(service->BeginTransaction(), -1);
    EXPECT_EQ(service->EndTransaction(), -1);
}

// ---------------------------------------------------------------------------------------
// Factories and small operations

TEST(ServiceFactories, NullOutArgumentsFailAndCreateNothing) {
    ServiceHost host;
    CSMSServiceImpl* service = host.Start();
    // Each of these calls hands its result back through the first argument, so a null one leaves
    // nowhere to put it.
    EXPECT_EQ(service->GetSMSSetting(nullptr), -1);
    EXPECT_EQ(service->CreateRecordSet(nullptr), -1);
    EXPECT_EQ(service->CreateRecord(nullptr, 3), -1);
}

TEST(ServiceFactories, HandOutTheSettingsANewSetAndANewRecord) {
    ServiceHost host;
    CSMSServiceImpl* service = host.Start();
    ISMSSetting* setting = nullptr;
    ASSERT_EQ(service->GetSMSSetting(&setting), 0);
    // The settings are one shared object and not a new one, which is why this test does not
    // release them as it does the set and the record below.
    EXPECT_EQ(setting, CSMSSettingImpl::instance());

    ISMSRecordSet* set = nullptr;
    ASSERT_EQ(service->CreateRecordSet(&set), 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetCount(), 0);
    // A created set belongs to the caller, who gives it up through Release; the same holds for the
    // record below.
    set->Release();

    ISMSRecord* record = nullptr;
    ASSERT_EQ(service->CreateRecord(&record, 7), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetID(), 7);
    // The position is not passed in: a new record starts at 4, which AddRecord would send to the
    // local store.
    EXPECT_EQ(record->GetPosition(), 4);
    record->Release();
}

TEST(ServiceFactories, FreeBufferFreesAndNullsThePointer) {
    ServiceHost host;
    CSMSServiceImpl* service = host.Start();
    void* block = ::operator new(64);
    // Takes the address of the pointer and not the pointer itself, so that the service can also
    // null the caller's variable.
    EXPECT_EQ(service->FreeBuffer(&block), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(service->FreeBuffer(&block), 0);  // a null block is no fault
    EXPECT_EQ(service->FreeBuffer(nullptr), -1);
    // Still 0 straight after a call that answered -1, so callers have to look at the return value
    // to see this failure.
    EXPECT_EQ(service->GetLastErrorCode(), 0);
}

// ---------------------------------------------------------------------------------------
// Life: construction, start-up announcements, device check, destruction

TEST(ServiceLife, BroadcastSwitchFollowsTheAutoCleanupSetting) {
    {
        // Each case has its own scope because the process holds one service at a time: the first
        // host must be gone before the second starts.
        ServiceHost host;
        smstest::TraceCapture trace;
        CSMSServiceImpl* service = host.Start();
        EXPECT_FALSE(Access::ExistCBS(service));
        EXPECT_TRUE(trace.Contains("m_bExistCBS = false"));
    }
    {
        ServiceHost host;
        // Has to be written before Start, as the service picks the switch while it is being built.
        host.dir.WriteSettings("[CBSSettingPlugin]\nAutoCleanup=30\n");
        smstest::TraceCapture trace;
        CSMSServiceImpl* service = host.Start();
        EXPECT_TRUE(Access::ExistCBS(service));
        EXPECT_TRUE(trace.Contains("m_bExistCBS = true"));
    }
}

TEST(ServiceLife, ReachesEveryHostServiceItNeedsAndRegistersItsSinks) {
    ServiceHost host;
    smstest::TraceCapture trace;
    CSMSServiceImpl* service = host.Start();
    ASSERT_NE(service, nullptr);
    // A complete start has no error line and one sink on each channel. The next two tests take a
    // service away and check how far start-up still gets.
    EXPECT_FALSE(trace.Contains("CSMSServiceImpl construct error"));
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Quenlo), 1);
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Device), 1);
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Net), 1);
}

TEST(ServiceLife, WithoutTheDeviceServiceTheServiceIsStillHandedOutButNeverAnnounces) {
    FakeStore local("local"), sim("sim"), me("me");
    ServiceHost host(smssim::kAllServices & ~smssim::kQuenloService);
    // All three lists are ready, so a service able to announce them would do so. That gives the
    // empty Lists() further down its meaning.
    local.loaded = sim.loaded = me.loaded = true;
    smstest::TraceCapture trace;
    CSMSPluginImpl plugin;
    void* out = nullptr;
    // Must come before the first QueryInterface, which creates the service in this test in place
    // of host.Start.
    svctest::UseStores(StoreSet{&local, &sim, &me});
    ASSERT_TRUE(plugin.QueryInterface(0x1001, &out));
    ASSERT_NE(out, nullptr);
    CSMSServiceImpl* service = CSMSServiceImpl::GetServiceInstance();
    // The cast matters: out holds the address of the ISMSService part, which may differ from that
    // of the whole object, and comparing void pointers does not adjust for it.
    EXPECT_EQ(out, static_cast<ISMSService*>(service));
    EXPECT_TRUE(trace.Contains("CSMSServiceImpl construct error"));
    EXPECT_FALSE(trace.Contains("CheckSimAndDevice()"));
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Device), 0);
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Net), 0);
    EXPECT_FALSE(Access::CheckInitRunning(service));
    RecordingCallback callback;
    service->RegCallBack(&callback);
    EXPECT_FALSE(Access::CheckInitRunning(service));  // nothing will announce the lists
    EXPECT_TRUE(callback.Lists().empty());
    // The half-made service still works and goes away cleanly.
    CSMSRecordImpl record;
    int ids[1], count = 1;
    EXPECT_EQ(service->AddRecord(&record, ids, &count), 0);
    // Deletes the service while the host and the stores, declared earlier, are still alive.
    plugin.OnDestroy();
    EXPECT_EQ(CSMSServiceImpl::GetServiceInstance(), nullptr);
}

TEST(ServiceLife, WithoutTheDeviceManagerOnlyTheDeviceServiceSinkIsRegistered) {
    ServiceHost host(smssim::kAllServices & ~smssim::kDeviceMgr);
    smstest::TraceCapture trace;
    CSMSServiceImpl* service = host.Start();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(trace.Contains("CSMSServiceImpl construct error"));
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Quenlo), 1);
    // The net service is present in this host, so 0 shows that start-up stopped at the missing
    // manager and did not go on to later steps.
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Net), 0);
    EXPECT_FALSE(Access::CheckInitRunning(service));
}

TEST(ServiceLife, StoresLoadedBeforeRegistrationAreAnnouncedLocalThenDeviceMemoryThenSim) {
    FakeStore local("local"), sim("sim"), me("me");
    ServiceHost host;
    local.loaded = sim.loaded = me.loaded = true;
    CSMSServiceImpl* service = host.Start(StoreSet{&local, &sim, &me});
    ASSERT_TRUE(Access::CheckInitRunning(service));  // polls while nobody listens
    RecordingCallback callback;
    service->RegCallBack(&callback);
    // The lists are announced from the polling thread, so the test has to wait and cannot read
    // them straight after registering.
    ASSERT_TRUE(smstest::WaitUntil([&] { return callback.Lists().size() == 3; }));
    // 0 stands for the local list, 2 for device memory and 1 for the SIM, so the order is not that
    // of the numbers.
    EXPECT_EQ(callback.Lists(), Codes({0, 2, 1}));
    ASSERT_TRUE(smstest::WaitUntil([&] { return !Access::CheckInitRunning(service); }));
    // Read again once the poll has ended, when it can add nothing more. A list announced twice
    // would make this more than 3.
    EXPECT_EQ(callback.Lists().size(), 3u);  // once each
}

TEST(ServiceLife, StoreIsAnnouncedOnceItLoadsAndAMissingStoreKeepsThePollGoing) {
    FakeStore local("local"), me("me");
    ServiceHost host;
    CSMSServiceImpl* service = host.Start(StoreSet{&local, nullptr, &me});
    RecordingCallback callback;
    service->RegCallBack(&callback);
    // Device memory loads first here, so 2 arrives before 0. The fixed order of the test above
    // applies when several lists are ready at once.
    me.loaded = true;
    ASSERT_TRUE(smstest::WaitUntil([&] { return callback.Lists() == Codes({2}); }));
    local.loaded = true;
    ASSERT_TRUE(smstest::WaitUntil([&] { return callback.Lists() == Codes({2, 0}); }));
    EXPECT_TRUE(Access::CheckInitRunning(service));  // the SIM-card store never comes
    smstest::TraceCapture trace;
    host.Stop();  // ends the poll
    EXPECT_TRUE(trace.Contains("End Thread CheckFileAndDeviceInit()"));
}

TEST(ServiceLife, DeviceCheckAtStart) {
    struct Row {
        const char* name;
        unsigned services;
        // The two rows with a missing service keep 3, the value of the available row, so that
        // their failure can come from the missing service alone.
        int deviceStatus;
        const char* line;
        // Settles three results together: the ready flag, whether the receive thread runs, and
        // whether the device memory and SIM stores are told to start their threads.
        bool ready;
    } rows[] = {
        {"available", smssim::kAllServices, 3, "CheckSimAndDevice() DEVICE_STATUS_AVAILABLE", true},
        {"status 0", smssim::kAllServices, 0, "CheckSimAndDevice() DEVICE_STATUS_UNKNOW", false},
        {"no device info", smssim::kAllServices & ~smssim::kDeviceInfo, 3,
         "CheckSimAndDevice() GetQuenloService fail", false},
        {"no net service", smssim::kAllServices & ~smssim::kNetService, 3,
         "CheckSimAndDevice() GetQuenloService fail", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeStore local("local"), sim("sim"), me("me");
        ServiceHost host(row.services);
        host.modem.SetDeviceStatus(row.deviceStatus);
        svctest::ClearAllStoreCalls();
        smstest::TraceCapture trace;
        CSMSServiceImpl* service = host.Start(StoreSet{&local, &sim, &me});
        EXPECT_TRUE(trace.Contains("CheckSimAndDevice()"));
        EXPECT_TRUE(trace.Contains(row.line));
        EXPECT_EQ(Access::DeviceReady(service), row.ready);
        EXPECT_EQ(Access::ReceiveRunning(service), row.ready);
        const std::vector<std::string> started =
            row.ready ? std::vector<std::string>{"me.StartThread", "sim.StartThread"}
                      : std::vector<std::string>{};
        std::vector<std::string> starts;  // the receive thread may call the stores too
        for (const std::string& call : svctest::AllStoreCalls())
            if (call.find("StartThread") != std::string::npos) starts.push_back(call);
        // Order counts as well: device memory is started before the SIM.
        EXPECT_EQ(starts, started);
        // The local store gets no StartThread even in the row where the device is ready.
        EXPECT_EQ(local.Count("StartThread"), 0);
    }
}

TEST(ServiceLife, DestructionStopsTheThreadsAndForgetsTheService) {
    FakeStore local("local");
    ServiceHost host;
    CSMSServiceImpl* service = host.Start(StoreSet{&local, nullptr, nullptr});
    // Both threads must be seen running first, or a clean stop would prove nothing. The start-up
    // poll is still going because two stores are missing and nobody is registered.
    ASSERT_TRUE(Access::ReceiveRunning(service));
    ASSERT_TRUE(Access::CheckInitRunning(service));
    smstest::TraceCapture trace;
    host.Stop();
    EXPECT_EQ(CSMSServiceImpl::GetServiceInstance(), nullptr);
    EXPECT_TRUE(trace.Contains("End Thread CheckFileAndDeviceInit()"));
    EXPECT_FALSE(trace.Contains(" delete CSMSService Instance fail"));
}

TEST(ServiceLife, FirstRequestsFromManyThreadsGetOneService) {
    ServiceHost host;
    // Holds the threads back until all six have been created, so that their first requests come
    // close together and compete to build the service.
    std::atomic<bool> go{false};
    // Sized once, before the threads start. Each thread writes its own slot and the slots are read
    // after the joins, so no lock is needed.
    std::vector<CSMSServiceImpl*> got(6, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            got[i] = CSMSServiceImpl::CreateServiceInstance();
        });
    go = true;
    for (std::thread& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (CSMSServiceImpl* s : got) EXPECT_EQ(s, got[0]);
    // Equal pointers alone would not reveal a second service that was built and then set aside,
    // but its extra sink would raise this count.
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Quenlo), 1);  // one service only
}

TEST(ServiceLife, ReadNewMessageLockIsLoggedAndReentrant) {
    ServiceHost host;
    host.modem.SetDeviceStatus(0);  // no receive thread taking the lock meanwhile
    CSMSServiceImpl* service = host.Start();
    smstest::TraceCapture trace;
    service->ReadNewMsgLock();
    // Taken again on the same thread: a mutex that is not recursive would block here, so the test
    // would hang and not fail.
    service->ReadNewMsgLock();
    service->ReadNewMsgUnlock();
    service->ReadNewMsgUnlock();
    std::vector<std::string> lines;  // the service's own threads log meanwhile
    for (const std::string& line : trace.Texts())
        if (line.find("ReadNewMsg") != std::string::npos) lines.push_back(line);
    // Every lock and every unlock writes two lines, so two of each give eight. They are compared
    // in order because this thread alone uses the lock.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Enter ReadNewMsgLock()", "m_MutexReadNewMsg",
                                        "Enter ReadNewMsgLock()", "m_MutexReadNewMsg",
                                        "Enter ReadNewMsgUnlock()", "m_MutexReadNewMsg Unlock()",
                                        "Enter ReadNewMsgUnlock()", "m_MutexReadNewMsg Unlock()"}));
    // Free again: another thread takes it at once.
    std::thread other([&] {
        // Were one of the two locks still held, this thread would wait here and the join below
        // would not return.
        service->ReadNewMsgLock();
        service->ReadNewMsgUnlock();
    });
    other.join();
}

// ---------------------------------------------------------------------------------------
// The plug-in object hands out the service

TEST(PluginService, QueryInterfaceHandsOutTheOneService) {
    ServiceHost host;
    CSMSPluginImpl plugin;
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_TRUE(plugin.QueryInterface(0x1001, &first));
    ASSERT_TRUE(plugin.QueryInterface(0x1001, &second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, static_cast<ISMSService*>(CSMSServiceImpl::GetServiceInstance()));
    // The host calls through the pointer as an ISMSService.
    EXPECT_EQ(static_cast<ISMSService*>(first)->GetLastErrorCode(), 0);

    // For these IDs the answer is false and the out pointer keeps its old value. The address of
    // the plugin serves as a non-null value that is easy to recognise.
    for (int id : {0, 1, 0x1002, -1}) {
        void* untouched = &plugin;
        EXPECT_FALSE(plugin.QueryInterface(id, &untouched));
        EXPECT_EQ(untouched, &plugin);
    }
    EXPECT_FALSE(plugin.QueryInterface(0x1001, nullptr));
}

TEST(PluginService, DestroyEventUnregistersThenDeletesServiceAndSettings) {
    ServiceHost host;
    CSMSPluginImpl plugin;
    void* out = nullptr;
    ASSERT_TRUE(plugin.QueryInterface(0x1001, &out));
    RecordingCallback callback;
    static_cast<ISMSService*>(out)->RegCallBack(&callback);
    // Makes sure the settings exist, so that their absence after OnDestroy is the result of that
    // call.
    CSMSSettingImpl::instance();
    ASSERT_TRUE(CSMSSettingImpl::ExistsForTest());
    plugin.OnDestroy();
    EXPECT_EQ(CSMSServiceImpl::GetServiceInstance(), nullptr);
    EXPECT_FALSE(CSMSSettingImpl::ExistsForTest());
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Quenlo), 0);
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Device), 0);
    EXPECT_EQ(host.modem.SinkCount(smssim::SimChannel::Net), 0);
    // Exactly 1 on each channel: if unregistering and then deleting the service both took the
    // sinks off, the counts would be 2.
    EXPECT_EQ(host.modem.Log().Count("DeRegQuenloEvent"), 1);
    EXPECT_EQ(host.modem.Log().Count("DeRegDeviceMgrEvent"), 1);
    EXPECT_EQ(host.modem.Log().Count("Net.DeRegQuenloEvent"), 1);
    // A destroy event without a service still destroys the settings and unregisters nothing.
    host.modem.Log().Clear();
    // Creates the settings anew, as the first OnDestroy removed them, so that the second one has
    // something to destroy.
    CSMSSettingImpl::instance();
    plugin.OnDestroy();
    EXPECT_EQ(host.modem.Log().Count("DeRegQuenloEvent"), 0);
    EXPECT_FALSE(CSMSSettingImpl::ExistsForTest());
}

}  // namespace
