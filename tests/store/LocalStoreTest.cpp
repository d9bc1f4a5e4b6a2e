// The local store: its table, loading, clean-up of old broadcasts, and its writes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "LocalStoreSupport.h"
#include "TestPlatform.h"
#include "common/StringFunctions.h"
#include "db/LocalDatabaseMgr.h"
#include "model/SMSRecordSetImpl.h"

using storetest::Record;
using storetest::SeedRows;
using storetest::SetIds;
using storetest::StoreFixture;
using storetest::TableRows;

namespace {

// (name, declared type, primary key) of every column of the table, in file order.
struct ColumnInfo {
    std::string name;
    std::string type;
    bool key;
};

// Reads the schema through SQLite directly, so the result does not depend on the store's own
// database class. A file that cannot be opened gives an empty list, which the callers' size checks
// then report.
std::vector<ColumnInfo> TableColumns(const std::string& dir)
{
    std::vector<ColumnInfo> columns;
    sqlite3* db = nullptr;
    if (sqlite3_open((dir + kLocalDatabaseName).c_str(), &db) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and that handle still has to be
        // closed.
        sqlite3_close(db);
        return columns;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA table_info(SmsLocalRecord)", -1, &statement, nullptr);
    // The statement stays null when preparing fails. The loop is then skipped, and finalizing a
    // null statement does nothing.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        // In a table_info row, column 1 is the name, 2 the declared type and 5 the key position,
        // which is 0 for columns outside the primary key. The texts are copied into strings here
        // because SQLite's pointers end with the next step.
        columns.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                           sqlite3_column_int(statement, 5) != 0});
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return columns;
}

WString Text(const unsigned short* text) { return MakeWString(text); }

// Every field of two records but the id and the class.
void ExpectSameColumns(const ISMSRecord& a, const ISMSRecord& b)
{
    EXPECT_EQ(Text(a.GetNumber()), Text(b.GetNumber()));
    EXPECT_EQ(Text(a.GetContent()), Text(b.GetContent()));
    EXPECT_EQ(Text(a.GetTime()), Text(b.GetTime()));
    EXPECT_EQ(a.GetUnread(), b.GetUnread());
    EXPECT_EQ(a.GetPosition(), b.GetPosition());
    EXPECT_EQ(a.GetSendResult(), b.GetSendResult());
    EXPECT_EQ(a.GetMsgType(), b.GetMsgType());
    int al = 0, at = 0, ap = 0, bl = 0, bt = 0, bp = 0;
    a.GetLongMsgInfo(&al, &at, &ap);
    b.GetLongMsgInfo(&bl, &bt, &bp);
    EXPECT_EQ(al, bl);
    EXPECT_EQ(at, bt);
    EXPECT_EQ(ap, bp);
    EXPECT_EQ(a.GetInitialPosition(), b.GetInitialPosition());
    EXPECT_EQ(a.GetPriority(), b.GetPriority());
}

bool Contains(const std::vector<int>& ids, int id)
{
    for (int each : ids)
        if (each == id)
            return true;
    return false;
}

}  // namespace

TEST(LocalStoreTable, NewDirectoryGetsTheTableAnEmptyListAndAnEmptyCapacity)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    CSMSRecordSetImpl* set = f.Set();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetCount(), 0);
    // The two start values differ from the expected 10000 and 0, so both results must really have
    // been written by the call.
    int total = 0, used = -1;
    EXPECT_EQ(store.GetCapacity(&total, &used), 0);
    EXPECT_EQ(total, 10000);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(store.IsStorageFull(), -1);
    f.Close();

    const std::vector<ColumnInfo> columns = TableColumns(f.dir().path());
    ASSERT_EQ(columns.size(), 13u);
    EXPECT_EQ(columns[0].name, "id");
    EXPECT_EQ(columns[0].type, "INTEGER");
    EXPECT_TRUE(columns[0].key);
    const char* expected[] = {"NUMBER",  "CONTENT",  "TIME",      "ISREAD",
                              "POSITION", "SENDRESULT", "MSGTYPE", "LONGSMSID",
                              "TOTALPACK", "PACK",   "INITIALPOSITION", "PRIORITY"};
    for (size_t i = 0; i < 12; ++i) {
        // Column 0 is the id, so the twelve text columns sit one place further on: expected[0],
        // NUMBER, is compared with columns[1].
        EXPECT_EQ(columns[i + 1].name, expected[i]);
        EXPECT_EQ(columns[i + 1].type, "TEXT");
    }
}

