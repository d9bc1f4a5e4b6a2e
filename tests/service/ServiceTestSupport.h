#pragma once
// The service under test: the real service objects linked with test stores
// (FakeStores.cpp) in place of the store classes, driven through its interfaces against
// the simulated modem.
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/SMSRecordSetImpl.h"
#include "platform/HostLookup.h"
#include "service/SMSServiceImpl.h"
#include "sim/FakePluginMgr.h"
#include "sim/SimModem.h"
#include "store/SMSMgr.h"

// Reaches the service's private state; declared a friend by the service.
class CSMSServiceTestAccess {
public:
    static bool DeviceReady(CSMSServiceImpl* s) { return s->m_bDeviceReady; }
    static void SetDeviceReady(CSMSServiceImpl* s, bool v) { s->m_bDeviceReady = v; }
    static bool RequeryStatus(CSMSServiceImpl* s) { return s->m_bRequeryStatus; }
    static void SetRequeryStatus(CSMSServiceImpl* s, bool v) { s->m_bRequeryStatus = v; }
    static void SetFullReported(CSMSServiceImpl* s, bool sim, bool device) {
        s->m_bSimFullReported = sim;
        s->m_bDeviceFullReported = device;
    }
    static bool SimFullReported(CSMSServiceImpl* s) { return s->m_bSimFullReported; }
    static bool DeviceFullReported(CSMSServiceImpl* s) { return s->m_bDeviceFullReported; }
    static bool ExistCBS(CSMSServiceImpl* s) { return s->m_bExistCBS; }
    static bool CheckInitRunning(CSMSServiceImpl* s) { return s->m_threadCheckInit.IsRunning(); }
    static bool ReceiveRunning(CSMSServiceImpl* s) { return s->m_threadReceive.IsRunning(); }
    // Whether a send body runs (from an accepted SendMsg until the body has returned).
    static bool SendRunning(CSMSServiceImpl* s) {
        return s->m_pSendThread != nullptr && s->m_pSendThread->IsRunning();
    }
    // Held by a send body from its first step to its last; a test that holds it keeps an
    // accepted send from starting.
    static JMutex& SendMutex(CSMSServiceImpl* s) { return s->m_MutexSend; }
    // Puts a part in flight as the send thread does (under the callback lock).
    static void SetSendingPart(CSMSServiceImpl* s, CSMSRecordImpl* part) {
        CAutoLocker lock(&s->m_MutexCallBack);
        delete s->m_pSendingPart;
        s->m_pSendingPart = part;
    }
    static bool HasSendingPart(CSMSServiceImpl* s) {
        CAutoLocker lock(&s->m_MutexCallBack);
        return s->m_pSendingPart != nullptr;
    }
    // Whether the event is set; consumes an auto-reset event.
    static bool TakeSendOK(CSMSServiceImpl* s) {
        return JEvent::WaitForSingleObject(&s->m_hEventSendOK, 0) == 0;
    }
    static bool TakeSendFail(CSMSServiceImpl* s) {
        return JEvent::WaitForSingleObject(&s->m_hEventSendFail, 0) == 0;
    }
    static std::vector<SMS_MSG_LOCATION> NewMsgQueue(CSMSServiceImpl* s) {
        CAutoLocker lock(&s->m_MutexNewMsgNotify);
        return std::vector<SMS_MSG_LOCATION>(s->m_listNewMsgNotify.begin(),
                                             s->m_listNewMsgNotify.end());
    }
    static std::vector<SMReadRecord> DirectQueue(CSMSServiceImpl* s) {
        CAutoLocker lock(&s->m_MutexDirectRecord);
        return std::vector<SMReadRecord>(s->m_listDirectRecord.begin(),
                                         s->m_listDirectRecord.end());
    }
    static size_t CallbackCount(CSMSServiceImpl* s) {
        CAutoLocker lock(&s->m_MutexCallBack);
        return s->m_listCallBack.size();
    }
    // The store kind a record position routes to; -1 when no store answers.
    static CSMSMgr* StoreByPosition(CSMSServiceImpl* s, int position) {
        return s->StoreByPosition(position);
    }
};

namespace svctest {

// A store that records its calls and answers as configured. Thread-safe.
class FakeStore : public CSMSMgr {
public:
    explicit FakeStore(const char* name);
    ~FakeStore() override;

    CSMSRecordSetImpl* GetReocrdList() override;
    int AddRecord(ISMSRecord* record, int* ids, int* count) override;
    int GetRecord(ISMSRecord* record) override;
    int UpdateRecord(ISMSRecord* record) override;
    int RemoveRecord(int id) override;
    int DeleteRecord(int id) override;
    int GetCapacity(int* total, int* used) override;
    void StartThread() override;
    void ReleaseRecordList() override;
    int IsStorageFull() override;

    std::atomic<bool> loaded{false};
    std::atomic<int> answer{0};      // of the int operations
    std::atomic<bool> noList{false};  // GetReocrdList answers null
    CSMSRecordSetImpl list;           // what GetReocrdList hands out
    int transactionAnswer = 0;        // of the local store's transactions

    std::vector<std::string> Calls() const;
    int Count(const std::string& call) const;
    ISMSRecord* LastRecord() const;
    void ClearCalls();

private:
    void Note(const std::string& call, ISMSRecord* record = nullptr);
    const char* m_name;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    ISMSRecord* m_lastRecord = nullptr;
};

// The stores the service sees; null pointers make a store missing. Set before the service
// is created, cleared after it is deleted.
struct StoreSet {
    FakeStore* local = nullptr;
    FakeStore* sim = nullptr;
    FakeStore* me = nullptr;
};
void UseStores(const StoreSet& stores);
// Every store call of every fake store in order, as "<store>.<call>".
std::vector<std::string> AllStoreCalls();
void ClearAllStoreCalls();

// A host callback recording every notification as text: "status 1", "list 0",
// "send <result>", "new", "saved", "record <code> <id or null>". Thread-safe; a hook may
// act on each call (it runs inside the notification).
class RecordingCallback : public ISMSEvent {
public:
    explicit RecordingCallback(std::string name = "", std::vector<std::string>* shared = nullptr,
                               std::mutex* sharedMutex = nullptr);
    void OnSendResult(ISMSRecord* part) override;
    void OnNewMessage(ISMSRecord* record) override;
    void OnStatus(int code) override;
    void OnSentMessageSaved(ISMSRecord* record) override;
    void OnListReady(int store) override;
    void OnRecordEvent(ISMSRecord* record, int code) override;

    std::vector<std::string> Events() const;
    std::vector<int> Statuses() const;
    std::vector<int> Lists() const;
    void Clear();
    std::function<void(const std::string&)> hook;

private:
    void Note(const std::string& text);
    std::string m_name;
    std::vector<std::string>* m_shared;
    std::mutex* m_sharedMutex;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// Host, modem and settings for one service: the services chosen are installed, the data
// directory is private, time limits are short. Start() creates the service.
class ServiceHost {
public:
    explicit ServiceHost(unsigned services = smssim::kAllServices);
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    CSMSServiceImpl* Start(const StoreSet& stores = StoreSet());
    // As the plug-in's destroy event does it.
    void Stop();
    CSMSServiceImpl* service() const { return m_service; }

    smstest::ScopedDataDir dir;
    smssim::FakePluginMgr manager;
    smssim::SimModem modem;

private:
    CSMSServiceImpl* m_service = nullptr;
};

}  // namespace svctest
