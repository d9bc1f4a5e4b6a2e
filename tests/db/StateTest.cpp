// The manager's states (never opened, open, closed) and the order of its argument tests.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "DbFixture.h"
#include "TestPlatform.h"

namespace dbtest {
namespace {

// Pairs one manager call with the label printed when its check fails. The manager is passed in at
// call time, so the same list can run against a manager that was never opened, is open or has been
// closed.
struct StatusCase {
    const char* name;
    std::function<int(LocalDatabaseMgr&)> call;
};

// Every operation that answers a status, with arguments it would accept.
std::vector<StatusCase> StatusOperations() {
    // The order matters on an open manager. Each BeginTransaction is ended by the RollBack or
    // EndTransaction that follows it, so no transaction is still open when ConvertTable begins its
    // own, and AddRecord precedes the update and delete of id 1.
    return {
        {"BeginTransaction", [](LocalDatabaseMgr& db) { return db.BeginTransaction(); }},
        {"RollBack", [](LocalDatabaseMgr& db) { return db.RollBack(); }},
        {"BeginTransaction again", [](LocalDatabaseMgr& db) { return db.BeginTransaction(); }},
        {"EndTransaction", [](LocalDatabaseMgr& db) { return db.EndTransaction(); }},
        {"GennerateTable", [](LocalDatabaseMgr& db) { return db.GennerateTable("t2", {"a"}); }},
        {"ConvertTable",
         [](LocalDatabaseMgr& db) {
             // In the open-state test column a already exists in t and z does not. The call must
             // answer DB_OK for that mix, so an existing column is no failure.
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
             // This runs before AddRecord, so on a fresh table no row has id 1. A missing row
             // still answers DB_OK.
             return db.GetOneRecord("t", 1, row);
         }},
        {"GetAllRecords",
         [](LocalDatabaseMgr& db) {
             return db.GetAllRecords("t", [](int, const Row&) { return true; });
         }},
        {"AddRecord",
         [](LocalDatabaseMgr& db) {
             int id = 0;
             // On a fresh t the first AUTOINCREMENT id is 1, which is the id that UpdateRecord and
             // DeleteRecord use next.
             return db.AddRecord("t", MakeRow({{"a", "1"}}), &id);
         }},
        {"UpdateRecord",
         [](LocalDatabaseMgr& db) {
             return db.UpdateRecord("t", 1, MakeRow({{"a", "2"}}));
         }},
        {"DeleteRecord", [](LocalDatabaseMgr& db) { return db.DeleteRecord("t", 1); }},
        {"FindRecordsByValues",
         [](LocalDatabaseMgr& db) {
             Names columns{"a"};
             std::vector<WString> values{W("1")};
             // On an open manager the row's a has by now gone from 1 to 2 and the row has been
             // deleted, so nothing matches. DB_OK says that the search ran, not that it found a
             // row.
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

// Calls whose arguments every state refuses before any statement runs.
std::vector<StatusCase> InvalidArgumentCalls() {
    // Each entry spoils one argument and keeps the rest acceptable, so a refusal points to the
    // argument its label names. The status depends on the state: DB_NOT_OPENED before the first
    // open, DB_INVALID_PARAM once open and also after a close.
    return {
        {"GennerateTable empty name",
         [](LocalDatabaseMgr& db) { return db.GennerateTable("", {"a"}); }},
        {"GennerateTable no columns",
         [](LocalDatabaseMgr& db) { return db.GennerateTable("t", {}); }},
        {"GetAllRecordIndex empty name",
         [](LocalDatabaseMgr& db) {
             std::vector<int> ids;
             return db.GetAllRecordIndex("", ids);
         }},
        {"GetOneRecord empty name",
         [](LocalDatabaseMgr& db) {
             Row out;
             return db.GetOneRecord("", 1, out);
         }},
        {"GetAllRecords empty name",
         [](LocalDatabaseMgr& db) {
             return db.GetAllRecords("", [](int, const Row&) { return true; });
         }},
        {"GetAllRecords no visitor",
         [](LocalDatabaseMgr& db) { return db.GetAllRecords("t", nullptr); }},
        {"AddRecord empty name",
         [](LocalDatabaseMgr& db) {
             int id = 0;
             return db.AddRecord("", MakeRow({{"a", "1"}}), &id);
         }},
        {"AddRecord no fields",
         [](LocalDatabaseMgr& db) {
             int id = 0;
             return db.AddRecord("t", {}, &id);
         }},
        {"AddRecord null id",
         [](LocalDatabaseMgr& db) {
             // The id pointer is required. Without it the row is not inserted at all, which the
             // empty id list in the argument-order test confirms.
             return db.AddRecord("t", MakeRow({{"a", "1"}}), nullptr);
         }},
        {"UpdateRecord empty name",
         [](LocalDatabaseMgr& db) {
             return db.UpdateRecord("", 1, MakeRow({{"a", "1"}}));
         }},
        {"UpdateRecord id 0",
         [](LocalDatabaseMgr& db) {
             // Only id 0 is refused here. Negative ids are passed on to the database, as
             // IdsAreWrittenInDecimal shows with -1 and the smallest int.
             return db.UpdateRecord("t", 0, MakeRow({{"a", "1"}}));
         }},
        {"DeleteRecord empty name", [](LocalDatabaseMgr& db) { return db.DeleteRecord("", 1); }},
        {"DeleteRecord id 0", [](LocalDatabaseMgr& db) { return db.DeleteRecord("t", 0); }},
        {"FindRecordsByValues empty name",
         [](LocalDatabaseMgr& db) {
             Names columns{"a"};
             std::vector<WString> values{W("1")};
             return db.FindRecordsByValues("", columns, values, true);
         }},
        {"FindRecordsByValues lengths differ",
         [](LocalDatabaseMgr& db) {
             Names columns{"a", "b"};
             std::vector<WString> values{W("1")};
             // Two columns against one value leave b with nothing to compare to. Equal lengths are
             // accepted even when both are zero, which selects the whole table.
             return db.FindRecordsByValues("t", columns, values, false);
         }},
        {"GetAllRecordIndexByValue empty name",
         [](LocalDatabaseMgr& db) {
             std::vector<int> ids;
             return db.GetAllRecordIndexByValue("", "a", W("1"), ids);
         }},
        {"DeleteRecordByValue empty name",
         [](LocalDatabaseMgr& db) { return db.DeleteRecordByValue("", "a", W("1")); }},
        {"DeleteRecordByValue empty column",
         [](LocalDatabaseMgr& db) { return db.DeleteRecordByValue("t", "", W("1")); }},
    };
}

class DbState : public DbTest {
protected:
    // A table t (a, b) with one row, then the connection closed.
    void OpenFillAndClose() {
        Open();
        // A failing ASSERT returns from this helper only, and the calling test carries on with its
        // next line.
        ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a", "b"}));
        Add("t", MakeRow({{"a", "1"}, {"b", "2"}}));
        ASSERT_EQ(DB_OK, m_db.CloseConnection());
        // Released after the close, when the manager no longer reports the connection, so the
        // recorder's destructor does not touch the trace of a closed handle.
        m_recorder.reset();
        // Drops what the setup may have logged, so the empty-log check in ExpectEveryOperation
        // covers only the calls made there.
        m_trace.Clear();
    }

    // Every status operation gives expected; the two tests give false; nothing is logged.
    void ExpectEveryOperation(int expected) {
        // EXPECT rather than ASSERT lets the loop reach the remaining operations after a mismatch,
        // and the label tells which one differed.
        for (const StatusCase& c : StatusOperations()) EXPECT_EQ(expected, c.call(m_db)) << c.name;
        EXPECT_FALSE(m_db.IsTableExsis("t"));
        EXPECT_FALSE(m_db.IsValueExsist("t", "a", W("1")));
        // Closing, and converting with an empty column list, answer DB_OK whatever expected is,
        // which is why they stand apart from the list above.
        EXPECT_EQ(DB_OK, m_db.CloseConnection());
        EXPECT_EQ(DB_OK, m_db.ConvertTable("t", {}));
        EXPECT_TRUE(m_trace.Lines().empty());
    }
};

TEST_F(DbState, NeverOpenedAnswersNotOpenedSaveCloseAndEmptyConvert) {
    ExpectEveryOperation(DB_NOT_OPENED);
    EXPECT_EQ(nullptr, m_db.ConnectionForDiagnostics());
    // None of the calls above may open the database as a side effect, since that would have
    // created the file.
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
}

TEST_F(DbState, ClosedAnswersErrorNotNotOpened) {
    OpenFillAndClose();
    EXPECT_EQ(nullptr, m_db.ConnectionForDiagnostics());
    // The file holds t with a row whose a is 1, the very value the helper looks for. The errors
    // and false answers therefore come from the missing connection, not from missing data.
    ExpectEveryOperation(DB_ERROR);
    EXPECT_EQ(DB_OK, m_db.CloseConnection());  // a second close has nothing to do
}

TEST_F(DbState, OpenRunsEveryOperation) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    // One pass over the list on one connection, so each call sees what the earlier ones did to t.
    for (const StatusCase& c : StatusOperations()) EXPECT_EQ(DB_OK, c.call(m_db)) << c.name;
    EXPECT_TRUE(m_db.IsTableExsis("t"));
    EXPECT_TRUE(m_trace.Lines().empty());
}

TEST_F(DbState, FirstOpenCreatesTheFileAndLogsNothing) {
    EXPECT_EQ(DB_OK, m_db.OpenConnection(kFile));
    EXPECT_TRUE(std::filesystem::exists(FilePath()));
    EXPECT_TRUE(m_trace.Lines().empty());
}

TEST_F(DbState, SecondOpenWithAnotherNameKeepsTheFirstConnection) {
    Open("first");
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    sqlite3* first = m_db.ConnectionForDiagnostics();

    EXPECT_EQ(DB_OK, m_db.OpenConnection("second"));
    EXPECT_EQ(first, m_db.ConnectionForDiagnostics());
    // The second name is ignored while a connection is open: the handle stays the same, no second
    // file appears and t is still found. The call still answers DB_OK and leaves one log line,
    // unlike a first open, which logs nothing.
    EXPECT_FALSE(std::filesystem::exists(FilePath("second")));
    EXPECT_TRUE(m_db.IsTableExsis("t"));
    const auto lines = m_trace.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(4, lines[0].level);
    EXPECT_EQ("LocalDatabaseMgr::OpenConnection", lines[0].module);
    EXPECT_EQ("Open DataBase Successful", lines[0].text);
}

TEST_F(DbState, ReopenAfterCloseOpensTheFileAgainWithTheRegisteredLists) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a", "b"}));
    const int id = Add("t", MakeRow({{"a", "1"}, {"b", "2"}}));
    // Registered in an order other than the file's, so the fallback "*" would differ.
    ASSERT_EQ(DB_OK, m_db.ConvertTable("t", {"b", "a"}));
    ASSERT_EQ(DB_OK, m_db.CloseConnection());

    ASSERT_EQ(DB_OK, m_db.OpenConnection(kFile));
    // A recorder attaches to the connection the manager has when it is built, so recording has to
    // start after the reopen to see the new connection's statements.
    Record();
    // The table was created as a, b, so "*" would give a=1 before b=2. Reading b=2 first, through
    // "select b,a", shows that the list given to ConvertTable outlived the close.
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"b", "2"}, {"a", "1"}}),
              Cells(ReadRow("t", id)));
    EXPECT_EQ(std::vector<std::string>{"select b,a from t where id = " + std::to_string(id)},
              Statements());
}