TEST(LocalStoreTable, OlderTableIsUpgradedInPlaceAndItsRowsKeepTheirValues)
{
    smstest::ScopedDataDir dir;
    // The first nine columns end with TOTALPACK, so this table lacks PACK, INITIALPOSITION and
    // PRIORITY, the three the upgrade has to add.
    const std::vector<std::string> older(LocalTableColumns().begin(),
                                         LocalTableColumns().begin() + 9);
    std::vector<int> ids;
    {
        // The inner scope ends this connection before the store opens the same file and converts
        // the table.
        LocalDatabaseMgr db;
        ASSERT_EQ(db.OpenConnection(kLocalDatabaseName), DB_OK);
        ASSERT_EQ(db.GennerateTable(kLocalTableName, older), DB_OK);
        for (const char* number : {"+4911", "+4922"}) {
            const std::vector<std::string>& c = older;
            std::vector<STFieldValue> row = {
                {c[0], W(number)}, {c[1], W("old text")}, {c[2], W("20190102030405")},
                {c[3], W("1")},    {c[4], W("1")},        {c[5], W("0")},
                {c[6], W("0")},    {c[7], W("12")},       {c[8], W("3")}};
            int id = 0;
            ASSERT_EQ(db.AddRecord(kLocalTableName, row, &id), DB_OK);
            ids.push_back(id);
        }
    }

    // The store is built without a host here, so loading and adding have to work with a null one.
    auto store = std::make_unique<CFileSMSImpl>(nullptr);
    ASSERT_TRUE(smstest::WaitUntil([&] { return store->IsLoaded(); }));
    EXPECT_EQ(SetIds(store->GetReocrdList()), ids);
    CSMSRecordImpl read(ids[1]);
    ASSERT_EQ(store->GetRecord(&read), 0);
    EXPECT_EQ(Text(read.GetNumber()), W("+4922"));
    EXPECT_EQ(Text(read.GetContent()), W("old text"));
    EXPECT_EQ(Text(read.GetTime()), W("20190102030405"));
    // The ISREAD column carries the unread flag: the stored "1" reads back as unread, not as read.
    EXPECT_EQ(read.GetUnread(), 1);
    EXPECT_EQ(read.GetPosition(), 1);
    // The columns the old table lacked read back empty: 0 as numbers.
    int longId = -1, total = -1, part = -1;
    read.GetLongMsgInfo(&longId, &total, &part);
    EXPECT_EQ(longId, 12);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(part, 0);
    EXPECT_EQ(read.GetInitialPosition(), 0);
    EXPECT_EQ(read.GetPriority(), 0);

    // New rows use all twelve columns.
    CSMSRecordImpl added = Record("+4933", "new", "20240101000000", 1, 1);
    added.SetPriority(2);
    int id = -1, count = 1;
    ASSERT_EQ(store->AddRecord(&added, &id, &count), 0);
    // The store is gone before the file is inspected, so the checks below see only what reached
    // the table.
    store.reset();
    EXPECT_EQ(TableColumns(dir.path()).size(), 13u);
    EXPECT_EQ(TableRows().at(id).GetPriority(), 2);
    EXPECT_EQ(TableRows().at(ids[0]).GetInitialPosition(), 0);
}

TEST(LocalStoreTable, EveryColumnSurvivesARoundTripAndReadsBackWithClassThree)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    // The quotes and the non-ASCII text would break or change if values were pasted into SQL or
    // narrowed on the way. Position 1 makes the store keep the given time, so the time can be
    // compared like the other columns.
    CSMSRecordImpl written = Record("+49 'a' \"b\"", "Grüße ☺ ' ''", "20240305101500", 1, 5);
    written.SetUnread(1);
    written.SetSendResult(0);
    written.SetMsgType(3);
    written.SetLongMsgInfo(77, 1, 1);
    written.SetPriority(2);
    // The class has no column of its own. Class 1 is therefore lost on the way to the table, and
    // the cached and loaded copies show 3 instead.
    written.SetMsgClass(1);
    const int id = f.Add(written);
    ASSERT_GT(id, 0);

    // GetRecord fills every column and leaves the class of the record it fills.
    CSMSRecordImpl read(id);
    // Class 0 differs from both the written 1 and the default 3, so finding 0 afterwards proves
    // that GetRecord did not touch it.
    read.SetMsgClass(0);
    ASSERT_EQ(store.GetRecord(&read), 0);
    ExpectSameColumns(read, written);
    EXPECT_EQ(read.GetID(), id);
    EXPECT_EQ(read.GetMsgClass(), 0);

    // The cached copy and a fresh load hold exactly the row, with the default class.
    const ISMSRecord* cached = f.Set()->FindByID(id);
    ASSERT_NE(cached, nullptr);
    ExpectSameColumns(*cached, written);
    EXPECT_EQ(cached->GetMsgClass(), 3);
    // Reopening forces a load from the table. The cached pointer from above belongs to the closed
    // store and must not be used after this.
    f.Close();
    f.Open();
    const ISMSRecord* loaded = f.Set()->FindByID(id);
    ASSERT_NE(loaded, nullptr);
    ExpectSameColumns(*loaded, written);
    EXPECT_EQ(loaded->GetMsgClass(), 3);
}

