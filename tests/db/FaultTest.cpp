// Databases that cannot be used, over-long names, and callers on several threads.
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "DbFixture.h"

namespace dbtest {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The name does more than label failures: the expected answer is chosen by it, so a renamed entry
// needs the same change in RefusedAnswer and in the tests that compare names.
struct Operation {
    const char* name;
    std::function<int(LocalDatabaseMgr&)> call;  // a status; the two tests give 1 for true
};

// Every operation that reads or writes the file, against a table t (a) with row 1.
std::vector<Operation> FileOperations() {
    // The order matters when the calls succeed, because they share one table. UpdateRecord changes
    // row 1 and DeleteRecord removes it, so the lookups of "1" after them run on a table without
    // that row and the final delete by value has nothing left to match.
    return {
        {"IsTableExsis", [](LocalDatabaseMgr& db) { return db.IsTableExsis("t") ? 1 : 0; }},
        {"GennerateTable", [](LocalDatabaseMgr& db) { return db.GennerateTable("t2", {"a"}); }},
        {"ConvertTable",
         [](LocalDatabaseMgr& db) {
             // Asks for a column that t lacks, so the call cannot be met by registering the list
             // alone.
             return db.ConvertTable("t", {"a", "z"});
         }},
        {"GetAllRecordIndex",
         [](LocalDatabaseMgr& db) {
             std::vector<int> ids;
             return db.GetAllRecordIndex("t", ids);
         }},
        {"GetOneRecord",
         [](LocalDatabaseMgr& db) {
             Row row;
             return db.GetOneRecord("t", 1, row);
         }},
        {"AddRecord",
         [](LocalDatabaseMgr& db) {
             int id = 0;
             return db.AddRecord("t", MakeRow({{"a", "new"}}), &id);
         }},
        {"UpdateRecord",
         [](LocalDatabaseMgr& db) {
             return db.UpdateRecord("t", 1, MakeRow({{"a", "changed"}}));
         }},
        {"DeleteRecord", [](LocalDatabaseMgr& db) { return db.DeleteRecord("t", 1); }},
        {"IsValueExsist",
         [](LocalDatabaseMgr& db) { return db.IsValueExsist("t", "a", W("1")) ? 1 : 0; }},
        {"FindRecordsByValues",
         [](LocalDatabaseMgr& db) {
             Names columns{"a"};
             std::vector<WString> values{W("1")};
             return db.FindRecordsByValues("t", columns, values, true);
         }},
        {"GetAllRecordIndexByValue",
         [](LocalDatabaseMgr& db) {
             std::vector<int> ids;
             return db.GetAllRecordIndexByValue("t", "a", W("1"), ids);
         }},
        {"DeleteRecordByValue",
         [](LocalDatabaseMgr& db) { return db.DeleteRecordByValue("t", "a", W("1")); }},
    };
}

// Each operation's answer when the file cannot be used: the two tests false, the rest 1.
int RefusedAnswer(const std::string& name) {
    // A refused test looks just like a true no, so the callers also check the trace for the
    // reason.
    return name == "IsTableExsis" || name == "IsValueExsist" ? 0 : DB_ERROR;
}

class DbFault : public DbTest {
protected:
    // A failed ASSERT in here leaves only this helper, not the test that called it.
    void MakeTable() {
        Open();
        ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
        // The operations address row 1 by number, so the first row has to get exactly that id.
        ASSERT_EQ(1, Add("t", MakeRow({{"a", "1"}})));
        Forget();
    }
    std::string ReadFile(const std::string& path) const {
        // Binary mode keeps Windows from translating line ends, which would spoil a comparison
        // byte by byte. A file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(DbFault, LockedDatabaseFailsAtOnceAndWorksOnceReleased) {
    MakeTable();
    OtherConnection locker(FilePath());
    // In SQLite's rollback-journal modes an exclusive transaction shuts out readers as well as
    // writers, so the plain lookups are refused too.
    ASSERT_EQ(SQLITE_OK, locker.Exec("begin exclusive"));

    const auto start = std::chrono::steady_clock::now();
    for (const Operation& op : FileOperations()) {
        // Cleared for each operation, so that the message found below cannot come from the one
        // before.
        m_trace.Clear();
        EXPECT_EQ(RefusedAnswer(op.name), op.call(m_db)) << op.name;
        EXPECT_TRUE(m_trace.Contains("database is locked")) << op.name;
    }
    // A busy handler would wait for the lock on every statement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    ASSERT_EQ(SQLITE_OK, locker.Exec("commit"));
    // From here on nothing may be logged: the check after the loop expects successful calls to
    // leave the trace empty.
    m_trace.Clear();
    for (const Operation& op : FileOperations()) {
        const int expected = std::string(op.name) == "IsTableExsis" ? 1 : DB_OK;
        if (std::string(op.name) == "IsValueExsist") continue;  // row 1 is gone by then
        EXPECT_EQ(expected, op.call(m_db)) << op.name;
    }
    EXPECT_TRUE(m_trace.Lines().empty());
}

TEST_F(DbFault, ConvertOnALockedDatabaseRegistersNothing) {
    MakeTable();
    OtherConnection locker(FilePath());
    ASSERT_EQ(SQLITE_OK, locker.Exec("begin exclusive"));
    EXPECT_EQ(DB_ERROR, m_db.ConvertTable("t", {"z", "a"}));
    const auto lines = m_trace.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("LocalDatabaseMgr::ConvertTable", lines.back().module);
    EXPECT_EQ("database is locked", lines.back().text);
    // SQLite answers 0 while a transaction is open, so 1 shows that the failed conversion left
    // none behind.
    EXPECT_EQ(1, sqlite3_get_autocommit(m_db.ConnectionForDiagnostics()));

    ASSERT_EQ(SQLITE_OK, locker.Exec("commit"));
    // The list of the create still applies: z was not added and is not read.
    EXPECT_EQ((Pairs{{"a", "1"}}), Cells(ReadRow("t", 1)));
}

TEST_F(DbFault, FileThatIsNotADatabaseFailsEveryStatementAndStaysUntouched) {
    std::string junk(8192, '\0');
    // A fixed start value gives the same bytes in every run. The arithmetic is unsigned, so it
    // wraps without undefined behaviour, and the byte is taken from bit 16 upward because the low
    // bits of such a sequence repeat after a short cycle.
    unsigned state = 12345;
    for (char& c : junk) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    // The temporary stream is closed at the end of this statement, so the whole content is on disk
    // before the manager opens it.
    std::ofstream(FilePath(), std::ios::binary) << junk;

    // Succeeds in spite of the content, because SQLite does not read the file's header until the
    // first statement needs it.
    Open();
    for (const Operation& op : FileOperations()) {
        m_trace.Clear();
        EXPECT_EQ(RefusedAnswer(op.name), op.call(m_db)) << op.name;
        EXPECT_TRUE(m_trace.Contains("file is not a database")) << op.name;
    }
    // Closed before the comparison, so that anything written on closing would be noticed as well.
    EXPECT_EQ(DB_OK, m_db.CloseConnection());
    EXPECT_EQ(junk, ReadFile(FilePath()));
}

TEST_F(DbFault, DeleteRecordTakesATableNameOfAnyLength) {
    Open();
    // The fixed text around the name takes 12 + 12 characters, so a name of 476 brings the
    // statement to 500 before the id and one of 477 to 501; the other two go far beyond that.
    for (size_t length : {476u, 477u, 600u, 5000u}) {
        const std::string table(length, 'n');
        ASSERT_EQ(DB_OK, m_db.GennerateTable(table, {"a"})) << length;
        // The row to keep shows that the condition reached the database whole: a statement cut off
        // before it would empty the table.
        const int keep = Add(table, MakeRow({{"a", "keep"}}));
        const int gone = Add(table, MakeRow({{"a", "gone"}}));
        Forget();
        EXPECT_EQ(DB_OK, m_db.DeleteRecord(table, gone)) << length;
        EXPECT_EQ(std::vector<std::string>{"delete from " + table +
                                           " where id = " + std::to_string(gone)},
                  Statements())
            << length;
        std::vector<int> ids;
        ASSERT_EQ(DB_OK, m_db.GetAllRecordIndex(table, ids));
        EXPECT_EQ(std::vector<int>{keep}, ids) << length;
    }
}

TEST_F(DbFault, CallersOnSeveralThreadsEachGetTheirOwnRows) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"who", "n"}));
    // Recording ends before the threads start; the checks below rest on the rows alone.
    m_recorder.reset();
    constexpr int kThreads = 4, kRows = 50;
    // One list for each thread, so they need no lock; the main thread reads them only after the
    // joins.
    std::vector<std::string> failures[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &failures] {
            for (int n = 0; n < kRows; ++n) {
                const Row row = {STFieldValue("who", W(std::to_string(t).c_str())),
                                 STFieldValue("n", W(std::to_string(n).c_str()))};
                int id = 0;
                if (m_db.AddRecord("t", row, &id) != DB_OK) {
                    failures[t].push_back("add");
                    // Without a new id there is no row to read back.
                    continue;
                }
                // The id handed back must be this thread's row, not another's.
                Row back;
                // Several threads store the same n, so a row swapped between two of them would
                // show in who.
                if (m_db.GetOneRecord("t", id, back) != DB_OK || Cells(back) != Cells(row))
                    failures[t].push_back("row " + std::to_string(id));
                // Registering the same list again while others read it.
                if (m_db.ConvertTable("t", {"who", "n"}) != DB_OK) failures[t].push_back("convert");
            }
        });
    }
    for (std::thread& th : threads) th.join();
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << failures[t].front();
    std::vector<int> ids;
    ASSERT_EQ(DB_OK, m_db.GetAllRecordIndex("t", ids));
    // 4 threads with 50 rows each have to leave 200, which shows that no insert was lost or made
    // twice.
    EXPECT_EQ(static_cast<size_t>(kThreads * kRows), ids.size());
}

}  // namespace
}  // namespace dbtest
