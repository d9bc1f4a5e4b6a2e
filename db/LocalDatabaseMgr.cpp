#include "db/LocalDatabaseMgr.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>

#include "common/AutoLocker.h"
#include "common/StringFunctions.h"
#include "platform/Trace.h"

namespace {

const char* const kOpenModule = "LocalDatabaseMgr::OpenConnection";

// A value as it stands between the quotes of a statement: UTF-8, every quote doubled once.
std::string QuotedValue(const WString& value) {
    std::string text = WideToMultiByte(value, CP_UTF8_PAGE);
    for (size_t pos = text.find('\''); pos != std::string::npos; pos = text.find('\'', pos + 2))
        text.insert(pos, 1, '\'');
    return text;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i != 0) joined += ",";
        joined += names[i];
    }
    return joined;
}

// Column names come back as UTF-8; callers get them in the system code page.
std::string ColumnName(const char* utf8) {
    return WideToMultiByte(MultiByteToWide(utf8, CP_UTF8_PAGE), CP_SYSTEM);
}

int CellToInt(const char* cell) { return cell != nullptr ? atoi(cell) : 0; }

void LogError(const char* module, const char* error, int rc) {
    TraceSrv_Trace(2, module, error != nullptr ? error : sqlite3_errstr(rc));
}

// Runs a command and answers the library's result; a refusal's error text is copied to
// *errorText and released.
int ExecRaw(sqlite3* db, const std::string& sql, std::string* errorText) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) *errorText = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    return rc;
}

// The failure of an "add column" for a column the table already has. SQLite gives it no
// code of its own, only its text.
bool IsDuplicateColumn(int rc, const std::string& error) {
    static const char kDuplicate[] = "duplicate column name";
    return (rc & 0xFF) == SQLITE_ERROR && error.compare(0, sizeof(kDuplicate) - 1, kDuplicate) == 0;
}

// Runs a command; a refused one is logged under module.
int Exec(sqlite3* db, const std::string& sql, const char* module) {
    std::string error;
    if (ExecRaw(db, sql, &error) == SQLITE_OK) return DB_OK;
    TraceSrv_Trace(2, module, error.c_str());
    return DB_ERROR;
}

// The table of one query: a row of column names, then the rows. Released when it goes,
// also when it holds no row or reading it threw.
class QueryResult {
public:
    QueryResult() = default;
    ~QueryResult() { sqlite3_free_table(m_cells); }
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;

    // False when the database refused the query; its error text is logged under module.
    bool Run(sqlite3* db, const std::string& sql, const char* module) {
        char* error = nullptr;
        const int rc = sqlite3_get_table(db, sql.c_str(), &m_cells, &m_rows, &m_columns, &error);
        if (rc != SQLITE_OK) LogError(module, error, rc);
        sqlite3_free(error);
        return rc == SQLITE_OK;
    }
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    const char* Name(int column) const { return m_cells[column]; }
    // Null for an SQL NULL.
    const char* Cell(int row, int column) const {
        return m_cells[static_cast<size_t>(row + 1) * static_cast<size_t>(m_columns) +
                       static_cast<size_t>(column)];
    }

private:
    char** m_cells = nullptr;
    int m_rows = 0;
    int m_columns = 0;
};

// A prepared statement, finalised when it goes.
class PreparedStatement {
public:
    PreparedStatement() = default;
    ~PreparedStatement() { sqlite3_finalize(m_statement); }
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    // False when the database refused the statement; its error text is logged under module.
    bool Prepare(sqlite3* db, const std::string& sql, const char* module) {
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr);
        if (rc != SQLITE_OK) LogError(module, sqlite3_errmsg(db), rc);
        return rc == SQLITE_OK;
    }
    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// Every cell of an id query, in the database's order.
void AppendIds(const QueryResult& result, std::vector<int>& ids) {
    for (int r = 0; r < result.Rows(); ++r)
        for (int c = 0; c < result.Columns(); ++c) ids.push_back(CellToInt(result.Cell(r, c)));
}

}  // namespace

LocalDatabaseMgr::LocalDatabaseMgr() : m_pDB(nullptr), m_bOpened(false) {
    try {
        m_Mutex.Init();
    } catch (...) {
        TraceSrv_Trace(2, "LocalDatabaseMgr", "Constructor Failed!");
    }
}

