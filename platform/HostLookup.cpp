/*
 * Turns fixed pairs of GUID and interface id into typed pointers to host services.
 * StorePluginManager publishes the manager in an atomic; each getter passes its pair to Lookup,
 * which queries that manager. Until a manager is stored, every getter returns null.
 */
#include "HostLookup.h"

#include <atomic>

#include "JThread.h"

const char* const kDeviceMgrGuid = "5D31EE0B-DA93-4641-BD21-7DCE3DB15D15";
const char* const kNetServiceGuid = "385BDF98-9AA3-4121-9FBB-CACB1CD9608C";
const char* const kDeviceInfoGuid = "7ABB8FE8-F864-4c1b-9E21-D636795BD72B";
const char* const kQuenloServiceGuid = "DB948C02-A87F-4DB5-A5BA-F3E8A9CABF39";
const char* const kMessagePluginGuid = "C986A689-A5F6-4215-84BD-39BA626F1F57";

namespace {

// Read by every thread, written by the plug-in object.
std::atomic<IPluginMgr*> g_pluginMgr{nullptr};

void* Lookup(const char* guid, int id) {
    // Loaded once, so the null test and the call use the same pointer even if another is stored in
    // between.
    IPluginMgr* mgr = g_pluginMgr.load();
    if (mgr == nullptr) return nullptr;
    void* out = nullptr;
    // Look-ups run on thread bodies too: a kill must pass, every other failure is null.
    try {
        mgr->GetPluginInterface(guid, id, &out);
    } JTHREAD_CATCH_ALL {
        return nullptr;
    }
    return out;
}

}  // namespace

IPluginMgr* GetPluginManager() { return g_pluginMgr.load(); }

void StorePluginManager(IPluginMgr* manager) { g_pluginMgr.store(manager); }

IDeviceMgr* GetDeviceMgr() {
    // The cast from void* checks nothing: GUID, id and type must belong together.
    return static_cast<IDeviceMgr*>(Lookup(kDeviceMgrGuid, kDeviceMgrId));
}

INetService* GetNetService() {
    return static_cast<INetService*>(Lookup(kNetServiceGuid, kNetServiceId));
}

IDeviceInfo* GetDeviceInfo() {
    return static_cast<IDeviceInfo*>(Lookup(kDeviceInfoGuid, kDeviceInfoId));
}

IQuenloService* GetQuenloService() {
    return static_cast<IQuenloService*>(Lookup(kQuenloServiceGuid, kQuenloServiceId));
}

void NotifyMessagePlugin() { Lookup(kMessagePluginGuid, kMessagePluginId); }
