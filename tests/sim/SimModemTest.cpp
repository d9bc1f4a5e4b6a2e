// The simulated modem answers as the plug-in relies on: storage, lists, read modes, send
// results on its own thread, a lost device, absent services.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "SimModem.h"
#include "TestSupport.h"
#include "platform/HostLookup.h"

namespace {

using smssim::SendPlan;
using smssim::SimChannel;
using smssim::SimModem;
using std::chrono::milliseconds;

// Records what arrives and on which thread; an optional hook runs inside the call.
class Sink : public IQuenloEvent, public IDeviceMgrEvent {
public:
    // value stays 0 when the data is null or when Take does not decode the id, so a 0 has to be
    // judged together with the id.
    struct Seen {
        unsigned id;
        int value;
        std::thread::id thread;
    };
    // Take reads the hook without holding the mutex, on whichever thread delivers the event, so a
    // test has to set it before it triggers the first event.
    std::function<void(unsigned, void*)> hook;

    bool OnQuenloEvent(unsigned id, void* data) override { return Take(id, data); }
    bool OnDeviceMgrEvent(unsigned id, void* data) override { return Take(id, data); }

    // Returns a copy made under the lock, so a test can walk the result while further events are
    // still being appended.
    std::vector<Seen> Got() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const Seen& s : Got()) ids.push_back(s.id);
        return ids;
    }

private:
    bool Take(unsigned id, void* data) {
        int value = 0;
        // For these four ids the data is read as a plain int. Null data is tolerated and recorded
        // as 0.
        if (data != nullptr && (id == 4 || id == 6 || id == 20404 || id == 20407))
            std::memcpy(&value, data, sizeof(value));
        // Of a message location only the index is kept. A test that needs the memory as well reads
        // it in its hook.
        if (data != nullptr && id == 20403) value = static_cast<SMS_MSG_LOCATION*>(data)->index;
        {
            // The lock covers the append alone. The mutex is not recursive, so a hook that called
            // Got or Ids would deadlock if it ran inside this scope.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_seen.push_back({id, value, std::this_thread::get_id()});
        }
        // The event is recorded before the hook runs, so it shows up in Got even while the hook is
        // still blocked.
        if (hook) hook(id, data);
        return true;
    }
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

SMS_PARAM Part(const std::string& number, const std::string& text) {
    SMS_PARAM p = MakeFreshSmsParam();
    smssim::SetNumberField(p.number, sizeof(p.number), number);
    smssim::SetTextField(p.content, SMS_CONTENT_UNITS, text);
    // The callers here pass ASCII only, where one UTF-8 byte becomes one UCS2 unit, so the byte
    // length can serve as the unit count.
    p.unitCount = static_cast<uint32_t>(text.size());
    return p;
}

// Folds refusal and index into one value: the storage index on success, -1 when the modem refuses.
// The error code is dropped.
int Save(SimModem& modem, int memory, const std::string& text) {
    SMS_PARAM p = Part("+491", text);
    int index = -1, err = 0;
    return modem.Quenlo()->SMSSaveMsg(memory, &p, &index, &err) ? index : -1;
}

