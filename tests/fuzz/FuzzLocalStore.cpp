// The local store loading a database file that an older build or another program wrote:
// its table "SmsLocalRecord" with any subset of the columns, in any order and of any
// declared type, extra columns, odd ids, and cells of any kind (non-numeric integers,
// 13-unit times, huge numbers, NULL, blobs, invalid UTF-8, lone surrogates); or a file
// that is no database at all. The store then reads, recycles, updates, adds (joining
// parts) and deletes, and a second store opened on the same file must load what the first
// one's cached set shows.
// Input:
//   byte 0: bits 0-3 how many of the twelve columns the table has, bits 4-5 the id column
//           (0 AUTOINCREMENT key, 1 plain key, 2 plain INTEGER, 3 none), bit 6 garbage file
//   byte 1: "AutoCleanup": 0 absent, 1 not a number, 2 the 32-bit value that follows,
//           else that value minus 2
//   byte 2: bit 0 read each, bit 1 recycle each, bit 2 update the first, bit 3 delete
//           every other, bit 4 add parts
//   then 24 bytes: the column order and declared types, and the names' letter case
//   then rows while the input lasts (at most 24): an id cell, then one cell per column;
//   a cell is a kind byte (0 NULL, 1 UTF-8 bytes, 2 64-bit integer, 3 double, 4 blob,
//   5 16-bit units, 6 digits) and its data (a length byte first for 1, 4, 5, 6)
// A garbage file takes the bytes after byte 2 (and the AutoCleanup value) as its content.
// The parts added are copies of the loaded messages with their part numbers moved.
#include <sqlite3.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzEnv.h"
#include "FuzzInput.h"
#include "common/StringFunctions.h"
#include "model/RecordValues.h"
#include "model/SMSRecordImpl.h"
#include "model/SMSRecordSetImpl.h"
#include "platform/QovaString.h"
#include "store/FileSMSImpl.h"
#include "store/SMSStoreHost.h"

