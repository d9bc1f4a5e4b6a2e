// The local store at scale. Tables of 10,000 and 40,000 messages are built once; the
// benchmarks then load them (the store alone, and a fresh service as a host meets it),
// read them with a plain SQLite loop for comparison, and write to them one message at a
// time through the service. The run ends with a summary of the ratios that say whether
// the store keeps linear time: its load against the plain loop, its load at 40,000 rows
// against 10,000, deleting many messages one by one against single deletes, and the cost
// of one write at 40,000 rows against 10,000.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/StringFunctions.h"
#include "db/LocalDatabaseMgr.h"
#include "model/ISMSRecordSet.h"
#include "model/SMSRecordImpl.h"
#include "service/SMSServiceImpl.h"
#include "store/FileSMSImpl.h"

namespace {

constexpr int kSmall = 10000;
constexpr int kLarge = 40000;
// Writes timed one at a time: few enough that the table keeps its size.
constexpr int kSingleWrites = 200;

// Points the plug-in's data directory, settings and trace at dir (ending in '/').
void UseDataDir(const std::string& dir)
{
    setenv("SMS_PLUGIN_DATA_DIR", dir.c_str(), 1);
    setenv("SMS_PLUGIN_SETTINGS", (dir + "settings.ini").c_str(), 1);
    setenv("SMS_PLUGIN_TRACE", (dir + "trace.log").c_str(), 1);
}

std::string MakeTempDir()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") +
                          "/smsplugin-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const char* dir = mkdtemp(name.data());
    return std::string(dir != nullptr ? dir : "/tmp") + "/";
}

// Message n of a table: a third in the sent box, the rest in the inbox, every second unread.
CSMSRecordImpl Message(int n)
{
    CSMSRecordImpl record;
    record.SetNumber(W("+8613800138000").c_str());
    record.SetContent(W(("Message number " + std::to_string(n) + ", it's here").c_str()).c_str());
    record.SetTime(W("20240101120000").c_str());
    record.SetPosition(n % 3 == 0 ? 0 : 1);
    record.SetInitialPosition(n % 3 == 0 ? 0 : 1);
    record.SetUnread(n % 2);
    return record;
}

// A data directory holding a table of `rows` messages, built once and removed at exit.
class StoredMessages {
public:
    explicit StoredMessages(int rows) : m_path(MakeTempDir()), m_rows(rows)
    {
        UseDataDir(m_path);
        LocalDatabaseMgr db;
        db.OpenConnection(kLocalDatabaseName);
        db.GennerateTable(kLocalTableName, LocalTableColumns());
        db.BeginTransaction();
        for (int n = 0; n < rows; ++n) {
            const CSMSRecordImpl record = Message(n);
            std::vector<STFieldValue> fields;
            CFileSMSImpl::RecordToFields(&record, fields);
            int id = 0;
            db.AddRecord(kLocalTableName, fields, &id);
        }
        db.EndTransaction();
    }
    ~StoredMessages()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    StoredMessages(const StoredMessages&) = delete;
    StoredMessages& operator=(const StoredMessages&) = delete;

    const std::string& path() const { return m_path; }
    std::string file() const { return m_path + kLocalDatabaseName; }
    int rows() const { return m_rows; }

private:
    std::string m_path;
    int m_rows;
};

StoredMessages& Messages(int rows)
{
    static std::map<int, std::unique_ptr<StoredMessages>> tables;
    std::unique_ptr<StoredMessages>& table = tables[rows];
    if (!table)
        table.reset(new StoredMessages(rows));
    UseDataDir(table->path());
    return *table;
}

// A copy of a stored table in a directory of its own, for benchmarks that write to it.
class WorkingCopy {
public:
    explicit WorkingCopy(int rows) : m_path(MakeTempDir())
    {
        const std::string from = Messages(rows).file();
        std::filesystem::copy_file(from, m_path + kLocalDatabaseName);
        UseDataDir(m_path);
    }
    ~WorkingCopy()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

private:
    std::string m_path;
};

// A fresh service without a host: it makes its stores and its local store loads.
class Service {
public:
    Service() : m_service(CSMSServiceImpl::CreateServiceInstance()) {}
    ~Service() { CSMSServiceImpl::DeleteServiceInstance(); }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    CSMSServiceImpl* operator->() const { return m_service; }
    // The local list once it holds `rows` messages, or null.
    ISMSRecordSet* LocalList(int rows) const
    {
        ISMSRecordSet* list = m_service != nullptr ? m_service->GetRecordList(0) : nullptr;
        return list != nullptr && list->GetCount() == rows ? list : nullptr;
    }
    // The ids of the local list, in its order.
    std::vector<int> LocalIds() const
    {
        std::vector<int> ids;
        ISMSRecordSet* list = m_service->GetRecordList(0);
        for (int more = list->MoveFirst(); more == 0; more = list->MoveNext())
            ids.push_back(list->GetID());
        return ids;
    }

private:
    CSMSServiceImpl* m_service;
};

