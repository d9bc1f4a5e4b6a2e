// The receive path: the receive thread, the announcement of new records to the host's
// callbacks, and the move of device messages to the local store.
#include <iterator>
#include <list>
#include <memory>

#include "common/AutoLocker.h"
#include "model/DeviceRecords.h"
#include "model/RecordConvert.h"
#include "model/RecordValues.h"
#include "model/SMSRecordImpl.h"
#include "model/SMSSettingImpl.h"
#include "platform/HostLookup.h"
#include "platform/JThread.h"
#include "platform/Trace.h"
#include "service/SMSServiceImpl.h"
#include "store/SMSMgr.h"

namespace {

void Log(const char* text) { TraceSrv_Trace(2, "SMSSERVICE", text); }

// Idle cycles from one check of full memories to the next. The count starts here, so the
// first idle cycle after the start checks.
const int kIdleCyclesPerCheck = 50;
// The idle pause is slept in slices so that the service's destruction need not wait it out.
const unsigned long kIdleSliceMs = 50;

// Records MoveToLocal queued on this thread: tells the receive thread whether a device
// store's read of a notified message moved it to the local store (and so queued it).
thread_local unsigned long t_queuedHere = 0;

// The read-new-message lock of the service, released at most once, also on an exception.
class CReadNewMsgHold {
public:
    explicit CReadNewMsgHold(CSMSServiceImpl* service) : m_pService(service), m_bHeld(false) {
        m_pService->ReadNewMsgLock();
        m_bHeld = true;
    }
    ~CReadNewMsgHold() { Release(); }
    CReadNewMsgHold(const CReadNewMsgHold&) = delete;
    CReadNewMsgHold& operator=(const CReadNewMsgHold&) = delete;