// Three saves fill the capacity of 3 with indexes 0, 1 and 2, and the fourth is refused. Deleting
// index 1 leaves a gap, which the next save fills instead of taking index 3. That also makes the
// memory full again, which the incoming message at the end depends on.
TEST(SimMemory, FullMemoryRefusesAndFreedIndexIsReused) {
    Sink sink;
    SimModem modem;
    modem.SetCapacity(SMS_MEM_SM, 3);
    EXPECT_EQ(Save(modem, SMS_MEM_SM, "a"), 0);
    EXPECT_EQ(Save(modem, SMS_MEM_SM, "b"), 1);
    EXPECT_EQ(Save(modem, SMS_MEM_SM, "c"), 2);
    EXPECT_EQ(Save(modem, SMS_MEM_SM, "d"), -1) << "a full memory takes nothing";

    int total = 0, used = 0, third = -1;
    ASSERT_TRUE(modem.Quenlo()->SMSGetStorageInfo(SMS_MEM_SM, &total, &used, &third));
    EXPECT_EQ(total, 3);
    EXPECT_EQ(used, 3);

    int err = 0;
    ASSERT_TRUE(modem.Quenlo()->SMSDeleteMsg(SMS_MEM_SM, 1, &err));
    EXPECT_FALSE(modem.Quenlo()->SMSDeleteMsg(SMS_MEM_SM, 1, &err)) << "already gone";
    EXPECT_EQ(Save(modem, SMS_MEM_SM, "e"), 1);

    SMReadRecord r = MakeClearedReadRecord();
    // SMSReadMsg takes the index by pointer because it may rewrite it, so a literal cannot be
    // passed.
    int index = 1;
    ASSERT_TRUE(modem.Quenlo()->SMSReadMsg(SMS_MEM_SM, &index, &r, 0, &err));
    EXPECT_EQ(smssim::TextOf(r), "e");
    EXPECT_EQ(smssim::NumberOf(r), "+491");
    // Neither Save nor Part sets a status, so this value comes from MakeFreshSmsParam and was
    // carried over when the part was stored.
    EXPECT_EQ(r.status, SMS_STATUS_STORED_SENT);
    EXPECT_EQ(modem.Count(SMS_MEM_ME), 0) << "the other memory is untouched";

    // The incoming message finds the memory full: memory-full event instead of a notice.
    modem.Quenlo()->RegQuenloEvent(&sink);
    EXPECT_EQ(modem.Receive(smssim::IncomingRecord("+1", "x"), SMS_MEM_SM), -1);
    // Events are delivered on another thread, so the sink may only be judged once the modem has
    // nothing left to deliver.
    ASSERT_TRUE(modem.WaitIdle());
    EXPECT_EQ(sink.Ids(), std::vector<unsigned>{20404});
}

TEST(SimMemory, ListIsHandedBackOnceAndShowsAliases) {
    SimModem modem;
    modem.StoreAt(SMS_MEM_ME, 4, smssim::IncomingRecord("+1", "four"));
    modem.StoreAt(SMS_MEM_ME, 9, smssim::IncomingRecord("+1", "nine"));
    // The arguments are the storage index 9 and then the index 2 under which the list shows it.
    // The message itself stays stored at 9.
    modem.AliasIndex(SMS_MEM_ME, 9, 2);
    int err = 0;

    SMS_MSGLIST list{};
    ASSERT_TRUE(modem.Quenlo()->SMSGetMsgList(SMS_MEM_ME, &list, &err));
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.indexes[0], 4);
    // The order follows the storage index and not the shown one, so the message at 9 still comes
    // after 4 although it is listed as 2.
    EXPECT_EQ(list.indexes[1], 2) << "listed under its alias";
    EXPECT_EQ(modem.OutstandingLists(), 1);

    SMReadRecord r = MakeClearedReadRecord();
    // Reading goes through the listed number, as a caller does that knows only the list: 2 is
    // resolved to 9 and handed back through the pointer.
    int index = list.indexes[1];
    ASSERT_TRUE(modem.Quenlo()->SMSReadMsg(SMS_MEM_ME, &index, &r, 0, &err));
    EXPECT_EQ(index, 9) << "the read rewrites the index";
    EXPECT_EQ(smssim::TextOf(r), "nine");

    ASSERT_TRUE(modem.Quenlo()->SMSFreeMsgList(SMS_MEM_ME, &list, &err));
    EXPECT_EQ(modem.OutstandingLists(), 0);
    // The freed list still holds its old pointer, which the modem no longer has on record. The
    // call fails and is counted as a bad free instead of releasing anything twice.
    EXPECT_FALSE(modem.Quenlo()->SMSFreeMsgList(SMS_MEM_ME, &list, &err));
    EXPECT_EQ(modem.BadListFrees(), 1);

    SMS_MSGLIST empty{};
    modem.ClearMemory(SMS_MEM_ME);
    ASSERT_TRUE(modem.Quenlo()->SMSGetMsgList(SMS_MEM_ME, &empty, &err));
    EXPECT_EQ(empty.count, 0u);
    EXPECT_NE(empty.indexes, nullptr) << "an empty list still has an array to hand back";
    EXPECT_EQ(modem.OutstandingLists(), 1);  // left for the destructor, as a leak check would
}