LocalDatabaseMgr::~LocalDatabaseMgr() {
    if (m_bOpened && m_pDB != nullptr) sqlite3_close(m_pDB);
    m_pDB = nullptr;
    m_mapTableColumns.clear();
}

int LocalDatabaseMgr::OpenConnection(const std::string& name) {
    CAutoLocker lock(&m_Mutex);
    if (name.empty()) return DB_INVALID_PARAM;
    const WString directory = GetUserDataPath();
    if (directory.empty()) {
        TraceSrv_Trace(2, kOpenModule, "GetUserDataDerectory Failed!");
        return DB_ERROR;
    }
    // The directory ends in a separator; the name is used as given.
    const std::string path = WideToMultiByte(directory, CP_UTF8_PAGE) + name;
    if (m_pDB != nullptr && m_bOpened) {
        TraceSrv_Trace(4, kOpenModule, "Open DataBase Successful");
        return DB_OK;
    }
    // No busy handler is set on purpose: a locked database fails at once.
    if (sqlite3_open(path.c_str(), &m_pDB) != SQLITE_OK) {
        TraceSrv_Trace(2, kOpenModule, "Open DataBase Failed!");
        sqlite3_close(m_pDB);
        m_pDB = nullptr;
        return DB_ERROR;
    }
    m_bOpened = true;
    return DB_OK;
}

int LocalDatabaseMgr::CloseConnection() {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened || m_pDB == nullptr) return DB_OK;
    if (sqlite3_close(m_pDB) != SQLITE_OK) {
        // Logged under the open's module, as the log readers expect.
        TraceSrv_Trace(2, kOpenModule, "Close DataBase Failed!");
        return DB_ERROR;
    }
    m_pDB = nullptr;
    return DB_OK;
}

int LocalDatabaseMgr::BeginTransaction() {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (m_pDB == nullptr) return DB_ERROR;
    return Exec(m_pDB, "begin transaction", "LocalDatabaseMgr::BeginTransaction");
}

int LocalDatabaseMgr::EndTransaction() {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (m_pDB == nullptr) return DB_ERROR;
    return Exec(m_pDB, "commit transaction", "LocalDatabaseMgr::EndTransaction");
}

int LocalDatabaseMgr::RollBack() {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (m_pDB == nullptr) return DB_ERROR;
    return Exec(m_pDB, "rollback transaction", "LocalDatabaseMgr::RollBack");
}

bool LocalDatabaseMgr::IsTableExsis(const std::string& table) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened || table.empty() || m_pDB == nullptr) return false;
    QueryResult result;
    if (!result.Run(m_pDB,
                    "select name from sqlite_master where type ='table' and name ='" + table + "'",
                    "LocalDatabaseMgr::IsTableExsis"))
        return false;
    return result.Rows() > 0;
}

int LocalDatabaseMgr::GennerateTable(const std::string& table,
                                     const std::vector<std::string>& columns) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (columns.empty() || table.empty()) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    // The blank before the first ", " is part of the statement's known form.
    std::string sql =
        "create table " + table + " (id INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE NOT NULL ";
    for (const std::string& column : columns) sql += ", " + column + " TEXT";
    sql += ")";
    // The module name carries a trailing blank in the log.
    if (Exec(m_pDB, sql, "LocalDatabaseMgr::GennerateTable ") != DB_OK) return DB_ERROR;
    m_mapTableColumns[table] = JoinNames(columns);
    return DB_OK;
}

int LocalDatabaseMgr::ConvertTable(const std::string& table,
                                   const std::vector<std::string>& columns) {
    CAutoLocker lock(&m_Mutex);
    if (columns.empty()) return DB_OK;
    if (!m_bOpened) return DB_NOT_OPENED;
    if (m_pDB == nullptr) return DB_ERROR;
    BeginTransaction();
    // A column the table has already makes its statement fail; that is expected and
    // neither logged nor counted. Any other failure (no such table, a statement the
    // database cannot parse, a locked database, a file that is not a database) means the
    // columns were not added.
    std::string failure;
    for (const std::string& column : columns) {
        std::string error;
        const int rc = ExecRaw(m_pDB, "alter table " + table + " add " + column + " TEXT", &error);
        if (rc != SQLITE_OK && !IsDuplicateColumn(rc, error)) {
            failure = error;
            break;
        }
    }
    if (!failure.empty() || EndTransaction() != DB_OK) {
        RollBack();
        TraceSrv_Trace(2, "LocalDatabaseMgr::ConvertTable",
                       failure.empty() ? "Commit Failed!" : failure.c_str());
        return DB_ERROR;
    }
    m_mapTableColumns[table] = JoinNames(columns);
    return DB_OK;
}