TEST(LocalStoreTable, FieldsAreReadByPositionWhateverTheirNames)
{
    std::vector<STFieldValue> row;
    // All thirteen fields share the name "x", so only the order can tell them apart. Counting from
    // 0, index 6 is the type (2), 7 to 9 are the long-message values (5, 6, 7), 10 is the initial
    // position (9) and 11 the priority (3). Index 12 has no field to go to.
    for (const char* value :
         {"+491", "text", "20240101000000", "1", "0", "0", "2", "5", "6", "7", "9", "3", "99"})
        row.push_back({"x", W(value)});
    CSMSRecordImpl record;
    record.SetMsgClass(1);
    CFileSMSImpl::FieldsToRecord(42, row, &record);
    EXPECT_EQ(Text(record.GetNumber()), W("+491"));
    EXPECT_EQ(record.GetMsgType(), 2);
    int longId = 0, total = 0, part = 0;
    record.GetLongMsgInfo(&longId, &total, &part);
    EXPECT_EQ(longId, 5);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(part, 7);
    EXPECT_EQ(record.GetInitialPosition(), 9);
    EXPECT_EQ(record.GetPriority(), 3);
    // The id comes from the argument, as the row itself holds none.
    EXPECT_EQ(record.GetID(), 42);
    EXPECT_EQ(record.GetMsgClass(), 1);

    // A row of fewer than ten fields leaves the concatenation fields as they were.
    std::vector<STFieldValue> shortRow(row.begin(), row.begin() + 9);
    CSMSRecordImpl kept;
    kept.SetLongMsgInfo(1, 2, 3);
    CFileSMSImpl::FieldsToRecord(7, shortRow, &kept);
    kept.GetLongMsgInfo(&longId, &total, &part);
    EXPECT_EQ(longId, 1);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(part, 3);
    EXPECT_EQ(kept.GetID(), 7);

    // A list that already holds entries gets nothing more.
    std::vector<STFieldValue> fields(1);
    CFileSMSImpl::RecordToFields(&record, fields);
    EXPECT_EQ(fields.size(), 1u);
    fields.clear();
    CFileSMSImpl::RecordToFields(nullptr, fields);
    EXPECT_TRUE(fields.empty());
}

// A class 0 record whose initial position is 1, 7 or 9 is dropped, yet AddRecord still answers 0.
// A caller can tell the two outcomes apart only by the id and count, which a dropped record leaves
// untouched.
TEST(LocalStoreAdd, ReceivedClassZeroIsNeverStoredOtherClassZeroIs)
{
    const struct {
        int initialPosition;
        bool stored;
    } cases[] = {{1, false}, {7, false}, {9, false}, {0, true}, {2, true}, {10, true}};
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initialPosition);
        // The position is 1 in every case, so the initial position alone decides whether the
        // record is stored.
        CSMSRecordImpl record = Record("+4912", "flash", "20240101000000", 1,
                                       c.initialPosition);
        record.SetMsgClass(0);
        // Neither start value can come from a successful add, which gives a positive id and a
        // count of 1. Finding -7 and 5 afterwards means nothing was written.
        int id = -7, count = 5;
        int before = 0, used = 0, total = 0;
        // The stored cases pile up in the same table, so each round compares with the count taken
        // just before its own add.
        store.GetCapacity(&total, &before);
        EXPECT_EQ(store.AddRecord(&record, &id, &count), 0);
        store.GetCapacity(&total, &used);
        if (c.stored) {
            EXPECT_EQ(used, before + 1);
            EXPECT_GT(id, 0);
            EXPECT_EQ(count, 1);
        } else {
            EXPECT_EQ(used, before);
            EXPECT_EQ(id, -7);
            EXPECT_EQ(count, 5);
        }
    }
}

