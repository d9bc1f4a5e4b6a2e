/*
 * Answers plug-in queries from a map of registered raw pointers, which it does not own, and counts
 * the queries so tests can check what was asked for. One mutex guards both maps; the total and the
 * throw switch are atomics.
 */
#include "FakePluginMgr.h"

#include <stdexcept>

namespace smssim {

int FakePluginMgr::GetPluginInterface(const char* guid, int id, void** out) {
    ++m_total;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto key = std::make_pair(std::string(guid != nullptr ? guid : ""), id);
    ++m_counts[key];
    // Thrown after counting, so failed queries still show in QueryCount and TotalQueries. An
    // unknown key returns -1 and leaves *out unchanged.
    if (m_bThrow) throw std::runtime_error("plug-in manager failure");
    auto it = m_objects.find(key);
    if (it == m_objects.end()) return -1;
    if (out != nullptr) *out = it->second;
    return 0;
}

void FakePluginMgr::Register(const std::string& guid, int id, void* object) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objects[std::make_pair(guid, id)] = object;
}

void FakePluginMgr::Unregister(const std::string& guid, int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objects.erase(std::make_pair(guid, id));
}

int FakePluginMgr::QueryCount(const std::string& guid, int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counts.find(std::make_pair(guid, id));
    return it == m_counts.end() ? 0 : it->second;
}

}  // namespace smssim
