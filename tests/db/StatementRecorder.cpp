/*
 * Collects SQL text from two SQLite hooks into one list. Statements that run arrive through the
 * connection's trace, which carries its recorder as context. Statements refused while being
 * prepared arrive through the process-wide error log, which knows no recorder and so uses
 * g_active, the one built last. OtherConnection works apart from this, on a handle of its own.
 */
#include "StatementRecorder.h"

namespace dbtest {

namespace {

std::mutex g_activeMutex;
StatementRecorder* g_active = nullptr;

int OnTrace(unsigned type, void* context, void* /*statement*/, void* text) {
    if (type == SQLITE_TRACE_STMT && text != nullptr) {
        const std::string sql = static_cast<const char*>(text);
        // Statements run by triggers come as comments; ours never do.
        if (sql.compare(0, 3, "-- ") != 0) static_cast<StatementRecorder*>(context)->Add(sql);
    }
    return 0;
}

// Prepare failures are logged as: <error> in "<statement>".
void OnLog(void* /*context*/, int /*code*/, const char* message) {
    if (message == nullptr) return;
    const std::string text = message;
    const std::string marker = " in \"";
    const size_t at = text.find(marker);
    if (at == std::string::npos || text.back() != '"') return;
    // Held while adding, so the recorder's destructor cannot finish in the middle of the call.
    std::lock_guard<std::mutex> lock(g_activeMutex);
    if (g_active != nullptr)
        g_active->Add(text.substr(at + marker.size(), text.size() - at - marker.size() - 1));
}

// The error log can only be configured before the library initialises, so this runs when
// the test program loads.
struct LogHook {
    LogHook() { sqlite3_config(SQLITE_CONFIG_LOG, &OnLog, nullptr); }
} g_logHook;

}  // namespace

StatementRecorder::StatementRecorder(LocalDatabaseMgr& manager)
    : m_manager(&manager), m_db(manager.ConnectionForDiagnostics()) {
    if (m_db != nullptr) sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &OnTrace, this);
    std::lock_guard<std::mutex> lock(g_activeMutex);
    g_active = this;
}

StatementRecorder::~StatementRecorder() {
    // A closed connection took its trace with it.
    if (m_db != nullptr && m_manager->ConnectionForDiagnostics() == m_db)
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(g_activeMutex);
    // A newer recorder may already have taken over; it stays active.
    if (g_active == this) g_active = nullptr;
}

std::vector<std::string> StatementRecorder::Statements() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statements;
}

void StatementRecorder::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statements.clear();
}

void StatementRecorder::Add(const std::string& sql) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statements.push_back(sql);
}

OtherConnection::OtherConnection(const std::string& path) {
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed.
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

OtherConnection::~OtherConnection() { sqlite3_close(m_db); }

int OtherConnection::Exec(const std::string& sql) {
    if (m_db == nullptr) return SQLITE_CANTOPEN;
    return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
}

std::vector<std::string> OtherConnection::Column(const std::string& sql) {
    std::vector<std::string> out;
    char** cells = nullptr;
    int rows = 0, columns = 0;
    if (m_db == nullptr ||
        sqlite3_get_table(m_db, sql.c_str(), &cells, &rows, &columns, nullptr) != SQLITE_OK)
        return out;
    // Row 0 holds the column names. With two columns, the first cells of the data rows are at 2,
    // 4, 6.
    for (int r = 1; r <= rows; ++r) {
        const char* cell = cells[r * columns];
        out.push_back(cell != nullptr ? cell : "<null>");
    }
    sqlite3_free_table(cells);
    return out;
}

}  // namespace dbtest
