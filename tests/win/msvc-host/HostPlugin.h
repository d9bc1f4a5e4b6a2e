#pragma once
// The plug-in object as the host itself declares it: a virtual destructor in the third place,
// which Microsoft's compiler lays out as one slot, the scalar deleting destructor. Compiled
// for that compiler's ABI, this is the host's view that the DLL must match.
#include "platform/HostInterfaces.h"

namespace host {

class IBasePlugin : public IBaseInterface, public IDestroyEvent {
public:
    void Release() override = 0;
    int GetLastErrorCode() override = 0;
    virtual ~IBasePlugin() {}
    virtual void SetPluginManager(IPluginMgr* manager) = 0;
    virtual bool CheckReady() = 0;
    virtual bool QueryInterface(int id, void** out) = 0;
    virtual int GetPluginKind() = 0;
    virtual const char* GetPluginGUID() = 0;
    virtual int GetPluginVersion() = 0;
    virtual const char* GetPluginName() = 0;
    virtual bool CheckAlive() = 0;
};

}  // namespace host