// On entry the count is the room in the id array, and on return it is the number of ids written.
// The row is added whatever room is given, and the new id is also set in the record itself.
TEST(LocalStoreAdd, TheIdIsWrittenOnlyWhereTheCallerGaveRoom)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    CSMSRecordImpl record = Record("+4912", "a", "20240101000000", 1, 1);

    EXPECT_EQ(store.AddRecord(&record, nullptr, nullptr), 0);
    const int first = record.GetID();
    EXPECT_GT(first, 0);

    int count = 1;
    // With no array to write to, the offered room of 1 comes back as 0, although the row was
    // added.
    EXPECT_EQ(store.AddRecord(&record, nullptr, &count), 0);
    EXPECT_EQ(count, 0);

    int id = -5;
    count = 0;
    EXPECT_EQ(store.AddRecord(&record, &id, &count), 0);
    EXPECT_EQ(id, -5);
    EXPECT_EQ(count, 0);

    // Room for two still yields one id: the first slot is filled, the count falls from 2 to 1 and
    // the second slot keeps its -5.
    int ids[2] = {-5, -5};
    count = 2;
    EXPECT_EQ(store.AddRecord(&record, ids, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ids[0], record.GetID());
    EXPECT_EQ(ids[1], -5);

    // Without a count the room is unknown, so the id is not written even though a pointer was
    // given.
    EXPECT_EQ(store.AddRecord(&record, &id, nullptr), 0);
    EXPECT_EQ(id, -5);
    EXPECT_EQ(store.AddRecord(nullptr, &id, &count), -1);
    // The same record object was added five times and made five rows, because an add ignores the
    // id the record already carries. The null record added none.
    EXPECT_EQ(TableRows().size(), 5u);
    EXPECT_EQ(f.Set()->GetCount(), 5);
}

// Positions 1 and 5 keep the time they were given, and 0, 2 and 10 are stamped on adding. A time
// in the year 2000 is far from any current one, so a missing or an unwanted stamp shows clearly.
TEST(LocalStoreAdd, NewRowsTakeTheCurrentTimeExceptReceivedOnes)
{
    const struct {
        int position;
        bool keepsTime;
    } cases[] = {{0, false}, {2, false}, {10, false}, {1, true}, {5, true}};
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        CSMSRecordImpl record = Record("+4912", "t", "20000101000000", c.position, c.position);
        const int id = f.Add(record);
        CSMSRecordImpl read(id);
        ASSERT_EQ(store.GetRecord(&read), 0);
        if (c.keepsTime) {
            EXPECT_EQ(Text(read.GetTime()), W("20000101000000"));
        } else {
            int seconds = 0;
            ASSERT_TRUE(storetest::Seconds(Text(read.GetTime()), &seconds));
            // The stamp is taken a little before this check runs, so up to two minutes of
            // difference are allowed.
            EXPECT_LT(std::abs(seconds - static_cast<int>(time(nullptr))), 120);
        }
    }
}

namespace {

// A broadcast row as the loader finds it.
CSMSRecordImpl Broadcast(const std::string& time, int initialPosition = 10)
{
    // Position and initial position are both 10 by default. Passing 1 as the second gives a row
    // that lies in box 10 but did not start there, which the clean-up has to leave alone.
    CSMSRecordImpl record = Record("", "cbs", time.c_str(), 10, initialPosition);
    record.SetMsgType(4);
    return record;
}

}  // namespace

TEST(LocalStoreCleanup, OnlyPositiveDaysEverDeleteBroadcasts)
{
    // In 32 bits, 30000 days of seconds wrap negative and every broadcast would go.
    const char* settings[] = {nullptr, "0", "-3", "30000", "2147483647", ""};
    for (const char* value : settings) {
        SCOPED_TRACE(value == nullptr ? "absent" : value);
        StoreFixture f;
        if (value != nullptr)
            f.dir().WriteSettings(std::string("[CBSSettingPlugin]\nAutoCleanup=") + value + "\n");
        // The clean-up happens while the store loads, so both the settings and the rows have to be
        // in place before Open.
        const std::vector<int> ids =
            SeedRows({Broadcast("20000101000000"), Broadcast(storetest::TimeTextFromNow(-86400 * 3))});
        f.Open();
        EXPECT_EQ(SetIds(f.Set()), ids);
        f.Close();
        EXPECT_EQ(TableRows().size(), 2u);
    }
}

