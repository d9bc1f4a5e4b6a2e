#include "ReceiveHarness.h"

#include <stdexcept>

#include "model/RecordConvert.h"
#include "model/SMSSettingImpl.h"
#include "platform/HostLookup.h"
#include "sim/SimRecords.h"

// ---------------------------------------------------------------------------------------
// The service's store accessors: the stores the running test put in place.

namespace {
std::atomic<CSMSMgr*> g_local{nullptr};
// The file store behind the proxy in g_local. Load state and transactions go straight to it, so
// the proxy's refusals do not affect them.
std::atomic<CFileSMSImpl*> g_file{nullptr};
std::atomic<recvtest::FakeDeviceStore*> g_sim{nullptr};
std::atomic<recvtest::FakeDeviceStore*> g_me{nullptr};
}  // namespace

// Empty because the stores belong to ReceiveHost; DeleteStores is empty for the same reason, and
// Stop frees the file store itself.
void CSMSServiceImpl::CreateStores() {}

void CSMSServiceImpl::DeleteStores() {}

CSMSMgr* CSMSServiceImpl::LocalStore() const { return g_local.load(); }

CSMSMgr* CSMSServiceImpl::SimStore() const { return g_sim.load(); }

CSMSMgr* CSMSServiceImpl::MeStore() const { return g_me.load(); }

bool CSMSServiceImpl::IsLocalLoaded() const { return g_file && g_file.load()->IsLoaded(); }

bool CSMSServiceImpl::IsSimLoaded() const { return g_sim && g_sim.load()->loaded; }

bool CSMSServiceImpl::IsMeLoaded() const { return g_me && g_me.load()->loaded; }

// Answers -1 while no file store is in place, as LocalEndTransaction does.
int CSMSServiceImpl::LocalBeginTransaction() {
    return g_file ? g_file.load()->BeginTransaction() : -1;
}

int CSMSServiceImpl::LocalEndTransaction() {
    return g_file ? g_file.load()->EndTransaction() : -1;
}

namespace recvtest {

std::string Narrow(const unsigned short* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// ---------------------------------------------------------------------------------------
// FakeDeviceStore

int FakeDeviceStore::GetRecord(ISMSRecord* record) {
    ++reads;
    readGate.Pass();
    if (throwOnRead.exchange(false)) throw std::runtime_error("device store read failed");
    IQuenloService* quenlo = GetQuenloService();
    if (quenlo == nullptr) return -1;
    int error = 0;
    int id = record->GetID();
    const int flag = quenlo->SMSSetReadMode(1, &error) ? 0 : 1;
    SMReadRecord device = MakeClearedReadRecord();
    if (!quenlo->SMSReadMsg(m_memory, &id, &device, flag, &error)) return -1;
    SMReadRecordToRecord(&device, record, m_memory);
    record->SetID(id);

    ISMSStoreHost* owner = host.load();
    if (device.enType == SMS_IDENTIFYER_MMS_NOTIFY && owner != nullptr) owner->NotifyMMS(&device);
    int mode = 0;
    CSMSSettingImpl::instance()->GetReceiveMode(&mode);
    const bool move = (mode != 0 && device.status == SMS_STATUS_RECEIVED_UNREAD) ||
                      device.enType == SMS_IDENTIFYER_REPORT ||
                      device.enType == SMS_IDENTIFYER_CBS || device.msgClass == 0;
    if (move && owner != nullptr && owner->MoveToLocal(&device) &&
        quenlo->SMSDeleteMsg(m_memory, id, &error))
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kept.emplace_back(record);
    return 0;
}

// Returns the answer the test has set, without asking the modem, and counts how often it was
// asked.
int FakeDeviceStore::IsStorageFull() {
    ++fullChecks;
    return fullAnswer;
}

std::vector<CSMSRecordImpl> FakeDeviceStore::Kept() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kept;
}

// ---------------------------------------------------------------------------------------
// LocalStoreProxy

CSMSRecordSetImpl* LocalStoreProxy::GetReocrdList() {
    // Read once into a local, so the null check and the call use the same pointer even if Stop
    // clears the target.
    CFileSMSImpl* file = target.load();
    return file != nullptr ? file->GetReocrdList() : nullptr;
}

int LocalStoreProxy::AddRecord(ISMSRecord* record, int* ids, int* count) {
    ++adds;
    int left = refuseAdds.load();
    // Takes one refusal atomically; a failed exchange reloads left and tries again. With
    // refuseAdds at 2, the first call stores 1 and leaves with left still 2, so it returns -1; the
    // third call finds 0 and reaches the file store.
    while (left > 0 && !refuseAdds.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) return -1;
    CFileSMSImpl* file = target.load();
    return file != nullptr ? file->AddRecord(record, ids, count) : -1;
}

int LocalStoreProxy::GetCapacity(int* total, int* used) {
    CFileSMSImpl* file = target.load();
    return file != nullptr ? file->GetCapacity(total, used) : -1;
}

// ---------------------------------------------------------------------------------------
// NewMessageLog

void NewMessageLog::OnNewMessage(ISMSRecord* record) {
    // Runs before the record is logged and outside the lock, so the hook can call the log's
    // readers, and Count() does not yet include this record.
    if (hook) hook(*record);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.emplace_back(record);
}

void NewMessageLog::OnStatus(int code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statuses.push_back(code);
}

std::vector<CSMSRecordImpl> NewMessageLog::Records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

size_t NewMessageLog::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.size();
}