    void Release() {
        if (!m_bHeld) return;
        m_bHeld = false;
        m_pService->ReadNewMsgUnlock();
    }

private:
    CSMSServiceImpl* m_pService;
    bool m_bHeld;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The receive thread

void CSMSServiceImpl::Receive() {
    Log("Info: Enter CSMSServiceImpl::Receive()");
    int idleCycles = kIdleCyclesPerCheck;
    while (!m_bStopReceive) {
        CycleEnd end = CycleEnd::Idle;
        try {
            end = ReceiveCycle(idleCycles);
        } JTHREAD_CATCH_ALL {
            Log("CSMSServiceImpl::Receive() exception 2!");
        }
        if (end == CycleEnd::Idle && ReceiveQueuesEmpty()) ReceiveIdleSleep();
    }
    Log("Info: Leave CSMSServiceImpl::Receive()");
}

CSMSServiceImpl::CycleEnd CSMSServiceImpl::ReceiveCycle(int& idleCycles) {
    // Cleared before the status goes out, so that a device-available event during the
    // call asks again in the next cycle.
    if (m_bRequeryStatus.exchange(false)) RegCallBack(nullptr);

    SMS_MSG_LOCATION location = {0, 0};
    bool notified = false;
    {
        CAutoLocker lock(&m_MutexNewMsgNotify);
        if (!m_listNewMsgNotify.empty()) {
            location = m_listNewMsgNotify.front();
            m_listNewMsgNotify.pop_front();
            if (!m_bDeviceReady) {
                // Nothing is read from a device that is not ready; what it announced is
                // dropped.
                m_listNewMsgNotify.clear();
                return CycleEnd::NextCycle;
            }
            notified = true;
        }
    }
    if (notified) {
        bool restart = false;
        try {
            restart = HandleNotification(location);
        } JTHREAD_CATCH_ALL {
            Log("CSMSServiceImpl::Receive() exception!");
        }
        if (restart) return CycleEnd::NextCycle;
    }

    HandleDirectRecord();
    AnnouncePending();

    if (!ReceiveQueuesEmpty()) {
        idleCycles = 0;
        return CycleEnd::NextCycle;
    }
    IDeviceInfo* info = GetDeviceInfo();
    const bool busy = info != nullptr && info->IsDeviceBusy();
    if (!busy) ++idleCycles;
    if (idleCycles >= kIdleCyclesPerCheck && !busy) {
        idleCycles = 0;
        CheckStorageFull();
    }
    return CycleEnd::Idle;
}

bool CSMSServiceImpl::HandleNotification(const SMS_MSG_LOCATION& location) {
    IQuenloService* quenlo = GetQuenloService();
    if (quenlo == nullptr) return false;

    CReadNewMsgHold hold(this);
    int mode = 0;
    if (CSMSSettingImpl* setting = CSMSSettingImpl::instance()) setting->GetReceiveMode(&mode);
    CSMSRecordImpl record(location.index);

    if (mode == 0) {
        // The message stays on the device: its store reads it into its list.
        CSMSMgr* store = nullptr;
        if (location.memory == SMS_MEM_SM) store = SimStore();
        if (location.memory == SMS_MEM_ME) store = MeStore();
        const unsigned long queuedBefore = t_queuedHere;
        if (store == nullptr || store->GetRecord(&record) != 0) return false;
        const bool queued = t_queuedHere != queuedBefore;
        hold.Release();
        const int type = record.GetMsgType();
        // Reports and broadcasts reach the host through the pending list.
        if (type == SMS_IDENTIFYER_REPORT || type == SMS_IDENTIFYER_CBS ||
            type == SMS_IDENTIFYER_MMS_NOTIFY)
            return true;
        // A message the read moved to the local store (a class-0 one) is announced from
        // the pending list; announcing it here too would tell the host twice.
        if (!queued) AnnounceRecord(record);
        return false;
    }

    // The message moves to the local store.
    SMReadRecord device;
    ClearReadRecord(&device);
    quenlo = GetQuenloService();
    if (quenlo == nullptr || !m_bDeviceReady) return false;
    int error = 0;
    if (!quenlo->SMSReadNewMsg(location.memory, location.index, &device, &error)) return false;
    hold.Release();

    LogSMReadRecord(&device, &location.index);
    SMReadRecordToRecord(&device, &record, SMS_TARGET_LOCAL);
    record.SetUnread(1);
    if (device.enType == SMS_IDENTIFYER_MMS_NOTIFY) NotifyMMS(&device);

    const LocalSave saved = SaveToLocal(record);
    if (saved == LocalSave::Refused) return false;
    if (saved == LocalSave::Stored) {
        // Only a message the local store took leaves the device; without a local store
        // the device copy is the only one.
        quenlo = GetQuenloService();
        if (quenlo != nullptr && m_bDeviceReady &&
            !quenlo->SMSDeleteMsg(location.memory, location.index, &error))
            Log("delete me's msg error");
    }
    // The local store takes a class-0 message without keeping it: with its device copy
    // gone, nothing keeps it but the pending list.
    if (saved == LocalSave::Stored && record.GetID() == SMS_ID_NONE)
        QueuePending(record);
    else
        AnnounceRecord(record);
    return false;
}

void CSMSServiceImpl::HandleDirectRecord() {
    // Held for the whole handling: the event handler waits while this record is stored
    // and, when kept, announced.
    CAutoLocker lock(&m_MutexDirectRecord);
    if (m_listDirectRecord.empty()) return;
    // Taken off first, so that a record whose handling fails is not met again.
    const SMReadRecord device = m_listDirectRecord.front();
    m_listDirectRecord.pop_front();

    const int noIndex = 0;
    LogSMReadRecord(&device, &noIndex);
    CSMSRecordImpl record;
    SMReadRecordToRecord(&device, &record, SMS_TARGET_LOCAL);
    record.SetUnread(1);
    if (record.GetMsgClass() == 0) {
        // Shown, never kept.
        record.SetID(SMS_ID_NONE);
    } else {
        // An MMS notification is signalled, then kept and announced like any other record.
        if (device.enType == SMS_IDENTIFYER_MMS_NOTIFY) NotifyMMS(&device);
        if (SaveToLocal(record) == LocalSave::Refused) return;
    }
    // Kept nowhere (shown only, or no local store): the pending step tells it.
    if (record.GetID() != SMS_ID_NONE)
        AnnounceRecord(record);
    else
        QueuePending(record);
}

void CSMSServiceImpl::QueuePending(const CSMSRecordImpl& record) {
    // Behind those already waiting: the pending step tells them in the order they came.
    CAutoLocker lock(&m_MutexPendingNotify);
    m_listPendingNotify.push_back(record);
}

void CSMSServiceImpl::AnnouncePending() {
    // Held back until both device stores have read their lists. A record that nothing keeps
    // (a class-0 message, or one delivered while there is no local store: on no device, never
    // stored) waits for no list, or it would be lost with the process while a list stays
    // unread (a SIM card without its PIN); it waits only for a listener, since telling nobody
    // would lose it as well.
    const bool listsRead =
        SimStore() != nullptr && MeStore() != nullptr && IsSimLoaded() && IsMeLoaded();
    bool listening = false;
    {
        CAutoLocker lock(&m_MutexCallBack);
        listening = !m_listCallBack.empty();
    }
    std::list<CSMSRecordImpl> pending;
    {
        CAutoLocker lock(&m_MutexPendingNotify);
        for (auto it = m_listPendingNotify.begin(); it != m_listPendingNotify.end();) {
            const auto next = std::next(it);
            const bool keptNowhere = it->GetID() == SMS_ID_NONE;
            if (keptNowhere ? listening : listsRead)
                pending.splice(pending.end(), m_listPendingNotify, it);
            it = next;
        }
    }
    // Records that nothing keeps and that found nobody to tell wait on the pending list
    // again, and so do, should an announcement fail, those not yet announced: at the front,
    // in their order.
    std::list<CSMSRecordImpl> unheard;
    struct Requeue {
        CSMSServiceImpl* service;
        std::list<CSMSRecordImpl>& unheard;
        std::list<CSMSRecordImpl>& rest;
        ~Requeue() {
            if (unheard.empty() && rest.empty()) return;
            CAutoLocker lock(&service->m_MutexPendingNotify);
            std::list<CSMSRecordImpl>& list = service->m_listPendingNotify;
            list.splice(list.begin(), rest);
            list.splice(list.begin(), unheard);
        }
    } requeue{this, unheard, pending};
    while (!pending.empty()) {
        const CSMSRecordImpl record = pending.front();
        pending.pop_front();
        if (record.GetID() != SMS_ID_NONE)
            AnnounceRecord(record);
        else if (!AnnounceToListener(record))
            unheard.push_back(record);
    }
}

bool CSMSServiceImpl::AnnounceToListener(const CSMSRecordImpl& record) {
    // Looked for and told under one hold: the host may take off its last callback between
    // two announcements, or inside one.
    CAutoLocker lock(&m_MutexCallBack);
    if (m_listCallBack.empty()) return false;
    if (void (*hook)() = TestHooksConfig().onListenerFound.load()) hook();
    AnnounceRecord(record);
    return true;
}

void CSMSServiceImpl::CheckStorageFull() {
    struct Memory {
        CSMSMgr* store;
        std::atomic<bool>* reported;
        const char* line;
        int code;
    };
    const Memory memories[] = {
        {SimStore(), &m_bSimFullReported, "SIM Full!!!!!!!!!!!", ISMSEvent::SIM_FULL},
        {MeStore(), &m_bDeviceFullReported, "Device Full!!!!!!!!!!!", ISMSEvent::DEVICE_FULL},
    };
    for (const Memory& memory : memories) {
        if (memory.store == nullptr) continue;
        if (memory.store->IsStorageFull() != 1) {
            *memory.reported = false;
            continue;
        }
        if (*memory.reported) continue;
        CAutoLocker lock(&m_MutexCallBack);
        // Not marked while nobody listens, so the first check after a registration
        // reports it.
        if (m_listCallBack.empty()) continue;
        Log(memory.line);
        *memory.reported = true;
        CallForEach(&ISMSEvent::OnStatus, memory.code);
    }
}

bool CSMSServiceImpl::ReceiveQueuesEmpty() {
    {
        CAutoLocker lock(&m_MutexNewMsgNotify);
        if (!m_listNewMsgNotify.empty()) return false;
    }
    CAutoLocker lock(&m_MutexDirectRecord);
    return m_listDirectRecord.empty();
}

void CSMSServiceImpl::ReceiveIdleSleep() {
    const unsigned long period = TimingConfig().receiveIdleMs.load();
    for (unsigned long slept = 0; slept < period && !m_bStopReceive;) {
        const unsigned long slice = period - slept < kIdleSliceMs ? period - slept : kIdleSliceMs;
        JThread::Sleep(slice);
        slept += slice;
    }
}

void CSMSServiceImpl::AnnounceRecord(const ISMSRecord& record) {
    CAutoLocker lock(&m_MutexCallBack);
    // One copy for all callbacks, gone once the last has returned.
    const std::unique_ptr<CSMSRecordImpl> copy(new CSMSRecordImpl(&record));
    ForEachCallback([&copy](ISMSEvent* callback) { callback->OnNewMessage(copy.get()); });
}

// ---------------------------------------------------------------------------------------
// Members the device stores call

bool CSMSServiceImpl::MoveToLocal(const SMReadRecord* device) {
    if (device == nullptr) return false;
    CSMSRecordImpl record;
    SMReadRecordToRecord(device, &record, SMS_TARGET_LOCAL);
    record.SetUnread(1);
    // Without a local store nothing else keeps the message: it must stay on the device.
    if (SaveToLocal(record) != LocalSave::Stored) return false;
    QueuePending(record);
    ++t_queuedHere;
    return true;
}

CSMSServiceImpl::LocalSave CSMSServiceImpl::SaveToLocal(CSMSRecordImpl& record) {
    CSMSMgr* local = LocalStore();
    if (local == nullptr) {
        record.SetID(SMS_ID_NONE);
        return LocalSave::NoStore;
    }
    int id = SMS_ID_NONE;
    int count = 1;
    if (local->AddRecord(&record, &id, &count) != 0) {
        Log("SaveMsg error");
        return LocalSave::Refused;
    }
    record.SetID(id);
    return LocalSave::Stored;
}

bool CSMSServiceImpl::NotifyMMS(const SMReadRecord* /*record*/) {
    NotifyMessagePlugin();
    return false;
}