TEST_F(DbState, CloseRefusedByTheDatabaseKeepsTheConnection) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    sqlite3_stmt* pending = nullptr;
    // A prepared statement that is not finalized makes SQLite refuse to close its connection,
    // which forces the failure without any change to the manager.
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(m_db.ConnectionForDiagnostics(), "select a from t", -1,
                                            &pending, nullptr));

    EXPECT_EQ(DB_ERROR, m_db.CloseConnection());
    const auto lines = m_trace.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(2, lines[0].level);
    EXPECT_EQ("LocalDatabaseMgr::OpenConnection", lines[0].module);
    EXPECT_EQ("Close DataBase Failed!", lines[0].text);
    EXPECT_TRUE(m_db.IsTableExsis("t"));

    // Finalizing removes the only obstacle, so the same close now succeeds. It must come before
    // that close for the test to end with no connection left.
    sqlite3_finalize(pending);
    EXPECT_EQ(DB_OK, m_db.CloseConnection());
    EXPECT_EQ(nullptr, m_db.ConnectionForDiagnostics());
}

// Not opened comes first, then the operation's own argument tests, then the connection.
TEST_F(DbState, ArgumentTestsComeAfterNotOpenedAndBeforeTheConnection) {
    const std::vector<StatusCase> bad = InvalidArgumentCalls();

    // The manager has not been opened yet, so even a bad argument is answered with DB_NOT_OPENED.
    for (const StatusCase& c : bad) EXPECT_EQ(DB_NOT_OPENED, c.call(m_db)) << c.name;
    // OpenConnection is the exception to that order: it is the call that leaves the never opened
    // state, so its empty name is refused at once.
    EXPECT_EQ(DB_INVALID_PARAM, m_db.OpenConnection(""));

    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    // Forgets the statements of the setup, so the empty list checked below speaks for the refused
    // calls alone.
    Forget();
    for (const StatusCase& c : bad) EXPECT_EQ(DB_INVALID_PARAM, c.call(m_db)) << c.name;
    EXPECT_EQ(DB_INVALID_PARAM, m_db.OpenConnection(""));
    EXPECT_TRUE(Statements().empty());
    std::vector<int> ids;
    // A second proof besides the statement list: t is still empty, so no refused AddRecord left a
    // row behind.
    ASSERT_EQ(DB_OK, m_db.GetAllRecordIndex("t", ids));
    EXPECT_TRUE(ids.empty());

    ASSERT_EQ(DB_OK, m_db.CloseConnection());
    // With valid arguments a closed manager answers DB_ERROR. Getting DB_INVALID_PARAM here shows
    // that the arguments are tested before the connection.
    for (const StatusCase& c : bad) EXPECT_EQ(DB_INVALID_PARAM, c.call(m_db)) << c.name;
    EXPECT_TRUE(m_trace.Lines().empty());
}

