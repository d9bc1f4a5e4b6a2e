/*
 * Keeps the state of a scripted modem under one mutex and turns changes to it into events for
 * registered sinks. Test threads script the device and read copies of what it recorded, while the
 * service objects share the same state as friends. An event is packed into bytes and posted to the
 * event thread while the mutex is held, so events are queued in the order of the state changes
 * behind them. DeliverNow then runs on that thread and calls the sinks of the event's channel one
 * by one with the mutex released, so a sink may call back into the modem. RemoveSink works with it
 * through m_delivering to make deregistration final.
 */
#include "SimModem.h"

#include <algorithm>
#include <cstring>

#include "SimServices.h"
#include "platform/HostLookup.h"

namespace smssim {

namespace {

constexpr unsigned kSimStateEvent = 6;
constexpr unsigned kNetStatusEvent = 4;
constexpr unsigned kAvailableEvent = 8;
constexpr unsigned kNewMessageEvent = 20403;
constexpr unsigned kMemoryFullEvent = 20404;
constexpr unsigned kMoSmsStatusEvent = 20407;
constexpr unsigned kReadyEvent = 20408;
constexpr unsigned kBroadcastEvent = 20409;

// Copies the object representation, so T must be trivially copyable. A sink later receives a
// pointer to these bytes and reads them as the same type.
template <typename T>
std::vector<unsigned char> Bytes(const T& value) {
    std::vector<unsigned char> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

}  // namespace

SendPlan SendPlan::Sent(std::chrono::milliseconds delay) {
    SendPlan p;
    p.delay = delay;
    return p;
}

// Differs from Sent only in the result, so passing 0 here would give the same plan as Sent.
SendPlan SendPlan::Failed(int result, std::chrono::milliseconds delay) {
    SendPlan p;
    p.result = result;
    p.delay = delay;
    return p;
}

SendPlan SendPlan::Refused() {
    SendPlan p;
    p.kind = kRefuse;
    return p;
}

SendPlan SendPlan::Held() {
    SendPlan p;
    p.kind = kHold;
    return p;
}

SimModem::SimModem()
    : m_quenlo(std::make_unique<SimQuenloService>(*this)),
      m_deviceMgr(std::make_unique<SimDeviceMgr>(*this)),
      m_net(std::make_unique<SimNetService>(*this)),
      m_deviceInfo(std::make_unique<SimDeviceInfo>(*this)) {
    // Capacity starts at 0 in Memory, which would make Store and Receive treat the memory as full.
    m_memory[SMS_MEM_SM].capacity = 20;
    m_memory[SMS_MEM_ME].capacity = 50;
    ClearSettingForRead(&m_setting);
    // Must follow the clear above, which would otherwise wipe the number.
    SetNumberField(m_setting.center, sizeof(m_setting.center), "+15550000000");
}

SimModem::~SimModem() {
    // Nothing may be delivered while the members below go away.
    m_thread.Stop();
}

// ---- services

void SimModem::Install(FakePluginMgr& mgr, unsigned services) {
    // Each bit is tested on its own. For example kAllServices & ~kNetService is 15 & ~4 = 11,
    // which registers the services with bits 1, 2 and 8 and leaves the network service absent.
    if (services & kQuenloService)
        mgr.Register(kQuenloServiceGuid, kQuenloServiceId, static_cast<IQuenloService*>(Quenlo()));
    if (services & kDeviceMgr)
        mgr.Register(kDeviceMgrGuid, kDeviceMgrId, static_cast<IDeviceMgr*>(DeviceMgr()));
    if (services & kNetService)
        mgr.Register(kNetServiceGuid, kNetServiceId, static_cast<INetService*>(Net()));
    if (services & kDeviceInfo)
        mgr.Register(kDeviceInfoGuid, kDeviceInfoId, static_cast<IDeviceInfo*>(DeviceInfo()));
}

void SimModem::Uninstall(FakePluginMgr& mgr, unsigned services) {
    if (services & kQuenloService) mgr.Unregister(kQuenloServiceGuid, kQuenloServiceId);
    if (services & kDeviceMgr) mgr.Unregister(kDeviceMgrGuid, kDeviceMgrId);
    if (services & kNetService) mgr.Unregister(kNetServiceGuid, kNetServiceId);
    if (services & kDeviceInfo) mgr.Unregister(kDeviceInfoGuid, kDeviceInfoId);
}

IQuenloService* SimModem::Quenlo() { return m_quenlo.get(); }
IDeviceMgr* SimModem::DeviceMgr() { return m_deviceMgr.get(); }
INetService* SimModem::Net() { return m_net.get(); }
IDeviceInfo* SimModem::DeviceInfo() { return m_deviceInfo.get(); }

// ---- device, SIM and network

void SimModem::SetDeviceStatus(int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceStatus = status;
}

void SimModem::SetSystemMode(int mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_systemMode = mode;
}

void SimModem::SetBusy(bool busy) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = busy;
}

// Together with the PIN state this decides UsableLocked for the SIM memory. With state 0, Receive
// on the SIM returns -1 without an event, while Store still works because it does not ask.
void SimModem::SetSimState(int state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_simState = state;
}

void SimModem::SetPinState(int state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pinState = state;
}

void SimModem::SetServerStatus(int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverStatus = status;
}

void SimModem::SetNetworkCode(const std::string& code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_networkCode = code;
}

void SimModem::SetNetworkRecordSize(size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_networkRecordSize = bytes;
}

int SimModem::UnclearedNetworkRecords() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unclearedNetworkRecords;
}

