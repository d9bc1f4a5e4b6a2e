// The device-event handler: one event at a time, under m_MutexEvent.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/AutoLocker.h"
#include "model/HostRecords.h"
#include "platform/JThread.h"
#include "platform/JTime.h"
#include "platform/Trace.h"
#include "service/SMSServiceImpl.h"
#include "store/SMSMgr.h"

namespace {

// Both Log forms end in TraceSrv_Trace with the same level and tag; this one takes literals
// without building a std::string.
void Log(const char* text) { TraceSrv_Trace(2, "SMSSERVICE", text); }
void Log(const std::string& text) { Log(text.c_str()); }

enum : unsigned int {
    EVENT_NET_SERVER_STATUS = 4,
    EVENT_SRV_SIM_STATE = 6,
    EVENT_SRV_MS_AVAILABLE = 8,
    EVENT_SRV_MS_UNAVAILABLE = 9,
    EVENT_DEVICE_REJECT_6601 = 6601,
    EVENT_DEVICE_REJECT_6604 = 6604,
    WMS_REPORT_STATUS_DIRECT_20401 = 20401,
    WMS_REPORT_STATUS_DIRECT_20402 = 20402,
    WMS_NEW_SMS_DIRECT_NOTIFY = 20403,
    WMS_MEMORY_STORE_FULL = 20404,
    WMS_MO_SMS_STATUS = 20407,
    WMS_EVENT_READY = 20408,
    CBS_CONTENT_DIRECT_NOTIFY = 20409,
};

// The name the log lines use for a handled id; null for an id that is not handled.
const char* EventName(unsigned int eventId) {
    // Ids that OnDeviceMgrEvent treats alike share one text. A new id needs an entry here as well
    // as a case there, because the handler returns false on a null name before it reaches its own
    // switch.
    switch (eventId) {
        case EVENT_NET_SERVER_STATUS: return "EVENT_NET_SERVER_STATUS";
        case EVENT_SRV_SIM_STATE: return "EVENT_SRV_SIM_STATE";
        case EVENT_SRV_MS_AVAILABLE: return "EVENT_SRV_MS_AVAILABLE";
        case EVENT_SRV_MS_UNAVAILABLE:
        case EVENT_DEVICE_REJECT_6601:
        case EVENT_DEVICE_REJECT_6604: return "EVENT_SRV_MS_UNAVAILABLE or EVENT_DEVICE_REJECT";
        case WMS_REPORT_STATUS_DIRECT_20401:
        case WMS_REPORT_STATUS_DIRECT_20402: return "WMS_REPORT_STATUS_DIRECT";
        case WMS_NEW_SMS_DIRECT_NOTIFY: return "WMS_NEW_SMS_DIRECT_NOTIFY or WMS_RECEIVE_SMS_NOTIFY";
        case WMS_MEMORY_STORE_FULL: return "WMS_MEMORY_STORE_FULL";
        case WMS_MO_SMS_STATUS: return "WMS_MO_SMS_STATUS";
        case WMS_EVENT_READY: return "WMS_EVENT_READY";
        case CBS_CONTENT_DIRECT_NOTIFY: return "CBS_CONTENT_DIRECT_NOTIFY";
        default: return nullptr;
    }
}

void LogNullData(const char* name) {
    Log(std::string("Info: CSMSServiceImpl::OnDeviceMgrEvent() no event data ") + name);
}

}  // namespace

// Both sinks lead into one handler, so an event gets the same lock and the same treatment
// whichever registration delivered it.
bool CSMSServiceImpl::OnQuenloEvent(unsigned int eventId, void* data) {
    return OnDeviceMgrEvent(eventId, data);
}

