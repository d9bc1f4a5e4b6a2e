/*
 * Implements the host's service interfaces on top of the state of one SimModem. A call normally
 * passes through the log first, which records it and may refuse it, then takes the modem's mutex,
 * checks for a lost device and bad arguments, and only then reads or changes the shared state.
 * Sends do not report their result here; they post an event for later delivery or leave it held.
 * Registering and removing sinks is passed on without taking the mutex here.
 */
#include "SimServices.h"

#include <cstring>

namespace smssim {

namespace {

constexpr unsigned kMoSmsStatus = 20407;
// Written over a freed index array, so that a read after the free finds no message.
constexpr int32_t kPoison = -7777;

// Sets the error to 1 and returns false, so that a caller can fail in one statement. A null err is
// accepted.
bool Fail(int* err) {
    if (err != nullptr) *err = 1;
    return false;
}

bool Ok(int* err) {
    if (err != nullptr) *err = 0;
    return true;
}

}  // namespace

// ---- IQuenloService

bool SimQuenloService::RegQuenloEvent(IQuenloEvent* sink) {
    // The log comes first in the condition, so an attempt with a null sink is recorded too.
    // Registration does not look at the lost state and works while the device is away.
    if (m.m_log.Enter("RegQuenloEvent") || sink == nullptr) return false;
    m.AddSink(SimChannel::Quenlo, sink);
    return true;
}

bool SimQuenloService::DeRegQuenloEvent(IQuenloEvent* sink) {
    if (m.m_log.Enter("DeRegQuenloEvent")) return false;
    // Called without the mutex, because removal waits for a running event and the sink in that
    // event may itself call a service that needs the mutex.
    m.RemoveSink(SimChannel::Quenlo, sink);
    return true;
}

bool SimQuenloService::SMSSaveMsg(int memory, SMS_PARAM* part, int* newIndex, int* err) {
    if (m.m_log.Enter("SMSSaveMsg", {memory})) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    SimModem::Memory* mem = m.MemoryLocked(memory);
    if (m.m_lost || part == nullptr || newIndex == nullptr || !m.UsableLocked(memory))
        return Fail(err);
    // Compares the number of messages with the capacity, so gaps left by deletions can be used
    // again: with a capacity of 3 and indexes 0 and 2 taken, one more save fits.
    if (static_cast<int>(mem->messages.size()) >= mem->capacity) return Fail(err);
    const int index = m.FreeIndexLocked(*mem);
    mem->messages[index] = RecordFromPart(*part);
    // Keeps the caller's complete part as well, because the stored record takes over only some of
    // its fields; unitCount, for example, is not copied.
    m.m_saved.push_back(SavedPart{memory, index, *part});
    *newIndex = index;
    return Ok(err);
}

// Looks the index up directly, without resolving aliases, and leaves the status as it is. In both
// points it differs from SMSReadMsg.
bool SimQuenloService::SMSReadNewMsg(int memory, int index, SMReadRecord* out, int* err) {
    if (m.m_log.Enter("SMSReadNewMsg", {memory, index})) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || out == nullptr || !m.UsableLocked(memory)) return Fail(err);
    const SimModem::Memory* mem = m.MemoryLocked(memory);
    auto it = mem->messages.find(index);
    if (it == mem->messages.end()) return Fail(err);
    *out = it->second;
    return Ok(err);
}

bool SimQuenloService::SMSReadMsg(int memory, int* index, SMReadRecord* out, int flag, int* err) {
    // The index is logged as the caller passed it, before any alias is resolved, and a null
    // pointer is logged as -1.
    if (m.m_log.Enter("SMSReadMsg", {memory, index != nullptr ? *index : -1, flag}))
        return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || index == nullptr || out == nullptr || !m.UsableLocked(memory))
        return Fail(err);
    SimModem::Memory* mem = m.MemoryLocked(memory);
    // An alias takes precedence over a message stored under the same number. With 9 listed as 2, a
    // read of 2 yields the message at 9 even if something is stored at 2.
    int storage = *index;
    auto alias = mem->aliases.find(storage);
    if (alias != mem->aliases.end()) storage = alias->second;
    auto it = mem->messages.find(storage);
    if (it == mem->messages.end()) return Fail(err);
    *out = it->second;
    *index = storage;
    // The answer carries the status before the read, as a modem reports it.
    if (m.m_readMode == 0 && flag == 0 && it->second.status == SMS_STATUS_RECEIVED_UNREAD)
        it->second.status = SMS_STATUS_RECEIVED_READ;
    return Ok(err);
}