// The new state is stored before the event is posted, and under the same lock, so a sink that
// reacts to the event by asking for the state does not find the old one.
void SimModem::ChangeSimState(int state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_simState = state;
    PostIntLocked(SimChannel::Device, kSimStateEvent, state);
}

void SimModem::ChangeServerStatus(int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverStatus = status;
    PostIntLocked(SimChannel::Net, kNetStatusEvent, status);
}

// Only jobs tagged kSendTag are cancelled. Other events already queued, such as a new message, are
// still delivered, and they come before the loss event if they were due earlier. Queued send plans
// and stored messages survive the loss.
void SimModem::LoseDevice(unsigned eventId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lost = true;
    m_held = 0;
    m_thread.Cancel(kSendTag);
    PostLocked(SimChannel::Device, eventId, {});
}

void SimModem::RestoreDevice(bool ready) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lost = false;
    // Both events are posted without delay. The event thread orders equal due times by posting
    // order, so 8 reaches its sinks before 20408 does.
    PostLocked(SimChannel::Device, kAvailableEvent, {});
    if (ready) PostLocked(SimChannel::Quenlo, kReadyEvent, {});
}

bool SimModem::IsLost() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lost;
}

// ---- memories

SimModem::Memory* SimModem::MemoryLocked(int memory) {
    // The id is used directly as an array index, so every other value has to become null here.
    // Callers must test for null.
    return memory == SMS_MEM_SM || memory == SMS_MEM_ME ? &m_memory[memory] : nullptr;
}

const SimModem::Memory* SimModem::MemoryLocked(int memory) const {
    return memory == SMS_MEM_SM || memory == SMS_MEM_ME ? &m_memory[memory] : nullptr;
}

bool SimModem::UsableLocked(int memory) const {
    const Memory* m = MemoryLocked(memory);
    if (m == nullptr || !m->present) return false;
    return memory != SMS_MEM_SM || (m_simState == 1 && (m_pinState == 8 || m_pinState == 1));
}

// Takes the lowest number that is neither a storage index nor a listed alias, so a new message
// cannot be confused with an aliased one. With messages at 0, 1 and 3 and an alias listed as 2,
// the result is 4.
int SimModem::FreeIndexLocked(const Memory& m) const {
    int index = 0;
    while (m.messages.count(index) != 0 || m.aliases.count(index) != 0) ++index;
    return index;
}

// Lowering the capacity below the current count removes nothing; new messages are refused until
// enough have gone.
void SimModem::SetCapacity(int memory, int total) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Memory* m = MemoryLocked(memory)) m->capacity = total;
}

