#pragma once
// The stored plug-in manager and the look-ups of the host's services. Each look-up asks
// the manager afresh, never throws and never logs; null means the service is unavailable.
#include "HostInterfaces.h"

IPluginMgr* GetPluginManager();
// Stores the manager; the plug-in object passes null only when it goes away.
void StorePluginManager(IPluginMgr* manager);

IDeviceMgr* GetDeviceMgr();
INetService* GetNetService();
IDeviceInfo* GetDeviceInfo();
IQuenloService* GetQuenloService();
// The query itself is the signal to the notification plug-in; its answer is dropped.
void NotifyMessagePlugin();

// GUID texts and interface ids of the host services.
extern const char* const kDeviceMgrGuid;
extern const char* const kNetServiceGuid;
extern const char* const kDeviceInfoGuid;
extern const char* const kQuenloServiceGuid;
extern const char* const kMessagePluginGuid;
enum : int {
    kDeviceMgrId = 1,
    kNetServiceId = 5,
    kDeviceInfoId = 0x5001,
    kQuenloServiceId = 0x1001,
    kMessagePluginId = 0x6fff0001,
};
