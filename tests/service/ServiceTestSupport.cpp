/*
 * Supplies the recording doubles and the fixture for tests of the message service. Fake stores log
 * their operations twice, per store and in a process-wide list, then give the configured answer;
 * the callback turns notifications into text that Statuses and Lists parse back into numbers. The
 * host fixture publishes the plug-in manager, sets the stores and creates the service, in that
 * order. It does not clear the process-wide list, which keeps growing until ClearAllStoreCalls
 * runs.
 */
#include "ServiceTestSupport.h"

#include "model/SMSSettingImpl.h"

namespace svctest {

namespace {
std::mutex g_allMutex;
std::vector<std::string> g_allCalls;
}  // namespace

FakeStore::FakeStore(const char* name) : m_name(name) {}

FakeStore::~FakeStore() {}

// The store's own lock is released before the global one is taken, so the two are never held
// together. A null record leaves m_lastRecord alone, so after RemoveRecord, LastRecord still gives
// the record of an earlier call.
void FakeStore::Note(const std::string& call, ISMSRecord* record) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        if (record != nullptr) m_lastRecord = record;
    }
    std::lock_guard<std::mutex> lock(g_allMutex);
    g_allCalls.push_back(std::string(m_name) + "." + call);
}

CSMSRecordSetImpl* FakeStore::GetReocrdList() {
    Note("GetReocrdList");
    return noList ? nullptr : &list;
}

int FakeStore::AddRecord(ISMSRecord* record, int* ids, int* count) {
    Note("AddRecord", record);
    // Filled in whatever answer holds, so a store set to fail still reports id 42 and a count of
    // 1. A *count of zero or less on entry leaves both outputs untouched.
    if (ids != nullptr && count != nullptr && *count > 0) {
        ids[0] = 42;
        *count = 1;
    }
    return answer;
}

int FakeStore::GetRecord(ISMSRecord* record) {
    Note("GetRecord", record);
    return answer;
}

int FakeStore::UpdateRecord(ISMSRecord* record) {
    Note("UpdateRecord", record);
    return answer;
}

int FakeStore::RemoveRecord(int id) {
    // The id is part of the logged text, so Count needs the whole string, such as "RemoveRecord
    // 5".
    Note("RemoveRecord " + std::to_string(id));
    return answer;
}

int FakeStore::DeleteRecord(int id) {
    Note("DeleteRecord " + std::to_string(id));
    return answer;
}

int FakeStore::GetCapacity(int* total, int* used) {
    Note("GetCapacity");
    *total = 100;
    *used = 7;
    return answer;
}

void FakeStore::StartThread() { Note("StartThread"); }

void FakeStore::ReleaseRecordList() { Note("ReleaseRecordList"); }

int FakeStore::IsStorageFull() {
    Note("IsStorageFull");
    return -1;
}

std::vector<std::string> FakeStore::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

int FakeStore::Count(const std::string& call) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const std::string& c : m_calls) n += c == call ? 1 : 0;
    return n;
}

ISMSRecord* FakeStore::LastRecord() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastRecord;
}

void FakeStore::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_lastRecord = nullptr;
}

std::vector<std::string> AllStoreCalls() {
    std::lock_guard<std::mutex> lock(g_allMutex);
    return g_allCalls;
}

void ClearAllStoreCalls() {
    std::lock_guard<std::mutex> lock(g_allMutex);
    g_allCalls.clear();
}

RecordingCallback::RecordingCallback(std::string name, std::vector<std::string>* shared,
                                     std::mutex* sharedMutex)
    : m_name(std::move(name)), m_shared(shared), m_sharedMutex(sharedMutex) {}

void RecordingCallback::Note(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(text);
    }
    // sharedMutex must be given whenever shared is. The name prefix tells callbacks apart in the
    // common list, as in "a:status 1".
    if (m_shared != nullptr) {
        std::lock_guard<std::mutex> lock(*m_sharedMutex);
        m_shared->push_back(m_name + ":" + text);
    }
    // Runs after both locks are released, so a hook can call Events or Clear without deadlocking
    // on a non-recursive mutex.
    if (hook) hook(text);
}

void RecordingCallback::OnSendResult(ISMSRecord* part) {
    Note("send " + std::to_string(part != nullptr ? part->GetSendResult() : -1));
}
void RecordingCallback::OnNewMessage(ISMSRecord*) { Note("new"); }
void RecordingCallback::OnStatus(int code) { Note("status " + std::to_string(code)); }
void RecordingCallback::OnSentMessageSaved(ISMSRecord*) { Note("saved"); }
void RecordingCallback::OnListReady(int store) { Note("list " + std::to_string(store)); }
void RecordingCallback::OnRecordEvent(ISMSRecord* record, int code) {
    Note("record " + std::to_string(code) + " " +
         (record != nullptr ? std::to_string(record->GetID()) : std::string("null")));
}

std::vector<std::string> RecordingCallback::Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<int> RecordingCallback::Statuses() const {
    std::vector<int> out;
    // Events returns a copy, so parsing needs no lock. In "status 12" the number starts at index
    // 7, giving 12.
    for (const std::string& e : Events())
        if (e.rfind("status ", 0) == 0) out.push_back(std::stoi(e.substr(7)));
    return out;
}

std::vector<int> RecordingCallback::Lists() const {
    std::vector<int> out;
    for (const std::string& e : Events())
        if (e.rfind("list ", 0) == 0) out.push_back(std::stoi(e.substr(5)));
    return out;
}

void RecordingCallback::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

ServiceHost::ServiceHost(unsigned services) {
    CSMSServiceImpl::TimingConfig().checkInitPeriodMs = 10;
    modem.Install(manager, services);
    StorePluginManager(&manager);
}

ServiceHost::~ServiceHost() {
    // Stop comes first so that the service is deleted while the manager is still published. The
    // modem and manager members outlive this body.
    Stop();
    StorePluginManager(nullptr);
    CSMSServiceImpl::TimingConfig().checkInitPeriodMs = 1000;
}

CSMSServiceImpl* ServiceHost::Start(const StoreSet& stores) {
    UseStores(stores);
    m_service = CSMSServiceImpl::CreateServiceInstance();
    return m_service;
}

void ServiceHost::Stop() {
    if (CSMSServiceImpl* s = CSMSServiceImpl::GetServiceInstance()) s->UnregisterEventSinks();
    CSMSServiceImpl::DeleteServiceInstance();
    CSMSSettingImpl::Destroy();
    UseStores(StoreSet());
    m_service = nullptr;
}

}  // namespace svctest
