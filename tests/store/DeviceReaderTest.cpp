// The device store's reader against the simulated modem: when it reads, what it keeps and
// what it moves, its retries, and how it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DeviceStoreSupport.h"
#include "common/StringFunctions.h"
#include "model/RecordValues.h"
#include "platform/HostLookup.h"
#include "sim/SimRecords.h"

using devtest::DeviceStoreTest;
using devtest::Message;
using devtest::Narrow;

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot upset the bounds checked below. The
// cast drops fractions: 299.9 ms counts as 299, so a lower bound of 300 is met only after the full
// time.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The two ways a reader is stopped: its list released, or its store destroyed.
struct StopWay {
    const char* name;
    // True resets the store pointer, so code after the stop must not touch the store in that case;
    // false keeps the store, and it can be checked or started again.
    bool destroy;
};
const StopWay kStopWays[] = {{"release", false}, {"destroy", true}};

}  // namespace

using DeviceReader = DeviceStoreTest;
using DeviceReaderStop = DeviceStoreTest;

TEST_F(DeviceReader, SimCardIsReadOnlyWhenUsableAndThePinReady)
{
    struct Row {
        int simState;
        int pinState;
        bool loaded;
        int listReads;
    };
    // Loaded and list reads are separate columns because they differ: with SIM state 1, PIN 8 or 1
    // gives one list read, while PIN 2 or 0 leaves the store unread. SIM state 0 or 2 makes it
    // count as loaded with no list read, even with PIN 8.
    const Row rows[] = {
        {1, 8, true, 1}, {1, 1, true, 1}, {1, 2, false, 0}, {1, 0, false, 0},
        {0, 8, true, 0}, {2, 8, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("SIM " + std::to_string(row.simState) + " PIN " +
                     std::to_string(row.pinState));
        modem.SetSimState(row.simState);
        modem.SetPinState(row.pinState);
        // One modem serves all rows, so its log is emptied each time; otherwise the second row
        // would count 2 list reads instead of 1.
        modem.Log().Clear();
        Make(SMS_MEM_SM);
        ASSERT_TRUE(LoadAndWait());
        EXPECT_EQ(store->IsLoaded(), row.loaded);
        EXPECT_EQ(modem.Log().Count("SMSGetMsgList"), row.listReads);
        // The storage enumerator has to be released on each path, including the rows where the
        // reader turns back before reading a list.
        EXPECT_EQ(modem.EnumsOutstanding(), 0);
    }
}

// Checks the values the out arguments hold when the reader makes the call, since those are what it
// would go on with if the host left one unwritten.
TEST_F(DeviceReader, SimChecksAreAskedWithTheirArgumentsPreset)
{
    Make(SMS_MEM_SM);
    UseGatedDeviceMgr();
    UseNoisyDeviceInfo();
    ASSERT_TRUE(LoadAndWait());
    EXPECT_TRUE(store->IsLoaded());
    const devtest::CallPresets sim = noisyDeviceInfo.LastSimPresets();
    EXPECT_EQ(sim.first, 255);
    EXPECT_EQ(sim.err, 0);
    // The error code the SIM check left behind is not handed on to the PIN check.
    const devtest::CallPresets pin = gatedDeviceMgr.LastPinPresets();
    EXPECT_EQ(pin.first, 0);
    EXPECT_EQ(pin.pin, 0);
    EXPECT_EQ(pin.a, 0xFF);
    EXPECT_EQ(pin.b, 0xFF);
    EXPECT_EQ(pin.c, 0xFF);
    EXPECT_EQ(pin.err, 0);
}

TEST_F(DeviceReader, UnusableSimGivesAReadStoreWithoutAList)
{
    smstest::TraceCapture trace;
    Make(SMS_MEM_SM);
    modem.SetSimState(0);
    ASSERT_TRUE(LoadAndWait());
    EXPECT_TRUE(store->IsLoaded());
    // Null together with IsLoaded() true means there is no list to give; the trace line below
    // reports success, unlike the null of a store still to be read.
    EXPECT_EQ(store->GetReocrdList(), nullptr);
    EXPECT_TRUE(trace.Contains("Info: CDeviceSMSImpl::GetReocrdList() Succeed"));
    EXPECT_EQ(store->IsStorageFull(), 0);
    // The SIM state is checked first, and an unusable SIM ends the checks before the PIN is asked
    // for.
    EXPECT_EQ(modem.Log().Count("GetPinStatus"), 0);
}

TEST_F(DeviceReader, PinNotReadyLeavesTheStoreUnreadAndEachListRequestStartsAgain)
{
    smstest::TraceCapture trace;
    Make(SMS_MEM_SM);
    modem.SetPinState(2);
    ASSERT_TRUE(LoadAndWait());
    EXPECT_FALSE(store->IsLoaded());
    // -1 is the answer of a store that has not been read; the unusable SIM in the test above gave
    // 0 because that store counts as read.
    EXPECT_EQ(store->IsStorageFull(), -1);
    // Rounds count PIN checks: LoadAndWait made the first, so the two list requests bring the
    // count to 2 and then 3. The wait also needs the reader to have ended, because a start made
    // while it still runs would be ignored and the next round's check would not come.
    for (int round = 2; round <= 3; ++round) {
        EXPECT_EQ(store->GetReocrdList(), nullptr);
        ASSERT_TRUE(smstest::WaitUntil(
            [&] { return modem.Log().Count("GetPinStatus") == round && !ReaderRunning(); }));
    }
    // Two, not three: the first load started the thread directly and not through a list request.
    EXPECT_EQ(trace.Count("Info: CDeviceSMSImpl::GetReocrdList() StartThread"), 2u);
    EXPECT_EQ(modem.Log().Count("SMSGetMsgList"), 0);

    modem.SetPinState(8);
    // Still null although the PIN is now ready, because the request only starts the reader, and
    // the list is there once that thread has finished its reading.
    EXPECT_EQ(store->GetReocrdList(), nullptr);
    ASSERT_TRUE(smstest::WaitUntil([&] { return store->IsLoaded(); }));
    EXPECT_NE(store->GetReocrdList(), nullptr);
}

TEST_F(DeviceReader, MemoryThatIsNotThereCountsAsReadAndMissingServicesReadNothing)
{
    Make(SMS_MEM_ME);
    modem.SetMemoryPresent(SMS_MEM_ME, false);
    ASSERT_TRUE(LoadAndWait());
    EXPECT_TRUE(store->IsLoaded());
    EXPECT_EQ(store->GetReocrdList(), nullptr);

    for (unsigned missing : {smssim::kDeviceMgr, smssim::kDeviceInfo}) {
        SCOPED_TRACE(missing);
        smssim::FakePluginMgr partial;
        // The memory is put back so that the unread result can only come from the missing service;
        // an absent memory would have counted as read.
        modem.SetMemoryPresent(SMS_MEM_ME, true);
        // Clears one service bit from the full set, so each round lacks exactly one service and
        // has the others.
        modem.Install(partial, smssim::kAllServices & ~missing);
        StorePluginManager(&partial);
        CDeviceSMSImpl other(SMS_MEM_ME, &host);
        other.StartThread();
        // Waits for the thread to end first, since IsLoaded() is also false while a reader is
        // still at work and the check would then prove nothing.
        ASSERT_TRUE(smstest::WaitUntil(
            [&] { return !CDeviceSMSImplTestAccess::ReaderRunning(other); }));
        EXPECT_FALSE(other.IsLoaded());
        // The host lookup must point at the fixture's manager again before partial goes out of
        // scope at the end of this round, or it would be left with a dangling pointer.
        StorePluginManager(&mgr);
    }
}

TEST_F(DeviceReader, KeepModeMovesTheReportAndKeepsTheOthersUnderTheirIndexes)
{
    Make(SMS_MEM_ME);
    const int first = modem.Store(SMS_MEM_ME, Message("+1", "one", SMS_STATUS_RECEIVED_UNREAD));
    modem.Store(
        SMS_MEM_ME, Message("+1", "report", SMS_STATUS_RECEIVED_UNREAD, SMS_IDENTIFYER_REPORT));
    const int third = modem.Store(SMS_MEM_ME, Message("+1", "three", SMS_STATUS_RECEIVED_READ));
    ASSERT_TRUE(LoadAndWait());

    EXPECT_TRUE(store->IsLoaded());
    // The report between the two is moved and deleted, and the third message keeps its own index:
    // list entries carry device indexes, not positions, so gaps are normal.
    EXPECT_EQ(ListIds(), (std::vector<int>{first, third}));
    EXPECT_EQ(modem.Indexes(SMS_MEM_ME), (std::vector<int>{first, third}));
    const std::vector<SMReadRecord> moved = host.Moved();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].enType, SMS_IDENTIFYER_REPORT);
    // A move must happen while the reader holds the host's lock; the balance of locks and unlocks
    // is checked separately at the end.
    EXPECT_TRUE(host.AllMovesUnderLock());
    const std::vector<CSMSRecordImpl> listed = ListRecords();
    EXPECT_EQ(listed[0].GetUnread(), 1);
    EXPECT_EQ(listed[0].GetPosition(), SMS_POS_ME_RECEIVED);
    EXPECT_EQ(Narrow(listed[1].GetContent()), "three");
    // Keep mode reads with read mode 1, so nothing is marked read on the device.
    EXPECT_EQ(modem.Log().Calls("SMSSetReadMode").at(0).args, std::vector<int>{1});
    SMReadRecord onDevice;
    ASSERT_TRUE(modem.Message(SMS_MEM_ME, first, &onDevice));
    EXPECT_EQ(onDevice.status, SMS_STATUS_RECEIVED_UNREAD);
    EXPECT_EQ(store->GetReocrdList(), List());
    // Each list got from SMSGetMsgList belongs to the caller until it is handed back through
    // SMSFreeMsgList; this counts the ones not handed back, and the next line the wrong returns.
    EXPECT_EQ(modem.OutstandingLists(), 0);
    EXPECT_EQ(modem.BadListFrees(), 0);
    EXPECT_EQ(host.Locks(), host.Unlocks());
}

