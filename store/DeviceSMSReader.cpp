// The device store's reader thread: its start, its body, the reading of the memory's list
// by complete passes, and its stop.
#include "store/DeviceSMSImpl.h"

#include <chrono>
#include <thread>

#include "common/AutoLocker.h"
#include "model/DeviceRecords.h"
#include "model/HostRecords.h"
#include "model/RecordConvert.h"
#include "model/SMSRecordImpl.h"
#include "platform/HostLookup.h"
#include "platform/Trace.h"
#include "store/SMSStoreHost.h"

namespace {

void Log(const char* text) { TraceSrv_Trace(2, "SMSSERVICE", text); }

// PIN states in which the SIM card can be read.
bool IsPinReady(int state) { return state == 8 || state == 1; }

// Releases the enumerator once, however the walk ends.
class EnumGuard {
public:
    explicit EnumGuard(IStorageEnum* e) : m_pEnum(e) {}
    ~EnumGuard() { m_pEnum->Release(); }
    EnumGuard(const EnumGuard&) = delete;
    EnumGuard& operator=(const EnumGuard&) = delete;

private:
    IStorageEnum* m_pEnum;
};

// What a pass holds: the owner's read-new-message lock and, once fetched, the device's
// list. Both are given back on every way out of the pass (the list first), also when the
// pass unwinds.
class PassHold {
public:
    PassHold(ISMSStoreHost* owner, int memory) : m_pOwner(owner), m_nMemory(memory)
    {
        m_list.count = 0;
        m_list.indexes = nullptr;
        m_list.reserved = 0;
        if (m_pOwner != nullptr) m_pOwner->ReadNewMsgLock();
    }
    ~PassHold() { End(); }
    PassHold(const PassHold&) = delete;
    PassHold& operator=(const PassHold&) = delete;

    SMS_MSGLIST* List() { return &m_list; }
    // The list came from service and goes back to it: a later look-up that finds no
    // service must not leave the device's array behind.
    void ListFrom(IQuenloService* service) { m_pListService = service; }

    void End()
    {
        if (m_pListService != nullptr) {
            int err = 0;
            IQuenloService* service = m_pListService;
            m_pListService = nullptr;
            service->SMSFreeMsgList(m_nMemory, &m_list, &err);
        }
        if (m_bLocked) {
            m_bLocked = false;
            if (m_pOwner != nullptr) m_pOwner->ReadNewMsgUnlock();
        }
    }

private:
    ISMSStoreHost* m_pOwner;
    int m_nMemory;
    SMS_MSGLIST m_list;
    IQuenloService* m_pListService = nullptr;
    bool m_bLocked = true;
};

}  // namespace

bool CDeviceSMSImpl::RequestStop()
{
    std::lock_guard<std::mutex> lock(m_MutexStart);
    if (!m_threadInit.IsRunning()) return false;
    m_bIsQuitThread.store(true);
    m_hEventQuit.SetEvent();
    return true;
}

bool CDeviceSMSImpl::StopReading()
{
    if (!RequestStop()) return false;
    // The reader holds m_MutexRead for the whole of ReadRecord, so once it is taken the
    // reader is outside its reading, and with the stop flag raised any later ReadRecord
    // leaves at once, without a wait point. It is given back before the stop wait: a
    // reader kept from it would outlast the wait.
    CAutoLocker lock(&m_MutexRead);
    return true;
}

void CDeviceSMSImpl::StartThread()
{
    std::lock_guard<std::mutex> lock(m_MutexStart);
    if (m_threadInit.IsRunning()) return;
    Log("Info: Enter CDeviceSMSImpl::StartThread()");
    // The stop flag is reset here, where no reader runs, and never by the reader itself:
    // a stop requested after this start is then never undone.
    m_bIsQuitThread.store(false);
    m_hEventQuit.ResetEvent();
    m_threadInit.BindAndStart(this, &CDeviceSMSImpl::Init);
}

void CDeviceSMSImpl::ReleaseRecordList()
{
    if (StopReading()) StopThread(&m_threadInit);
    CAutoLocker lock(&m_MutexRead);
    m_bInit.store(false);
    if (CSMSRecordSetImpl* set = m_pRecordSet.load()) set->Clear();
}