// `count` ids spread evenly over ids, each once.
std::vector<int> Spread(const std::vector<int>& ids, int count)
{
    std::vector<int> picked;
    const size_t step = std::max<size_t>(1, ids.size() / static_cast<size_t>(count));
    for (size_t i = step / 2; i < ids.size() && picked.size() < static_cast<size_t>(count);
         i += step)
        picked.push_back(ids[i]);
    return picked;
}

// ---------------------------------------------------------------------------------------
// Loading

// The yardstick: every row of the same file read into memory with the SQLite C API.
void BM_PlainSqliteRead(benchmark::State& state)
{
    const StoredMessages& table = Messages(static_cast<int>(state.range(0)));
    std::string sql = "select id";
    for (const std::string& column : LocalTableColumns())
        sql += "," + column;
    sql += " from ";
    sql += kLocalTableName;
    struct Row {
        int id;
        std::array<std::string, 12> texts;
    };
    for (auto _ : state) {
        std::vector<Row> rows;
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_open(table.file().c_str(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                Row row;
                row.id = sqlite3_column_int(statement, 0);
                for (int c = 0; c < 12; ++c) {
                    const unsigned char* text = sqlite3_column_text(statement, c + 1);
                    if (text != nullptr)
                        row.texts[static_cast<size_t>(c)] = reinterpret_cast<const char*>(text);
                }
                rows.push_back(std::move(row));
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (static_cast<int>(rows.size()) != table.rows())
            state.SkipWithError("the plain loop did not read every row");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * table.rows());
}
BENCHMARK(BM_PlainSqliteRead)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// As a host meets it: a fresh service, until its local list holds every row.
void BM_ServiceLoad(benchmark::State& state)
{
    const int rows = Messages(static_cast<int>(state.range(0))).rows();
    for (auto _ : state) {
        std::unique_ptr<Service> service(new Service());
        if (service->LocalList(rows) == nullptr)
            state.SkipWithError("the local list does not hold every message");
        state.PauseTiming();
        service.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ServiceLoad)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// The store alone: its whole start-up (open, loader thread, first load).
void BM_OpenAndLoad(benchmark::State& state)
{
    Messages(kSmall);
    for (auto _ : state) {
        CFileSMSImpl store(nullptr);
        while (!store.IsLoaded())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        benchmark::DoNotOptimize(store.GetReocrdList());
    }
    state.SetItemsProcessed(state.iterations() * kSmall);
}
BENCHMARK(BM_OpenAndLoad)->Unit(benchmark::kMillisecond);

// A reload of the table into a fresh cached list.
void BM_Reload(benchmark::State& state)
{
    Messages(kSmall);
    CFileSMSImpl store(nullptr);
    while (!store.IsLoaded())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state) {
        store.ReleaseRecordList();
        CSMSRecordSetImpl* set = store.GetReocrdList();
        if (set == nullptr || set->GetCount() != kSmall)
            state.SkipWithError("the list does not hold every message");
        benchmark::DoNotOptimize(set);
    }
    state.SetItemsProcessed(state.iterations() * kSmall);
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// Writing one message at a time through the service

// Half of the 10,000 messages, every second one in list order, deleted one by one.
void BM_ServiceDeleteHalf(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<WorkingCopy> copy(new WorkingCopy(kSmall));
        std::unique_ptr<Service> service(new Service());
        if (service->LocalList(kSmall) == nullptr) {
            state.SkipWithError("the local list does not hold every message");
            break;
        }
        std::vector<int> doomed;
        const std::vector<int> ids = service->LocalIds();
        for (size_t i = 0; i < ids.size(); i += 2)
            doomed.push_back(ids[i]);
        state.ResumeTiming();
        for (int id : doomed)
            (*service)->DeleteRecord(id, 0);
        state.PauseTiming();
        if (service->LocalList(kSmall - static_cast<int>(doomed.size())) == nullptr)
            state.SkipWithError("the deletes did not all reach the list");
        service.reset();
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ServiceDeleteHalf)->Unit(benchmark::kMillisecond);

enum WriteKind { kAdd, kUpdate, kRecycle, kDelete, kJoin };

// One write per iteration on a loaded store of state.range(0) rows; state.range(1) says
// which. Each iteration writes another message, spread over the whole list.
void BM_ServiceWrite(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const WriteKind kind = static_cast<WriteKind>(state.range(1));
    WorkingCopy copy(rows);
    Service service;
    if (service.LocalList(rows) == nullptr) {
        state.SkipWithError("the local list does not hold every message");
        return;
    }
    std::vector<int> inbox;
    {
        const std::vector<int> ids = service.LocalIds();
        // Message n lies in the inbox unless n is a multiple of three (ids count from 1).
        for (int id : ids)
            if ((id - 1) % 3 != 0)
                inbox.push_back(id);
    }
    const std::vector<int> targets = Spread(inbox, kSingleWrites);
    size_t next = 0;
    int reference = 1;
    for (auto _ : state) {
        const int id = targets[next++ % targets.size()];
        int newIds[1] = {-1};
        int count = 1;
        switch (kind) {
        case kAdd: {
            CSMSRecordImpl record = Message(rows + reference++);
            service->AddRecord(&record, newIds, &count);
            break;
        }
        case kUpdate: {
            CSMSRecordImpl record = Message(id - 1);
            record.SetID(id);
            record.SetUnread(reference++ % 2);
            service->UpdateRecord(&record);
            break;
        }
        case kRecycle:
            service->RemoveRecord(id, 0);
            break;
        case kDelete:
            service->DeleteRecord(id, 0);
            break;
        case kJoin:
            // Both parts of a two-part message; the second joins the first.
            for (int part = 1; part <= 2; ++part) {
                CSMSRecordImpl record = Message(rows + reference);
                record.SetLongMsgInfo(reference % 256, 2, part);
                record.SetNumber(W(("+49" + std::to_string(reference)).c_str()).c_str());
                service->AddRecord(&record, newIds, &count);
            }
            ++reference;
            break;
        }
    }
}
BENCHMARK(BM_ServiceWrite)
    ->ArgNames({"rows", "kind"})
    ->ArgsProduct({{kSmall, kLarge}, {kAdd, kUpdate, kRecycle, kDelete, kJoin}})
    ->Iterations(kSingleWrites)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------
// The summary

// Prints as the console does and keeps the time of one iteration of each benchmark (the
// least over repetitions).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            const std::string name = run.run_name.str();
            auto found = m_seconds.find(name);
            if (found == m_seconds.end() || seconds < found->second)
                m_seconds[name] = seconds;
        }
    }

    // name/arg... -> seconds of one iteration, or 0 when it did not run.
    double Seconds(const std::string& name) const
    {
        auto found = m_seconds.find(name);
        return found != m_seconds.end() ? found->second : 0;
    }

private:
    std::map<std::string, double> m_seconds;
};