TEST_F(DeviceReader, LocalModeMovesUnreadAndClassZeroAndKeepsReadOnesAsRead)
{
    SetLocalMode();
    Make(SMS_MEM_SM);
    modem.Store(SMS_MEM_SM, Message("+1", "unread", SMS_STATUS_RECEIVED_UNREAD));
    const int read = modem.Store(SMS_MEM_SM, Message("+1", "read", SMS_STATUS_RECEIVED_READ));
    // Its status is already read, so only the class 0 in the last argument makes local mode move
    // it; the plain read message above stays.
    modem.Store(
        SMS_MEM_SM,
        Message("+1", "flash", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_ORDINARILY, 0));
    const int sent = modem.Store(SMS_MEM_SM, smssim::OutgoingRecord("+2", "sent"));
    modem.Store(
        SMS_MEM_SM, Message("+1", "cb", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_CBS));
    ASSERT_TRUE(LoadAndWait());

    EXPECT_TRUE(store->IsLoaded());
    EXPECT_EQ(ListIds(), (std::vector<int>{read, sent}));
    for (const CSMSRecordImpl& record : ListRecords()) EXPECT_EQ(record.GetUnread(), 0);
    EXPECT_EQ(modem.Indexes(SMS_MEM_SM), (std::vector<int>{read, sent}));
    std::vector<std::string> moved;
    for (const SMReadRecord& r : host.Moved()) moved.push_back(smssim::TextOf(r));
    // Moves follow the order in which the messages were stored, with the kept ones left out: of
    // five messages, the first, third and fifth go.
    EXPECT_EQ(moved, (std::vector<std::string>{"unread", "flash", "cb"}));
    // Local mode asks no read mode and reads with flag 0.
    EXPECT_EQ(modem.Log().Count("SMSSetReadMode"), 0);
    for (const smssim::SimCall& call : modem.Log().Calls("SMSReadMsg"))
        EXPECT_EQ(call.args.at(2), 0);
}