TEST(LocalStoreCleanup, OneDayKeepsTodayDeletesYesterdayAndKeepsUnreadableDates)
{
    StoreFixture f;
    f.dir().WriteSettings("[CBSSettingPlugin]\nAutoCleanup=1\n");
    // A row goes only if both positions are 10 and its time is valid and old enough. A time that
    // cannot be read gives no age, so such a row stays. The "yesterday" row is stamped 86400
    // seconds back and is thus at least a day old once the store loads.
    const struct {
        CSMSRecordImpl record;
        bool kept;
        const char* what;
    } cases[] = {
        {Broadcast(storetest::TimeTextFromNow(0)), true, "today"},
        {Broadcast(storetest::TimeTextFromNow(-86400)), false, "yesterday"},
        {Broadcast("20000101000000"), false, "long ago"},
        {Broadcast("2000010100000"), true, "13 units"},
        {Broadcast("20001301000000"), true, "month 13"},
        {Broadcast("20000132000000"), true, "day 32"},
        {Broadcast("18990101000000"), true, "year 1899"},
        {Broadcast("20000101000000", 1), true, "box 10, born in the inbox"},
        {Record("+4912", "old", "20000101000000", 1, 1), true, "inbox"},
    };
    std::vector<CSMSRecordImpl> records;
    for (const auto& c : cases)
        records.push_back(c.record);
    const std::vector<int> ids = SeedRows(records);
    f.Open();
    const std::vector<int> listed = SetIds(f.Set());
    f.Close();
    const std::map<int, CSMSRecordImpl> rows = TableRows();
    // SeedRows answers the ids in the order of its input, so ids[i] belongs to cases[i]. Each row
    // is checked twice, since the clean-up has to take it out of the table and keep it off the
    // list.
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(Contains(listed, ids[i]), cases[i].kept);
        EXPECT_EQ(rows.count(ids[i]) == 1, cases[i].kept);
    }
}

TEST(LocalStoreRecycle, UnreadInboxMessageGoesToTheBinMarkedRead)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    CSMSRecordImpl record = Record("+4912", "x", "20240101000000", 1, 1);
    record.SetUnread(1);
    const int id = f.Add(record);
    ASSERT_EQ(f.Set()->GetUnreadCount(), 1);

    // RemoveRecord does not delete. It moves the message to box 4 and clears the unread flag, in
    // the table and in the cached copy alike; DeleteRecord is the call that takes the row away.
    EXPECT_EQ(store.RemoveRecord(id), 0);
    const ISMSRecord* cached = f.Set()->FindByID(id);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->GetPosition(), 4);
    EXPECT_EQ(cached->GetUnread(), 0);
    // The row is copied out because the map that TableRows answers lives only until the end of
    // this statement.
    const CSMSRecordImpl row = TableRows().at(id);
    EXPECT_EQ(row.GetPosition(), 4);
    EXPECT_EQ(row.GetUnread(), 0);
    EXPECT_EQ(Text(row.GetContent()), W("x"));

    // The bin counts toward the capacity.
    int total = 0, used = 0;
    EXPECT_EQ(store.GetCapacity(&total, &used), 0);
    EXPECT_EQ(used, 1);
}

// The first three cases are refused for the box they are in. The last lies in box 1, from which a
// message can normally be recycled, and is refused for its initial position 10 alone.
TEST(LocalStoreRecycle, BinReportsBroadcastsAndBornBroadcastsAreRefused)
{
    const struct {
        int position;
        int initialPosition;
        const char* what;
    } cases[] = {{4, 1, "already in the bin"},
                 {5, 5, "status report"},
                 {10, 10, "broadcast"},
                 {1, 10, "born a broadcast"}};
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSMSRecordImpl record = Record("+4912", "x", "20240101000000", c.position,
                                       c.initialPosition);
        // Recycling clears this flag, so finding it still set shows that a refused call changed
        // nothing, not even part of the record.
        record.SetUnread(1);
        const int id = f.Add(record);
        EXPECT_EQ(store.RemoveRecord(id), -1);
        const CSMSRecordImpl row = TableRows().at(id);
        EXPECT_EQ(row.GetPosition(), c.position);
        EXPECT_EQ(row.GetUnread(), 1);
        EXPECT_EQ(f.Set()->FindByID(id)->GetPosition(), c.position);
    }
}

