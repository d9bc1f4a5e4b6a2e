#include "store/FileSMSImpl.h"

#include <stdio.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "common/AutoLocker.h"
#include "common/StringFunctions.h"
#include "model/RecordValues.h"
#include "model/SMSRecordImpl.h"
#include "model/SMSSettingImpl.h"
#include "model/TimeText.h"
#include "platform/JTime.h"
#include "platform/QovaString.h"
#include "platform/Trace.h"

const char* const kLocalDatabaseName = "SmsDBConnection";
const char* const kLocalTableName = "SmsLocalRecord";

const std::vector<std::string>& LocalTableColumns()
{
    static const std::vector<std::string> columns = {
        "NUMBER",    "CONTENT",  "TIME", "ISREAD",          "POSITION", "SENDRESULT",
        "MSGTYPE",   "LONGSMSID", "TOTALPACK", "PACK", "INITIALPOSITION", "PRIORITY"};
    return columns;
}

namespace {

void Log(const char* text) { TraceSrv_Trace(2, "SMSSERVICE", text); }

void LogWithId(const char* format, int id)
{
    char line[128] = {0};
    snprintf(line, sizeof(line), format, id);
    Log(line);
}

WString IntText(int value)
{
    unsigned short buffer[16] = {0};
    QOVA_itow(value, buffer, 10);
    return MakeWString(buffer);
}

int TextInt(const std::vector<STFieldValue>& fields, size_t index)
{
    return QOVA_wtoi(fields[index].m_strValue.c_str());
}

// A received class-0 message goes to the host only, never into the local store.
bool IsReceivedClassZero(const ISMSRecord& record)
{
    const int initial = record.GetInitialPosition();
    return record.GetMsgClass() == 0 &&
           (initial == SMS_POS_INBOX || initial == SMS_POS_SIM_RECEIVED ||
            initial == SMS_POS_ME_RECEIVED);
}

// The id goes out only as far as the caller gave room for it.
void ReportNewId(int id, int* ids, int* count)
{
    if (ids != nullptr && count != nullptr && *count >= 1) {
        ids[0] = id;
        *count = 1;
    } else if (count != nullptr) {
        *count = 0;
    }
}

// Ends the transaction it began, however the scope is left. When one is open already (a
// caller's, through BeginTransaction) it neither begins nor commits: the caller's
// transaction is not ended under it.
class ScopedTransaction {
public:
    explicit ScopedTransaction(LocalDatabaseMgr& db)
        : m_db(db), m_bBegun(db.BeginTransaction() == DB_OK) {}
    ~ScopedTransaction()
    {
        if (m_bBegun)
            m_db.EndTransaction();
    }
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;

private:
    LocalDatabaseMgr& m_db;
    bool m_bBegun;
};

}  // namespace

CFileSMSImpl::CFileSMSImpl(ISMSStoreHost* owner)
    : m_bLoaded(false),
      m_pRecordSet(nullptr),
      m_nAutoCleanupDays(0),
      m_pService(owner),
      m_bStopLoad(false)
{
    // A database that cannot be opened leaves every later call failing: the store then
    // loads an empty list and refuses its writes.
    m_DatabaseMgr.OpenConnection(kLocalDatabaseName);
    // Either call registers the column list, which makes rows come back in column order.
    if (m_DatabaseMgr.IsTableExsis(kLocalTableName))
        m_DatabaseMgr.ConvertTable(kLocalTableName, LocalTableColumns());
    else
        m_DatabaseMgr.GennerateTable(kLocalTableName, LocalTableColumns());
    m_MutexLoad.Init();
    m_threadLoad.BindAndStart(this, &CFileSMSImpl::LoadRecords);
}