// Tries the four combinations of read mode and flag. Only mode 0 with flag 0 turns an unread
// message into a read one; either value being 1 leaves it unread.
TEST(SimMemory, OnlyAReadAfterReadModeZeroMarksRead) {
    struct Row {
        int mode;
        int flag;
        int statusAfter;
    };
    const Row rows[] = {
        {1, 0, SMS_STATUS_RECEIVED_UNREAD},
        {1, 1, SMS_STATUS_RECEIVED_UNREAD},
        {0, 1, SMS_STATUS_RECEIVED_UNREAD},
        {0, 0, SMS_STATUS_RECEIVED_READ},
    };
    for (const Row& row : rows) {
        // A fresh modem for each row, because a message once marked read could not show what the
        // next row does to an unread one.
        SimModem modem;
        const int at = modem.Store(SMS_MEM_ME, smssim::IncomingRecord("+1", "hi"));
        int err = 0, index = at;
        SMReadRecord r = MakeClearedReadRecord();
        ASSERT_TRUE(modem.Quenlo()->SMSSetReadMode(row.mode, &err));
        ASSERT_TRUE(modem.Quenlo()->SMSReadMsg(SMS_MEM_ME, &index, &r, row.flag, &err));
        EXPECT_EQ(r.status, SMS_STATUS_RECEIVED_UNREAD) << "the answer shows the status before";
        // Fetches the stored record through the test interface. The answer of SMSReadMsg cannot
        // show the change, since it is copied before the status is updated.
        ASSERT_TRUE(modem.Message(SMS_MEM_ME, at, &r));
        EXPECT_EQ(r.status, row.statusAfter) << "mode " << row.mode << " flag " << row.flag;
    }
}

// Plans are used up in order, one per send: success after 80 ms, failure 7 at once, refusal at the
// call, and one held without a result. A fifth send finds no plan left and gets the default.
TEST(SimEvents, SendResultsArriveOnTheModemThreadInDueOrder) {
    // Declared before the modem and therefore destroyed after it, so that the modem never delivers
    // to a dead sink.
    Sink sink;
    SimModem modem;
    modem.Quenlo()->RegQuenloEvent(&sink);
    modem.PlanSend(SendPlan::Sent(milliseconds(80)));
    modem.PlanSend(SendPlan::Failed(7));
    modem.PlanSend(SendPlan::Refused());
    modem.PlanSend(SendPlan::Held());
    SMS_PARAM p = Part("+1", "x");
    int err = 0;
    EXPECT_TRUE(modem.Quenlo()->SMSSendMsg(&p, &err));
    EXPECT_TRUE(modem.Quenlo()->SMSSendMsg(&p, &err));
    EXPECT_FALSE(modem.Quenlo()->SMSSendMsg(&p, &err)) << "refused at the call";
    EXPECT_TRUE(modem.Quenlo()->SMSSendMsg(&p, &err));
    // Waits out the 80 ms result, so that it is recorded before the held one is answered. A held
    // send has no event queued and does not keep the modem from becoming idle.
    ASSERT_TRUE(modem.WaitIdle());
    EXPECT_EQ(modem.HeldCount(), 1);
    // The first, second and fourth sends count. The held one was accepted and is included,
    // although its result is still open.
    EXPECT_EQ(modem.SentCount(), 3) << "a refused part was not taken";

    // Gives the held send its result, 3, which then arrives as an ordinary event and accounts for
    // the third value below.
    ASSERT_TRUE(modem.AnswerHeld(3));
    EXPECT_FALSE(modem.AnswerHeld(0)) << "nothing more is held";
    EXPECT_TRUE(modem.Quenlo()->SMSSendMsg(&p, &err)) << "default: sent";
    ASSERT_TRUE(modem.WaitIdle());

    const std::vector<Sink::Seen> got = sink.Got();
    ASSERT_EQ(got.size(), 4u);
    const int values[] = {7, 0, 3, 0};  // the immediate failure overtakes the delayed success
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, 20407u);
        EXPECT_EQ(got[i].value, values[i]) << i;
        EXPECT_NE(got[i].thread, std::this_thread::get_id());
    }
    EXPECT_EQ(modem.EventCount(20407), 4);
}

