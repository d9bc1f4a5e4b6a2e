#include "DeviceStoreSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/StringFunctions.h"
#include "model/SMSSettingImpl.h"
#include "platform/HostLookup.h"
#include "sim/SimRecords.h"
#include "text/RecipientSplitter.h"
#include "text/SplitDispatch.h"

namespace devtest {

std::string Narrow(const unsigned short* text) { return WideToMultiByte(text, CP_UTF8_PAGE); }

// ---- DeviceHost

bool DeviceHost::TryLockFor(std::chrono::milliseconds timeout)
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_lockMutex);
    // The current holder passes this test at once, which makes the lock re-entrant: two takes
    // bring the depth to 2 and need two Unlock calls.
    if (!m_lockFree.wait_for(lock, timeout, [&] { return m_depth == 0 || m_holder == me; }))
        return false;
    m_holder = me;
    ++m_depth;
    return true;
}

void DeviceHost::Unlock()
{
    std::lock_guard<std::mutex> lock(m_lockMutex);
    if (m_depth == 0 || m_holder != std::this_thread::get_id()) {
        ADD_FAILURE() << "read-new-message lock given back by a thread that does not hold it";
        return;
    }
    if (--m_depth == 0) {
        m_holder = std::thread::id();
        m_lockFree.notify_all();
    }
}

void DeviceHost::ReadNewMsgLock()
{
    // A lock never given back fails the test instead of hanging it.
    if (!TryLockFor(std::chrono::seconds(15))) {
        ADD_FAILURE() << "read-new-message lock not free";
        // ADD_FAILURE only records the failure, so the throw is what keeps the caller from going
        // on without the lock.
        throw std::runtime_error("read-new-message lock not free");
    }
    ++m_locks;
}

void DeviceHost::ReadNewMsgUnlock()
{
    // Counted even when Unlock rejects the call, while m_locks counts a take only after it
    // succeeded.
    ++m_unlocks;
    Unlock();
}

bool DeviceHost::HeldByCaller() const
{
    std::lock_guard<std::mutex> lock(m_lockMutex);
    return m_depth > 0 && m_holder == std::this_thread::get_id();
}

// The lock check comes first, then the gate, then the configured answer. m_mutex is not held at
// the gate, so a test can call Moved while a move is waiting. A move that throws or is refused is
// not recorded.
bool DeviceHost::MoveToLocal(const SMReadRecord* record)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!HeldByCaller()) m_allUnderLock = false;
    }
    moveGate.Pass();
    // The exchange clears the flag as it reads it, so one setting makes one move throw.
    if (throwOnMove.exchange(false)) throw std::runtime_error("move failed");
    if (!acceptMoves.load()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_moved.push_back(*record);
    return true;
}

bool DeviceHost::NotifyMMS(const SMReadRecord*)
{
    ++m_mms;
    return false;
}

void DeviceHost::SplitContent(const unsigned short* text, std::vector<SMS_PARAM>& parts)
{
    ::SplitContent(text, parts);
    if (splitFails.load()) parts.clear();
}

void DeviceHost::SplitRecipients(const unsigned short* text, std::vector<WString>& out)
{
    ::SplitRecipients(text, out);
}

std::vector<SMReadRecord> DeviceHost::Moved() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_moved;
}

bool DeviceHost::AllMovesUnderLock() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_allUnderLock;
}

bool DeviceHost::LockIsFree()
{
    bool free = false;
    // The probe needs its own thread: the lock is re-entrant, so a caller that holds it would find
    // it free.
    std::thread probe([&] {
        free = TryLockFor(std::chrono::seconds(5));
        if (free) Unlock();
    });
    probe.join();
    return free;
}

// ---- fixture

void DeviceStoreTest::SetUp()
{
    CDeviceSMSImpl::TimingConfig().retryPeriodMs = kShortRetryMs;
    SetKeepMode();
    StorePluginManager(&mgr);
}

void DeviceStoreTest::TearDown()
{
    host.moveGate.Open();
    gatedQuenlo.listGate.Open();
    gatedDeviceMgr.pinGate.Open();
    store.reset();
    StorePluginManager(nullptr);
    CSMSSettingImpl::Destroy();
    // These timings are reached without a store object and outlast the test, so they are put back
    // for the next one.
    CDeviceSMSImpl::TimingConfig().retryPeriodMs = 3000;
    CDeviceSMSImpl::TimingConfig().readLockDelayMs = 0;
}

void DeviceStoreTest::SetKeepMode() { dir.WriteSettings("[SMSSERVICE]\nReceviceMode=0\n"); }

void DeviceStoreTest::SetLocalMode() { dir.WriteSettings("[SMSSERVICE]\nReceviceMode=1\n"); }

CDeviceSMSImpl& DeviceStoreTest::Make(int memoryKind, unsigned services)
{
    memory = memoryKind;
    modem.Install(mgr, services);
    // On a repeated Make the new store is constructed before reset destroys the old one, so both
    // exist for a moment.
    store.reset(new CDeviceSMSImpl(memoryKind, &host));
    return *store;
}

void DeviceStoreTest::UseGatedQuenlo()
{
    mgr.Register(kQuenloServiceGuid, kQuenloServiceId, static_cast<IQuenloService*>(&gatedQuenlo));
}

void DeviceStoreTest::UseGatedDeviceMgr()
{
    mgr.Register(kDeviceMgrGuid, kDeviceMgrId, static_cast<IDeviceMgr*>(&gatedDeviceMgr));
}

void DeviceStoreTest::UseNoisyDeviceInfo()
{
    mgr.Register(kDeviceInfoGuid, kDeviceInfoId, static_cast<IDeviceInfo*>(&noisyDeviceInfo));
}

bool DeviceStoreTest::WaitReaderEnd()
{
    return smstest::WaitUntil([this] { return !ReaderRunning(); });
}

bool DeviceStoreTest::LoadAndWait()
{
    // A true result says that the reader ended, not that it read the list; tests that depend on
    // this check IsLoaded too.
    store->StartThread();
    return WaitReaderEnd();
}

CSMSRecordSetImpl* DeviceStoreTest::List() { return CDeviceSMSImplTestAccess::Set(*store); }

std::vector<int> DeviceStoreTest::ListIds()
{
    std::vector<int> ids;
    for (const CSMSRecordImpl& record : ListRecords()) ids.push_back(record.GetID());
    return ids;
}

std::vector<CSMSRecordImpl> DeviceStoreTest::ListRecords()
{
    std::vector<CSMSRecordImpl> out;
    CSMSRecordSetImpl* set = List();
    if (set == nullptr) return out;
    // MoveFirst and MoveNext return 0 while there is a record to stand on; any other value ends
    // the walk.
    for (int more = set->MoveFirst(); more == 0; more = set->MoveNext()) {
        if (ISMSRecord* current = set->GetCurrentRecord()) out.emplace_back(current);
    }
    return out;
}

SMReadRecord Message(const std::string& number, const std::string& text, int status,
                     int enType, int msgClass)
{
    SMReadRecord r = smssim::IncomingRecord(number, text);
    r.status = status;
    r.enType = enType;
    r.msgClass = msgClass;
    return r;
}

}  // namespace devtest
