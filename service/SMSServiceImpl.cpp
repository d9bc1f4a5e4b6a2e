#include "service/SMSServiceImpl.h"

#include <mutex>
#include <new>

#include "common/AutoLocker.h"
#include "model/RecordValues.h"
#include "model/SMSRecordSetImpl.h"
#include "model/SMSSettingImpl.h"
#include "platform/HostLookup.h"
#include "platform/JThread.h"
#include "platform/Trace.h"
#include "store/SMSMgr.h"

namespace {

void Log(const char* text) { TraceSrv_Trace(2, "SMSSERVICE", text); }

// The two blanks before "point" are the text the host's log readers know.
const char kNoStore[] = "error: SMSMgr's  point is Null";

}  // namespace

// Atomic so that GetServiceInstance can read it without taking the creation lock.
std::atomic<CSMSServiceImpl*> CSMSServiceImpl::s_pInstance{nullptr};

CSMSServiceImpl::Timing& CSMSServiceImpl::TimingConfig() {
    // Built on first use, so the limits can be changed before any service exists.
    static Timing timing;
    return timing;
}

CSMSServiceImpl::TestHooks& CSMSServiceImpl::TestHooksConfig() {
    static TestHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------------------
// Singleton

CSMSServiceImpl* CSMSServiceImpl::GetServiceInstance() { return s_pInstance.load(); }

CSMSServiceImpl* CSMSServiceImpl::CreateServiceInstance() {
    // Serialises the first creation: the constructor registers sinks and starts threads,
    // so a second service must never be made, not even briefly.
    static std::mutex creating;
    CSMSServiceImpl* current = s_pInstance.load();
    if (current != nullptr) return current;
    std::lock_guard<std::mutex> lock(creating);
    // Looked at again under the lock, because another caller may have finished the creation
    // between the first look and the lock.
    current = s_pInstance.load();
    if (current != nullptr) return current;
    try {
        current = new CSMSServiceImpl();
    } catch (const std::bad_alloc&) {
        Log("new CSMSServiceImpl fail");
        return s_pInstance.load();
    }
    // Published only after the constructor has returned. Until then GetServiceInstance answers
    // null, also to threads the constructor has started.
    s_pInstance.store(current);
    return current;
}

void CSMSServiceImpl::DeleteServiceInstance() {
    // The pointer is taken out before the delete, so of two simultaneous callers only one deletes,
    // and anyone asking meanwhile gets null rather than a dying object.
    CSMSServiceImpl* current = s_pInstance.exchange(nullptr);
    if (current == nullptr) return;
    try {
        delete current;
    } JTHREAD_CATCH_ALL {
        Log(" delete CSMSService Instance fail");
    }
}

// ---------------------------------------------------------------------------------------
// Construction and destruction

CSMSServiceImpl::CSMSServiceImpl()
    : m_pFileSMS(nullptr),
      m_pSimSMS(nullptr),
      m_pNVSMS(nullptr),
      m_bStopReceive(false),
      m_pSendThread(nullptr),
      m_nUnsentCount(0),
      m_pSendingPart(nullptr),
      m_bDeviceReady(false),
      m_bSimFullReported(false),
      m_bDeviceFullReported(false),
      m_bRequeryStatus(false),
      m_bExistCBS(false),
      m_bStopCheckInit(false),
      m_StoreHost(this) {
    // Every mutex and event is ready before anything that can fail, so that a service
    // whose construction stops half-way never locks or waits on an uninitialised one.
    m_MutexNewMsgNotify.Init();
    m_MutexDirectRecord.Init();
    m_MutexCallBack.Init();
    m_MutexSend.Init();
    m_MutexSMSMgr.Init();
    m_MutexReadNewMsg.Init();
    m_MutexEvent.Init();
    m_MutexPendingNotify.Init();
    m_hEventSendOK.Init(false, false);
    m_hEventSendFail.Init(false, false);
    m_hEventCancelSend.Init(false, false);
    m_hEventCanceled.Init(true, false);

    // Becomes true only at the last step, so a missing host service and an exception end in the
    // same log line.
    bool complete = false;
    try {
        // The local, SIM-card and device-memory stores (SMSServiceStores.cpp).
        CreateStores();

        // Only whether the setting can be read matters here; the number of days is not used. This
        // is settled before the sinks are registered, so the first broadcast event already finds
        // the right flag.
        ISMSSetting* setting = nullptr;
        int days = 0;
        if (GetSMSSetting(&setting) == 0 && setting->GetAutoCleanup(&days) != -1) {
            m_bExistCBS = true;
            Log("m_bExistCBS = true");
        } else {
            m_bExistCBS = false;
            Log("m_bExistCBS = false");
        }

        IQuenloService* quenlo = GetQuenloService();
        if (quenlo != nullptr) {
            // From here on events may arrive on other threads while the constructor is still
            // running, which is why the locks and stores come first. The cast selects the base
            // subobject, and UnregisterEventSinks uses the same cast so that the host sees the
            // same pointer.
            quenlo->RegQuenloEvent(static_cast<IQuenloEvent*>(this));
            IDeviceMgr* deviceMgr = GetDeviceMgr();
            if (deviceMgr != nullptr) {
                deviceMgr->RegDeviceMgrEvent(static_cast<IDeviceMgrEvent*>(this));
                INetService* net = GetNetService();
                // The network service is optional: without it the start-up thread still runs and
                // the construction counts as complete.
                if (net != nullptr) net->RegQuenloEvent(static_cast<IQuenloEvent*>(this));
                // Covers a device that was available before the sinks were registered and may
                // therefore send no event of its own.
                CheckSimAndDevice();
                m_threadCheckInit.BindAndStart(this, &CSMSServiceImpl::CheckFileAndDeviceInit);
                complete = true;
            }
        }
    } JTHREAD_CATCH_ALL {
        complete = false;
    }
    // What was done so far stays in place; the host still gets the service.
    if (!complete) Log("CSMSServiceImpl construct error");
}

CSMSServiceImpl::~CSMSServiceImpl() {
    // Raised before StopThread, so the receive loop can already see the request when its thread is
    // being stopped.
    m_bStopReceive = true;
    StopThread(&m_threadReceive);

    if (m_pSendThread != nullptr) {
        if (m_pSendThread->IsRunning()) {
            // Asks the running send to give up before its thread is stopped; the limit for one
            // part's result is 70000 ms by default.
            m_hEventCancelSend.SetEvent();
            StopThread(m_pSendThread);
        }
        delete m_pSendThread;
        m_pSendThread = nullptr;
    }

    if (m_threadCheckInit.IsRunning()) {
        // CheckInitSleep looks at this flag between slices of at most 50 ms, so the thread notices
        // it soon.
        m_bStopCheckInit = true;
        StopThread(&m_threadCheckInit);
    }

    // The stores go only after the threads have been dealt with, since the receive, send and
    // start-up threads all work with them.
    DeleteStores();
    m_bStopReceive = true;

    // A part still in flight is dropped without telling the callbacks; deleting null does nothing.
    delete m_pSendingPart;
    m_pSendingPart = nullptr;
}

// ---------------------------------------------------------------------------------------
// Small operations and factories

void CSMSServiceImpl::Release() {}

// No error code is kept, so a caller learns of a failure from the failing call's own result.
int CSMSServiceImpl::GetLastErrorCode() { return 0; }

// Hands out the shared setting object, not a new one for the caller. On -1 the caller's pointer is
// left unchanged.
int CSMSServiceImpl::GetSMSSetting(ISMSSetting** out) {
    if (out == nullptr) return -1;
    CSMSSettingImpl* setting = CSMSSettingImpl::instance();
    if (setting == nullptr) return -1;
    *out = setting;
    return 0;
}

int CSMSServiceImpl::CreateRecordSet(ISMSRecordSet** out) {
    if (out == nullptr) return -1;
    // The assignment happens only after the constructor has succeeded, so on failure *out keeps
    // its old value and no exception reaches the host.
    try {
        *out = new CSMSRecordSetImpl();
    } JTHREAD_CATCH_ALL {
        return -1;
    }
    return 0;
}

int CSMSServiceImpl::CreateRecord(ISMSRecord** out, int id) {
    if (out == nullptr) return -1;
    try {
        *out = new CSMSRecordImpl(id);
    } JTHREAD_CATCH_ALL {
        return -1;
    }
    return 0;
}

// The buffer must come from operator new and hold nothing that needs a destructor, as only raw
// memory is released. Clearing the caller's pointer makes a second call harmless, since deleting
// null is allowed.
int CSMSServiceImpl::FreeBuffer(void** buffer) {
    if (buffer == nullptr) return -1;
    ::operator delete(*buffer);
    *buffer = nullptr;
    return 0;
}

// Each nonzero answer is turned into -1, so callers see only the two results used by the rest of
// the interface.
int CSMSServiceImpl::BeginTransaction() { return LocalBeginTransaction() == 0 ? 0 : -1; }

int CSMSServiceImpl::EndTransaction() { return LocalEndTransaction() == 0 ? 0 : -1; }

// ---------------------------------------------------------------------------------------
// Store routing

CSMSMgr* CSMSServiceImpl::StoreByKind(int store) {
    // An unknown kind and a store that was not created end the same way: null and one log line.
    // Callers therefore need a single check.
    CSMSMgr* found = nullptr;
    switch (store) {
        case SMS_STORE_LOCAL: found = LocalStore(); break;
        case SMS_STORE_SIM: found = SimStore(); break;
        case SMS_STORE_ME: found = MeStore(); break;
        default: break;
    }
    if (found == nullptr) Log(kNoStore);
    return found;
}

CSMSMgr* CSMSServiceImpl::StoreByPosition(int position) {
    CSMSMgr* found = nullptr;
    switch (position) {
        case SMS_POS_SIM_SENT:
        case SMS_POS_SIM_RECEIVED: found = SimStore(); break;
        case SMS_POS_ME_SENT:
        case SMS_POS_ME_RECEIVED: found = MeStore(); break;
        // Unlike an unknown kind, an unknown position is not an error; it falls to the local store
        // and gives null only when that store is missing.
        default: found = LocalStore(); break;
    }
    if (found == nullptr) Log(kNoStore);
    return found;
}

ISMSRecordSet* CSMSServiceImpl::GetRecordList(int store) {
    CSMSMgr* target = StoreByKind(store);
    if (target == nullptr) return nullptr;
    CSMSRecordSetImpl* set = target->GetReocrdList();
    if (set == nullptr) return nullptr;
    // Rewound so that the caller starts at the first record wherever an earlier walk through the
    // set ended.
    set->MoveFirst();
    return set;
}

int CSMSServiceImpl::GetRecord(ISMSRecord* record, int store) {
    CSMSMgr* target = StoreByKind(store);
    if (target == nullptr) return -1;
    // A null record writes the same log line as a missing store, so the line alone does not tell
    // which of the two happened.
    if (record == nullptr) {
        Log(kNoStore);
        return -1;
    }
    // Taken after the store is chosen and held only for the store's own work. It keeps this read
    // apart from adding, updating, removing and deleting, whichever store those go to.
    CAutoLocker lock(&m_MutexSMSMgr);
    return target->GetRecord(record);
}

// The record's own position chooses the store, so it must be set before the call.
int CSMSServiceImpl::AddRecord(ISMSRecord* record, int* ids, int* count) {
    if (record == nullptr) return -1;
    CSMSMgr* target = StoreByPosition(record->GetPosition());
    if (target == nullptr) return -1;
    CAutoLocker lock(&m_MutexSMSMgr);
    return target->AddRecord(record, ids, count);
}

int CSMSServiceImpl::UpdateRecord(ISMSRecord* record) {
    if (record == nullptr) return -1;
    // The current position decides here too: a record whose position was changed after reading is
    // updated in the store of the new position.
    CSMSMgr* target = StoreByPosition(record->GetPosition());
    if (target == nullptr) return -1;
    CAutoLocker lock(&m_MutexSMSMgr);
    return target->UpdateRecord(record);
}

int CSMSServiceImpl::RemoveRecord(int id, int store) {
    CSMSMgr* target = StoreByKind(store);
    if (target == nullptr) return -1;
    CAutoLocker lock(&m_MutexSMSMgr);
    return target->RemoveRecord(id);
}

int CSMSServiceImpl::DeleteRecord(int id, int store) {
    CSMSMgr* target = StoreByKind(store);
    if (target == nullptr) return -1;
    CAutoLocker lock(&m_MutexSMSMgr);
    return target->DeleteRecord(id);
}

int CSMSServiceImpl::GetCapacity(int* total, int* used, int store) {
    CSMSMgr* target = StoreByKind(store);
    if (target == nullptr) return -1;
    // Runs without m_MutexSMSMgr, so it does not wait behind a record operation, and a change made
    // at the same time may overtake the figures.
    return target->GetCapacity(total, used);
}

// ---------------------------------------------------------------------------------------
// Host callbacks

void CSMSServiceImpl::CallForEach(void (ISMSEvent::*member)(int), int argument) {
    ForEachCallback([member, argument](ISMSEvent* callback) { (callback->*member)(argument); });
}

void CSMSServiceImpl::NotifyStatus(int code) { CallForEach(&ISMSEvent::OnStatus, code); }

void CSMSServiceImpl::NotifyStatus(int first, int second) {
    // ForEachCallback takes this lock again inside each call, so the mutex has to allow nesting.
    // Without the outer hold, another thread's status could slip in between the two codes.
    CAutoLocker lock(&m_MutexCallBack);
    NotifyStatus(first);
    NotifyStatus(second);
}

void CSMSServiceImpl::NotifyEvent(void* data, int code) {
    // Callers must pass a pointer that was an ISMSRecord* when it became void*. One converted
    // directly from a derived class could point to a different subobject and be misread here.
    ISMSRecord* record = static_cast<ISMSRecord*>(data);
    ForEachCallback([record, code](ISMSEvent* callback) { callback->OnRecordEvent(record, code); });
}

int CSMSServiceImpl::RegCallBack(ISMSEvent* callback) {
    Log("Info: Enter CSMSServiceImpl::RegCallBack()");
    {
        // Released before the host is queried below, so a slow answer does not hold up
        // notifications on other threads.
        CAutoLocker lock(&m_MutexCallBack);
        if (callback != nullptr) {
            bool known = false;
            // Registering the same callback twice leaves one entry, so it is called once per round
            // and one DeRegCallBack removes it.
            for (ISMSEvent* registered : m_listCallBack) known = known || registered == callback;
            if (!known) m_listCallBack.push_back(callback);
        }
    }

    INetService* net = GetNetService();
    IDeviceInfo* info = GetDeviceInfo();
    if (net == nullptr || info == nullptr) {
        Log("Error: CSMSServiceImpl::RegCallBack() GetQuenloService fail");
    } else {
        // The "Error:" lines are written for good news as well; log readers expect them.
        int error = 0;
        int simState = 255;
        int code = ISMSEvent::SIM_NOT_AVAILABLE;
        // Only state 1 counts as usable in this query, which is narrower than the 1 to 254 that
        // OnSimState accepts. A failed query leaves SIM_NOT_AVAILABLE in place.
        if (info->GetSimStatus(&simState, &error) && simState == 1) {
            m_bDeviceReady = true;
            Log("Error: CSMSServiceImpl::RegCallBack() ISMSEvent::SIM_OK");
            code = ISMSEvent::SIM_OK;
        } else {
            Log("Error: CSMSServiceImpl::RegCallBack() ISMSEvent::SIM_NOT_AVAILABLE");
        }
        // Goes to every registered callback, not just the new one, so earlier ones may hear an
        // unchanged status again.
        NotifyStatus(code);

        int status = 0;
        code = ISMSEvent::CANNOT_SEND_SMS;
        // When the query fails, CANNOT_SEND_SMS is still sent, but without a log line.
        if (net->GetServerStatus(&status, &error)) {
            if (status == 2) {
                m_bDeviceReady = true;
                Log("Error: CSMSServiceImpl::RegCallBack() ISMSEvent::CAN_SEND_SMS");
                code = ISMSEvent::CAN_SEND_SMS;
            } else {
                Log("Error: CSMSServiceImpl::RegCallBack() ISMSEvent::CANNOT_SEND_SMS");
            }
        }
        NotifyStatus(code);
    }
    Log("Info: Leave CSMSServiceImpl::RegCallBack()");
    return 0;
}

int CSMSServiceImpl::DeRegCallBack(ISMSEvent* callback) {
    // A notification round on another thread holds this lock, so the call waits for it to end and
    // the host may delete the callback afterwards. Called from inside a round, it gets through,
    // and ForEachCallback skips the entry.
    CAutoLocker lock(&m_MutexCallBack);
    for (auto it = m_listCallBack.begin(); it != m_listCallBack.end(); ++it) {
        if (*it == callback) {
            // Erasing invalidates the iterator, so the loop must end here; RegCallBack admits no
            // duplicates, so nothing is left to find.
            m_listCallBack.erase(it);
            break;
        }
    }
    Log("CSMSServiceImpl::DeRegCallBack() Called");
    return 0;
}

void CSMSServiceImpl::UnregisterEventSinks() {
    if (IQuenloService* quenlo = GetQuenloService())
        quenlo->DeRegQuenloEvent(static_cast<IQuenloEvent*>(this));
    if (IDeviceMgr* deviceMgr = GetDeviceMgr())
        deviceMgr->DeRegDeviceMgrEvent(static_cast<IDeviceMgrEvent*>(this));
    if (INetService* net = GetNetService()) net->DeRegQuenloEvent(static_cast<IQuenloEvent*>(this));
    // Taken only after the host services have been called, so an event handler still running can
    // get the callback lock and finish.
    CAutoLocker lock(&m_MutexCallBack);
    m_listCallBack.clear();
}

// ---------------------------------------------------------------------------------------
// Read-new-message lock

void CSMSServiceImpl::ReadNewMsgLock() {
    Log("Enter ReadNewMsgLock()");
    // The log lines on both sides show a wait: an "Enter" line with no second line after it means
    // the thread is still blocked. Each lock needs its own ReadNewMsgUnlock from the caller.
    m_MutexReadNewMsg.Lock();
    Log("m_MutexReadNewMsg");
}

void CSMSServiceImpl::ReadNewMsgUnlock() {
    Log("Enter ReadNewMsgUnlock()");
    m_MutexReadNewMsg.Unlock();
    Log("m_MutexReadNewMsg Unlock()");
}

// ---------------------------------------------------------------------------------------
// Device check and the start-up thread

void CSMSServiceImpl::CheckSimAndDevice() {
    Log("CheckSimAndDevice()");
    IDeviceInfo* info = GetDeviceInfo();
    INetService* net = GetNetService();
    if (info == nullptr || net == nullptr) {
        Log("CheckSimAndDevice() GetQuenloService fail");
        return;
    }
    // Only device status 3 goes on. In other cases nothing is started here, and the receive thread
    // waits for EVENT_SRV_MS_AVAILABLE.
    if (info->GetDeviceStatus() != 3) {
        Log("CheckSimAndDevice() DEVICE_STATUS_UNKNOW");
        return;
    }
    Log("CheckSimAndDevice() DEVICE_STATUS_AVAILABLE");
    // Set before the readers and the receive thread start, so they do not begin with the device
    // marked as absent.
    m_bDeviceReady = true;
    if (CSMSMgr* me = MeStore()) me->StartThread();
    if (CSMSMgr* sim = SimStore()) sim->StartThread();
    if (m_threadReceive.IsRunning()) return;
    m_threadReceive.BindAndStart(this, &CSMSServiceImpl::Receive);
}

bool CSMSServiceImpl::CheckInitSleep() {
    // Slept in slices so that the service's destruction need not wait a whole period.
    const unsigned long period = TimingConfig().checkInitPeriodMs.load();
    for (unsigned long slept = 0; slept < period;) {
        if (m_bStopCheckInit) return false;
        // The last slice is cut to what remains: a period of 120 ms is slept as 50, 50 and 20. A
        // period of 0 skips the loop and only the stop flag decides.
        const unsigned long slice = period - slept < 50 ? period - slept : 50;
        JThread::Sleep(slice);
        slept += slice;
    }
    return !m_bStopCheckInit;
}

CSMSServiceImpl::Announce CSMSServiceImpl::AnnounceStore(bool loaded, bool& announced,
                                                         int store) {
    // Not yet loaded and already announced give the same answer, so the caller can ask about each
    // store in every round.
    if (!loaded || announced) return Announce::Skipped;
    if (m_bStopCheckInit) return Announce::Stop;
    // Held across the empty check and the round, so another thread cannot remove the last callback
    // in between and have the store marked as announced to nobody.
    CAutoLocker lock(&m_MutexCallBack);
    if (m_listCallBack.empty()) return Announce::NoListener;
    ForEachCallback([store](ISMSEvent* callback) { callback->OnListReady(store); });
    announced = true;
    return Announce::Done;
}

void CSMSServiceImpl::CheckFileAndDeviceInit() {
    Log("Start Thread CheckFileAndDeviceInit()");
    try {
        bool localDone = false;
        bool meDone = false;
        bool simDone = false;
        while (CheckInitSleep()) {
            Announce result = AnnounceStore(IsLocalLoaded(), localDone, SMS_STORE_LOCAL);
            if (result == Announce::Stop) break;
            // Without a listener nothing is marked as done, so the round is given up and tried
            // again after the next sleep. A host that registers late still hears about stores
            // loaded long before.
            if (result == Announce::NoListener) continue;
            result = AnnounceStore(IsMeLoaded(), meDone, SMS_STORE_ME);
            if (result == Announce::Stop) break;
            if (result == Announce::NoListener) continue;
            result = AnnounceStore(IsSimLoaded(), simDone, SMS_STORE_SIM);
            if (result == Announce::Stop) break;
            if (result == Announce::NoListener) continue;
            // Each store is announced once and the thread then ends. A store that never loads
            // keeps it polling until the destructor asks it to stop.
            if (localDone && meDone && simDone) break;
        }
    } JTHREAD_CATCH_ALL {
        Log("CSMSServiceImpl::CheckFileAndDeviceInit() exception");
    }
    Log("End Thread CheckFileAndDeviceInit()");
}

// ---------------------------------------------------------------------------------------
// Callbacks of the stores

void CSMSServiceImpl::CStoreHost::ReadNewMsgLock() { m_pOwner->ReadNewMsgLock(); }

void CSMSServiceImpl::CStoreHost::ReadNewMsgUnlock() { m_pOwner->ReadNewMsgUnlock(); }

bool CSMSServiceImpl::CStoreHost::MoveToLocal(const SMReadRecord* record) {
    return m_pOwner->MoveToLocal(record);
}

bool CSMSServiceImpl::CStoreHost::NotifyMMS(const SMReadRecord* record) {
    return m_pOwner->NotifyMMS(record);
}

// The record becomes void* from exactly ISMSRecord*, the type the service's NotifyEvent casts back
// to.
void CSMSServiceImpl::CStoreHost::NotifyEvent(ISMSRecord* record, int code) {
    m_pOwner->NotifyEvent(record, code);
}

void CSMSServiceImpl::CStoreHost::SplitContent(const unsigned short* text,
                                               std::vector<SMS_PARAM>& parts) {
    CSMSServiceImpl::SplitContent(text, parts);
}

void CSMSServiceImpl::CStoreHost::SplitRecipients(const unsigned short* text,
                                                  std::vector<WString>& out) {
    m_pOwner->SplitRecipients(text, out);
}