// The parts are stored at 0, 1 and 2 in arrival order, while the part numbers run 3, 1, 2. Each is
// encoded as part, total and a match of the reference: part 3 of 3 with reference 42 gives 300 +
// 30 + 1 = 331.
TEST(SimEvents, ConcatenatedPartsArriveInTheChosenOrder) {
    Sink sink;
    SimModem modem;
    modem.Quenlo()->RegQuenloEvent(&sink);
    // The sink reads each message from inside its event, as a receive path may.
    std::vector<int> parts;
    sink.hook = [&](unsigned id, void* data) {
        if (id != 20403) return;
        const SMS_MSG_LOCATION where = *static_cast<SMS_MSG_LOCATION*>(data);
        SMReadRecord r = MakeClearedReadRecord();
        int err = 0;
        // This read takes the modem's mutex on the delivering thread, so the test would hang if
        // events were delivered with that mutex held.
        if (modem.Quenlo()->SMSReadNewMsg(where.memory, where.index, &r, &err))
            parts.push_back(r.Pack * 100 + r.TotalPack * 10 + (r.MR == 42 ? 1 : 0));
    };
    const std::vector<int> at =
        modem.ReceiveConcatenated("+1", {"one", "two", "three"}, 42, {3, 1, 2});
    EXPECT_EQ(at, (std::vector<int>{0, 1, 2}));
    // The hook fills parts on the modem's thread without a lock. Waiting for idle first keeps the
    // comparison below from running alongside it.
    ASSERT_TRUE(modem.WaitIdle());
    EXPECT_EQ(parts, (std::vector<int>{331, 131, 231}));
}

TEST(SimDevice, LostDeviceFailsEveryCallUntilItIsBack) {
    Sink device, messaging;
    SimModem modem;
    modem.DeviceMgr()->RegDeviceMgrEvent(&device);
    modem.Quenlo()->RegQuenloEvent(&messaging);
    const int at = modem.Store(SMS_MEM_ME, smssim::IncomingRecord("+1", "kept"));
    modem.PlanSend(SendPlan::Held());
    // The delay is five times the wait after the loss, so becoming idle within 2 seconds shows
    // that the result was dropped and not just delivered.
    modem.PlanSend(SendPlan::Sent(milliseconds(10000)));
    SMS_PARAM p = Part("+1", "x");
    int err = 0;
    ASSERT_TRUE(modem.Quenlo()->SMSSendMsg(&p, &err));
    ASSERT_TRUE(modem.Quenlo()->SMSSendMsg(&p, &err));

    modem.LoseDevice(6601);
    ASSERT_TRUE(modem.WaitIdle(milliseconds(2000))) << "the delayed result was dropped";
    EXPECT_EQ(device.Ids(), std::vector<unsigned>{6601});
    EXPECT_TRUE(messaging.Ids().empty()) << "no send result after the loss";
    // The loss also discards held sends, so no result is left to give.
    EXPECT_FALSE(modem.AnswerHeld(0));

    // Makes the same round of calls with the device lost and again after its return, and expects
    // one common outcome from all of them. It captures at, p and err by reference.
    auto calls = [&](bool expectOk) {
        IQuenloService* q = modem.Quenlo();
        int v = 0, idx = at, t = 0, u = 0;
        SMReadRecord r = MakeClearedReadRecord();
        SMS_MSGLIST list{};
        SMS_SETTING s{};
        NETWORK_INFO info{};
        unsigned char a = 0xFF, b = 0xFF, c = 0xFF;
        // Brace initialisers are evaluated from left to right, so the calls run in the order
        // written and the index in a failure message identifies the call. The last entry frees the
        // list only if it was obtained.
        const bool answers[] = {
            q->SMSReadMsg(SMS_MEM_ME, &idx, &r, 0, &err),
            q->SMSReadNewMsg(SMS_MEM_ME, at, &r, &err),
            q->SMSGetStorageInfo(SMS_MEM_ME, &t, &u, &v),
            q->SMSGetSetting(&s, &err),
            q->SMSSetReadMode(1, &err),
            q->SMSSendMsg(&p, &err),
            modem.DeviceMgr()->GetPinStatus(0, &v, &a, &b, &c, &err),
            modem.DeviceMgr()->GetStorageEnum() != nullptr,
            modem.Net()->GetServerStatus(&v, &err),
            modem.Net()->GetNetworkInfo(&v, &info, &err),
            modem.DeviceInfo()->GetSimStatus(&v, &err),
            modem.DeviceInfo()->GetDeviceStatus() == 3,
            q->SMSGetMsgList(SMS_MEM_ME, &list, &err) && q->SMSFreeMsgList(SMS_MEM_ME, &list, &err),
        };
        for (size_t i = 0; i < sizeof(answers) / sizeof(answers[0]); ++i)
            EXPECT_EQ(answers[i], expectOk) << "call " << i;
    };
    calls(false);
    EXPECT_EQ(modem.Receive(smssim::IncomingRecord("+1", "lost")), -1);

    modem.RestoreDevice();
    ASSERT_TRUE(modem.WaitIdle());
    EXPECT_EQ(device.Ids(), (std::vector<unsigned>{6601, 8}));
    // The messaging sink gets its own event for the return of the device, separate from the one on
    // the device channel. It is still the first event it has seen.
    EXPECT_EQ(messaging.Ids(), std::vector<unsigned>{20408});
    calls(true);
    // The round with the device lost got a null enumerator, so only the second round left one
    // open.
    EXPECT_EQ(modem.EnumsOutstanding(), 1) << "the walk above did not release its enumerator";
    EXPECT_TRUE(modem.Message(SMS_MEM_ME, at, nullptr)) << "stored messages survive";
}