TEST_F(DeviceReader, MovedMessageWhoseDeleteIsRefusedStaysInTheList)
{
    Make(SMS_MEM_ME);
    const int report = modem.Store(
        SMS_MEM_ME, Message("+1", "report", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT));
    // One refusal is enough: the host has taken the report, but the device still holds it. The
    // list mirrors the device, so the report stays listed although the host has it too.
    modem.Refuse("SMSDeleteMsg", 1);
    ASSERT_TRUE(LoadAndWait());
    EXPECT_TRUE(store->IsLoaded());
    EXPECT_EQ(host.Moved().size(), 1u);
    EXPECT_EQ(ListIds(), std::vector<int>{report});
    EXPECT_EQ(modem.Indexes(SMS_MEM_ME), std::vector<int>{report});
}

TEST_F(DeviceReader, RefusedMoveKeepsTheMessageAndMmsIsSignalled)
{
    Make(SMS_MEM_ME);
    host.acceptMoves = false;
    const int report = modem.Store(
        SMS_MEM_ME, Message("+1", "report", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT));
    const int mms = modem.Store(
        SMS_MEM_ME, Message("+1", "mms", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_MMS_NOTIFY));
    ASSERT_TRUE(LoadAndWait());
    EXPECT_EQ(ListIds(), (std::vector<int>{report, mms}));
    // The notification is signalled once even though it stays in the list and on the device like
    // the refused report.
    EXPECT_EQ(host.MmsSignals(), 1);
    // A delete may only follow an accepted move; deleting after a refusal would lose the message.
    EXPECT_EQ(modem.Log().Count("SMSDeleteMsg"), 0);
}