bool CSMSServiceImpl::OnDeviceMgrEvent(unsigned int eventId, void* data) {
    // Held until the handler returns, host callbacks included. Handlers that notify take
    // m_MutexCallBack under this lock, so code holding m_MutexCallBack must not wait for an event
    // to finish.
    CAutoLocker lock(&m_MutexEvent);
    const char* name = EventName(eventId);
    if (name == nullptr) return false;
    // Broadcasts are dropped silently while no broadcast settings exist.
    if (eventId == CBS_CONTENT_DIRECT_NOTIFY && !m_bExistCBS) return true;

    Log(std::string("InfoAT: Enter CSMSServiceImpl::OnDeviceMgrEvent() ") + name);
    switch (eventId) {
        case EVENT_NET_SERVER_STATUS:
            // Without data the status is unknown, so nothing is sent and the callbacks keep the
            // last status they were given.
            if (data == nullptr)
                LogNullData(name);
            else
                OnNetServerStatus(*static_cast<const int*>(data));
            break;
        case EVENT_SRV_SIM_STATE:
            if (data == nullptr)
                LogNullData(name);
            else
                OnSimState(*static_cast<const int*>(data));
            break;
        case EVENT_SRV_MS_AVAILABLE: OnDeviceAvailable(); break;
        case EVENT_SRV_MS_UNAVAILABLE:
        case EVENT_DEVICE_REJECT_6601:
        case EVENT_DEVICE_REJECT_6604: OnDeviceUnavailable(); break;
        case WMS_REPORT_STATUS_DIRECT_20401:
        case WMS_REPORT_STATUS_DIRECT_20402:
            // The record is copied into the queue before the handler returns, so data need only
            // stay valid during this call.
            if (data != nullptr) QueueDirectRecord(*static_cast<const SMReadRecord*>(data));
            break;
        case WMS_NEW_SMS_DIRECT_NOTIFY:
            if (data != nullptr) OnNewMessageNotify(*static_cast<const SMS_MSG_LOCATION*>(data));
            break;
        case WMS_MEMORY_STORE_FULL:
            if (data == nullptr)
                LogNullData(name);
            else
                OnMemoryFull(*static_cast<const int*>(data));
            break;
        case WMS_MO_SMS_STATUS:
            // Without a result the part counts as failed, so a waiting send goes on.
            if (data == nullptr) LogNullData(name);
            OnSendStatus(data == nullptr ? 1 : *static_cast<const int*>(data));
            break;
        case WMS_EVENT_READY: OnMessagingReady(); break;
        case CBS_CONTENT_DIRECT_NOTIFY:
            if (data != nullptr) OnBroadcast(static_cast<const CBS_CONTENT*>(data));
            break;
        default: break;
    }
    Log(std::string("InfoAT: Leave CSMSServiceImpl::OnDeviceMgrEvent() ") + name);
    return true;
}

void CSMSServiceImpl::OnNetServerStatus(int status) {
    // Failure is the starting answer and status 2 alone changes it; a status of 0, 1 or 3 is
    // reported as CANNOT_SEND_SMS.
    int code = ISMSEvent::CANNOT_SEND_SMS;
    if (status == 2) {
        Log("Info: CSMSServiceImpl::OnDeviceMgrEvent() CAN_SEND_SMS!");
        code = ISMSEvent::CAN_SEND_SMS;
    } else {
        Log("Info: CSMSServiceImpl::OnDeviceMgrEvent() CANNOT_SEND_SMS!");
    }
    NotifyStatus(code);
}

// The range test relies on unsigned wrap-around: state 1 gives 0 and state 254 gives 253, which
// pass, while 255 gives 254 and 0 wraps to 4294967295, which fail. Negative values become large
// numbers and fail too, so one comparison covers both ends.
void CSMSServiceImpl::OnSimState(int state) {
    // States 1 to 254 are a usable SIM; 0, 255 and above, and negative values are not.
    if (static_cast<uint32_t>(state) - 1u <= 253u) {
        NotifyStatus(ISMSEvent::SIM_OK);
        return;
    }
    Log("Info: CSMSServiceImpl::OnDeviceMgrEvent()SIM_NOT_AVAILABLE!");
    // The release comes before the notification, so a callback that reacts by asking for the SIM
    // list finds it already done.
    if (CSMSMgr* sim = SimStore()) sim->ReleaseRecordList();
    NotifyStatus(ISMSEvent::SIM_NOT_AVAILABLE, ISMSEvent::CANNOT_SEND_SMS);
}

void CSMSServiceImpl::OnDeviceAvailable() {
    // Both flags are set before the receive thread is started, so its first cycle already sees
    // them.
    m_bDeviceReady = true;
    m_bRequeryStatus = true;  // the receive thread sends SIM and sending status again
    // The event can come while the thread is already running, for instance after CheckSimAndDevice
    // started it, and it must not be started twice.
    if (!m_threadReceive.IsRunning()) {
        Log("Info: CSMSServiceImpl::OnDeviceMgrEvent()  Receiver StartThread()");
        m_threadReceive.BindAndStart(this, &CSMSServiceImpl::Receive);
    }
    NotifyStatus(ISMSEvent::DEVICE_AVAILABLE);
}

void CSMSServiceImpl::OnDeviceUnavailable() {
    m_bDeviceReady = false;
    // Earlier full-memory reports are forgotten together with the device they were about.
    m_bSimFullReported = false;
    m_bDeviceFullReported = false;
    if (CSMSMgr* sim = SimStore()) sim->ReleaseRecordList();
    if (CSMSMgr* me = MeStore()) me->ReleaseRecordList();
    // The part itself is left alone here; the send thread reports and deletes it. A signal set
    // while no send runs does no harm, since ResetSendEvents clears it before the next one.
    m_hEventSendFail.SetEvent();  // a send waiting for a part takes it as failed
    NotifyStatus(ISMSEvent::DEVICE_NOT_AVAILABLE, ISMSEvent::CANNOT_SEND_SMS);
}

void CSMSServiceImpl::QueueDirectRecord(const SMReadRecord& record) {
    CAutoLocker lock(&m_MutexDirectRecord);
    try {
        // A push_back that throws leaves the list as it was, so the queue never holds half a
        // record.
        m_listDirectRecord.push_back(record);
    } JTHREAD_CATCH_ALL {
        Log("Info: CSMSServiceImpl::OnDeviceMgrEvent() SMReadRecord* point invalid");
    }
}