void PrintRatio(const char* what, double numerator, double denominator, double target)
{
    if (numerator <= 0 || denominator <= 0) {
        printf("%-58s not measured\n", what);
        return;
    }
    const double ratio = numerator / denominator;
    if (target > 0)
        printf("%-58s %6.2f  (target <= %.0f: %s)\n", what, ratio, target,
               ratio <= target ? "met" : "MISSED");
    else
        printf("%-58s %6.2f\n", what, ratio);
}

void PrintSummary(const SummaryReporter& r)
{
    const std::string small = std::to_string(kSmall);
    const std::string large = std::to_string(kLarge);
    printf("\nLocal store at scale\n");
    PrintRatio("load of 10,000 rows / plain SQLite read of them",
               r.Seconds("BM_ServiceLoad/" + small), r.Seconds("BM_PlainSqliteRead/" + small), 3);
    PrintRatio("load of 40,000 rows / load of 10,000 rows", r.Seconds("BM_ServiceLoad/" + large),
               r.Seconds("BM_ServiceLoad/" + small), 5);
    const std::string deleteOne = "BM_ServiceWrite/rows:" + small + "/kind:" +
                                  std::to_string(kDelete) + "/iterations:" +
                                  std::to_string(kSingleWrites);
    PrintRatio("5,000 of 10,000 deleted one by one / 5,000 x one delete",
               r.Seconds("BM_ServiceDeleteHalf"), 5000 * r.Seconds(deleteOne), 2);
    const char* kinds[] = {"add", "update", "recycle", "delete", "join"};
    for (int kind = kAdd; kind <= kJoin; ++kind) {
        const std::string suffix =
            "/kind:" + std::to_string(kind) + "/iterations:" + std::to_string(kSingleWrites);
        const std::string what =
            std::string("one ") + kinds[kind] + " at 40,000 rows / at 10,000 rows";
        PrintRatio(what.c_str(), r.Seconds("BM_ServiceWrite/rows:" + large + suffix),
                   r.Seconds("BM_ServiceWrite/rows:" + small + suffix), 0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