TEST(LocalStoreWrites, MissingIdsAreRefusedByUpdateAndRecycleButDeleteAnswersZero)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    const int id = f.Add(Record("+4912", "x", "20240101000000", 0, 0));
    smstest::TraceCapture trace;

    CSMSRecordImpl missing = Record("+4912", "y", "20240101000000", 0, 0);
    // The table holds a single row, so an id 100 higher names none.
    missing.SetID(id + 100);
    EXPECT_EQ(store.UpdateRecord(&missing), -1);
    EXPECT_TRUE(trace.Contains(" Local Message with id=" + std::to_string(id + 100) +
                               "  is not found"));
    EXPECT_EQ(store.RemoveRecord(id + 100), -1);
    // Deleting a row that does not exist counts as success, so 0 does not tell a caller that
    // anything was removed.
    EXPECT_EQ(store.DeleteRecord(id + 100), 0);
    EXPECT_EQ(store.UpdateRecord(nullptr), -1);
    EXPECT_EQ(store.GetRecord(nullptr), -1);

    CSMSRecordImpl unread(id + 100);
    EXPECT_EQ(store.GetRecord(&unread), -1);
    // A plain missing row logs this same text, so the message alone does not mean that the
    // database failed to open.
    EXPECT_TRUE(trace.Contains("System error: FileManager not initilazed"));
    EXPECT_EQ(SetIds(f.Set()), std::vector<int>{id});
    EXPECT_EQ(TableRows().size(), 1u);
}

// Updating follows another rule than adding. Only position 2 gets a new time here, while 0 and 10,
// which are stamped when added, keep the time the caller passes.
TEST(LocalStoreWrites, UpdatingADraftStampsTheTimeOtherBoxesKeepTheirs)
{
    const struct {
        int position;
        bool stamped;
    } cases[] = {{2, true}, {0, false}, {1, false}, {10, false}};
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // The row is added at position 1 so that its year 2000 time is kept. Only the update then
        // moves it to the position under test.
        const int id = f.Add(Record("+4912", "x", "20000101000000", 1, 1));
        CSMSRecordImpl change = Record("+4913", "changed", "20000101000000", c.position, 1);
        change.SetID(id);
        change.SetMsgClass(2);
        ASSERT_EQ(store.UpdateRecord(&change), 0);
        const CSMSRecordImpl row = TableRows().at(id);
        EXPECT_EQ(Text(row.GetContent()), W("changed"));
        EXPECT_EQ(row.GetPosition(), c.position);
        if (c.stamped) {
            int seconds = 0;
            ASSERT_TRUE(storetest::Seconds(Text(row.GetTime()), &seconds));
            EXPECT_LT(std::abs(seconds - static_cast<int>(time(nullptr))), 120);
        } else {
            EXPECT_EQ(Text(row.GetTime()), W("20000101000000"));
        }
        // The cached copy is the caller's record, class included.
        const ISMSRecord* cached = f.Set()->FindByID(id);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(Text(cached->GetContent()), W("changed"));
        // The stamp has to be the same text in both places; taking the clock twice could leave
        // table and cache a second apart.
        EXPECT_EQ(Text(cached->GetTime()), Text(row.GetTime()));
        // After an add the cached copy has the default class 3, but after an update it takes the
        // caller's class, here 2. A later load from the table would show 3 again.
        EXPECT_EQ(cached->GetMsgClass(), 2);
    }
}

// The second message shows that only the named row goes, from the list as well as from the table.
TEST(LocalStoreWrites, DeleteRemovesTheRowAndTheCachedCopy)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    const int a = f.Add(Record("+4912", "a", "20240101000000", 1, 1));
    const int b = f.Add(Record("+4912", "b", "20240101000000", 1, 1));
    EXPECT_EQ(store.DeleteRecord(a), 0);
    EXPECT_EQ(SetIds(f.Set()), std::vector<int>{b});
    EXPECT_EQ(TableRows().count(a), 0u);
    EXPECT_EQ(TableRows().count(b), 1u);
}