int LocalDatabaseMgr::GetAllRecordIndex(const std::string& table, std::vector<int>& ids) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (table.empty()) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    QueryResult result;
    if (!result.Run(m_pDB, "select id from " + table, "LocalDatabaseMgr::GetAllRecordIndex"))
        return DB_ERROR;
    AppendIds(result, ids);
    return DB_OK;
}

int LocalDatabaseMgr::GetOneRecord(const std::string& table, int id,
                                   std::vector<STFieldValue>& fields) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (table.empty()) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    // The registered list fixes the order of the fields, whatever the file's column order.
    const auto registered = m_mapTableColumns.find(table);
    const std::string columns = registered != m_mapTableColumns.end() ? registered->second : "*";
    QueryResult result;
    if (!result.Run(m_pDB,
                    "select " + columns + " from " + table + " where id = " + std::to_string(id),
                    "LocalDatabaseMgr::GetOneRecord"))
        return DB_ERROR;
    for (int r = 0; r < result.Rows(); ++r) {
        for (int c = 0; c < result.Columns(); ++c) {
            std::string name = ColumnName(result.Name(c));
            if (name == "id") continue;
            fields.emplace_back(std::move(name), MultiByteToWide(result.Cell(r, c), CP_UTF8_PAGE));
        }
    }
    return DB_OK;
}

int LocalDatabaseMgr::GetAllRecords(const std::string& table, const RowVisitor& visit) {
    static const char* const kModule = "LocalDatabaseMgr::GetAllRecords";
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (table.empty() || !visit) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    // The same column list, and so the same fields in the same order, as GetOneRecord.
    const auto registered = m_mapTableColumns.find(table);
    const std::string columns = registered != m_mapTableColumns.end() ? registered->second : "*";
    PreparedStatement statement;
    // No order is asked for, as in GetAllRecordIndex: both walk the rows by row id (that
    // query through the key's index, when the table has one).
    if (!statement.Prepare(m_pDB, "select id," + columns + " from " + table, kModule))
        return DB_ERROR;
    sqlite3_stmt* const stmt = statement.get();
    // The names are the same in every row; only the values are filled in anew.
    std::vector<STFieldValue> fields;
    std::vector<int> cells;
    const int count = sqlite3_column_count(stmt);
    for (int c = 1; c < count; ++c) {
        std::string name = ColumnName(sqlite3_column_name(stmt, c));
        if (name == "id") continue;
        fields.emplace_back(std::move(name), WString());
        cells.push_back(c);
    }
    const std::vector<STFieldValue> none;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // The type first: after a conversion of the value it is undefined.
        const bool integer = sqlite3_column_type(stmt, 0) == SQLITE_INTEGER;
        const sqlite3_int64 id = integer ? sqlite3_column_int64(stmt, 0) : 0;
        bool more = true;
        if (!integer || id < INT32_MIN || id > INT32_MAX) {
            // Read as an int, such an id would name another row or none.
            more = visit(0, none);
        } else {
            for (size_t f = 0; f < fields.size(); ++f)
                fields[f].m_strValue = MultiByteToWide(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, cells[f])),
                    CP_UTF8_PAGE);
            more = visit(static_cast<int>(id), fields);
        }
        if (!more) return DB_OK;
    }
    if (rc != SQLITE_DONE) {
        LogError(kModule, sqlite3_errmsg(m_pDB), rc);
        return DB_ERROR;
    }
    return DB_OK;
}

int LocalDatabaseMgr::AddRecord(const std::string& table, const std::vector<STFieldValue>& fields,
                                int* newId) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (table.empty() || fields.empty() || newId == nullptr) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    std::string names, values;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            names += ",";
            values += ",";
        }
        names += fields[i].m_strField;
        values += "'" + QuotedValue(fields[i].m_strValue) + "'";
    }
    if (Exec(m_pDB, "insert into " + table + " (" + names + ") values (" + values + ")",
             "LocalDatabaseMgr::AddRecord") != DB_OK)
        return DB_ERROR;
    // An id is an int from 1 up. A file whose rows already hold larger ids (another
    // program's) makes the database go beyond; cut to an int, that id would name another
    // row or none, so the new row is taken back and the insert fails.
    const sqlite3_int64 rowId = sqlite3_last_insert_rowid(m_pDB);
    if (rowId < 1 || rowId > INT32_MAX) {
        Exec(m_pDB, "delete from " + table + " where rowid = " + std::to_string(rowId),
             "LocalDatabaseMgr::AddRecord");
        TraceSrv_Trace(2, "LocalDatabaseMgr::AddRecord", "Row id out of range");
        return DB_ERROR;
    }
    *newId = static_cast<int>(rowId);
    return DB_OK;
}

