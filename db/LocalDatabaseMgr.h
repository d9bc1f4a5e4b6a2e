#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/DbStatus.h"
#include "db/FieldValue.h"
#include "platform/JMutex.h"
#include "platform/WString.h"

struct sqlite3;

// A generic table manager over one SQLite database file in the user-data directory. Every
// operation builds its SQL as text and runs it at once; nothing is cached between calls.
// Table and column names go into the statements as given (no quoting), so callers pass
// plain identifiers; values are quoted and stored as UTF-8 text.
//
// Every public operation holds the manager's re-entrant mutex for its whole length, so any
// thread may call it. A transaction belongs to the connection, not to the caller: between
// BeginTransaction and EndTransaction the statements of every thread run inside it.
//
// Unless an operation says otherwise its tests run in this order: never opened ->
// DB_NOT_OPENED; a missing argument -> DB_INVALID_PARAM; no connection (closed) -> DB_ERROR.
// A statement the database refuses -> DB_ERROR with its error text logged under the
// operation's name. A database locked by another connection is not waited for.
class LocalDatabaseMgr {
public:
    LocalDatabaseMgr();
    // Closes the connection. No operation may be running.
    ~LocalDatabaseMgr();
    LocalDatabaseMgr(const LocalDatabaseMgr&) = delete;
    LocalDatabaseMgr& operator=(const LocalDatabaseMgr&) = delete;

    // Opens (or creates) the file of that name in the user-data directory. While a
    // connection is open this answers DB_OK and keeps it, whatever the name.
    int OpenConnection(const std::string& name);
    // DB_OK also when there is nothing to close. Registered column lists stay.
    int CloseConnection();

    int BeginTransaction();
    int EndTransaction();
    int RollBack();

    // Whether the database holds a table of exactly that name. False on any failure.
    bool IsTableExsis(const std::string& table);
    // Creates the table: key column id, then one TEXT column per name, and registers the
    // list. Fails (DB_ERROR, nothing registered) when the table exists.
    int GennerateTable(const std::string& table, const std::vector<std::string>& columns);
    // Adds the columns the table lacks, in one transaction, and registers the list. An
    // empty list answers DB_OK before every other test. A column the table has already is
    // passed over; any other refused statement (no such table, a bad name) or a refused
    // commit rolls back, logs and answers DB_ERROR with nothing registered.
    int ConvertTable(const std::string& table, const std::vector<std::string>& columns);

    // Appends the id of every row, in the database's order. Callers pass an empty list.
    int GetAllRecordIndex(const std::string& table, std::vector<int>& ids);
    // Appends the fields of the row with that id, never the id column: in the order of
    // the list registered for the table, or in the table's column order when none is.
    // DB_OK and nothing appended when no row has the id.
    int GetOneRecord(const std::string& table, int id, std::vector<STFieldValue>& fields);
    // Receives each row of GetAllRecords: its id and its fields; answers false to stop.
    typedef std::function<bool(int id, const std::vector<STFieldValue>& fields)> RowVisitor;
    // Reads the whole table in one pass of one statement and hands every row to visit, in
    // the order GetAllRecordIndex lists them, with the fields GetOneRecord gives for a row.
    // A row whose id is not an integer that fits an int comes with id 0 and no fields.
    // Rows that share an id (a table whose id is no key) each come on their own.
    // visit runs under the manager's mutex while the statement is open: it may read
    // through the manager but must not write to the table. DB_OK also when visit stopped
    // the pass; a pass the database breaks off answers DB_ERROR after the rows so far.
    int GetAllRecords(const std::string& table, const RowVisitor& visit);
    // Inserts a row; *newId receives its row id (untouched on failure). An empty field
    // list or a null newId answers DB_INVALID_PARAM; a row id the database gives beyond
    // 1..INT32_MAX is not kept (DB_ERROR, the row taken back).
    int AddRecord(const std::string& table, const std::vector<STFieldValue>& fields, int* newId);
    // Rewrites the named columns of the row with that id; id 0 answers DB_INVALID_PARAM,
    // an id without a row DB_OK. An empty list is refused by the database (DB_ERROR).
    int UpdateRecord(const std::string& table, int id, const std::vector<STFieldValue>& fields);
    // Deletes the row with that id; id 0 answers DB_INVALID_PARAM.
    int DeleteRecord(const std::string& table, int id);

    // Whether some row holds value in column. False for an empty argument or any failure.
    bool IsValueExsist(const std::string& table, const std::string& column, const WString& value);
    // Selects the rows where the columns equal the values (all pairs, or any pair when
    // all is false; every row with no pairs). On success both lists are replaced: columns
    // by the result's column names, values by every cell, row by row.
    int FindRecordsByValues(const std::string& table, std::vector<std::string>& columns,
                            std::vector<WString>& values, bool all);
    // Appends the ids of the rows that hold value in column.
    int GetAllRecordIndexByValue(const std::string& table, const std::string& column,
                                 const WString& value, std::vector<int>& ids);
    // Deletes the rows that hold value in column; DB_OK also when none matched.
    int DeleteRecordByValue(const std::string& table, const std::string& column,
                            const WString& value);

    // For tests and diagnostics only: the open connection, or null. The manager keeps
    // ownership; callers must not close it nor use it while another thread runs an
    // operation.
    sqlite3* ConnectionForDiagnostics();

private:
    sqlite3* m_pDB;
    bool m_bOpened;
    std::map<std::string, std::string> m_mapTableColumns;
    JMutex m_Mutex;
};