namespace {

const char* const kDeclaredTypes[] = {"TEXT", "INTEGER", "REAL", "BLOB", ""};

// A cell as the file holds it.
struct Cell {
    int kind = SQLITE_NULL;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;  // text (UTF-8 or not) or blob
    std::vector<unsigned short> units;  // 16-bit text
    bool wide = false;
};

Cell ReadCell(smsfuzz::FuzzInput& in) {
    Cell c;
    switch (in.Byte() % 7) {
        case 0: break;
        case 1: {
            c.kind = SQLITE_TEXT;
            const std::vector<uint8_t> b = in.Take(in.Byte());
            c.bytes.assign(b.begin(), b.end());
            break;
        }
        case 2:
            c.kind = SQLITE_INTEGER;
            c.integer = static_cast<int64_t>(
                static_cast<uint32_t>(in.I32()) |
                (static_cast<uint64_t>(static_cast<uint32_t>(in.I32())) << 32));
            break;
        case 3: {
            c.kind = SQLITE_FLOAT;
            const uint64_t bits = static_cast<uint32_t>(in.I32()) |
                                  (static_cast<uint64_t>(static_cast<uint32_t>(in.I32())) << 32);
            std::memcpy(&c.real, &bits, sizeof bits);
            break;
        }
        case 4: {
            c.kind = SQLITE_BLOB;
            const std::vector<uint8_t> b = in.Take(in.Byte());
            c.bytes.assign(b.begin(), b.end());
            break;
        }
        case 5: {
            c.kind = SQLITE_TEXT;
            c.wide = true;
            const int n = in.Byte();
            for (int i = 0; i < n && in.Remaining() >= 2; ++i) c.units.push_back(in.U16());
            break;
        }
        default: {
            c.kind = SQLITE_TEXT;
            const int n = in.Byte() % 24;
            const uint8_t seed = in.Byte();
            for (int i = 0; i < n; ++i) c.bytes += static_cast<char>('0' + (seed + i * 7) % 10);
            break;
        }
    }
    return c;
}

int Bind(sqlite3_stmt* stmt, int index, const Cell& c) {
    switch (c.kind) {
        case SQLITE_INTEGER: return sqlite3_bind_int64(stmt, index, c.integer);
        case SQLITE_FLOAT: return sqlite3_bind_double(stmt, index, c.real);
        case SQLITE_BLOB:
            return sqlite3_bind_blob(stmt, index, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                     SQLITE_TRANSIENT);
        case SQLITE_TEXT:
            if (c.wide)
                return sqlite3_bind_text16(stmt, index, c.units.data(),
                                           static_cast<int>(c.units.size() * 2), SQLITE_TRANSIENT);
            return sqlite3_bind_text(stmt, index, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                     SQLITE_TRANSIENT);
        default: return sqlite3_bind_null(stmt, index);
    }
}

// One row of the file as the store will see it: the id cell and the texts of the twelve
// columns in their fixed order (null for NULL or a missing column).
struct FileRow {
    bool integerId = false;
    int64_t id = 0;
    std::vector<std::unique_ptr<std::string>> texts;
};

// The record a row must become: every field from the text of its column, by column order.
CSMSRecordImpl Expected(const FileRow& row) {
    auto text = [&row](size_t i) {
        return row.texts[i] ? MultiByteToWide(row.texts[i]->c_str(), CP_UTF8_PAGE) : WString();
    };
    auto number = [&text](size_t i) { return QOVA_wtoi(text(i).c_str()); };
    CSMSRecordImpl r(static_cast<int>(row.id));
    r.SetNumber(text(0).c_str());
    r.SetContent(text(1).c_str());
    r.SetTime(text(2).c_str());
    r.SetUnread(number(3));
    r.SetPosition(number(4));
    r.SetSendResult(number(5));
    r.SetMsgType(number(6));
    r.SetLongMsgInfo(number(7), number(8), number(9));
    r.SetInitialPosition(number(10));
    r.SetPriority(number(11));
    return r;
}

bool SameFields(const ISMSRecord& a, const ISMSRecord& b, bool withClass) {
    int a1, a2, a3, b1, b2, b3;
    a.GetLongMsgInfo(&a1, &a2, &a3);
    b.GetLongMsgInfo(&b1, &b2, &b3);
    return MakeWString(a.GetNumber()) == MakeWString(b.GetNumber()) &&
           MakeWString(a.GetContent()) == MakeWString(b.GetContent()) &&
           MakeWString(a.GetTime()) == MakeWString(b.GetTime()) && a.GetUnread() == b.GetUnread() &&
           a.GetPosition() == b.GetPosition() && a.GetSendResult() == b.GetSendResult() &&
           a.GetMsgType() == b.GetMsgType() && a.GetID() == b.GetID() && a1 == b1 && a2 == b2 &&
           a3 == b3 && a.GetInitialPosition() == b.GetInitialPosition() &&
           a.GetPriority() == b.GetPriority() && (!withClass || a.GetMsgClass() == b.GetMsgClass());
}

std::string Describe(const ISMSRecord& r) {
    int a, b, c;
    r.GetLongMsgInfo(&a, &b, &c);
    char ints[200];
    snprintf(ints, sizeof ints, " unread %d pos %d result %d type %d id %d long %d/%d/%d initial %d prio %d class %d",
             r.GetUnread(), r.GetPosition(), r.GetSendResult(), r.GetMsgType(), r.GetID(), a, b, c,
             r.GetInitialPosition(), r.GetPriority(), r.GetMsgClass());
    return "number [" + WideToMultiByte(r.GetNumber(), 0) + "] content [" +
           WideToMultiByte(r.GetContent(), 0) + "] time [" + WideToMultiByte(r.GetTime(), 0) + "]" + ints;
}

// Both records as text when they differ, before the check fails.
bool SameOrShown(const ISMSRecord& a, const ISMSRecord& b) {
    if (SameFields(a, b, false)) return true;
    fprintf(stderr, "cached:   %s\nreloaded: %s\n", Describe(a).c_str(), Describe(b).c_str());
    return false;
}

std::string DbPath() { return smsfuzz::WorkDir() + kLocalDatabaseName; }

void RemoveDb() {
    remove(DbPath().c_str());
    remove((DbPath() + "-journal").c_str());
}

// Every row of the file, read through a connection of its own; empty when the file or the
// table cannot be read.
std::vector<FileRow> ReadFile(const std::vector<bool>& present, bool hasId) {
    std::vector<FileRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open(DbPath().c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    std::string sql = std::string("select ") + (hasId ? "id" : "0");
    const std::vector<std::string>& columns = LocalTableColumns();
    for (size_t i = 0; i < columns.size(); ++i) sql += present[i] ? "," + columns[i] : ",NULL";
    sql += " from " + std::string(kLocalTableName);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            FileRow row;
            row.integerId = hasId && sqlite3_column_type(stmt, 0) == SQLITE_INTEGER;
            row.id = sqlite3_column_int64(stmt, 0);
            for (size_t i = 0; i < columns.size(); ++i) {
                const unsigned char* t = sqlite3_column_text(stmt, static_cast<int>(i + 1));
                // The table manager reads cells as C strings.
                row.texts.emplace_back(t != nullptr ? new std::string(reinterpret_cast<const char*>(t))
                                                    : nullptr);
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Whether the table's rows can be named by id (an empty file becomes a fresh database
// with the store's own table; a garbage one, or a table without id, cannot).
bool IdsReadable() {
    sqlite3* db = nullptr;
    bool ok = false;
    if (sqlite3_open(DbPath().c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = std::string("select id from ") + kLocalTableName + " limit 1";
        ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return ok;
}

int64_t CountRows() {
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open(DbPath().c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = std::string("select count(*) from ") + kLocalTableName;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

// A store host that checks every record event of a join: the absorbed part is handed
// over while its row can still be read.
class Host : public ISMSStoreHost {
public:
    void ReadNewMsgLock() override {}
    void ReadNewMsgUnlock() override {}
    bool MoveToLocal(const SMReadRecord*) override { return false; }
    bool NotifyMMS(const SMReadRecord*) override { return false; }
    void NotifyEvent(ISMSRecord* record, int code) override {
        FUZZ_CHECK(code == 20410);
        if (record == nullptr || store == nullptr) return;
        CSMSRecordImpl row(record->GetID());
        FUZZ_CHECK(store->GetRecord(&row) == 0);
    }
    void SplitContent(const unsigned short*, std::vector<SMS_PARAM>&) override {}
    void SplitRecipients(const unsigned short*, std::vector<WString>&) override {}
    CFileSMSImpl* store = nullptr;
};

// Lets the store's own loader do the first load: the loader has then ended, or is about
// to, by the time the store goes, so its destruction does not wait out a poll period.
CSMSRecordSetImpl* LoadedSet(CFileSMSImpl& store) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!store.IsLoaded()) {
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
        std::this_thread::yield();
    }
    return store.GetReocrdList();
}

std::vector<CSMSRecordImpl> Entries(CSMSRecordSetImpl* set) {
    std::vector<CSMSRecordImpl> out;
    if (set == nullptr) return out;
    for (int more = set->MoveFirst(); more == 0; more = set->MoveNext()) {
        std::unique_ptr<ISMSRecord, void (*)(ISMSRecord*)> copy(
            set->GetRecordCopy(set->GetID()), [](ISMSRecord* r) { if (r) r->Release(); });
        FUZZ_CHECK(copy != nullptr);
        out.emplace_back(copy.get());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    smsfuzz::WorkDir();
    smsfuzz::FuzzInput in(data, size);
    const uint8_t layout = in.Byte();
    const uint8_t cleanup = in.Byte();
    const uint8_t actions = in.Byte();
    const size_t columnCount = std::min<size_t>(layout & 15, 12);
    const int idKind = (layout >> 4) & 3;
    const bool garbage = (layout & 64) != 0;
    // A table whose id is the row id, as the store makes it. With a plain id column (an
    // other program's table) the ids of new rows stay empty, so such rows are not found
    // again; that table is fuzzed for crashes only.
    const bool keyed = !garbage && idKind <= 1;

    std::string ini = "[CBSSettingPlugin]\n";
    int days = 0;
    if (cleanup == 1) ini += "AutoCleanup=x7\n";
    if (cleanup == 2) days = in.I32();
    if (cleanup > 2) days = cleanup - 2;
    if (cleanup >= 2) ini += "AutoCleanup=" + std::to_string(days) + "\n";
    smsfuzz::WriteSettings(ini);

    RemoveDb();
    const std::vector<std::string>& columns = LocalTableColumns();
    std::vector<bool> present(columns.size(), false);
    // A column declared INTEGER or REAL turns the texts written into it into numbers
    // ("+4912" into 4912), so such a table does not give back what the store wrote.
    bool numeric = false;
    if (garbage) {
        const std::vector<uint8_t> bytes = in.Take(in.Remaining());
        smsfuzz::WriteFile(DbPath(), bytes.data(), bytes.size());
    } else {
        // Which columns, in which order, of which declared type, in which letter case.
        std::vector<size_t> order(columns.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        uint8_t shape[24];
        in.Bytes(shape, sizeof shape);
        for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[shape[i] % (i + 1)]);
        std::vector<size_t> used(order.begin(), order.begin() + static_cast<long>(columnCount));
        std::string ddl = std::string("create table ") + kLocalTableName + " (";
        const char* idDecl[] = {"id INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE NOT NULL",
                                "id INTEGER PRIMARY KEY", "id INTEGER", nullptr};
        std::vector<std::string> parts;
        if (idDecl[idKind] != nullptr) parts.push_back(idDecl[idKind]);
        for (size_t k = 0; k < used.size(); ++k) {
            std::string name = columns[used[k]];
            if (shape[12 + k] & 1)
                std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            const int type = (shape[12 + k] >> 1) % 5;
            numeric = numeric || type == 1 || type == 2;
            parts.push_back(name + " " + kDeclaredTypes[type]);
            present[used[k]] = true;
        }
        if (shape[0] & 1) parts.push_back("EXTRA TEXT");
        if (parts.empty()) parts.push_back("EXTRA TEXT");
        for (size_t k = 0; k < parts.size(); ++k) ddl += (k ? "," : "") + parts[k];
        ddl += ")";

        sqlite3* db = nullptr;
        FUZZ_CHECK(sqlite3_open(DbPath().c_str(), &db) == SQLITE_OK);
        FUZZ_CHECK(sqlite3_exec(db, ddl.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
        std::string insert = std::string("insert into ") + kLocalTableName + " (";
        std::string marks;
        std::vector<std::string> names;
        if (idKind != 3) names.push_back("id");
        for (size_t k : used) names.push_back(columns[k]);
        if (names.empty()) names.push_back("EXTRA");
        for (size_t k = 0; k < names.size(); ++k) {
            insert += (k ? "," : "") + names[k];
            marks += k ? ",?" : "?";
        }
        insert += ") values (" + marks + ")";
        sqlite3_stmt* stmt = nullptr;
        FUZZ_CHECK(sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr) == SQLITE_OK);
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        for (int r = 0; r < 24 && in.Remaining() > 0; ++r) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            for (size_t k = 0; k < names.size(); ++k) Bind(stmt, static_cast<int>(k + 1), ReadCell(in));
            sqlite3_step(stmt);  // a duplicate or NULL key is refused: that row is not there
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    const std::vector<FileRow> rows = garbage ? std::vector<FileRow>() : ReadFile(present, idKind != 3);

    Host host;
    std::vector<CSMSRecordImpl> cached;
    {
        CFileSMSImpl store(&host);
        host.store = &store;
        CSMSRecordSetImpl* set = LoadedSet(store);
        FUZZ_CHECK(set == store.GetReocrdList());
        std::vector<CSMSRecordImpl> loaded = Entries(set);

        // Every entry is a row of the file read by column order, and every row the store can
        // address is an entry (broadcasts the clean-up removed aside).
        std::map<int, std::vector<const FileRow*>> byId;
        for (const FileRow& row : rows)
            if (row.integerId && row.id >= INT32_MIN && row.id <= INT32_MAX)
                byId[static_cast<int>(row.id)].push_back(&row);
        std::map<int, int> seen;
        for (const CSMSRecordImpl& entry : loaded) {
            FUZZ_CHECK(++seen[entry.GetID()] == 1);
            FUZZ_CHECK(entry.GetMsgClass() == SMS_RECORD_DEFAULT_CLASS);
            bool matches = false;
            for (const FileRow* row : byId[entry.GetID()]) matches = matches || SameFields(entry, Expected(*row), false);
            FUZZ_CHECK(matches);
        }
        for (const auto& id : byId) {
            if (id.first == SMS_ID_NONE || seen.count(id.first) != 0) continue;
            bool cleaned = days > 0;
            for (const FileRow* row : id.second)
                cleaned = cleaned && Expected(*row).GetInitialPosition() == SMS_POS_CBS;
            FUZZ_CHECK(cleaned);
        }

        int total = 0, usedRows = 0;
        if (store.GetCapacity(&total, &usedRows) == 0) {
            FUZZ_CHECK(total == 10000);
            FUZZ_CHECK(usedRows == CountRows());
        }

        if (actions & 1) {
            for (const CSMSRecordImpl& entry : loaded) {
                CSMSRecordImpl read(entry.GetID());
                read.SetMsgClass(1);
                FUZZ_CHECK(store.GetRecord(&read) == 0);
                FUZZ_CHECK(read.GetMsgClass() == 1);
                read.SetMsgClass(entry.GetMsgClass());
                FUZZ_CHECK(SameFields(read, entry, true));
            }
        }
        if (actions & 2) {
            for (const CSMSRecordImpl& entry : loaded) {
                const int p = entry.GetPosition();
                const bool refused = p == SMS_POS_RECYCLE || p == SMS_POS_REPORT ||
                                     p == SMS_POS_CBS || entry.GetInitialPosition() == SMS_POS_CBS;
                const int rc = store.RemoveRecord(entry.GetID());
                if (refused) FUZZ_CHECK(rc == -1);
                CSMSRecordImpl after(entry.GetID());
                if (rc == 0 && store.GetRecord(&after) == 0) {
                    FUZZ_CHECK(after.GetPosition() == SMS_POS_RECYCLE);
                    FUZZ_CHECK(after.GetUnread() != 1);
                }
            }
        }
        if ((actions & 4) && !loaded.empty()) {
            CSMSRecordImpl changed(loaded.front());
            changed.SetContent(W("changed").c_str());
            changed.SetMsgClass(0);
            store.UpdateRecord(&changed);
        }
        if (actions & 8) {
            // 0 also for an id without a row, as long as the table can be read; the table
            // manager takes no id 0, which a foreign file may hold.
            const bool readable = IdsReadable();
            for (size_t i = 0; i < loaded.size(); i += 2) {
                const int id = loaded[i].GetID();
                FUZZ_CHECK(store.DeleteRecord(id) == (readable && id != 0 ? 0 : -1));
            }
            FUZZ_CHECK(store.DeleteRecord(INT32_MIN) == (readable ? 0 : -1));
        }
        if (actions & 16) {
            // Parts of the messages the rows hold, to be joined with what is stored.
            for (size_t i = 0; i < loaded.size() && i < 6; ++i) {
                CSMSRecordImpl part(loaded[i]);
                int ref = 0, tot = 0, pack = 0;
                part.GetLongMsgInfo(&ref, &tot, &pack);
                part.SetID(SMS_ID_NONE);
                part.SetLongMsgInfo(ref, tot, static_cast<int>(static_cast<uint32_t>(pack) + static_cast<uint32_t>(i % 3) - 1u));
                part.SetMsgClass(static_cast<int>(i % 5));
                int ids[2] = {-7, -7};
                int count = i % 4 == 3 ? 0 : 1;
                const int initial = part.GetInitialPosition();
                const bool shownOnly = part.GetMsgClass() == 0 &&
                                       (initial == SMS_POS_INBOX || initial == SMS_POS_SIM_RECEIVED ||
                                        initial == SMS_POS_ME_RECEIVED);
                const int presetCount = count;
                const int rc = store.AddRecord(&part, ids, &count);
                FUZZ_CHECK(rc == 0 || rc == -1);
                // A received class-0 message is not kept, and nothing is written back.
                if (shownOnly) FUZZ_CHECK(rc == 0 && ids[0] == -7 && count == presetCount);
                // Only a key column is the row id that an insert reports.
                if (rc == 0 && !shownOnly && count == 1 && keyed) {
                    CSMSRecordImpl row(ids[0]);
                    FUZZ_CHECK(store.GetRecord(&row) == 0);
                }
                FUZZ_CHECK(ids[1] == -7);
            }
        }
        cached = Entries(store.GetReocrdList());
        host.store = nullptr;
    }

    // What the first store's set shows is what the file holds.
    if (keyed && !numeric) {
        CFileSMSImpl again(&host);
        host.store = &again;
        std::vector<CSMSRecordImpl> reloaded = Entries(LoadedSet(again));
        host.store = nullptr;
        auto byIdOrder = [](const CSMSRecordImpl& a, const CSMSRecordImpl& b) { return a.GetID() < b.GetID(); };
        auto keep = [days](const CSMSRecordImpl& r) {
            return !(days > 0 && r.GetInitialPosition() == SMS_POS_CBS) && r.GetID() != SMS_ID_NONE;
        };
        std::vector<CSMSRecordImpl> a, b;
        std::copy_if(cached.begin(), cached.end(), std::back_inserter(a), keep);
        std::copy_if(reloaded.begin(), reloaded.end(), std::back_inserter(b), keep);
        std::sort(a.begin(), a.end(), byIdOrder);
        std::sort(b.begin(), b.end(), byIdOrder);
        FUZZ_CHECK(a.size() == b.size());
        for (size_t i = 0; i < a.size(); ++i) FUZZ_CHECK(SameOrShown(a[i], b[i]));
    }
    RemoveDb();
    return 0;
}