TEST_F(DeviceReader, ListedIndexIsReplacedByTheOneTheDeviceReports)
{
    Make(SMS_MEM_ME);
    const int kept = modem.Store(SMS_MEM_ME, Message("+1", "kept", SMS_STATUS_RECEIVED_READ));
    const int report = modem.Store(
        SMS_MEM_ME, Message("+1", "report", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT));
    // SMSReadMsg takes the index by pointer, so the device can answer with another one than was
    // asked for. Here the list names 30 and 31, while the reads report the indexes the messages
    // were stored under.
    modem.AliasIndex(SMS_MEM_ME, kept, 30);
    modem.AliasIndex(SMS_MEM_ME, report, 31);
    ASSERT_TRUE(LoadAndWait());
    EXPECT_EQ(ListIds(), std::vector<int>{kept});
    const std::vector<smssim::SimCall> deletes = modem.Log().Calls("SMSDeleteMsg");
    ASSERT_EQ(deletes.size(), 1u);
    // The delete must use the reported index; 31 came from the list and is not where the report is
    // stored.
    EXPECT_EQ(deletes[0].args, (std::vector<int>{SMS_MEM_ME, report}));
    EXPECT_EQ(modem.BadListFrees(), 0);
    EXPECT_EQ(modem.OutstandingLists(), 0);
}

TEST_F(DeviceReader, RefusedListReadsAreRetriedAfterThePause)
{
    // The production pause; only tests shorten it.
    EXPECT_EQ(CDeviceSMSImpl::Timing().retryPeriodMs.load(), 3000u);
    CDeviceSMSImpl::TimingConfig().retryPeriodMs = 100;
    Make(SMS_MEM_ME);
    const int index = modem.Store(SMS_MEM_ME, Message("+1", "m", SMS_STATUS_RECEIVED_READ));
    // Three refusals make four list calls with three pauses of 100 ms between them, hence the
    // lower bound of 300 ms and the count of 4 below.
    modem.Refuse("SMSGetMsgList", 3);
    const Clock::time_point start = Clock::now();
    bool loadedEarly = false;
    store->StartThread();
    ASSERT_TRUE(smstest::WaitUntil([&] {
        // The flag is read before the count. The count can only grow in between, so a loaded store
        // seen with fewer than 4 calls really was loaded too early.
        const bool loaded = store->IsLoaded();
        if (loaded && modem.Log().Count("SMSGetMsgList") < 4) loadedEarly = true;
        return loaded;
    }));
    EXPECT_GE(MsSince(start), 300);
    EXPECT_FALSE(loadedEarly);
    EXPECT_EQ(modem.Log().Count("SMSGetMsgList"), 4);
    // The store can report itself loaded before the thread has ended, so the list and the lock
    // counts are looked at only after the reader is gone.
    ASSERT_TRUE(WaitReaderEnd());
    EXPECT_EQ(ListIds(), std::vector<int>{index});
    // Each pass takes the host's lock anew and gives it back before the pause: three refused
    // passes and one complete one make 4.
    EXPECT_EQ(host.Locks(), 4);
    EXPECT_EQ(host.Unlocks(), 4);
}

TEST_F(DeviceReader, ListHoldingRecordsButNeverReadGetsANewPass)
{
    // Long enough for the single read below to get in between the refused pass and the next one.
    CDeviceSMSImpl::TimingConfig().retryPeriodMs = 500;
    Make(SMS_MEM_ME);
    const int first = modem.Store(SMS_MEM_ME, Message("+1", "a", SMS_STATUS_RECEIVED_READ));
    const int second = modem.Store(SMS_MEM_ME, Message("+1", "b", SMS_STATUS_RECEIVED_READ));
    modem.Refuse("SMSGetMsgList", 1);
    store->StartThread();
    ASSERT_TRUE(smstest::WaitUntil([&] { return modem.Log().Refused("SMSGetMsgList") == 1; }));
    // During the pause a single read puts one message into the list.
    CSMSRecordImpl record(second);
    // The list now holds one record while the store is still unread. Taking a filled list for a
    // read one would end here with only the second message.
    ASSERT_EQ(store->GetRecord(&record), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return store->IsLoaded(); }));
    ASSERT_TRUE(WaitReaderEnd());
    // The new pass brings in the first message, and the second, already put there by the single
    // read, appears once and not twice.
    EXPECT_EQ(ListIds(), (std::vector<int>{first, second}));
}