void SimModem::SetMemoryPresent(int memory, bool present) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Memory* m = MemoryLocked(memory)) m->present = present;
}

int SimModem::Store(int memory, const SMReadRecord& record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Memory* m = MemoryLocked(memory);
    // Full means the number of messages, not the highest index. Presence, SIM state and a lost
    // device are not checked, so a test can fill a memory in any state.
    if (m == nullptr || static_cast<int>(m->messages.size()) >= m->capacity) return -1;
    const int index = FreeIndexLocked(*m);
    m->messages[index] = record;
    return index;
}

bool SimModem::StoreAt(int memory, int index, const SMReadRecord& record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Memory* m = MemoryLocked(memory);
    if (m == nullptr || index < 0) return false;
    // Replacing the message at an occupied index needs no free slot, so it works in a full memory.
    // The index has no upper limit: 500 is accepted with a capacity of 20.
    if (m->messages.count(index) == 0 && static_cast<int>(m->messages.size()) >= m->capacity)
        return false;
    m->messages[index] = record;
    return true;
}

void SimModem::AliasIndex(int memory, int index, int listedAs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The target is not checked, so an alias may be set before its message is stored. Setting the
    // same listed index again replaces the earlier target.
    if (Memory* m = MemoryLocked(memory)) m->aliases[listedAs] = index;
}

// Looks up the storage index only; aliases are not followed. A null out just tests whether the
// message exists.
bool SimModem::Message(int memory, int index, SMReadRecord* out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Memory* m = MemoryLocked(memory);
    if (m == nullptr) return false;
    auto it = m->messages.find(index);
    if (it == m->messages.end()) return false;
    if (out != nullptr) *out = it->second;
    return true;
}

// Ascending, because the messages are kept in a map ordered by index.
std::vector<int> SimModem::Indexes(int memory) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> out;
    if (const Memory* m = MemoryLocked(memory))
        for (const auto& entry : m->messages) out.push_back(entry.first);
    return out;
}

int SimModem::Count(int memory) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Memory* m = MemoryLocked(memory);
    return m == nullptr ? 0 : static_cast<int>(m->messages.size());
}

void SimModem::ClearMemory(int memory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Aliases go too, otherwise FreeIndexLocked would keep skipping their numbers. Capacity and
    // presence stay as set.
    if (Memory* m = MemoryLocked(memory)) {
        m->messages.clear();
        m->aliases.clear();
    }
}

int SimModem::ReadMode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readMode;
}

std::vector<SavedPart> SimModem::SavedParts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_saved;
}

int SimModem::OutstandingLists() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_lists.size());
}

int SimModem::BadListFrees() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_badFrees;
}

int SimModem::EnumsOutstanding() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The difference is right only while released enumerators stay in m_enums and are counted in
    // m_enumsReleased; erasing one on release would subtract it twice.
    return static_cast<int>(m_enums.size()) - m_enumsReleased;
}

int SimModem::BadEnumReleases() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_badEnumReleases;
}

// ---- arrivals

int SimModem::Receive(const SMReadRecord& record, int memory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unusable memory or a lost device rejects the message silently. Only a usable but full
    // memory announces 20404.
    if (m_lost || !UsableLocked(memory)) return -1;
    Memory* m = MemoryLocked(memory);
    if (static_cast<int>(m->messages.size()) >= m->capacity) {
        PostIntLocked(SimChannel::Quenlo, kMemoryFullEvent, memory);
        return -1;
    }
    const int index = FreeIndexLocked(*m);
    // Stored before the event is posted, so a sink can read the message as soon as it hears of it.
    m->messages[index] = record;
    SMS_MSG_LOCATION where{memory, index};
    PostLocked(SimChannel::Quenlo, kNewMessageEvent, Bytes(where));
    return index;
}

