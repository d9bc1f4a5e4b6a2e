#pragma once
// The host's plug-in manager for tests: maps (GUID text, interface id) to objects.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/HostInterfaces.h"

namespace smssim {

class FakePluginMgr : public IPluginMgr {
public:
    int GetPluginInterface(const char* guid, int id, void** out) override;

    void Register(const std::string& guid, int id, void* object);
    void Unregister(const std::string& guid, int id);
    // Every query throws while set.
    void SetThrow(bool value) { m_bThrow = value; }
    // How often (guid, id) was asked for.
    int QueryCount(const std::string& guid, int id) const;
    int TotalQueries() const { return m_total.load(); }

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, int>, void*> m_objects;
    std::map<std::pair<std::string, int>, int> m_counts;
    std::atomic<bool> m_bThrow{false};
    std::atomic<int> m_total{0};
};

}  // namespace smssim