TEST(LocalStoreWrites, DeleteBeforeTheFirstLoadRemovesTheRow)
{
    smstest::ScopedDataDir dir;
    const std::vector<int> ids = SeedRows({Record("+4912", "a", "20240101000000", 1, 1),
                                           Record("+4912", "b", "20240101000000", 1, 1)});
    CFileSMSImpl store(nullptr);
    // There is no wait before this call, so the loader may not have started or may be halfway
    // through. Whichever comes first, the deleted row must not turn up in the list afterwards.
    EXPECT_EQ(store.DeleteRecord(ids[0]), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return store.IsLoaded(); }));
    EXPECT_EQ(SetIds(store.GetReocrdList()), std::vector<int>{ids[1]});
    EXPECT_EQ(TableRows().count(ids[0]), 0u);
}

TEST(LocalStoreLoad, AReleasedListIsReadAgainFromTheTable)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    const int id = f.Add(Record("+4912", "a", "20240101000000", 1, 1));
    // This drops the cached set but leaves the loaded state alone, so IsLoaded cannot tell whether
    // a list is cached at the moment. The next request for the list reads the table again.
    store.ReleaseRecordList();
    EXPECT_TRUE(store.IsLoaded());
    // Writes while no list is cached reach the table only.
    const int other = f.Add(Record("+4912", "b", "20240101000000", 1, 1));
    EXPECT_EQ(SetIds(f.Set()), (std::vector<int>{id, other}));
    // Starting the loader again reads nothing while a list is cached.
    store.StartThread();
    EXPECT_EQ(SetIds(f.Set()), (std::vector<int>{id, other}));
}

// The id is an integer primary key, so SQLite walks the table in id order and not in order of
// insertion. 300 therefore comes before 900, although 900 was inserted first.
TEST(LocalStoreLoad, RowsAreListedInTableOrderAndRowsNoIdNamesAreLoggedAndSkipped)
{
    smstest::ScopedDataDir dir;
    std::vector<int> ids = SeedRows({Record("+4911", "a", "20240101000000", 1, 1),
                                     Record("+4922", "b", "20240101000000", 0, 0)});
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() + kLocalDatabaseName).c_str(), &db), SQLITE_OK);
        // Written by another program: ids out of order, and one beyond 32 bits.
        for (const char* sql :
             {"insert into SmsLocalRecord (id, NUMBER, POSITION) values (900, '+49900', '1')",
              "insert into SmsLocalRecord (id, NUMBER, POSITION) values (3000000000, 'x', '1')",
              "insert into SmsLocalRecord (id, NUMBER, POSITION) values (300, '+49300', '1')"})
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }
    ids.push_back(300);
    ids.push_back(900);
    smstest::TraceCapture trace;
    CFileSMSImpl store(nullptr);
    ASSERT_TRUE(smstest::WaitUntil([&] { return store.IsLoaded(); }));
    EXPECT_EQ(SetIds(store.GetReocrdList()), ids);
    // 3000000000 is larger than 2147483647, the highest value an int can hold, so no int id names
    // that row. It costs one log entry and does not stop the rows after it from loading.
    EXPECT_EQ(trace.Count("ReadRecord Fail"), 1u);
    EXPECT_EQ(Text(store.GetReocrdList()->FindByID(300)->GetNumber()), W("+49300"));
}

TEST(LocalStoreLoad, AnIdRepeatedInATableWithoutKeyListsItsFirstRow)
{
    smstest::ScopedDataDir dir;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() + kLocalDatabaseName).c_str(), &db), SQLITE_OK);
        // The id is declared without a primary key, which is what lets 5 appear twice and lets the
        // text 'abc' stand in an INTEGER column.
        std::string create = "create table SmsLocalRecord (id INTEGER";
        for (const std::string& column : LocalTableColumns())
            create += ", " + column + " TEXT";
        create += ")";
        for (const std::string& sql :
             {create,
              std::string("insert into SmsLocalRecord (id, CONTENT, POSITION) values"
                          " (5, 'first', '1'), (6, 'six', '1'), (5, 'second', '1'),"
                          " ('abc', 'text id', '1')")})
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }
    smstest::TraceCapture trace;
    CFileSMSImpl store(nullptr);
    ASSERT_TRUE(smstest::WaitUntil([&] { return store.IsLoaded(); }));
    CSMSRecordSetImpl* set = store.GetReocrdList();
    // Four rows give two entries: the second 5 is left out in favour of the first, and the text id
    // cannot be read back. Only the latter is logged, so the repeated id passes silently.
    EXPECT_EQ(SetIds(set), (std::vector<int>{5, 6}));
    EXPECT_EQ(Text(set->FindByID(5)->GetContent()), W("first"));
    EXPECT_EQ(trace.Count("ReadRecord Fail"), 1u);  // the text id names no row
}

