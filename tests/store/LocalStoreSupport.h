#pragma once
// What the local-store tests share: a recording store host, record builders, rows seeded
// straight into the table, and views of the table and of the cached set.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/SMSRecordImpl.h"
#include "store/FileSMSImpl.h"
#include "store/SMSStoreHost.h"

namespace storetest {

// One record event as the host saw it, with what the store still held at that moment.
struct RecordEvent {
    int code = 0;
    bool hadRecord = false;
    int id = 0;
    WString content;
    bool rowPresent = false;     // the row could still be read
    bool cachedPresent = false;  // the cached set still listed it
};

// Records every NotifyEvent; the other callbacks do nothing.
class RecordingHost : public ISMSStoreHost {
public:
    void SetStore(CFileSMSImpl* store) { m_pStore = store; }
    // Runs inside NotifyEvent, after the event is recorded.
    void OnEvent(std::function<void(ISMSRecord*, int)> hook) { m_hook = std::move(hook); }

    void ReadNewMsgLock() override {}
    void ReadNewMsgUnlock() override {}
    bool MoveToLocal(const SMReadRecord*) override { return false; }
    bool NotifyMMS(const SMReadRecord*) override { return false; }
    void NotifyEvent(ISMSRecord* record, int code) override;
    void SplitContent(const unsigned short*, std::vector<SMS_PARAM>&) override {}
    void SplitRecipients(const unsigned short*, std::vector<WString>&) override {}

    std::vector<RecordEvent> Events() const;

private:
    mutable std::mutex m_mutex;
    std::vector<RecordEvent> m_events;
    CFileSMSImpl* m_pStore = nullptr;
    std::function<void(ISMSRecord*, int)> m_hook;
};

// A received message part (inbox, unread, class 1) that keeps the time it is given.
CSMSRecordImpl Part(const char* number, const char* content, int reference, int total,
                    int part, const char* time);
// A record with every field set to a value of its own.
CSMSRecordImpl Record(const char* number, const char* content, const char* time,
                      int position, int initialPosition);

// The local time text of now plus offset seconds.
std::string TimeTextFromNow(long offsetSeconds);
// The seconds of a time text (false when it is not a valid time).
bool Seconds(const WString& time, int* seconds);

// Writes rows into the table (created when missing) through a connection of its own,
// while no store is open; answers their ids.
std::vector<int> SeedRows(const std::vector<CSMSRecordImpl>& records);
// Every row of the table, by id, read through a connection of its own.
std::map<int, CSMSRecordImpl> TableRows();
// The ids the cached set lists, in its order.
std::vector<int> SetIds(CSMSRecordSetImpl* set);

// A store over the test's own data directory, with a recording host.
class StoreFixture {
public:
    StoreFixture();
    ~StoreFixture();
    // Opens the store and waits for its first load.
    CFileSMSImpl& Open();
    void Close();
    CFileSMSImpl& store() { return *m_store; }
    RecordingHost& host() { return m_host; }
    const smstest::ScopedDataDir& dir() const { return m_dir; }
    // Adds a record with room for one id; answers the id (or -1) and expects success.
    int Add(CSMSRecordImpl record);
    CSMSRecordSetImpl* Set() { return m_store->GetReocrdList(); }

private:
    smstest::ScopedDataDir m_dir;
    RecordingHost m_host;
    std::unique_ptr<CFileSMSImpl> m_store;
};

}  // namespace storetest
