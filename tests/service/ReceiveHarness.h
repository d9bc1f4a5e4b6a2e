#pragma once
// The receive path under test: the real service objects with the real local store and two
// small device stores of the test's own (FakeDeviceStore) that read the simulated modem as
// the device stores do, driven through the service's interfaces and the modem's events.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/SMSRecordImpl.h"
#include "service/SMSServiceImpl.h"
#include "sim/FakePluginMgr.h"
#include "sim/SimModem.h"
#include "store/FileSMSImpl.h"
#include "store/SMSMgr.h"
#include "store/SMSStoreHost.h"

// Reaches the service's private state; declared a friend by the service.
class CSMSServiceTestAccess {
public:
    static bool DeviceReady(CSMSServiceImpl* s) { return s->m_bDeviceReady; }
    static bool SimFullReported(CSMSServiceImpl* s) { return s->m_bSimFullReported; }
    static bool DeviceFullReported(CSMSServiceImpl* s) { return s->m_bDeviceFullReported; }
    static size_t NewMsgQueueSize(CSMSServiceImpl* s) {
        CAutoLocker lock(&s->m_MutexNewMsgNotify);
        return s->m_listNewMsgNotify.size();
    }
    static size_t PendingCount(CSMSServiceImpl* s) {
        CAutoLocker lock(&s->m_MutexPendingNotify);
        return s->m_listPendingNotify.size();
    }
    static bool ReceiveRunning(CSMSServiceImpl* s) { return s->m_threadReceive.IsRunning(); }
    static size_t DirectQueueSize(CSMSServiceImpl* s) {
        CAutoLocker lock(&s->m_MutexDirectRecord);
        return s->m_listDirectRecord.size();
    }
};

namespace recvtest {

std::string Narrow(const unsigned short* text);

// A SIM-card or device-memory store as the receive thread sees it: GetRecord reads the
// message with the record's id from the modem, signals MMS notifications, moves status
// reports, broadcasts, class-0 messages and (local mode) unread messages through the
// service's MoveToLocal and deletes them on the device once moved; anything else it keeps.
class FakeDeviceStore : public CSMSMgr {
public:
    explicit FakeDeviceStore(int memory) : m_memory(memory) {}

    int GetRecord(ISMSRecord* record) override;
    int IsStorageFull() override;

    std::atomic<bool> loaded{true};       // its list has been read
    std::atomic<int> fullAnswer{0};       // of IsStorageFull
    std::atomic<int> fullChecks{0};       // IsStorageFull calls
    std::atomic<int> reads{0};            // GetRecord calls
    std::atomic<bool> throwOnRead{false};  // the next GetRecord throws
    smstest::Gate readGate;               // every GetRecord passes it first
    std::atomic<ISMSStoreHost*> host{nullptr};

    // The records it keeps in its list.
    std::vector<CSMSRecordImpl> Kept() const;

private:
    int m_memory;
    mutable std::mutex m_mutex;
    std::vector<CSMSRecordImpl> m_kept;
};

// The local store as the service sees it: forwards to the real local store, and refuses
// the next refuseAdds additions.
class LocalStoreProxy : public CSMSMgr {
public:
    CSMSRecordSetImpl* GetReocrdList() override;
    int AddRecord(ISMSRecord* record, int* ids, int* count) override;
    int GetCapacity(int* total, int* used) override;

    std::atomic<CFileSMSImpl*> target{nullptr};
    std::atomic<int> refuseAdds{0};
    std::atomic<int> adds{0};  // AddRecord calls, refused ones included
};

// A host callback keeping a copy of every announced record and every status.
class NewMessageLog : public ISMSEvent {
public:
    void OnSendResult(ISMSRecord*) override {}
    void OnNewMessage(ISMSRecord* record) override;
    void OnStatus(int code) override;
    void OnSentMessageSaved(ISMSRecord*) override {}
    void OnListReady(int) override {}
    void OnRecordEvent(ISMSRecord*, int) override {}

    std::vector<CSMSRecordImpl> Records() const;
    size_t Count() const;
    std::vector<std::string> Texts() const;  // contents in announcement order
    std::vector<int> Statuses() const;
    int StatusCount(int code) const;
    // Runs inside OnNewMessage, before the record is kept; may throw.
    std::function<void(const ISMSRecord&)> hook;

private:
    mutable std::mutex m_mutex;
    std::vector<CSMSRecordImpl> m_records;
    std::vector<int> m_statuses;
};

struct Config {
    std::string settings = "[SMSSERVICE]\nReceviceMode=1\n";
    bool local = true;
    bool sim = true;
    bool me = true;
    int deviceStatus = 3;         // 3: available, the receive thread starts with the service
    unsigned long idleMs = 2;     // the receive thread's idle pause
    bool registerCallback = true;
};

// Host, modem, settings and stores for one service; the data directory is private.
class ReceiveHost {
public:
    explicit ReceiveHost(const Config& config = Config());
    ~ReceiveHost();
    ReceiveHost(const ReceiveHost&) = delete;
    ReceiveHost& operator=(const ReceiveHost&) = delete;

    CSMSServiceImpl* Start();
    void Stop();
    CSMSServiceImpl* service() const { return m_service; }

    // Puts the message on the device at (memory, index), then announces it (event 20403).
    void Arrive(int memory, int index, const SMReadRecord& record);
    // Only the announcement.
    void Notify(int memory, int index);
    // True once the receive thread has gone through n more idle cycles.
    bool WaitIdleCycles(int n);
    // The local store's rows, read back from its list.
    std::vector<CSMSRecordImpl> LocalRecords();
    int LocalRows();

    Config config;
    smstest::ScopedDataDir dir;
    smssim::FakePluginMgr manager;
    smssim::SimModem modem;
    FakeDeviceStore sim{SMS_MEM_SM};
    FakeDeviceStore me{SMS_MEM_ME};
    LocalStoreProxy local;
    NewMessageLog callback;

private:
    CSMSServiceImpl* m_service = nullptr;
    std::unique_ptr<CFileSMSImpl> m_file;
};

// A received message with the given text and class (4: none).
SMReadRecord Incoming(const std::string& text, int msgClass = 4,
                      const std::string& number = "+4915550001");
// A delivered or stored record of the given type.
SMReadRecord OfType(int enType, const std::string& text);

}  // namespace recvtest
