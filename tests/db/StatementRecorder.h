#pragma once
// Records the SQL statements that reach the SQLite library on one connection, in order:
// those that run (through the connection's statement trace) and those the library refuses
// while preparing them (through its error log, which names the statement).
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <vector>

#include "db/LocalDatabaseMgr.h"

namespace dbtest {

// Records the manager's current connection; the manager must outlive the recorder.
class StatementRecorder {
public:
    explicit StatementRecorder(LocalDatabaseMgr& manager);
    ~StatementRecorder();
    StatementRecorder(const StatementRecorder&) = delete;
    StatementRecorder& operator=(const StatementRecorder&) = delete;

    std::vector<std::string> Statements() const;
    void Clear();

    // Called by the library's hooks.
    void Add(const std::string& sql);

private:
    LocalDatabaseMgr* m_manager;
    sqlite3* m_db;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_statements;
};

// A second connection to a database file, for locking it or looking at it from outside.
class OtherConnection {
public:
    explicit OtherConnection(const std::string& path);
    ~OtherConnection();
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    // The result code of sqlite3_exec.
    int Exec(const std::string& sql);
    // The first column of every row, NULL as "<null>"; empty on failure.
    std::vector<std::string> Column(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
};

}  // namespace dbtest