TEST(SimDevice, RefusalsCountDownAndCallsAreRecorded) {
    SimModem modem;
    const int at = modem.Store(SMS_MEM_ME, smssim::IncomingRecord("+1", "a"));
    modem.Store(SMS_MEM_ME, smssim::IncomingRecord("+1", "b"));
    // With a count of 1 only the next call is refused. The message is still there afterwards, so
    // the second delete succeeds.
    modem.Refuse("SMSDeleteMsg", 1);
    int err = 0;
    EXPECT_FALSE(modem.Quenlo()->SMSDeleteMsg(SMS_MEM_ME, at, &err));
    EXPECT_TRUE(modem.Quenlo()->SMSDeleteMsg(SMS_MEM_ME, at, &err));
    // Without a count the refusal lasts until Allow is called, here over two calls. A refused
    // status query answers 0, and the regular answer is 3.
    modem.Refuse("GetDeviceStatus");
    EXPECT_EQ(modem.DeviceInfo()->GetDeviceStatus(), 0);
    EXPECT_EQ(modem.DeviceInfo()->GetDeviceStatus(), 0);
    modem.Log().Allow("GetDeviceStatus");
    EXPECT_EQ(modem.DeviceInfo()->GetDeviceStatus(), 3);

    const std::vector<smssim::SimCall> deletes = modem.Log().Calls("SMSDeleteMsg");
    // The log records calls on entry, refused ones included: two deletes of which one was refused,
    // and three status queries of which two were.
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[1].args, (std::vector<int>{SMS_MEM_ME, at}));
    EXPECT_EQ(modem.Log().Refused("SMSDeleteMsg"), 1);
    EXPECT_EQ(modem.Log().Count("GetDeviceStatus"), 3);
}

TEST(SimDevice, SimCardNeedsSimAndPinAndEnumeratorListsPresentMemories) {
    struct Row {
        int sim, pin;
        bool usable;
    };
    // The SIM memory answers only for SIM state 1 together with PIN state 8 or 1. A PIN state of
    // 2, or a SIM state of 0 or 255, makes it fail, while the device memory answers in every row.
    const Row rows[] = {{1, 8, true}, {1, 1, true}, {1, 2, false}, {0, 8, false}, {255, 8, false}};
    for (const Row& row : rows) {
        SimModem modem;
        modem.SetSimState(row.sim);
        modem.SetPinState(row.pin);
        int t = 0, u = 0, x = 0;
        EXPECT_EQ(modem.Quenlo()->SMSGetStorageInfo(SMS_MEM_SM, &t, &u, &x), row.usable)
            << row.sim << "/" << row.pin;
        EXPECT_TRUE(modem.Quenlo()->SMSGetStorageInfo(SMS_MEM_ME, &t, &u, &x));
    }

    SimModem modem;
    modem.SetMemoryPresent(SMS_MEM_SM, false);
    IStorageEnum* walk = modem.DeviceMgr()->GetStorageEnum();
    ASSERT_NE(walk, nullptr);
    std::vector<int> kinds;
    for (bool ok = walk->First(); ok; ok = walk->Next()) kinds.push_back(walk->GetMemType());
    walk->Release();
    // Releasing twice is deliberate. The modem keeps owning the enumerator, so the second call
    // reaches a live object and is merely counted as bad.
    walk->Release();
    EXPECT_EQ(kinds, std::vector<int>{SMS_MEM_ME});
    EXPECT_EQ(modem.EnumsOutstanding(), 0);
    EXPECT_EQ(modem.BadEnumReleases(), 1);
}