bool SimQuenloService::SMSDeleteMsg(int memory, int index, int* err) {
    if (m.m_log.Enter("SMSDeleteMsg", {memory, index})) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || !m.UsableLocked(memory)) return Fail(err);
    SimModem::Memory* mem = m.MemoryLocked(memory);
    // Expects the storage index, so a number known only as an alias fails here. Callers get the
    // storage index back from SMSReadMsg.
    if (mem->messages.erase(index) == 0) return Fail(err);
    // Aliases of the deleted message go with it. Otherwise a later message that reuses the index
    // would be listed under the old alias. erase returns the next position, so the loop advances
    // only when nothing is removed.
    for (auto it = mem->aliases.begin(); it != mem->aliases.end();) {
        if (it->second == index)
            it = mem->aliases.erase(it);
        else
            ++it;
    }
    return Ok(err);
}

bool SimQuenloService::SMSSetSetting(SMS_SETTING* setting, int* err) {
    if (m.m_log.Enter("SMSSetSetting")) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || setting == nullptr) return Fail(err);
    // Replaces the whole setting. SMSGetSetting returns this last written state whatever kind the
    // caller asked for; the kind goes into the log only.
    m.m_setting = *setting;
    ++m.m_settingWrites;
    return Ok(err);
}

bool SimQuenloService::SMSGetSetting(SMS_SETTING* setting, int* err) {
    if (m.m_log.Enter("SMSGetSetting", {setting != nullptr ? setting->kind : -1}))
        return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || setting == nullptr) return Fail(err);
    *setting = m.m_setting;
    return Ok(err);
}

bool SimQuenloService::SMSSetSendOption(int value, int* err) {
    if (m.m_log.Enter("SMSSetSendOption", {value})) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost) return Fail(err);
    m.m_sendOptions.push_back(value);
    return Ok(err);
}

bool SimQuenloService::SMSGetMsgList(int memory, SMS_MSGLIST* out, int* err) {
    if (m.m_log.Enter("SMSGetMsgList", {memory})) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || out == nullptr || !m.UsableLocked(memory)) return Fail(err);
    const SimModem::Memory* mem = m.MemoryLocked(memory);
    // Filled by walking the messages by storage index, with each number replaced by its alias
    // where there is one. If several aliases name one message, the last one found wins.
    std::vector<int32_t> listed;
    for (const auto& entry : mem->messages) {
        int32_t shown = entry.first;
        for (const auto& alias : mem->aliases)
            if (alias.second == entry.first) shown = alias.first;
        listed.push_back(shown);
    }
    // Never an empty allocation, so that every answered list has an array to hand back.
    SimModem::IndexArray array{std::unique_ptr<int32_t[]>(new int32_t[listed.size() + 1]),
                               listed.size()};
    std::copy(listed.begin(), listed.end(), array.indexes.get());
    out->count = static_cast<uint32_t>(listed.size());
    out->indexes = array.indexes.get();
    // The map takes over the array. Moving the unique_ptr does not move the memory, so the pointer
    // just given to the caller stays valid and serves as the key by which SMSFreeMsgList finds it.
    m.m_lists.emplace(array.indexes.get(), std::move(array));
    return Ok(err);
}

