/*
 * Gives the store tests their raw material: records built from plain literals, rows written and
 * read through a separate database connection, and a host that notes what the store still held
 * when each event reached it. SeedRows runs before a store is opened, and TableRows goes past the
 * cached set, so a test can check table and cache independently. StoreFixture joins host and
 * store: Open creates the store, points the host at it and waits for the load, and Close takes
 * them apart again.
 */
#include "LocalStoreSupport.h"

#include <gtest/gtest.h>
#include <time.h>

#include "common/StringFunctions.h"
#include "db/LocalDatabaseMgr.h"
#include "model/TimeText.h"

namespace storetest {

void RecordingHost::NotifyEvent(ISMSRecord* record, int code)
{
    RecordEvent event;
    event.code = code;
    event.hadRecord = record != nullptr;
    if (record != nullptr) {
        event.id = record->GetID();
        event.content = MakeWString(record->GetContent());
        if (m_pStore != nullptr) {
            // GetRecord looks the row up by the id in the probe, so this asks the store and leaves
            // the reported record alone.
            CSMSRecordImpl probe(event.id);
            event.rowPresent = m_pStore->GetRecord(&probe) == 0;
            CSMSRecordSetImpl* set = m_pStore->GetReocrdList();
            event.cachedPresent = set != nullptr && set->FindByID(event.id) != nullptr;
        }
    }
    {
        // The lock covers only the append. The store is queried before it and the hook runs after
        // it, so a hook may call Events or cause another event without blocking on this
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    if (m_hook)
        m_hook(record, code);
}

std::vector<RecordEvent> RecordingHost::Events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

CSMSRecordImpl Part(const char* number, const char* content, int reference, int total,
                    int part, const char* time)
{
    CSMSRecordImpl record;
    record.SetNumber(W(number).c_str());
    record.SetContent(W(content).c_str());
    record.SetTime(W(time).c_str());
    record.SetPosition(1);
    record.SetInitialPosition(1);
    record.SetUnread(1);
    record.SetMsgClass(1);
    record.SetSendResult(0);
    record.SetLongMsgInfo(reference, total, part);
    return record;
}

CSMSRecordImpl Record(const char* number, const char* content, const char* time,
                      int position, int initialPosition)
{
    CSMSRecordImpl record;
    record.SetNumber(W(number).c_str());
    record.SetContent(W(content).c_str());
    record.SetTime(W(time).c_str());
    record.SetPosition(position);
    record.SetInitialPosition(initialPosition);
    return record;
}

std::string TimeTextFromNow(long offsetSeconds)
{
    const time_t at = time(nullptr) + offsetSeconds;
    tm local{};
    localtime_r(&at, &local);
    // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2 and is passed
    // on as 2024 and 3.
    return FormatTimeText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
}

bool Seconds(const WString& time, int* seconds)
{
    return TimeTextToSeconds(time.c_str(), seconds);
}

std::vector<int> SeedRows(const std::vector<CSMSRecordImpl>& records)
{
    LocalDatabaseMgr db;
    EXPECT_EQ(db.OpenConnection(kLocalDatabaseName), DB_OK);
    if (db.IsTableExsis(kLocalTableName))
        db.ConvertTable(kLocalTableName, LocalTableColumns());
    else
        EXPECT_EQ(db.GennerateTable(kLocalTableName, LocalTableColumns()), DB_OK);
    std::vector<int> ids;
    // One transaction around all the inserts spares a commit per row, which counts when thousands
    // of rows are seeded.
    db.BeginTransaction();
    for (const CSMSRecordImpl& record : records) {
        std::vector<STFieldValue> fields;
        CFileSMSImpl::RecordToFields(&record, fields);
        int id = 0;
        EXPECT_EQ(db.AddRecord(kLocalTableName, fields, &id), DB_OK);
        ids.push_back(id);
    }
    db.EndTransaction();
    return ids;
}

std::map<int, CSMSRecordImpl> TableRows()
{
    LocalDatabaseMgr db;
    EXPECT_EQ(db.OpenConnection(kLocalDatabaseName), DB_OK);
    std::map<int, CSMSRecordImpl> rows;
    std::vector<int> ids;
    EXPECT_EQ(db.GetAllRecordIndex(kLocalTableName, ids), DB_OK);
    for (int id : ids) {
        std::vector<STFieldValue> fields;
        EXPECT_EQ(db.GetOneRecord(kLocalTableName, id, fields), DB_OK);
        CSMSRecordImpl record;
        CFileSMSImpl::FieldsToRecord(id, fields, &record);
        rows.emplace(id, record);
    }
    return rows;
}

std::vector<int> SetIds(CSMSRecordSetImpl* set)
{
    std::vector<int> ids;
    if (set == nullptr)
        return ids;
    // Both moves answer 0 while they stand on a record, so an empty set ends the loop at once.
    for (int more = set->MoveFirst(); more == 0; more = set->MoveNext())
        ids.push_back(set->GetID());
    return ids;
}

StoreFixture::StoreFixture() {}

StoreFixture::~StoreFixture() { Close(); }

CFileSMSImpl& StoreFixture::Open()
{
    m_store.reset(new CFileSMSImpl(&m_host));
    m_host.SetStore(m_store.get());
    EXPECT_TRUE(smstest::WaitUntil([this] { return m_store->IsLoaded(); }));
    return *m_store;
}

void StoreFixture::Close()
{
    m_store.reset();
    // The host holds a plain pointer, which must not outlast the store.
    m_host.SetStore(nullptr);
}

int StoreFixture::Add(CSMSRecordImpl record)
{
    int id = -1;
    // Goes in as the room for ids and comes back as the number written.
    int count = 1;
    EXPECT_EQ(m_store->AddRecord(&record, &id, &count), 0);
    EXPECT_EQ(count, 1);
    return id;
}

}  // namespace storetest