std::vector<std::string> NewMessageLog::Texts() const {
    std::vector<std::string> out;
    // Works on the copy that Records() returns, so the lock is not held while the texts are
    // converted.
    for (const CSMSRecordImpl& record : Records()) out.push_back(Narrow(record.GetContent()));
    return out;
}

std::vector<int> NewMessageLog::Statuses() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statuses;
}

int NewMessageLog::StatusCount(int code) const {
    int n = 0;
    for (int status : Statuses()) n += status == code ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------------------
// ReceiveHost

ReceiveHost::ReceiveHost(const Config& c) : config(c) {
    // The service is not made until Start, so a test can still put messages on the modem or adjust
    // the stores first.
    dir.WriteSettings(config.settings);
    modem.SetDeviceStatus(config.deviceStatus);
    modem.Install(manager);
}

ReceiveHost::~ReceiveHost() { Stop(); }

CSMSServiceImpl* ReceiveHost::Start() {
    CSMSServiceImpl::TimingConfig().checkInitPeriodMs = 10;
    CSMSServiceImpl::TimingConfig().receiveIdleMs = config.idleMs;
    StorePluginManager(&manager);
    // The device stores are in place before the service is created, so its threads find them from
    // the beginning. The local store has to come later, as it needs the service's StoreHost().
    g_sim = config.sim ? &sim : nullptr;
    g_me = config.me ? &me : nullptr;
    m_service = CSMSServiceImpl::CreateServiceInstance();
    if (m_service == nullptr) return nullptr;
    sim.host = m_service->StoreHost();
    me.host = m_service->StoreHost();
    if (config.local) {
        m_file.reset(new CFileSMSImpl(m_service->StoreHost()));
        // The file store is published only once loaded. On a timeout Start returns null and Stop
        // still cleans up.
        if (!smstest::WaitUntil([this] { return m_file->IsLoaded(); })) return nullptr;
        // The target is set before g_local, so whoever obtains the proxy finds a file store behind
        // it.
        local.target = m_file.get();
        g_file = m_file.get();
        g_local = &local;
    }
    if (config.registerCallback) m_service->RegCallBack(&callback);
    return m_service;
}

void ReceiveHost::Stop() {
    // Can be called without a successful Start, and again from the destructor, since each step
    // accepts that nothing is there.
    if (CSMSServiceImpl* s = CSMSServiceImpl::GetServiceInstance()) s->UnregisterEventSinks();
    CSMSServiceImpl::DeleteServiceInstance();
    m_service = nullptr;
    // Cleared only after the service is gone, because its accessors read these pointers; the file
    // store is freed after that.
    g_local = nullptr;
    g_file = nullptr;
    g_sim = nullptr;
    g_me = nullptr;
    local.target = nullptr;
    m_file.reset();
    CSMSSettingImpl::Destroy();
    StorePluginManager(nullptr);
    CSMSServiceImpl::TimingConfig().checkInitPeriodMs = 1000;
    CSMSServiceImpl::TimingConfig().receiveIdleMs = 200;
}

void ReceiveHost::Arrive(int memory, int index, const SMReadRecord& record) {
    modem.StoreAt(memory, index, record);
    Notify(memory, index);
}

// Sends the notification without storing anything, so a test can announce an empty index or the
// same message twice.
void ReceiveHost::Notify(int memory, int index) {
    const SMS_MSG_LOCATION location = {memory, index};
    modem.Deliver(smssim::SimChannel::Quenlo, 20403, &location, sizeof location);
}

bool ReceiveHost::WaitIdleCycles(int n) {
    // The idle step asks the device whether it is busy once per idle cycle.
    const int target = modem.Log().Count("IsDeviceBusy") + n;
    return smstest::WaitUntil([&] { return modem.Log().Count("IsDeviceBusy") >= target; });
}

std::vector<CSMSRecordImpl> ReceiveHost::LocalRecords() {
    std::vector<CSMSRecordImpl> out;
    // Reads the file store directly rather than through the proxy.
    CSMSRecordSetImpl* set = m_file ? m_file->GetReocrdList() : nullptr;
    if (set == nullptr) return out;
    for (int more = set->MoveFirst(); more == 0; more = set->MoveNext())
        out.emplace_back(set->GetCurrentRecord());
    return out;
}

int ReceiveHost::LocalRows() {
    int total = 0;
    int used = -1;
    // Returns -1 when there is no file store or the capacity call fails, which keeps a failure
    // apart from an empty store's 0.
    if (!m_file || m_file->GetCapacity(&total, &used) != 0) return -1;
    return used;
}

SMReadRecord Incoming(const std::string& text, int msgClass, const std::string& number) {
    SMReadRecord record = smssim::IncomingRecord(number, text);
    record.msgClass = msgClass;
    return record;
}

SMReadRecord OfType(int enType, const std::string& text) {
    SMReadRecord record = smssim::IncomingRecord("+4915550002", text);
    record.enType = enType;
    return record;
}

}  // namespace recvtest