TEST_F(DeviceReader, ReadStoreWithMessagesMakesNoPassButAnEmptyOneReadsAgain)
{
    struct Row {
        int messages;
        int listReads;
    };
    // Both rows load twice. With one message the second start makes no pass, so 1 list read; with
    // none the second start reads again, so 2. Being loaded is therefore not enough to skip a
    // pass: the list must also hold something.
    for (const Row& row : {Row{1, 1}, Row{0, 2}}) {
        SCOPED_TRACE(row.messages);
        modem.ClearMemory(SMS_MEM_ME);
        modem.Log().Clear();
        for (int n = 0; n < row.messages; ++n)
            modem.Store(SMS_MEM_ME, Message("+1", "a", SMS_STATUS_RECEIVED_READ));
        Make(SMS_MEM_ME);
        ASSERT_TRUE(LoadAndWait());
        ASSERT_TRUE(store->IsLoaded());
        ASSERT_TRUE(LoadAndWait());
        EXPECT_EQ(modem.Log().Count("SMSGetMsgList"), row.listReads);
        EXPECT_TRUE(store->IsLoaded());
    }
}

TEST_F(DeviceReader, ExceptionInAPassClearsTheListAndRetries)
{
    smstest::TraceCapture trace;
    Make(SMS_MEM_ME);
    // Stored ahead of the report, so it is read before the move throws, and the broken pass leaves
    // something behind that must be cleared.
    const int kept = modem.Store(SMS_MEM_ME, Message("+1", "a", SMS_STATUS_RECEIVED_READ));
    modem.Store(SMS_MEM_ME,
                Message("+1", "report", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT));
    host.throwOnMove = true;
    ASSERT_TRUE(LoadAndWait());
    EXPECT_TRUE(trace.Contains("CDeviceSMSImpl::GetReocrdList() exception!"));
    EXPECT_TRUE(store->IsLoaded());
    // The first pass ends in the exception and the second completes. If the list were not cleared
    // in between, the kept message could be there from both passes.
    EXPECT_EQ(modem.Log().Count("SMSGetMsgList"), 2);
    EXPECT_EQ(ListIds(), std::vector<int>{kept});
    // The device list and the host's lock must be given back on the exception path too, or the
    // retry would start with one list lost and the lock still held.
    EXPECT_EQ(modem.OutstandingLists(), 0);
    EXPECT_EQ(host.Locks(), host.Unlocks());
    EXPECT_TRUE(host.LockIsFree());
}

TEST_F(DeviceReader, ReleaseEmptiesTheSameSetAndAStartReadsItAgain)
{
    Make(SMS_MEM_ME);
    const int index = modem.Store(SMS_MEM_ME, Message("+1", "a", SMS_STATUS_RECEIVED_READ));
    ASSERT_TRUE(LoadAndWait());
    // Callers may hold on to this pointer: a release empties the set but does not destroy it, and
    // the next reading fills the same object, as the comparison with held shows further down.
    CSMSRecordSetImpl* held = store->GetReocrdList();
    ASSERT_NE(held, nullptr);
    store->ReleaseRecordList();
    EXPECT_FALSE(store->IsLoaded());
    EXPECT_EQ(store->IsStorageFull(), -1);
    EXPECT_EQ(held->GetCount(), 0);
    EXPECT_EQ(store->GetReocrdList(), nullptr);  // and starts the reader
    ASSERT_TRUE(smstest::WaitUntil([&] { return store->IsLoaded(); }));
    EXPECT_EQ(store->GetReocrdList(), held);
    EXPECT_EQ(held->GetCount(), 1);
    EXPECT_EQ(ListIds(), std::vector<int>{index});
}