void CSMSServiceImpl::OnNewMessageNotify(const SMS_MSG_LOCATION& location) {
    // Only the location is queued. Reading the message is left to the receive thread, so the event
    // handler does not wait for a store.
    CAutoLocker lock(&m_MutexNewMsgNotify);
    m_listNewMsgNotify.push_back(location);
}

void CSMSServiceImpl::OnMemoryFull(int memory) {
    // Only logged: the full-memory status comes from the receive thread's own check.
    if (memory == SMS_MEM_SM)
        Log("WMS_SIM_MEMORY_STORE_FULL");
    else if (memory == SMS_MEM_ME)
        Log("WMS_NV_MEMORY_STORE_FULL");
    else
        Log("Info: CSMSServiceImpl::OnDeviceMgrEvent() unknow short message MEMORY STORE FULL");
}

void CSMSServiceImpl::OnSendStatus(int result) {
    // Each nonzero result counts as a failure and reaches the callbacks as 1: a result of 5
    // becomes send result 1.
    const bool sent = result == 0;
    {
        CAutoLocker lock(&m_MutexCallBack);
        // A status may arrive with no part in flight. Then no callback is called, but the matching
        // event is still set below.
        if (m_pSendingPart != nullptr) {
            CSMSRecordImpl* part = m_pSendingPart;
            ForEachCallback([part, sent](ISMSEvent* callback) {
                // Set again before each callback, so a change made by one callback does not reach
                // the next.
                part->SetSendResult(sent ? 0 : 1);
                callback->OnSendResult(part);
            });
        }
        Log(sent ? "CSMSServiceImpl::OnDeviceMgrEvent() WMS_MO_SMS_STATUS EventSendOK"
                 : "CSMSServiceImpl::OnDeviceMgrEvent() WMS_MO_SMS_STATUS EventSendFail");
        // Callbacks only borrow the part and must not keep the pointer after OnSendResult.
        // Clearing it under the lock tells the send thread and the destructor that nothing is left
        // to report or delete.
        delete m_pSendingPart;
        m_pSendingPart = nullptr;
        // Set before the lock is released: a part handed over meanwhile would clear the
        // event before it is set and then take this result, which is not its own.
        if (sent)
            m_hEventSendOK.SetEvent();
        else
            m_hEventSendFail.SetEvent();
    }
}

void CSMSServiceImpl::OnMessagingReady() {
    // CheckSimAndDevice may already have called StartThread on these stores, so the call can be a
    // repeated one.
    if (CSMSMgr* sim = SimStore()) {
        Log("Info: CSMSServiceImpl::OnDeviceMgrEvent()  SimSMS StartThread()");
        sim->StartThread();
    }
    if (CSMSMgr* me = MeStore()) {
        Log("Info: CSMSServiceImpl::OnDeviceMgrEvent()  NVSMS StartThread()");
        me->StartThread();
    }
}

// Turns a broadcast page into an ordinary read record, so that it travels through the same queue
// as direct messages and enType alone marks its origin.
void CSMSServiceImpl::OnBroadcast(const CBS_CONTENT* page) {
    SMReadRecord record;
    ClearReadRecord(&record);  // every field zero, class 4 (no class)
    // The clock is read once for all six fields; separate readings could mix two moments, such as
    // 10:59 and 11:00 giving 10:00.
    const JTime now = JTime::CurrentLocalDateTime();
    record.year = static_cast<uint16_t>(now.year());
    record.month = static_cast<uint8_t>(now.month());
    record.day = static_cast<uint8_t>(now.day());
    record.hour = static_cast<uint8_t>(now.hour());
    record.minute = static_cast<uint8_t>(now.minute());
    record.second = static_cast<uint8_t>(now.second());
    record.enType = SMS_IDENTIFYER_CBS;
    record.status = SMS_STATUS_RECEIVED_UNREAD;
    // A single page keeps the zero reference and counts from ClearReadRecord. Page 2 of 3 is
    // stored as Pack 2 and TotalPack 3, with the reference tying the pages together.
    if (page->totalPages > 1) {
        record.MR = CbsContentReference(page);
        record.TotalPack = page->totalPages;
        record.Pack = page->page;
    }
    std::snprintf(record.number, sizeof(record.number), "%ld", static_cast<long>(page->number));
    // The page text is read unit by unit, never past what the content field holds.
    const unsigned short* text = CbsContentText(page);
    // Stops at the first zero unit or after SMS_CONTENT_UNITS - 1 units. The last unit is never
    // written and stays zero from ClearReadRecord, so the content is terminated even when the page
    // fills it.
    for (int i = 0; i < SMS_CONTENT_UNITS - 1 && text[i] != 0; ++i) record.content[i] = text[i];
    record.priority = 0;
    record.msgClass = SMS_CLASS_NONE;
    QueueDirectRecord(record);
}