bool SimQuenloService::SMSFreeMsgList(int memory, SMS_MSGLIST* list, int* err) {
    if (m.m_log.Enter("SMSFreeMsgList", {memory})) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost) return Fail(err);
    // The list is recognised by its array pointer alone; memory is logged but not compared. A null
    // list, a foreign pointer and a second free all end up as a bad free.
    auto it = list != nullptr ? m.m_lists.find(list->indexes) : m.m_lists.end();
    if (it == m.m_lists.end()) {
        ++m.m_badFrees;
        return Fail(err);
    }
    SimModem::IndexArray array = std::move(it->second);
    m.m_lists.erase(it);
    std::fill(array.indexes.get(), array.indexes.get() + array.count + 1, kPoison);
    // The poisoned array is kept and not released. A late read still hits valid memory and sees
    // the poison, and its address cannot be given to a new list, so a second free cannot match one
    // by accident.
    m.m_retired.push_back(std::move(array));
    return Ok(err);
}

bool SimQuenloService::SMSGetStorageInfo(int memory, int* total, int* used, int* third) {
    if (m.m_log.Enter("SMSGetStorageInfo", {memory})) return false;
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || !m.UsableLocked(memory)) return false;
    const SimModem::Memory* mem = m.MemoryLocked(memory);
    // Each output is optional, and the third is always reported as 0.
    if (total != nullptr) *total = mem->capacity;
    if (used != nullptr) *used = static_cast<int>(mem->messages.size());
    if (third != nullptr) *third = 0;
    return true;
}

bool SimQuenloService::SMSSendMsg(SMS_PARAM* part, int* err) {
    if (m.m_log.Enter("SMSSendMsg")) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || part == nullptr) return Fail(err);
    // A scripted plan takes precedence over the default and is used up even if it refuses. A call
    // turned away earlier, by the log, a lost device or a null part, leaves the queue as it was.
    SendPlan plan = m.m_defaultSend;
    if (!m.m_plans.empty()) {
        plan = m.m_plans.front();
        m.m_plans.pop_front();
    }
    if (plan.kind == SendPlan::kRefuse) return Fail(err);
    // Comes after the refusal check, so the list holds accepted parts only, including those whose
    // result is held back.
    m.m_sent.push_back(*part);
    if (plan.kind == SendPlan::kHold)
        ++m.m_held;
    else
        m.PostIntLocked(SimChannel::Quenlo, kMoSmsStatus, plan.result, plan.delay,
                        SimModem::kSendTag);
    return Ok(err);
}

bool SimQuenloService::SMSSetReadMode(int mode, int* err) {
    if (m.m_log.Enter("SMSSetReadMode", {mode})) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost) return Fail(err);
    m.m_readMode = mode;
    return Ok(err);
}

// ---- IDeviceMgr

bool SimDeviceMgr::GetPinStatus(int which, int* pinState, unsigned char*, unsigned char*,
                                unsigned char*, int* err) {
    // Only the PIN state is filled in. The three byte outputs keep whatever the caller had in
    // them, and the selector is merely logged.
    if (m.m_log.Enter("GetPinStatus", {which})) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || pinState == nullptr) return Fail(err);
    *pinState = m.m_pinState;
    return Ok(err);
}

bool SimDeviceMgr::RegDeviceMgrEvent(IDeviceMgrEvent* sink) {
    if (m.m_log.Enter("RegDeviceMgrEvent") || sink == nullptr) return false;
    m.AddSink(SimChannel::Device, sink);
    return true;
}

bool SimDeviceMgr::DeRegDeviceMgrEvent(IDeviceMgrEvent* sink) {
    if (m.m_log.Enter("DeRegDeviceMgrEvent")) return false;
    m.RemoveSink(SimChannel::Device, sink);
    return true;
}

IStorageEnum* SimDeviceMgr::GetStorageEnum() {
    if (m.m_log.Enter("GetStorageEnum")) return nullptr;
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost) return nullptr;
    std::vector<int> kinds;
    for (int kind : {SMS_MEM_SM, SMS_MEM_ME})
        if (m.m_memory[kind].present) kinds.push_back(kind);
    // The enumerator gets a fixed list of the memories present now, the SIM first, so later
    // changes do not affect a walk in progress. The modem keeps ownership, and the caller gets a
    // plain pointer.
    m.m_enums.push_back(std::make_unique<SimStorageEnum>(m, std::move(kinds)));
    return m.m_enums.back().get();
}