TEST_F(DbState, EmptyArgumentsMakeTheTestsFalseWithoutAStatement) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    Add("t", MakeRow({{"a", "1"}}));
    Forget();
    EXPECT_FALSE(m_db.IsTableExsis(""));
    EXPECT_FALSE(m_db.IsValueExsist("", "a", W("1")));
    EXPECT_FALSE(m_db.IsValueExsist("t", "", W("1")));
    // No row has an empty a, so a query would answer false as well. The empty statement list below
    // is what shows that the argument alone decided.
    EXPECT_FALSE(m_db.IsValueExsist("t", "a", W("")));
    EXPECT_TRUE(Statements().empty());
    EXPECT_TRUE(m_trace.Lines().empty());
}

// Runs callback on the thread that runs a statement, while that statement runs.
struct InsideStatement {
    static int Trace(unsigned, void* context, void*, void*) {
        auto* self = static_cast<InsideStatement*>(context);
        // The trace fires for each statement that starts on the connection. The flag is set before
        // the callback runs, so the callback runs for the first one only.
        if (!self->ran) {
            self->ran = true;
            self->callback();
        }
        return 0;
    }
    std::function<void()> callback;
    bool ran = false;
};

// Even the calls that answer from their arguments alone wait while another caller's
// operation holds the manager.
TEST_F(DbState, EveryOperationWaitsForTheOperationInProgress) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    // A connection has one trace callback. The recorder must go first, because its destructor
    // clears the trace while the connection is still current and would remove the one installed
    // below.
    m_recorder.reset();
    const std::vector<StatusCase> calls = InvalidArgumentCalls();
    // Sized before the threads start and never resized, so each thread writes its own element
    // without a lock.
    std::vector<int> results(calls.size(), -1);
    std::atomic<int> finished{0};
    std::atomic<bool> finishedEarly{false};
    std::vector<std::thread> others;

    InsideStatement inside;
    inside.callback = [&] {
        // The threads start from inside the running insert, when AddRecord already holds the
        // manager. The index is captured by value because the loop changes it while they run.
        for (size_t i = 0; i < calls.size(); ++i)
            others.emplace_back([&, i] {
                results[i] = calls[i].call(m_db);
                ++finished;
            });
        // None may finish while this statement runs; the wait ends early if one does.
        finishedEarly =
            smstest::WaitUntil([&] { return finished.load() > 0; }, std::chrono::milliseconds(200));
    };
    sqlite3* connection = m_db.ConnectionForDiagnostics();
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, &InsideStatement::Trace, &inside);
    int id = 0;
    // Runs on this thread and triggers the callback, which returns before the insert proceeds. A
    // passing run spends the full 200 ms there, because no other call can finish.
    EXPECT_EQ(DB_OK, m_db.AddRecord("t", MakeRow({{"a", "1"}}), &id));
    // Joined only after AddRecord has returned and given up the manager. Joining inside the
    // callback would deadlock, since the threads wait for the very operation that would be waiting
    // for them.
    for (std::thread& other : others) other.join();
    // The trace holds a pointer to the local variable inside, so it is removed before that
    // variable goes out of scope.
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);

    ASSERT_TRUE(inside.ran);
    EXPECT_FALSE(finishedEarly.load());
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(DB_INVALID_PARAM, results[i]) << calls[i].name;
}

