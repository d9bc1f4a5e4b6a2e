#include "ConvertingSqlite.h"

#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <map>
#include <mutex>
#include <utility>

// The linker sends the program's calls of sqlite3_X to __wrap_sqlite3_X, and __real_sqlite3_X
// to SQLite's own.
extern "C" {
int __real_sqlite3_step(sqlite3_stmt* stmt);
int __real_sqlite3_column_type(sqlite3_stmt* stmt, int column);
sqlite3_int64 __real_sqlite3_column_int64(sqlite3_stmt* stmt, int column);
int __real_sqlite3_column_int(sqlite3_stmt* stmt, int column);
double __real_sqlite3_column_double(sqlite3_stmt* stmt, int column);
const unsigned char* __real_sqlite3_column_text(sqlite3_stmt* stmt, int column);
}

namespace {

std::atomic<bool> g_on{false};
std::mutex g_mutex;
// The type each converted column of the current row reports, by (statement, column).
std::map<std::pair<sqlite3_stmt*, int>, int> g_converted;
int g_conversions = 0;

template <typename T>
T Converted(sqlite3_stmt* stmt, int column, int type, T value) {
    if (g_on) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_converted[{stmt, column}] = type;
        ++g_conversions;
    }
    return value;
}

void Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_converted.clear();
    g_conversions = 0;
}

}  // namespace

extern "C" {

int __wrap_sqlite3_step(sqlite3_stmt* stmt) {
    if (g_on) {
        // A new row: its values are as stored again.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_converted.erase(g_converted.lower_bound({stmt, INT_MIN}),
                          g_converted.upper_bound({stmt, INT_MAX}));
    }
    return __real_sqlite3_step(stmt);
}

int __wrap_sqlite3_column_type(sqlite3_stmt* stmt, int column) {
    if (g_on) {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto found = g_converted.find({stmt, column});
        if (found != g_converted.end()) return found->second;
    }
    return __real_sqlite3_column_type(stmt, column);
}

sqlite3_int64 __wrap_sqlite3_column_int64(sqlite3_stmt* stmt, int column) {
    return Converted(stmt, column, SQLITE_INTEGER, __real_sqlite3_column_int64(stmt, column));
}

int __wrap_sqlite3_column_int(sqlite3_stmt* stmt, int column) {
    return Converted(stmt, column, SQLITE_INTEGER, __real_sqlite3_column_int(stmt, column));
}

double __wrap_sqlite3_column_double(sqlite3_stmt* stmt, int column) {
    return Converted(stmt, column, SQLITE_FLOAT, __real_sqlite3_column_double(stmt, column));
}

const unsigned char* __wrap_sqlite3_column_text(sqlite3_stmt* stmt, int column) {
    return Converted(stmt, column, SQLITE_TEXT, __real_sqlite3_column_text(stmt, column));
}

}  // extern "C"

namespace dbtest {

ConvertInPlace::ConvertInPlace() {
    Reset();
    g_on = true;
}

ConvertInPlace::~ConvertInPlace() {
    g_on = false;
    Reset();
}

int ConvertInPlace::Conversions() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_conversions;
}

}  // namespace dbtest
