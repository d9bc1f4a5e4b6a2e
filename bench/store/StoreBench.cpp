// Loading a local store of 10,000 messages: the whole start-up of a store (open, loader
// thread, first load) and a reload of the table into a fresh cached list.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/StringFunctions.h"
#include "db/LocalDatabaseMgr.h"
#include "model/SMSRecordImpl.h"
#include "store/FileSMSImpl.h"

namespace {

constexpr int kMessages = 10000;

// A private data directory holding a table of kMessages messages, removed at the end.
class StoredMessages {
public:
    StoredMessages()
    {
        char tmpl[] = "/tmp/smsplugin-bench-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        m_path = std::string(dir != nullptr ? dir : "/tmp") + "/";
        setenv("SMS_PLUGIN_DATA_DIR", m_path.c_str(), 1);
        setenv("SMS_PLUGIN_SETTINGS", (m_path + "settings.ini").c_str(), 1);
        setenv("SMS_PLUGIN_TRACE", (m_path + "trace.log").c_str(), 1);

        LocalDatabaseMgr db;
        db.OpenConnection(kLocalDatabaseName);
        db.GennerateTable(kLocalTableName, LocalTableColumns());
        db.BeginTransaction();
        for (int n = 0; n < kMessages; ++n) {
            CSMSRecordImpl record;
            record.SetNumber(W("+8613800138000").c_str());
            record.SetContent(W(("Message number " + std::to_string(n) + ", it's here").c_str())
                                  .c_str());
            record.SetTime(W("20240101120000").c_str());
            record.SetPosition(n % 3 == 0 ? 0 : 1);
            record.SetInitialPosition(n % 3 == 0 ? 0 : 1);
            record.SetUnread(n % 2);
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

private:
    std::string m_path;
};

StoredMessages& Messages()
{
    static StoredMessages messages;
    return messages;
}

void BM_OpenAndLoad(benchmark::State& state)
{
    Messages();
    for (auto _ : state) {
        CFileSMSImpl store(nullptr);
        while (!store.IsLoaded())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        benchmark::DoNotOptimize(store.GetReocrdList());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_OpenAndLoad)->Unit(benchmark::kMillisecond);

void BM_Reload(benchmark::State& state)
{
    Messages();
    CFileSMSImpl store(nullptr);
    while (!store.IsLoaded())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state) {
        store.ReleaseRecordList();
        CSMSRecordSetImpl* set = store.GetReocrdList();
        if (set == nullptr || set->GetCount() != kMessages)
            state.SkipWithError("the list does not hold every message");
        benchmark::DoNotOptimize(set);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
