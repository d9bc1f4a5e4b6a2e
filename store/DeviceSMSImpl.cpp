// The device store's own operations: list, save, single read, mark read, delete, capacity
// and the full state. The reader thread and its stop are in DeviceSMSReader.cpp.
#include "store/DeviceSMSImpl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/AutoLocker.h"
#include "common/StringFunctions.h"
#include "model/DeviceRecords.h"
#include "model/RecordConvert.h"
#include "model/RecordValues.h"
#include "model/SMSRecordImpl.h"
#include "model/SMSSettingImpl.h"
#include "model/TimeText.h"
#include "platform/HostLookup.h"
#include "platform/Trace.h"
#include "store/SMSStoreHost.h"

namespace {

void Log(const char* text) { TraceSrv_Trace(2, "SMSSERVICE", text); }

// The most parts a saved text can have: the largest part number of one byte.
enum : int { kMaxSavedParts = 255 };

// Status of a saved device message, by the record's box.
int SaveStatus(const ISMSRecord& record)
{
    switch (record.GetPosition()) {
        case SMS_POS_SIM_SENT:
        case SMS_POS_ME_SENT:
            return record.GetSendResult() == SMS_SEND_OK ? SMS_STATUS_STORED_SENT
                                                         : SMS_STATUS_STORED_UNSENT;
        case SMS_POS_SIM_RECEIVED:
        case SMS_POS_ME_RECEIVED:
            return record.GetUnread() == 1 ? SMS_STATUS_RECEIVED_UNREAD
                                           : SMS_STATUS_RECEIVED_READ;
        default:
            return 4;
    }
}

// The fields every saved part of one record shares.
struct SaveFields {
    int status = 4;
    TimeTextFields time = {0, 0, 0, 0, 0, 0};
    int priority = 0;
    int msgType = 0;
    int reference = 0, total = 0, part = 0;
};

SaveFields FieldsOf(const ISMSRecord& record)
{
    SaveFields f;
    f.status = SaveStatus(record);
    if (!SplitTimeText(record.GetTime(), &f.time)) f.time = TimeTextFields{0, 0, 0, 0, 0, 0};
    const int priority = record.GetPriority();
    f.priority = priority >= 0 && priority <= 3 ? priority : 0;
    const int type = record.GetMsgType();
    f.msgType = type >= 0 && type <= 4 ? type : 0;
    record.GetLongMsgInfo(&f.reference, &f.total, &f.part);
    return f;
}

// One device message of recipient `recipient` (0-based) and part `k` of `partCount`.
SMS_PARAM MakeSavedPart(const SMS_PARAM& split, const std::string& number,
                        const SaveFields& f, int recipient, int k, int partCount)
{
    SMS_PARAM part = split;
    std::memset(part.number, 0, sizeof(part.number));
    std::strncpy(part.number, number.c_str(), sizeof(part.number) - 1);
    part.year = static_cast<uint16_t>(f.time.year);
    part.month = static_cast<uint8_t>(f.time.month);
    part.day = static_cast<uint8_t>(f.time.day);
    part.hour = static_cast<uint8_t>(f.time.hour);
    part.minute = static_cast<uint8_t>(f.time.minute);
    part.second = static_cast<uint8_t>(f.time.second);
    part.status = f.status;
    part.priority = f.priority;
    part.enType = f.msgType;
    if (partCount != 1) {
        // The reference tells the recipients' copies apart on the device.
        part.MR = static_cast<uint8_t>(recipient);
        part.TotalPack = static_cast<uint8_t>(partCount);
        part.Pack = static_cast<uint8_t>(k + 1);
        part.concatenated = 1;
        part.enType = SMS_IDENTIFYER_ORDINARILY;
    } else if (f.total > 0) {
        // A single part that was itself one part of a concatenated message keeps its place.
        part.MR = static_cast<uint8_t>(f.reference);
        part.TotalPack = static_cast<uint8_t>(f.total);
        part.Pack = static_cast<uint8_t>(f.part);
        part.concatenated = 1;
        part.enType = SMS_IDENTIFYER_ORDINARILY;
    }
    return part;
}

}  // namespace