// Takes no lock itself: Receive locks m_mutex for each part, and the mutex is not recursive. Other
// events may therefore fall between the parts.
std::vector<int> SimModem::ReceiveConcatenated(const std::string& number,
                                               const std::vector<std::string>& texts,
                                               int reference, const std::vector<int>& order,
                                               int memory) {
    std::vector<int> parts = order;
    // Three texts with an empty order give parts 1, 2, 3.
    if (parts.empty())
        for (size_t k = 1; k <= texts.size(); ++k) parts.push_back(static_cast<int>(k));
    std::vector<int> indexes;
    const int total = static_cast<int>(texts.size());
    for (int part : parts) {
        // Part numbers outside the texts are skipped and add no index. With three texts and order
        // {3, 1, 5}, texts[2] and texts[0] are received and two indexes come back. A repeated
        // number is received again, and a part that Receive rejects adds -1.
        if (part < 1 || part > total) continue;
        indexes.push_back(
            Receive(IncomingPart(number, texts[part - 1], reference, total, part), memory));
    }
    return indexes;
}

void SimModem::DeliverStatusReport(const SMReadRecord& record, unsigned eventId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The whole record travels as the payload and is not put into a memory, so no storage index is
    // involved.
    if (!m_lost) PostLocked(SimChannel::Quenlo, eventId, Bytes(record));
}

void SimModem::DeliverBroadcast(int reference, int number, int total, int page,
                                const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_lost)
        PostLocked(SimChannel::Quenlo, kBroadcastEvent,
                   BroadcastBytes(reference, number, total, page, text));
}

void SimModem::DeliverMemoryFull(int memory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    PostIntLocked(SimChannel::Quenlo, kMemoryFullEvent, memory);
}

void SimModem::DeliverReady() {
    std::lock_guard<std::mutex> lock(m_mutex);
    PostLocked(SimChannel::Quenlo, kReadyEvent, {});
}

void SimModem::Deliver(SimChannel channel, unsigned id, const void* data, size_t size,
                       std::chrono::milliseconds delay) {
    std::vector<unsigned char> bytes(size);
    // memcpy must not be given a null pointer even for zero bytes, hence the test. The copy lets
    // the caller free its data before the delay is over.
    if (size != 0) std::memcpy(bytes.data(), data, size);
    std::lock_guard<std::mutex> lock(m_mutex);
    PostLocked(channel, id, std::move(bytes), delay);
}

void SimModem::DeliverInt(SimChannel channel, unsigned id, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    PostIntLocked(channel, id, value);
}

// ---- sending

void SimModem::PlanSend(const SendPlan& plan) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plans.push_back(plan);
}

void SimModem::SetDefaultSend(const SendPlan& plan) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultSend = plan;
}

bool SimModem::AnswerHeld(int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Held parts are only counted, not tied to an entry in m_sent. With two held, one call posts
    // one event and leaves one; with none held, nothing is posted.
    if (m_held == 0) return false;
    --m_held;
    // The tag lets LoseDevice drop this answer as well if it has not been delivered yet.
    PostIntLocked(SimChannel::Quenlo, kMoSmsStatusEvent, result, std::chrono::milliseconds(0),
                  kSendTag);
    return true;
}

int SimModem::HeldCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

std::vector<SMS_PARAM> SimModem::SentParts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

int SimModem::SentCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_sent.size());
}

std::vector<int> SimModem::SendOptions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sendOptions;
}

// ---- settings

void SimModem::SetSmsSetting(const SMS_SETTING& setting) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Leaves m_settingWrites alone, so a test can prepare the record without changing that count.
    m_setting = setting;
}

SMS_SETTING SimModem::SmsSetting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_setting;
}

int SimModem::SettingWrites() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settingWrites;
}

// ---- events

bool SimModem::WaitIdle(std::chrono::milliseconds timeout) { return m_thread.WaitIdle(timeout); }

std::vector<SimEvent> SimModem::Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

int SimModem::EventCount(unsigned id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                          [id](const SimEvent& e) { return e.id == id; }));
}

int SimModem::SinkCount(SimChannel channel) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_sinks[static_cast<int>(channel)].size());
}

// The reference points into m_sinks and may be used only while m_mutex is held.
std::vector<void*>& SimModem::SinksLocked(SimChannel channel) {
    return m_sinks[static_cast<int>(channel)];
}