void SimStorageEnum::Release() {
    m.m_log.Enter("IStorageEnum::Release");
    std::lock_guard<std::mutex> lock(m.m_mutex);
    // Releasing only marks the object and does not delete it, which is why a second call can be
    // detected and counted here.
    if (m_released) {
        ++m.m_badEnumReleases;
        return;
    }
    m_released = true;
    ++m.m_enumsReleased;
}

bool SimStorageEnum::First() {
    m_pos = 0;
    m_valid = !m_kinds.empty();
    return m_valid;
}

bool SimStorageEnum::Next() {
    // Once past the end, the walk stays there until First starts it again, so repeated calls do
    // not move the position further.
    if (!m_valid) return false;
    ++m_pos;
    m_valid = m_pos < m_kinds.size();
    return m_valid;
}

int SimStorageEnum::GetMemType() { return m_valid ? m_kinds[m_pos] : -1; }

// ---- INetService

bool SimNetService::RegQuenloEvent(IQuenloEvent* sink) {
    if (m.m_log.Enter("Net.RegQuenloEvent") || sink == nullptr) return false;
    m.AddSink(SimChannel::Net, sink);
    return true;
}

bool SimNetService::DeRegQuenloEvent(IQuenloEvent* sink) {
    if (m.m_log.Enter("Net.DeRegQuenloEvent")) return false;
    m.RemoveSink(SimChannel::Net, sink);
    return true;
}

bool SimNetService::GetNetworkInfo(int*, NETWORK_INFO* info, int* err) {
    if (m.m_log.Enter("GetNetworkInfo")) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || info == nullptr) return Fail(err);
    unsigned char* record = reinterpret_cast<unsigned char*>(info);
    // This many bytes are checked and overwritten in the caller's buffer, so it must not exceed
    // what the caller provides. With 0 both steps are skipped and only the numeric code is
    // written.
    const size_t size = m.m_networkRecordSize;
    if (size > 0) {
        bool cleared = true;
        for (size_t i = 0; i < size; ++i) {
            if (i >= 72 && i < 136) continue;  // the caller need not clear these
            // Within the size, byte 136 must be 1 and every other checked byte 0. The result only
            // feeds a counter, and the call succeeds either way.
            cleared = cleared && record[i] == (i == 136 ? 1 : 0);
        }
        if (!cleared) ++m.m_unclearedNetworkRecords;
        std::memset(record, 0x5A, size);  // the host fills its whole record
    }
    // Has to follow the fill above, which would otherwise overwrite the code.
    SetNumberField(info->numericCode, sizeof(info->numericCode), m.m_networkCode);
    return Ok(err);
}

bool SimNetService::GetServerStatus(int* status, int* err) {
    if (m.m_log.Enter("GetServerStatus")) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || status == nullptr) return Fail(err);
    *status = m.m_serverStatus;
    return Ok(err);
}

// ---- IDeviceInfo

int SimDeviceInfo::GetDeviceStatus() {
    // There is no error output, so a refused call and a lost device give the same 0 to the caller;
    // only the log tells them apart.
    if (m.m_log.Enter("GetDeviceStatus")) return 0;
    std::lock_guard<std::mutex> lock(m.m_mutex);
    return m.m_lost ? 0 : m.m_deviceStatus;
}

int SimDeviceInfo::GetSystemMode() {
    if (m.m_log.Enter("GetSystemMode")) return 0;
    std::lock_guard<std::mutex> lock(m.m_mutex);
    return m.m_lost ? 0 : m.m_systemMode;
}

bool SimDeviceInfo::GetSimStatus(int* simState, int* err) {
    if (m.m_log.Enter("GetSimStatus")) return Fail(err);
    std::lock_guard<std::mutex> lock(m.m_mutex);
    if (m.m_lost || simState == nullptr) return Fail(err);
    *simState = m.m_simState;
    return Ok(err);
}

bool SimDeviceInfo::IsDeviceBusy() {
    if (m.m_log.Enter("IsDeviceBusy")) return false;
    std::lock_guard<std::mutex> lock(m.m_mutex);
    // A lost device counts as not busy, even if the busy flag is still set.
    return !m.m_lost && m.m_busy;
}

}  // namespace smssim
