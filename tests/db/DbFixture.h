#pragma once
// A table manager over a fresh data directory, with its log lines and the statements that
// reach the database captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "StatementRecorder.h"
#include "TestSupport.h"
#include "common/StringFunctions.h"
#include "db/LocalDatabaseMgr.h"

namespace dbtest {

using Row = std::vector<STFieldValue>;
using Names = std::vector<std::string>;

inline Row MakeRow(std::initializer_list<std::pair<const char*, const char*>> cells) {
    Row row;
    for (const auto& cell : cells) row.emplace_back(cell.first, W(cell.second));
    return row;
}

// The (name, UTF-8 value) pairs of a row, for readable comparisons.
inline std::vector<std::pair<std::string, std::string>> Cells(const Row& row) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const STFieldValue& f : row)
        out.emplace_back(f.m_strField, WideToMultiByte(f.m_strValue, CP_UTF8_PAGE));
    return out;
}

class DbTest : public ::testing::Test {
protected:
    static constexpr const char* kFile = "SmsDBConnection";

    // Opens the manager and starts recording its connection's statements.
    void Open(const std::string& name = kFile) {
        ASSERT_EQ(DB_OK, m_db.OpenConnection(name));
        Record();
    }
    void Record() {
        m_recorder.reset();
        m_recorder = std::make_unique<StatementRecorder>(m_db);
    }
    std::vector<std::string> Statements() const {
        return m_recorder ? m_recorder->Statements() : std::vector<std::string>();
    }
    // Forgets what was recorded and logged so far.
    void Forget() {
        if (m_recorder) m_recorder->Clear();
        m_trace.Clear();
    }
    std::string FilePath(const std::string& name = kFile) const { return m_dir.path() + name; }

    Row ReadRow(const std::string& table, int id) {
        Row row;
        EXPECT_EQ(DB_OK, m_db.GetOneRecord(table, id, row));
        return row;
    }
    int Add(const std::string& table, const Row& row) {
        int id = -1;
        EXPECT_EQ(DB_OK, m_db.AddRecord(table, row, &id));
        return id;
    }

    smstest::ScopedDataDir m_dir;
    smstest::TraceCapture m_trace;
    LocalDatabaseMgr m_db;
    std::unique_ptr<StatementRecorder> m_recorder;  // destroyed before the manager
};

}  // namespace dbtest