CDeviceSMSImpl::Timing& CDeviceSMSImpl::TimingConfig()
{
    static Timing timing;
    return timing;
}

CDeviceSMSImpl::CDeviceSMSImpl(int memKind, ISMSStoreHost* owner)
    : m_enMem(memKind),
      m_pRecordSet(nullptr),
      m_bInit(false),
      m_bStorageAvailable(false),
      m_bIsQuitThread(false),
      m_pService(owner),
      m_pQuenloService(nullptr)
{
    m_MutexRead.Init();
    m_hEventQuit.Init(true, false);
}

CDeviceSMSImpl::~CDeviceSMSImpl()
{
    Log("CDeviceSMSImpl::~CDeviceSMSImpl(), begin");
    if (StopReading()) {
        // Outside ReadRecord and asked to stop, the reader has no wait point left on its
        // way out, so a kill could only leave it running on a freed store: it is waited
        // for until it has ended.
        while (m_threadInit.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    if (CSMSRecordSetImpl* set = m_pRecordSet.exchange(nullptr)) set->Release();
    Log("CDeviceSMSImpl::~CDeviceSMSImpl(), end");
}

IQuenloService* CDeviceSMSImpl::Service()
{
    IQuenloService* service = m_pQuenloService.load();
    if (service == nullptr) {
        service = GetQuenloService();
        m_pQuenloService.store(service);
    }
    return service;
}

bool CDeviceSMSImpl::IsReceiveModeLocal()
{
    int mode = 0;
    if (CSMSSettingImpl* settings = CSMSSettingImpl::instance()) settings->GetReceiveMode(&mode);
    return mode != 0;
}

CSMSRecordSetImpl* CDeviceSMSImpl::GetReocrdList()
{
    if (m_bInit.load()) {
        Log("Info: CDeviceSMSImpl::GetReocrdList() Succeed");
        return m_pRecordSet.load();
    }
    Log("Info: CDeviceSMSImpl::GetReocrdList() StartThread");
    StartThread();
    return nullptr;
}

int CDeviceSMSImpl::GetCapacity(int* total, int* used)
{
    IQuenloService* service = Service();
    if (service == nullptr || total == nullptr || used == nullptr) return -1;
    int t = 0, u = 0, x = 0;
    if (!service->SMSGetStorageInfo(m_enMem, &t, &u, &x)) return -1;
    *total = t;
    *used = u;
    return 0;
}

int CDeviceSMSImpl::IsStorageFull()
{
    if (!m_bInit.load()) return -1;
    if (!m_bStorageAvailable.load()) return 0;
    int t = 0, u = 0, x = 0;
    if (IQuenloService* service = Service()) service->SMSGetStorageInfo(m_enMem, &t, &u, &x);
    return u != 0 && u == t ? 1 : 0;
}

int CDeviceSMSImpl::DeleteRecord(int id)
{
    IQuenloService* service = Service();
    if (service == nullptr) {
        Log("GetQuenloService fail");
        return -1;
    }
    int err = 0;
    if (!service->SMSDeleteMsg(m_enMem, id, &err)) {
        Log("SMSDeleteMsg fail");
        return -1;
    }
    if (CSMSRecordSetImpl* set = m_pRecordSet.load()) set->EraseRecord(id);
    return 0;
}

int CDeviceSMSImpl::RemoveRecord(int id) { return DeleteRecord(id); }

int CDeviceSMSImpl::UpdateRecord(ISMSRecord* record)
{
    IQuenloService* service = Service();
    if (service == nullptr || record == nullptr) return -1;
    int err = 0;
    service->SMSSetReadMode(0, &err);
    // Reading after read mode 0 is what marks the message read on the device; the copy of
    // the id keeps the caller's record as it is whatever the device writes back.
    int id = record->GetID();
    SMReadRecord read = MakeClearedReadRecord();
    if (!service->SMSReadMsg(m_enMem, &id, &read, 0, &err)) return -1;
    record->SetUnread(0);
    if (CSMSRecordSetImpl* set = m_pRecordSet.load()) {
        const CSMSRecordImpl copy(record);
        set->PushSMSRecord(&copy);
    }
    return 0;
}

bool CDeviceSMSImpl::IsToBeMoved(const SMReadRecord& record, bool local) const
{
    return (local && record.status == SMS_STATUS_RECEIVED_UNREAD) ||
           record.enType == SMS_IDENTIFYER_REPORT || record.enType == SMS_IDENTIFYER_CBS ||
           record.msgClass == 0;
}

int CDeviceSMSImpl::GetRecord(ISMSRecord* record)
{
    IQuenloService* service = Service();
    if (service == nullptr) {
        Log("GetQuenloService fail");
        return -1;
    }
    if (record == nullptr) return -1;
    int err = 0;
    int id = record->GetID();
    const int flag = service->SMSSetReadMode(1, &err) ? 0 : 1;
    SMReadRecord read = MakeClearedReadRecord();
    // The device may rewrite the index: from here on id is the message's own.
    if (!service->SMSReadMsg(m_enMem, &id, &read, flag, &err)) {
        Log("SMSReadMsg Fail");
        return -1;
    }
    SMReadRecordToRecord(&read, record, m_enMem);
    record->SetID(id);
    // The signal answers false: an MMS notification goes on as any other message.
    if (read.enType == SMS_IDENTIFYER_MMS_NOTIFY && m_pService != nullptr)
        m_pService->NotifyMMS(&read);
    if (IsToBeMoved(read, IsReceiveModeLocal()) && MoveAndDelete(read, id, service)) return 0;
    if (CSMSRecordSetImpl* set = m_pRecordSet.load()) {
        const CSMSRecordImpl copy(record);
        set->PushSMSRecord(&copy);
    }
    return 0;
}

bool CDeviceSMSImpl::MoveAndDelete(const SMReadRecord& record, int index,
                                   IQuenloService* service)
{
    if (m_pService == nullptr || !m_pService->MoveToLocal(&record)) return false;
    int err = 0;
    return service != nullptr && service->SMSDeleteMsg(m_enMem, index, &err);
}

int CDeviceSMSImpl::AddRecord(ISMSRecord* record, int* ids, int* count)
{
    IQuenloService* service = Service();
    if (service == nullptr) {
        Log("GetQuenloService fail");
        return -1;
    }
    if (m_pService == nullptr || record == nullptr) return -1;

    std::vector<SMS_PARAM> parts;
    m_pService->SplitContent(record->GetContent(), parts);
    std::vector<WString> recipients;
    m_pService->SplitRecipients(record->GetNumber(), recipients);
    const int room = ids != nullptr && count != nullptr ? std::max(*count, 0) : 0;
    const int partCount = static_cast<int>(parts.size());
    const SaveFields fields = FieldsOf(*record);

    int result = 0;
    int written = 0;
    // A text that cannot be split would otherwise save nothing and answer success.
    if (partCount == 0 && !recipients.empty()) {
        Log("SplitContent fail");
        result = -1;
    }
    // The numbering fields hold one byte: more parts would be saved with wrapped numbers,
    // and a later move to the local store would join unrelated parts. Nothing is saved.
    if (partCount > kMaxSavedParts && !recipients.empty()) {
        Log("CDeviceSMSImpl::AddRecord() too many parts");
        recipients.clear();
        result = -1;
    }
    for (size_t i = 0; i < recipients.size(); ++i) {
        const std::string number = WideToMultiByte(recipients[i], CP_SYSTEM);
        for (int k = 0; k < partCount; ++k) {
            SMS_PARAM part =
                MakeSavedPart(parts[k], number, fields, static_cast<int>(i), k, partCount);
            int newIndex = -1;
            int err = 0;
            if (!service->SMSSaveMsg(m_enMem, &part, &newIndex, &err)) {
                Log("SMSSaveMsg Fail");
                result = -1;
                continue;
            }
            CSMSRecordImpl saved(newIndex);
            SMSParamToRecord(&part, &saved, m_enMem);
            if (CSMSRecordSetImpl* set = m_pRecordSet.load()) set->PushSMSRecord(&saved);
            if (written < room) ids[written++] = newIndex;
        }
    }
    if (count != nullptr && written < *count) *count = written;
    return result;
}