void CDeviceSMSImpl::Init()
{
    try {
        Log("Info: Enter CDeviceSMSImpl::Init()");
        IDeviceMgr* deviceMgr = GetDeviceMgr();
        IDeviceInfo* deviceInfo = GetDeviceInfo();
        if (deviceMgr != nullptr && deviceInfo != nullptr) {
            if (IStorageEnum* memories = deviceMgr->GetStorageEnum()) {
                EnumGuard release(memories);
                for (bool more = memories->First(); more; more = memories->Next()) {
                    if (memories->GetMemType() != m_enMem) continue;
                    if (m_enMem == SMS_MEM_SM) {
                        Log("Info: Init() SMS_MEM_SM == m_enMem");
                        int simState = 255, err = 0;
                        if (!deviceInfo->GetSimStatus(&simState, &err) || simState != 1)
                            continue;
                        m_bStorageAvailable.store(true);
                        int pinState = 0, pinErr = 0;
                        unsigned char a = 0xFF, b = 0xFF, c = 0xFF;
                        if (!deviceMgr->GetPinStatus(0, &pinState, &a, &b, &c, &pinErr) ||
                            !IsPinReady(pinState))
                            continue;
                        Log("Info: PIN is  ready , begin read record from SIM card");
                    } else if (m_enMem == SMS_MEM_ME) {
                        Log("Info: Init() SMS_MEM_ME == m_enMem");
                        m_bStorageAvailable.store(true);
                    } else {
                        continue;
                    }
                    if (StopRequested()) continue;
                    if (const unsigned long delay = TimingConfig().readLockDelayMs.load()) {
                        ++TimingConfig().readLockDelays;
                        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                    }
                    ReadRecord();
                }
            }
            if (!m_bStorageAvailable.load()) m_bInit.store(true);
        }
        Log("Info: Leave CDeviceSMSImpl::Init()");
    } JTHREAD_CATCH_ALL {
        Log("CDeviceSMSImpl::Init() exception!");
    }
}

void CDeviceSMSImpl::ReadRecord()
{
    CAutoLocker lock(&m_MutexRead);
    Log("Info: Enter CDeviceSMSImpl::ReadRecord()");
    while (!StopRequested()) {
        // A list that holds records (pushed by a single read or a save between failed
        // passes) but was never read completely is read anew.
        CSMSRecordSetImpl* set = m_pRecordSet.load();
        if (set == nullptr || set->GetCount() == 0 || !m_bInit.load()) {
            if (ReadPass() == PassEnd::Leave) break;
        }
        if (m_bInit.load() || StopRequested()) break;
        JEvent::WaitForSingleObject(&m_hEventQuit, TimingConfig().retryPeriodMs.load());
        if (m_bInit.load() || StopRequested()) break;
    }
    Log("Info: Leave CDeviceSMSImpl::ReadRecord()");
}

CDeviceSMSImpl::PassEnd CDeviceSMSImpl::ReadPass()
{
    m_bInit.store(false);
    PassHold hold(m_pService, m_enMem);
    if (m_pRecordSet.load() == nullptr) m_pRecordSet.store(CSMSMgr::GetReocrdList());

    IQuenloService* service = Service();
    if (service == nullptr) {
        Log("GetQuenloService fail");
        return PassEnd::Cycle;
    }
    const bool local = IsReceiveModeLocal();
    int err = 0;
    if (!service->SMSGetMsgList(m_enMem, hold.List(), &err)) {
        Log("SMSGetMsgList fail");
        if (StopRequested()) {
            Log("SMSGetMsgList fail , m_bIsQuitThread == true");
            return PassEnd::Leave;
        }
        return PassEnd::Cycle;
    }
    hold.ListFrom(service);
    CSMSRecordSetImpl* set = m_pRecordSet.load();
    if (set == nullptr) return PassEnd::Cycle;
    set->Clear();

    int readFlag = 0;
    if (!local) readFlag = service->SMSSetReadMode(1, &err) ? 0 : 1;

    try {
        const SMS_MSGLIST* list = hold.List();
        for (uint32_t k = 0; k < list->count && list->indexes != nullptr; ++k) {
            if (!ReadListEntry(list->indexes[k], readFlag, local)) {
                Log("m_bInit || m_bIsQuitThread, ReadNewMsgUnlock and quit ReadRecord()");
                return PassEnd::Leave;
            }
        }
        set->MoveFirst();
        m_bInit.store(true);
    } JTHREAD_CATCH_ALL {
        set->Clear();
        Log("CDeviceSMSImpl::GetReocrdList() exception!");
    }
    return PassEnd::Cycle;
}

bool CDeviceSMSImpl::ReadListEntry(int listed, int readFlag, bool local)
{
    // A copy: the device may rewrite the index it is given, and the array is the device's.
    int index = listed;
    SMReadRecord read = MakeClearedReadRecord();
    IQuenloService* service = GetQuenloService();
    m_pQuenloService.store(service);
    int err = 0;
    if (service != nullptr && service->SMSReadMsg(m_enMem, &index, &read, readFlag, &err)) {
        LogSMReadRecord(&read, &index);
        if (read.enType == SMS_IDENTIFYER_MMS_NOTIFY && m_pService != nullptr)
            m_pService->NotifyMMS(&read);
        if (IsToBeMoved(read, local)) {
            if (m_pService != nullptr && m_pService->MoveToLocal(&read)) {
                IQuenloService* again = GetQuenloService();
                m_pQuenloService.store(again);
                if (again != nullptr && again->SMSDeleteMsg(m_enMem, index, &err)) return true;
            }
        }
        CSMSRecordImpl record;
        record.SetID(index);
        SMReadRecordToRecord(&read, &record, m_enMem);
        if (local) record.SetUnread(0);
        CSMSRecordSetImpl* set = m_pRecordSet.load();
        if (set == nullptr || set->PushSMSRecord(&record) != 0) Log("PushSMSRecord fail");
    }
    return !(m_bInit.load() || StopRequested());
}