TEST_F(DeviceReader, StartWhileRunningWritesNothingAndChangesNothing)
{
    CDeviceSMSImpl::TimingConfig().retryPeriodMs = 3000;
    smstest::TraceCapture trace;
    Make(SMS_MEM_ME);
    // No count is given, so the list stays refused and the reader remains in its 3000 ms pause,
    // running, while the second start is made.
    modem.Refuse("SMSGetMsgList");
    store->StartThread();
    ASSERT_TRUE(smstest::WaitUntil([&] { return modem.Log().Refused("SMSGetMsgList") >= 1; }));
    ASSERT_TRUE(ReaderRunning());
    // Taken before the second start, because the first one has already written these lines; only a
    // difference counts.
    const size_t starts = trace.Count("Info: Enter CDeviceSMSImpl::StartThread()");
    const int inits = static_cast<int>(trace.Count("Info: Enter CDeviceSMSImpl::Init()"));
    store->StartThread();
    EXPECT_EQ(trace.Count("Info: Enter CDeviceSMSImpl::StartThread()"), starts);
    EXPECT_EQ(static_cast<int>(trace.Count("Info: Enter CDeviceSMSImpl::Init()")), inits);
    EXPECT_EQ(modem.Log().Count("GetStorageEnum"), 1);
    // An ignored start must not disturb the running reader by leaving a stop request behind.
    EXPECT_FALSE(CDeviceSMSImplTestAccess::StopRequested(*store));
    store->ReleaseRecordList();
    EXPECT_FALSE(ReaderRunning());
}

TEST_F(DeviceReaderStop, ReleaseDuringALongPassLeavesAfterTheNextMessageNotMoved)
{
    smstest::TraceCapture trace;
    Make(SMS_MEM_ME);
    modem.Store(SMS_MEM_ME, Message("+1", "r0", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT));
    modem.Store(SMS_MEM_ME, Message("+1", "r1", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT));
    for (int n = 0; n < 8; ++n)
        modem.Store(SMS_MEM_ME, Message("+1", "m" + std::to_string(n), SMS_STATUS_RECEIVED_READ));
    // Holds the reader inside its first move, so the stop request arrives at a known point, with
    // nine of the ten messages still to be read.
    host.moveGate.Close();
    store->StartThread();
    ASSERT_TRUE(host.moveGate.WaitArrived());

    // The release waits for the reader, and the reader waits at the gate. Called on the test's own
    // thread it would keep the gate from being opened.
    std::thread releaser([this] { store->ReleaseRecordList(); });
    // The gate may open only after the request is set; otherwise the reader could run through the
    // other messages before the stop was asked.
    ASSERT_TRUE(smstest::WaitUntil([&] { return CDeviceSMSImplTestAccess::StopRequested(*store); }));
    host.moveGate.Open();
    releaser.join();

    EXPECT_FALSE(ReaderRunning());
    // The second report is still moved; the first ordinary message ends the pass.
    EXPECT_EQ(modem.Log().Count("SMSReadMsg"), 3);
    EXPECT_EQ(host.Moved().size(), 2u);
    EXPECT_TRUE(trace.Contains("m_bInit || m_bIsQuitThread, ReadNewMsgUnlock and quit ReadRecord()"));
    EXPECT_TRUE(ListIds().empty());
    EXPECT_FALSE(store->IsLoaded());
    EXPECT_EQ(store->IsStorageFull(), -1);
    EXPECT_TRUE(host.LockIsFree());
    EXPECT_EQ(host.Locks(), host.Unlocks());
    EXPECT_EQ(modem.OutstandingLists(), 0);
}

TEST_F(DeviceReaderStop, ReleaseDuringThePauseEndsItAtOnce)
{
    CDeviceSMSImpl::TimingConfig().retryPeriodMs = 3000;
    Make(SMS_MEM_ME);
    modem.Refuse("SMSGetMsgList");
    store->StartThread();
    ASSERT_TRUE(smstest::WaitUntil([&] { return modem.Log().Refused("SMSGetMsgList") >= 1; }));
    const Clock::time_point start = Clock::now();
    store->ReleaseRecordList();
    // Well below the 3000 ms pause, so a release that merely sat the pause out would fail here.
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_FALSE(ReaderRunning());
    EXPECT_EQ(modem.Log().Count("SMSGetMsgList"), 1);
    EXPECT_TRUE(host.LockIsFree());
    EXPECT_EQ(host.Locks(), host.Unlocks());
}