// A data directory that cannot hold a file: its parent is a regular file, which fails for
// every user, root included.
class DbUnusableDirectory : public DbTest {
protected:
    void PointDataDirBelowAFile() {
        const std::string blocker = m_dir.path() + "blocker";
        // The temporary stream closes at the end of this statement, so the regular file exists
        // before the variable names a directory beneath it.
        std::ofstream(blocker) << "not a directory";
        smstest::SetEnv("SMS_PLUGIN_DATA_DIR", blocker + "/data/");
    }
    void RestoreDataDir() { smstest::SetEnv("SMS_PLUGIN_DATA_DIR", m_dir.path()); }
};

TEST_F(DbUnusableDirectory, FirstOpenFailsAndLeavesTheManagerNeverOpened) {
    PointDataDirBelowAFile();
    EXPECT_EQ(DB_ERROR, m_db.OpenConnection(kFile));
    const auto lines = m_trace.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(2, lines[0].level);
    EXPECT_EQ("LocalDatabaseMgr::OpenConnection", lines[0].module);
    EXPECT_EQ("Open DataBase Failed!", lines[0].text);
    EXPECT_EQ(nullptr, m_db.ConnectionForDiagnostics());
    // DB_NOT_OPENED rather than DB_ERROR: a failed first open does not count as having been
    // opened.
    EXPECT_EQ(DB_NOT_OPENED, m_db.BeginTransaction());

    RestoreDataDir();
    // The same manager succeeds once the variable is restored, so the directory is looked up again
    // at this open and the earlier failure leaves nothing behind.
    EXPECT_EQ(DB_OK, m_db.OpenConnection(kFile));
    EXPECT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
}