TEST(LocalStoreLoad, DestroyingTheStoreDuringALoadEndsItPromptly)
{
    smstest::ScopedDataDir dir;
    // Thousands of rows keep the loader busy long enough for the destructor to meet it at work.
    // Each round may catch it at a different point.
    std::vector<CSMSRecordImpl> records(3000, Record("+4912", "a", "20240101000000", 1, 1));
    SeedRows(records);
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        { CFileSMSImpl store(nullptr); }
        // Well below the stop wait's kill after four seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
    // Stopping a load early must leave the table as it was.
    EXPECT_EQ(TableRows().size(), 3000u);
}

TEST(LocalStoreLoad, AnUnusableDatabaseLoadsEmptyAndRefusesEveryWrite)
{
    smstest::ScopedDataDir dir;
    // A directory where the database file should be.
    ASSERT_TRUE(smstest::MakeDir(dir.path() + kLocalDatabaseName));
    smstest::TraceCapture trace;
    CFileSMSImpl store(nullptr);
    // A failed open still ends the load, and the list is empty rather than null. Code that waits
    // for IsLoaded therefore does not hang, and it can use the set without a special case.
    ASSERT_TRUE(smstest::WaitUntil([&] { return store.IsLoaded(); }));
    CSMSRecordSetImpl* set = store.GetReocrdList();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetCount(), 0);

    int total = 0, used = 0;
    EXPECT_EQ(store.GetCapacity(&total, &used), -1);
    // On failure both results are overwritten with -1, so the zeros they started with cannot be
    // mistaken for an empty store.
    EXPECT_EQ(total, -1);
    EXPECT_EQ(used, -1);
    EXPECT_TRUE(trace.Contains("System error: FileManager not initilazed"));

    CSMSRecordImpl record = Record("+4912", "a", "20240101000000", 1, 1);
    int id = -1, count = 1;
    EXPECT_EQ(store.AddRecord(&record, &id, &count), -1);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(store.RemoveRecord(1), -1);
    // Here deleting answers -1, whereas a missing row in a working database answers 0. The result
    // separates a broken store from an absent message.
    EXPECT_EQ(store.DeleteRecord(1), -1);
    record.SetID(1);
    EXPECT_EQ(store.UpdateRecord(&record), -1);
    // The refused add must not leave a copy in the cached set either, or the list would show a
    // message that no table holds.
    EXPECT_EQ(set->GetCount(), 0);
}

TEST(LocalStoreTransaction, BracketsWritesOnTheConnection)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    EXPECT_EQ(store.BeginTransaction(), 0);
    // The refused second begin leaves the first transaction open: both adds run inside it and a
    // single EndTransaction closes it. The next one finds nothing to end and answers -1.
    EXPECT_EQ(store.BeginTransaction(), -1);  // no nesting
    f.Add(Record("+4912", "a", "20240101000000", 1, 1));
    f.Add(Record("+4912", "b", "20240101000000", 1, 1));
    EXPECT_EQ(store.EndTransaction(), 0);
    EXPECT_EQ(store.EndTransaction(), -1);
    // TableRows uses a connection of its own, which sees the two rows only once the transaction
    // has been committed.
    EXPECT_EQ(TableRows().size(), 2u);
}

TEST(LocalStoreTransaction, AReloadInsideTheCallersTransactionDoesNotEndIt)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    ASSERT_EQ(store.BeginTransaction(), 0);
    const int id = f.Add(Record("+4912", "a", "20240101000000", 1, 1));
    store.ReleaseRecordList();
    // Asking for the list after the release reloads it inside the open transaction. The new row is
    // found although it is not committed yet, because the store reads on the connection that wrote
    // it.
    EXPECT_EQ(SetIds(f.Set()), std::vector<int>{id});
    // Had the reload ended the transaction, this call would answer -1, as ending twice does. Any
    // transaction the loader needs must therefore give way to one that is already open.
    EXPECT_EQ(store.EndTransaction(), 0);  // still the caller's to end
}