TEST(SimInstall, EachServiceCanBeAbsent) {
    // Each value is a bit to clear from the full set; 0 clears nothing and checks that all four
    // services are found.
    for (unsigned missing : {0u, 1u, 2u, 4u, 8u}) {
        smssim::FakePluginMgr mgr;
        SimModem modem;
        modem.Install(mgr, smssim::kAllServices & ~missing);
        StorePluginManager(&mgr);
        EXPECT_EQ(GetQuenloService() == nullptr, missing == smssim::kQuenloService);
        EXPECT_EQ(GetDeviceMgr() == nullptr, missing == smssim::kDeviceMgr);
        EXPECT_EQ(GetNetService() == nullptr, missing == smssim::kNetService);
        EXPECT_EQ(GetDeviceInfo() == nullptr, missing == smssim::kDeviceInfo);
        if (missing != smssim::kQuenloService) {
            EXPECT_EQ(GetQuenloService(), modem.Quenlo());
        }
        // The accessors go through the stored manager pointer, so it is cleared before mgr goes
        // out of scope at the end of the round.
        StorePluginManager(nullptr);
    }
}

TEST(SimEvents, NoCallAfterDeregistrationAndSafeTeardownFromInsideAnEvent) {
    // A sink that deregisters another thread's way while an event is inside it: the
    // deregistration returns only once that call is over.
    Sink sink;
    SimModem modem;
    std::mutex gate;
    // Taken before any event is raised, so the hook is certain to block inside the first one.
    std::unique_lock<std::mutex> hold(gate);
    bool inside = false;
    // A second mutex is needed because the test itself holds gate for the whole time it polls the
    // flag.
    std::mutex insideMutex;
    sink.hook = [&](unsigned, void*) {
        {
            std::lock_guard<std::mutex> lock(insideMutex);
            inside = true;
        }
        std::lock_guard<std::mutex> wait(gate);  // until the test lets go
    };
    modem.DeviceMgr()->RegDeviceMgrEvent(&sink);
    modem.ChangeSimState(0);
    modem.ChangeSimState(1);
    ASSERT_TRUE(smstest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(insideMutex);
        return inside;
    }));
    // Runs on its own thread because the call blocks until the hook returns, and the hook returns
    // only after this thread releases gate.
    std::thread deregister([&] { modem.DeviceMgr()->DeRegDeviceMgrEvent(&sink); });
    // The sink is off the list while its event is still running, so the second queued event can no
    // longer reach it.
    EXPECT_TRUE(smstest::WaitUntil([&] { return modem.SinkCount(SimChannel::Device) == 0; }));
    EXPECT_EQ(modem.Log().Count("DeRegDeviceMgrEvent"), 1);
    hold.unlock();
    deregister.join();
    ASSERT_TRUE(modem.WaitIdle());
    EXPECT_EQ(sink.Ids(), std::vector<unsigned>{6}) << "the second event found no sink";
    EXPECT_EQ(modem.EventCount(6), 2);

    // Destroyed while events are queued and a sink calls back into it.
    for (int round = 0; round < 20; ++round) {
        Sink back;
        auto doomed = std::make_unique<SimModem>();
        // The hook may run during reset(), when the unique_ptr already holds null, so it needs the
        // plain pointer.
        SimModem* raw = doomed.get();
        back.hook = [&back, raw](unsigned, void*) {
            int err = 0;
            raw->Quenlo()->SMSSetReadMode(0, &err);
            // Deregistering from inside the sink's own event must not wait for that event to end,
            // or the modem's thread would wait for itself.
            raw->Quenlo()->DeRegQuenloEvent(&back);
        };
        doomed->Quenlo()->RegQuenloEvent(&back);
        for (int i = 0; i < 5; ++i) doomed->Receive(smssim::IncomingRecord("+1", "x"));
        doomed.reset();
        // The hook deregisters during the first event, so at most one of the five arrives. None
        // arrives if the modem is destroyed before delivery starts.
        EXPECT_LE(back.Got().size(), 1u);
    }
}

}  // namespace