int LocalDatabaseMgr::UpdateRecord(const std::string& table, int id,
                                   const std::vector<STFieldValue>& fields) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (table.empty() || id == 0) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    // An empty list is left for the database to refuse.
    std::string assignments;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) assignments += ",";
        assignments += fields[i].m_strField + " = '" + QuotedValue(fields[i].m_strValue) + "'";
    }
    return Exec(m_pDB,
                "update " + table + " SET " + assignments + " where id = " + std::to_string(id),
                "LocalDatabaseMgr::UpdateRecord");
}

int LocalDatabaseMgr::DeleteRecord(const std::string& table, int id) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (table.empty() || id == 0) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    // Built as a string, so a table name of any length fits.
    return Exec(m_pDB, "delete from " + table + " where id = " + std::to_string(id),
                "LocalDatabaseMgr::DeleteRecord");
}

bool LocalDatabaseMgr::IsValueExsist(const std::string& table, const std::string& column,
                                     const WString& value) {
    CAutoLocker lock(&m_Mutex);
    if (table.empty() || column.empty() || value.empty() || !m_bOpened || m_pDB == nullptr)
        return false;
    QueryResult result;
    if (!result.Run(
            m_pDB,
            "select id from " + table + " where " + column + " ='" + QuotedValue(value) + "'",
            "LocalDatabaseMgr::IsValueExsist"))
        return false;
    return result.Rows() > 0;
}

int LocalDatabaseMgr::FindRecordsByValues(const std::string& table,
                                          std::vector<std::string>& columns,
                                          std::vector<WString>& values, bool all) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (table.empty() || columns.size() != values.size()) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    std::string sql = "select * from " + table;
    for (size_t k = 0; k < columns.size(); ++k) {
        sql += k == 0 ? " where " : (all ? " and " : " or ");
        sql += columns[k] + " = '" + QuotedValue(values[k]) + "'";
    }
    QueryResult result;
    // Its failures share the log module of IsValueExsist.
    if (!result.Run(m_pDB, sql, "LocalDatabaseMgr::IsValueExsist")) return DB_ERROR;
    std::vector<std::string> names;
    std::vector<WString> cells;
    for (int c = 0; c < result.Columns(); ++c) names.push_back(ColumnName(result.Name(c)));
    for (int r = 0; r < result.Rows(); ++r)
        for (int c = 0; c < result.Columns(); ++c)
            cells.push_back(MultiByteToWide(result.Cell(r, c), CP_UTF8_PAGE));
    columns.swap(names);
    values.swap(cells);
    return DB_OK;
}

int LocalDatabaseMgr::GetAllRecordIndexByValue(const std::string& table, const std::string& column,
                                               const WString& value, std::vector<int>& ids) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (table.empty()) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    QueryResult result;
    if (!result.Run(
            m_pDB,
            "select id from " + table + " where " + column + " = '" + QuotedValue(value) + "'",
            "LocalDatabaseMgr::GetAllRecordIndexByValue"))
        return DB_ERROR;
    AppendIds(result, ids);
    return DB_OK;
}

int LocalDatabaseMgr::DeleteRecordByValue(const std::string& table, const std::string& column,
                                          const WString& value) {
    CAutoLocker lock(&m_Mutex);
    if (!m_bOpened) return DB_NOT_OPENED;
    if (table.empty() || column.empty()) return DB_INVALID_PARAM;
    if (m_pDB == nullptr) return DB_ERROR;
    return Exec(m_pDB,
                "delete from " + table + " where " + column + " = '" + QuotedValue(value) + "'",
                "LocalDatabaseMgr::DeleteRecordByValue");
}

sqlite3* LocalDatabaseMgr::ConnectionForDiagnostics() {
    CAutoLocker lock(&m_Mutex);
    return m_pDB;
}