CFileSMSImpl::~CFileSMSImpl()
{
    // The loader gives up between rows once asked, so the wait ends at once; it is never
    // killed while it may hold the table manager's mutex, and it cannot cache a set after
    // the release below.
    m_bStopLoad.store(true);
    StopThread(&m_threadLoad);
    while (m_threadLoad.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ReleaseRecordList();
    m_DatabaseMgr.CloseConnection();
}

void CFileSMSImpl::LoadRecords()
{
    try {
        if (m_bStopLoad.load())
            return;
        CAutoLocker lock(&m_MutexLoad);
        // Absent setting: the call fails and the days stay as they are (0, never).
        if (CSMSSettingImpl* setting = CSMSSettingImpl::instance())
            setting->GetAutoCleanup(&m_nAutoCleanupDays);
        GetReocrdList();
    }
    JTHREAD_CATCH_ALL
    {
        Log("CFileSMSImpl::LoadRecords() failed");
    }
}

CSMSRecordSetImpl* CFileSMSImpl::GetReocrdList()
{
    CAutoLocker lock(&m_MutexLoad);
    if (m_pRecordSet == nullptr && !m_bStopLoad.load()) {
        std::unique_ptr<CSMSRecordSetImpl> set(CSMSMgr::GetReocrdList());
        if (set == nullptr) {
            Log("ReadRecord Fail : ReadFile or  Create set error!");
        } else {
            bool complete = true;
            {
                ScopedTransaction transaction(m_DatabaseMgr);
                // Old broadcasts go once the pass is over: the table is not written while
                // its statement is open.
                std::map<int, CSMSRecordImpl> old;
                // A failed pass leaves the rows read so far; the table manager logs it.
                m_DatabaseMgr.GetAllRecords(
                    kLocalTableName, [&](int id, const std::vector<STFieldValue>& fields) {
                        if (m_bStopLoad.load()) {
                            complete = false;
                            return false;
                        }
                        if (fields.empty()) {
                            Log("ReadRecord Fail");
                            return true;
                        }
                        // A table whose id is no key may repeat one: an id answers with its
                        // first row, as a read by id does, and a deleted id with nothing.
                        if (old.count(id) != 0) {
                            Log("ReadRecord Fail");
                            return true;
                        }
                        if (set->FindByID(id) != nullptr)
                            return true;
                        CSMSRecordImpl record;
                        FieldsToRecord(id, fields, &record);
                        if (m_nAutoCleanupDays > 0 &&
                            record.GetInitialPosition() == SMS_POS_CBS && IsPastCleanup(record))
                            old.emplace(id, record);
                        else
                            set->PushSMSRecord(&record);
                        return true;
                    });
                for (auto& entry : old)
                    if (!DeleteIfOld(&entry.second))
                        set->PushSMSRecord(&entry.second);
            }
            if (complete)
                m_pRecordSet = set.release();
        }
    }
    m_bLoaded.store(true);
    return m_pRecordSet;
}

bool CFileSMSImpl::DeleteIfOld(ISMSRecord* record)
{
    CAutoLocker lock(&m_MutexLoad);
    if (record == nullptr || !IsPastCleanup(*record))
        return false;
    DeleteRecord(record->GetID());
    return true;
}

bool CFileSMSImpl::IsPastCleanup(const ISMSRecord& record) const
{
    if (m_nAutoCleanupDays <= 0)
        return false;
    TimeTextFields time;
    if (!SplitTimeText(record.GetTime(), &time) || !IsValidTimeTextDate(time))
        return false;
    // The start of the message's day; its hour, minute and second are not used.
    const long long dayStart = JTime(time.year, time.month, time.day, 0, 0, 0, 0).toTime_t();
    const long long now = JTime::CurrentLocalDateTime().toTime_t();
    // In 64 bits: the days of a huge setting must not wrap into a small or negative span.
    const long long limit = static_cast<long long>(m_nAutoCleanupDays) * kSecondsPerDay;
    return now - dayStart > limit;
}

int CFileSMSImpl::AddRecord(ISMSRecord* record, int* ids, int* count)
{
    if (record == nullptr)
        return -1;
    if (IsReceivedClassZero(*record))
        return 0;

    std::vector<int> absorbed;
    int joined = -1;
    int newId = 0;
    {
        // The join and the insert of a lone part are one step: a companion added at the
        // same moment on another thread then finds this part stored, and joins.
        CAutoLocker lock(&m_MutexLoad);
        joined = JoinLocked(record, absorbed);
        if (joined != 0) {
            record->UpdateTime();
            newId = InsertLocked(record);
            if (newId == 0)
                return -1;
        }
    }
    if (joined == 0) {
        FinishJoin(absorbed);
        newId = record->GetID();
    }
    ReportNewId(newId, ids, count);
    return 0;
}

int CFileSMSImpl::InsertLocked(ISMSRecord* record)
{
    std::vector<STFieldValue> fields;
    RecordToFields(record, fields);
    int newId = 0;
    if (fields.empty() || m_DatabaseMgr.AddRecord(kLocalTableName, fields, &newId) != DB_OK ||
        newId == 0)
        return 0;
    record->SetID(newId);
    if (m_pRecordSet != nullptr) {
        // The cached copy holds exactly what the row holds, with the default class.
        CSMSRecordImpl cached;
        FieldsToRecord(newId, fields, &cached);
        m_pRecordSet->PushSMSRecord(&cached);
    }
    return newId;
}

int CFileSMSImpl::GetRecord(ISMSRecord* record)
{
    if (record == nullptr)
        return -1;
    const int id = record->GetID();
    std::vector<STFieldValue> fields;
    m_DatabaseMgr.GetOneRecord(kLocalTableName, id, fields);
    if (fields.empty()) {
        Log("System error: FileManager not initilazed");
        return -1;
    }
    FieldsToRecord(id, fields, record);
    return 0;
}

int CFileSMSImpl::UpdateRecord(ISMSRecord* record)
{
    if (record == nullptr)
        return -1;
    CAutoLocker lock(&m_MutexLoad);
    const int id = record->GetID();
    if (record->GetPosition() == SMS_POS_DRAFT)
        record->UpdateTime();
    std::vector<STFieldValue> existing;
    if (m_DatabaseMgr.GetOneRecord(kLocalTableName, id, existing) != DB_OK || existing.empty()) {
        LogWithId(" Local Message with id=%d  is not found", id);
        return -1;
    }
    std::vector<STFieldValue> fields;
    RecordToFields(record, fields);
    if (m_DatabaseMgr.UpdateRecord(kLocalTableName, id, fields) != DB_OK)
        return -1;
    if (m_pRecordSet != nullptr) {
        CSMSRecordImpl cached(record);
        m_pRecordSet->PushSMSRecord(&cached);
    }
    return 0;
}

int CFileSMSImpl::RemoveRecord(int id)
{
    CAutoLocker lock(&m_MutexLoad);
    std::vector<STFieldValue> fields;
    if (m_DatabaseMgr.GetOneRecord(kLocalTableName, id, fields) != DB_OK || fields.empty())
        return -1;
    CSMSRecordImpl record;
    FieldsToRecord(id, fields, &record);
    const int position = record.GetPosition();
    if (position == SMS_POS_RECYCLE || position == SMS_POS_REPORT || position == SMS_POS_CBS ||
        record.GetInitialPosition() == SMS_POS_CBS)
        return -1;
    record.SetPosition(SMS_POS_RECYCLE);
    if (record.GetUnread() == 1)
        record.SetUnread(0);
    std::vector<STFieldValue> changed;
    RecordToFields(&record, changed);
    if (m_DatabaseMgr.UpdateRecord(kLocalTableName, id, changed) != DB_OK) {
        LogWithId("Delete Local Message with id=%d  Error", id);
        return -1;
    }
    if (m_pRecordSet != nullptr)
        m_pRecordSet->PushSMSRecord(&record);
    return 0;
}

int CFileSMSImpl::DeleteRecord(int id)
{
    CAutoLocker lock(&m_MutexLoad);
    // Only a test that the table can be read; the fields are not used.
    std::vector<STFieldValue> fields;
    if (m_DatabaseMgr.GetOneRecord(kLocalTableName, id, fields) != DB_OK)
        return -1;
    if (m_DatabaseMgr.DeleteRecord(kLocalTableName, id) != DB_OK)
        return -1;
    if (m_pRecordSet != nullptr)
        m_pRecordSet->EraseRecord(id);
    return 0;
}

int CFileSMSImpl::GetCapacity(int* total, int* used)
{
    if (total == nullptr || used == nullptr)
        return -1;
    std::vector<int> ids;
    if (m_DatabaseMgr.GetAllRecordIndex(kLocalTableName, ids) != DB_OK) {
        Log("System error: FileManager not initilazed");
        *total = -1;
        *used = -1;
        return -1;
    }
    *total = kLocalStoreCapacity;
    *used = static_cast<int>(ids.size());
    return 0;
}

void CFileSMSImpl::StartThread()
{
    m_threadLoad.BindAndStart(this, &CFileSMSImpl::LoadRecords);
}

void CFileSMSImpl::ReleaseRecordList()
{
    CAutoLocker lock(&m_MutexLoad);
    if (m_pRecordSet != nullptr) {
        m_pRecordSet->Release();
        m_pRecordSet = nullptr;
    }
}

int CFileSMSImpl::IsStorageFull() { return -1; }

int CFileSMSImpl::BeginTransaction()
{
    return m_DatabaseMgr.BeginTransaction() == DB_OK ? 0 : -1;
}

int CFileSMSImpl::EndTransaction()
{
    return m_DatabaseMgr.EndTransaction() == DB_OK ? 0 : -1;
}

void CFileSMSImpl::RecordToFields(const ISMSRecord* record, std::vector<STFieldValue>& fields)
{
    if (record == nullptr || !fields.empty())
        return;
    const std::vector<std::string>& columns = LocalTableColumns();
    int longId = 0, total = 0, part = 0;
    record->GetLongMsgInfo(&longId, &total, &part);
    const WString values[] = {
        MakeWString(record->GetNumber()),   MakeWString(record->GetContent()),
        MakeWString(record->GetTime()),     IntText(record->GetUnread()),
        IntText(record->GetPosition()),     IntText(record->GetSendResult()),
        IntText(record->GetMsgType()),      IntText(longId),
        IntText(total),                     IntText(part),
        IntText(record->GetInitialPosition()), IntText(record->GetPriority())};
    fields.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        fields.emplace_back(columns[i], values[i]);
}

void CFileSMSImpl::FieldsToRecord(int id, const std::vector<STFieldValue>& fields,
                                  ISMSRecord* record)
{
    if (record == nullptr)
        return;
    const size_t n = fields.size();
    if (n > 0) record->SetNumber(fields[0].m_strValue.c_str());
    if (n > 1) record->SetContent(fields[1].m_strValue.c_str());
    if (n > 2) record->SetTime(fields[2].m_strValue.c_str());
    if (n > 3) record->SetUnread(TextInt(fields, 3));
    if (n > 4) record->SetPosition(TextInt(fields, 4));
    if (n > 5) record->SetSendResult(TextInt(fields, 5));
    if (n > 6) record->SetMsgType(TextInt(fields, 6));
    if (n > 9) record->SetLongMsgInfo(TextInt(fields, 7), TextInt(fields, 8), TextInt(fields, 9));
    if (n > 10) record->SetInitialPosition(TextInt(fields, 10));
    if (n > 11) record->SetPriority(TextInt(fields, 11));
    record->SetID(id);
}