TEST_F(DbUnusableDirectory, ReopenFailsAndLeavesTheManagerClosed) {
    Open();
    ASSERT_EQ(DB_OK, m_db.CloseConnection());
    m_recorder.reset();
    PointDataDirBelowAFile();
    EXPECT_EQ(DB_ERROR, m_db.OpenConnection(kFile));
    EXPECT_TRUE(m_trace.Contains("Open DataBase Failed!"));
    // The counterpart of the failed first open: a manager that was once open answers DB_ERROR
    // after a failed reopen, and does not fall back to DB_NOT_OPENED.
    EXPECT_EQ(DB_ERROR, m_db.BeginTransaction());
}

TEST_F(DbState, LongDataDirectoryHoldsTheFileUnderItsOwnName) {
    // Longer than the host's 260-unit buffer: the whole directory is used.
    const std::string longDir = smstest::DirectoryOfLength(m_dir.path(), 300);
    smstest::SetEnv("SMS_PLUGIN_DATA_DIR", longDir);
    EXPECT_EQ(DB_OK, m_db.OpenConnection(kFile));
    EXPECT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    // A path cut at 260 units would lose the end of the 300-long directory and the file name with
    // it, so finding the file at the full path rules that out.
    EXPECT_TRUE(std::filesystem::is_regular_file(longDir + kFile));
    EXPECT_TRUE(m_trace.Lines().empty());
}

}  // namespace
}  // namespace dbtest