void SimModem::AddSink(SimChannel channel, void* sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<void*>& sinks = SinksLocked(channel);
    // A sink registered twice is kept once, so it gets each event once and a single RemoveSink is
    // enough.
    if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end()) sinks.push_back(sink);
}

void SimModem::RemoveSink(SimChannel channel, void* sink) {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::vector<void*>& sinks = SinksLocked(channel);
    // Removed before the wait below, because DeliverNow looks in this list again before each call.
    // The wait releases the mutex, and without the removal the sink could be called again in that
    // time.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    // No call after the answer: wait for one in progress, unless it is the caller itself.
    if (!m_thread.OnThread())
        m_deliveryDone.wait(lock, [this, sink] { return m_delivering != sink; });
}

void SimModem::PostIntLocked(SimChannel channel, unsigned id, int value,
                             std::chrono::milliseconds delay, int tag) {
    // The fixed width of four bytes is what DeliverNow recognises as an integer payload.
    PostLocked(channel, id, Bytes(static_cast<int32_t>(value)), delay, tag);
}

void SimModem::PostLocked(SimChannel channel, unsigned id, std::vector<unsigned char> data,
                          std::chrono::milliseconds delay, int tag) {
    // Shared so that copies of the job do not copy the data, and so that the const lambda can
    // still pass a modifiable buffer.
    auto shared = std::make_shared<std::vector<unsigned char>>(std::move(data));
    // Takes the event thread's own mutex while m_mutex is held. This order cannot deadlock because
    // that thread runs its jobs with its own mutex released; keep it that way round.
    m_thread.Post([this, channel, id, shared] { DeliverNow(channel, id, *shared); }, delay, tag);
}

void SimModem::DeliverNow(SimChannel channel, unsigned id, std::vector<unsigned char>& data) {
    SimEvent e{channel, id, 0, 0};
    std::vector<void*> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The size is tested as well as the id, since Deliver can post 20403 with arbitrary data.
        // Any other four-byte payload is recorded as an integer whatever its id, so event 6 with
        // state 1 gives value 1 and index 0.
        if (data.size() == sizeof(SMS_MSG_LOCATION) && id == kNewMessageEvent) {
            SMS_MSG_LOCATION where;
            std::memcpy(&where, data.data(), sizeof(where));
            e.value = where.memory;
            e.index = where.index;
        } else if (data.size() == sizeof(int32_t)) {
            std::memcpy(&e.value, data.data(), sizeof(int32_t));
        }
        // A copy, because sinks may register or deregister while they are being called. A sink
        // added during this event does not receive it.
        targets = SinksLocked(channel);
    }
    // All sinks get the same buffer, so a change made by one is seen by the next. It is freed
    // after the event, so a sink must not keep the pointer.
    void* payload = data.empty() ? nullptr : data.data();
    for (void* sink : targets) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::vector<void*>& now = SinksLocked(channel);
        if (std::find(now.begin(), now.end(), sink) == now.end()) continue;  // deregistered
        // Set under the same lock as the check above, so RemoveSink either takes the sink out
        // before the check or sees it here and waits.
        m_delivering = sink;
        lock.unlock();
        // The cast must name the interface the sink had when it was turned into void*. Net and
        // Quenlo sinks share IQuenloEvent.
        if (channel == SimChannel::Device)
            static_cast<IDeviceMgrEvent*>(sink)->OnDeviceMgrEvent(id, payload);
        else
            static_cast<IQuenloEvent*>(sink)->OnQuenloEvent(id, payload);
        lock.lock();
        // Cleared after each sink rather than after the whole event, so RemoveSink waits only for
        // the call to its own sink.
        m_delivering = nullptr;
        m_deliveryDone.notify_all();
    }
    // Counted once every sink has returned, so a test waiting for it sees the effects.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded even when the channel has no sinks. This happens inside the job, so once WaitIdle
    // returns true the event is already in the list.
    m_events.push_back(e);
}

}  // namespace smssim
