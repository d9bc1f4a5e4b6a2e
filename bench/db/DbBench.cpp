// Adding 10,000 rows in one transaction, and reading them all back by id.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/StringFunctions.h"
#include "db/LocalDatabaseMgr.h"

namespace {

constexpr int kRows = 10000;
const char* const kTable = "messages";

// The order is a contract with MakeRow, which pairs these names with its values by index.
const std::vector<std::string>& Columns() {
    // Twelve text columns, the shape of a stored message.
    static const std::vector<std::string> columns = {"number",   "content", "time",    "unread",
                                                     "position", "result",  "type",    "ref",
                                                     "total",    "part",    "initial", "priority"};
    return columns;
}

// A private data directory for the run, removed at the end.
class DataDir {
public:
    DataDir() {
        // mkdtemp writes the unique suffix into this buffer and returns a pointer to it, so it
        // must be a writable array, not a string literal.
        char tmpl[] = "/tmp/smsplugin-bench-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        // The trailing slash matters because file names are appended to m_path directly.
        m_path = std::string(dir != nullptr ? dir : "/tmp") + "/";
        setenv("SMS_PLUGIN_DATA_DIR", m_path.c_str(), 1);
        setenv("SMS_PLUGIN_TRACE", (m_path + "trace.log").c_str(), 1);
    }
    ~DataDir() {
        // The error_code overload keeps a filesystem error from throwing out of the destructor,
        // which would end the program.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    void RemoveDatabase(const std::string& name) const {
        std::error_code ec;
        // A missing file is not an error here, so the first iteration can call this before a
        // database exists.
        std::filesystem::remove(m_path + name, ec);
    }

private:
    std::string m_path;
};

std::vector<STFieldValue> MakeRow(int n) {
    std::vector<STFieldValue> row;
    const WString values[] = {W("+8613800138000"),
                              W(("Message number " + std::to_string(n) + ", it's here").c_str()),
                              W("20240101120000"),
                              W("1"),
                              W("1"),
                              W("0"),
                              W("0"),
                              W("0"),
                              W("1"),
                              W("1"),
                              W("1"),
                              W("0")};
    // The loop is bounded by the column list but also indexes values, so a thirteenth column needs
    // a thirteenth value at the same position.
    for (size_t i = 0; i < Columns().size(); ++i) row.emplace_back(Columns()[i], values[i]);
    return row;
}

// Opens a fresh database with the table and kRows rows, added in one transaction.
bool Fill(LocalDatabaseMgr& db, const std::vector<std::vector<STFieldValue>>& rows) {
    if (db.OpenConnection("bench.db") != DB_OK) return false;
    if (db.GennerateTable(kTable, Columns()) != DB_OK) return false;
    if (db.BeginTransaction() != DB_OK) return false;
    for (const auto& row : rows) {
        int id = 0;
        if (db.AddRecord(kTable, row, &id) != DB_OK) return false;
    }
    return db.EndTransaction() == DB_OK;
}

std::vector<std::vector<STFieldValue>> Rows() {
    std::vector<std::vector<STFieldValue>> rows;
    for (int n = 0; n < kRows; ++n) rows.push_back(MakeRow(n));
    return rows;
}

void BM_AddRowsInOneTransaction(benchmark::State& state) {
    DataDir dir;
    // Built ahead of the loop, so making the strings is not timed.
    const auto rows = Rows();
    for (auto _ : state) {
        state.PauseTiming();
        dir.RemoveDatabase("bench.db");
        {
            LocalDatabaseMgr db;
            // The clock covers opening, creating the table, the inserts and the commit. It stops
            // again before the closing brace, so destroying the manager is not counted, and
            // restarts last because the loop expects a running timer.
            state.ResumeTiming();
            if (!Fill(db, rows)) state.SkipWithError("filling the table failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AddRowsInOneTransaction)->Unit(benchmark::kMillisecond);

void BM_ReadAllRows(benchmark::State& state) {
    // Declared before db and so destroyed after it: the manager is gone by the time the directory
    // is removed.
    DataDir dir;
    LocalDatabaseMgr db;
    if (!Fill(db, Rows())) {
        state.SkipWithError("filling the table failed");
        return;
    }
    for (auto _ : state) {
        std::vector<int> ids;
        db.GetAllRecordIndex(kTable, ids);
        size_t fields = 0;
        for (int id : ids) {
            std::vector<STFieldValue> row;
            db.GetOneRecord(kTable, id, row);
            fields += row.size();
        }
        // 10,000 rows of 12 columns must add up to 120,000 fields; this total is what exposes a
        // failed or short read.
        if (fields != static_cast<size_t>(kRows) * Columns().size())
            state.SkipWithError("rows read back incomplete");
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadAllRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