TEST_F(DeviceReaderStop, StopRequestedBeforeTheReadingIsNeverLost)
{
    for (const StopWay& row : kStopWays) {
        SCOPED_TRACE(row.name);
        modem.Log().Clear();
        Make(SMS_MEM_SM);
        UseGatedDeviceMgr();
        // The host and its counters serve both rows, so the check at the end compares with this
        // value and not with zero.
        const int locksBefore = host.Locks();
        modem.Store(SMS_MEM_SM, Message("+1", "a", SMS_STATUS_RECEIVED_READ));
        gatedDeviceMgr.pinGate.Close();
        store->StartThread();
        ASSERT_TRUE(gatedDeviceMgr.pinGate.WaitArrived());

        // In the destroy row the other thread empties the store pointer, so the flag is polled
        // through this copy. The object is still there at that time, because its destruction waits
        // for the reader held at the gate.
        CDeviceSMSImpl* raw = store.get();
        std::thread stopper([&] {
            if (row.destroy)
                store.reset();
            else
                store->ReleaseRecordList();
        });
        ASSERT_TRUE(
            smstest::WaitUntil([&] { return CDeviceSMSImplTestAccess::StopRequested(*raw); }));
        const Clock::time_point start = Clock::now();
        gatedDeviceMgr.pinGate.Open();
        stopper.join();
        // The reader saw the request before its reading and left without waiting.
        EXPECT_LT(MsSince(start), 3000);
        EXPECT_EQ(modem.Log().Count("SMSGetMsgList"), 0);
        if (!row.destroy) {
            EXPECT_FALSE(ReaderRunning());
            EXPECT_FALSE(store->IsLoaded());
        }
        // The PIN check comes before the host's lock is taken, so a reader stopped there must not
        // have touched the lock at all.
        EXPECT_EQ(host.Locks(), locksBefore);
        // A later start reads as usual.
        if (!row.destroy) {
            ASSERT_TRUE(LoadAndWait());
            EXPECT_TRUE(store->IsLoaded());
        }
    }
}

TEST_F(DeviceReaderStop, ReaderBetweenItsStopCheckAndTheReadMutexEndsBeforeTheStoreGoes)
{
    // The reader is held after it has found the memory usable and checked the stop flag,
    // just before it takes the read mutex; the stop comes in that window.
    for (const StopWay& row : kStopWays) {
        SCOPED_TRACE(row.name);
        modem.Log().Clear();
        modem.Store(SMS_MEM_ME, Message("+1", "a", SMS_STATUS_RECEIVED_READ));
        Make(SMS_MEM_ME);
        // Set back for each row: the count turning to 1 tells the test that this row's reader has
        // entered the delay.
        CDeviceSMSImpl::TimingConfig().readLockDelays = 0;
        CDeviceSMSImpl::TimingConfig().readLockDelayMs = 1000;
        store->StartThread();
        ASSERT_TRUE(smstest::WaitUntil(
            [] { return CDeviceSMSImpl::TimingConfig().readLockDelays.load() == 1; }));

        // No second thread is needed for the stop here, as the delay ends by itself after 1000 ms;
        // the bound of 3000 ms leaves room for that.
        const Clock::time_point start = Clock::now();
        if (row.destroy) {
            store.reset();
        } else {
            store->ReleaseRecordList();
            EXPECT_FALSE(ReaderRunning());
            EXPECT_FALSE(store->IsLoaded());
        }
        // The stop is seen once the reader has the mutex: no stop wait runs out, no reader
        // is left running on the store.
        EXPECT_LT(MsSince(start), 3000);
        EXPECT_EQ(modem.Log().Count("SMSGetMsgList"), 0);
        EXPECT_TRUE(host.LockIsFree());
        // The timing settings are shared by all stores, so the delay is switched off before
        // another reader starts.
        CDeviceSMSImpl::TimingConfig().readLockDelayMs = 0;
    }
}

