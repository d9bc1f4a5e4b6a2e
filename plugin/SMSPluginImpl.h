#pragma once
#include "platform/HostInterfaces.h"

// The one plug-in object that the host's plug-in framework drives.
class CSMSPluginImpl : public IBasePlugin {
public:
    CSMSPluginImpl();
    ~CSMSPluginImpl() override;
    CSMSPluginImpl(const CSMSPluginImpl&) = delete;
    CSMSPluginImpl& operator=(const CSMSPluginImpl&) = delete;

    // Does nothing: the object lives until ReleasePlugin.
    void Release() override;
    int GetLastErrorCode() override;
    // Stores a non-null manager; null keeps the stored one.
    void SetPluginManager(IPluginMgr* manager) override;
    bool CheckReady() override;
    // Id 0x1001 gives the SMS service (created on the first request); false when it
    // cannot be had. Other ids answer false and leave *out untouched.
    bool QueryInterface(int id, void** out) override;
    int GetPluginKind() override;
    const char* GetPluginGUID() override;
    int GetPluginVersion() override;
    const char* GetPluginName() override;
    bool CheckAlive() override;
    // Unregisters the service's event sinks, then deletes the service and the settings.
    void OnDestroy() override;

private:
    int m_nLastError;
};
