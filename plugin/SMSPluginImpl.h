#pragma once
#include <atomic>

#include "platform/HostInterfaces.h"

// The one plug-in object that the host's plug-in framework drives.
class CSMSPluginImpl final : public IBasePlugin {
public:
    CSMSPluginImpl();
    // Forgets the single object when it is this one, and then the stored plug-in manager
    // unless another object is the single one.
    ~CSMSPluginImpl();
    CSMSPluginImpl(const CSMSPluginImpl&) = delete;
    CSMSPluginImpl& operator=(const CSMSPluginImpl&) = delete;

    // The single object behind CreatePlugin, made on the first call; null when it cannot be
    // made. Any thread may call these.
    static IBasePlugin* CreateInstance();
    // Deletes the single object; does nothing when there is none. A create on another
    // thread meanwhile waits for the end and then makes a new object.
    static void ReleaseInstance();

    // Tests only.
    struct TestHooks {
        // Called as each destruction begins, under the lock that creates take.
        std::atomic<void (*)()> onDestruction{nullptr};
        // Objects CreateInstance has made.
        std::atomic<int> made{0};
    };
    static TestHooks& TestHooksConfig();

    // Does nothing: the object lives until ReleasePlugin or the host's delete.
    void Release() override;
    int GetLastErrorCode() override;
    // Destroys this object, as ReleasePlugin would, and frees it when flags & 1; answers
    // this. A later CreatePlugin makes a new object; a ReleasePlugin before it does nothing.
    void* DeletingDestructor(unsigned int flags) override;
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