TEST_F(DeviceReaderStop, ReadNewMessageLockIsFreeAfterEveryWayOutOfAPass)
{
    struct Row {
        const char* name;
        // Runs after the store is made and before its thread starts, so what it refuses, closes or
        // unregisters is in place for the first pass.
        std::function<void(DeviceStoreTest&)> arrange;
        // Polled until the reader is at the point where the row wants the stop; it must not block,
        // which is why the gates are asked with a wait of 0 ms.
        std::function<bool()> reached;
        std::function<void()> release;  // opens what the row holds, once the stop is asked
        bool destroy;
        // A trace line the row's way out must have written; it shows that the reader left by that
        // way and not by another.
        const char* line;
    };
    smstest::TraceCapture trace;
    // Long enough that the rows with a refused list, a missing service or an exception are
    // normally stopped inside the pause, before a second pass.
    CDeviceSMSImpl::TimingConfig().retryPeriodMs = 3000;
    const std::vector<Row> rows = {
        {"complete pass", [](DeviceStoreTest&) {}, [this] { return store->IsLoaded(); }, nullptr,
         false, "Info: Leave CDeviceSMSImpl::ReadRecord()"},
        {"no device service",
         [this](DeviceStoreTest&) { mgr.Unregister(kQuenloServiceGuid, kQuenloServiceId); },
         [&] { return trace.Contains("GetQuenloService fail"); }, nullptr, false,
         "GetQuenloService fail"},
        {"list refused", [this](DeviceStoreTest&) { modem.Refuse("SMSGetMsgList"); },
         [this] { return modem.Log().Refused("SMSGetMsgList") >= 1; }, nullptr, false,
         "SMSGetMsgList fail"},
        {"list refused while stopping",
         [this](DeviceStoreTest&) {
             // The reader is held inside the list call itself. The stop is asked first and the
             // refusal comes afterwards, which leads to a different trace line from a refusal
             // without a stop.
             UseGatedQuenlo();
             modem.Refuse("SMSGetMsgList");
             gatedQuenlo.listGate.Close();
         },
         [this] { return gatedQuenlo.listGate.WaitArrived(std::chrono::milliseconds(0)); },
         [this] { gatedQuenlo.listGate.Open(); }, false,
         "SMSGetMsgList fail , m_bIsQuitThread == true"},
        {"stop among the messages", [this](DeviceStoreTest&) { host.moveGate.Close(); },
         [this] { return host.moveGate.WaitArrived(std::chrono::milliseconds(0)); },
         [this] { host.moveGate.Open(); }, false,
         "m_bInit || m_bIsQuitThread, ReadNewMsgUnlock and quit ReadRecord()"},
        {"exception", [this](DeviceStoreTest&) { host.throwOnMove = true; },
         [&] { return trace.Contains("CDeviceSMSImpl::GetReocrdList() exception!"); }, nullptr,
         false, "CDeviceSMSImpl::GetReocrdList() exception!"},
        {"destroyed in the pause", [this](DeviceStoreTest&) { modem.Refuse("SMSGetMsgList"); },
         [this] { return modem.Log().Refused("SMSGetMsgList") >= 1; }, nullptr, true,
         "SMSGetMsgList fail"},
        {"destroyed among the messages", [this](DeviceStoreTest&) { host.moveGate.Close(); },
         [this] { return host.moveGate.WaitArrived(std::chrono::milliseconds(0)); },
         [this] { host.moveGate.Open(); }, true,
         "m_bInit || m_bIsQuitThread, ReadNewMsgUnlock and quit ReadRecord()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        trace.Clear();
        // Refusals, call counts and trace lines left by the previous row would make reached true
        // at once, so all three are cleared before the new store is made.
        modem.Log().AllowAll();
        modem.Log().Clear();
        modem.ClearMemory(SMS_MEM_ME);
        // The report causes the move on which the gate and the exception rows depend; the ordinary
        // message after it is where a requested stop ends the pass.
        modem.Store(SMS_MEM_ME,
                    Message("+1", "report", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT));
        modem.Store(SMS_MEM_ME, Message("+1", "kept", SMS_STATUS_RECEIVED_READ));
        Make(SMS_MEM_ME);
        const int locksBefore = host.Locks();
        row.arrange(*this);
        store->StartThread();
        ASSERT_TRUE(smstest::WaitUntil(row.reached));

        CDeviceSMSImpl* raw = store.get();
        std::thread stopper([&] {
            if (row.destroy)
                store.reset();
            else
                store->ReleaseRecordList();
        });
        // Only rows that hold the reader wait for the flag. In the others the stopper may already
        // have finished, and in the destroyed row the object behind raw may be gone.
        if (row.release) {
            ASSERT_TRUE(smstest::WaitUntil(
                [&] { return CDeviceSMSImplTestAccess::StopRequested(*raw); }));
            row.release();
        }
        stopper.join();

        EXPECT_TRUE(trace.Contains(row.line));
        EXPECT_TRUE(host.LockIsFree());
        EXPECT_EQ(host.Locks(), host.Unlocks());
        // Guards the equality above against passing with no lock taken. It also shows that the
        // lock is taken before the device service is looked up, since the row without that service
        // has to meet it too.
        EXPECT_GT(host.Locks(), locksBefore);
        EXPECT_EQ(modem.OutstandingLists(), 0);
        EXPECT_EQ(modem.BadListFrees(), 0);
        if (!row.destroy) {
            EXPECT_FALSE(ReaderRunning());
        }
        // The host and the manager outlive the row, so the host's switches are set back and the
        // modem's services installed again for the rows that unregistered or replaced one.
        host.acceptMoves = true;
        host.throwOnMove = false;
        modem.Install(mgr);
    }
}
