#pragma once
// Interfaces of the host's plug-in framework and device services. The host binds to them
// by the order of their virtual operations, so that order is fixed. Only the operations
// this library calls are declared; nothing obtained from the host is released or counted,
// except the storage enumerator, which is released once after its walk.

struct SMS_PARAM;
struct SMReadRecord;
struct SMS_SETTING;
struct SMS_MSGLIST;
struct NETWORK_INFO;

// Memory kinds of the device.
enum { SMS_MEM_SM = 0, SMS_MEM_ME = 1 };

class IBaseInterface {
public:
    virtual void Release() = 0;
    virtual int GetLastErrorCode() = 0;
};

class IDestroyEvent {
public:
    virtual void OnDestroy() = 0;
};

class IPluginMgr {
public:
    // Sets *out to the interface `id` of the plug-in with that GUID text, or leaves it.
    virtual int GetPluginInterface(const char* pluginGuid, int id, void** out) = 0;
};

// The host, built with Microsoft's compiler, declares a virtual destructor here, which that
// compiler lays out as one slot: the deleting destructor, thiscall, which destroys the object,
// frees it when bit 0 of the flags is set and answers its address. GCC would give a virtual
// destructor two slots and shift every later operation, so the slot is spelled out and the
// destructor is neither virtual nor public: nothing deletes through this interface.
class IBasePlugin : public IBaseInterface, public IDestroyEvent {
public:
    void Release() override = 0;
    int GetLastErrorCode() override = 0;
    // The host's `delete` (flags 1) and its explicit destructor call (flags 0).
    virtual void* DeletingDestructor(unsigned int flags) = 0;
    virtual void SetPluginManager(IPluginMgr* manager) = 0;
    virtual bool CheckReady() = 0;
    virtual bool QueryInterface(int id, void** out) = 0;
    virtual int GetPluginKind() = 0;
    virtual const char* GetPluginGUID() = 0;
    virtual int GetPluginVersion() = 0;
    virtual const char* GetPluginName() = 0;
    virtual bool CheckAlive() = 0;

protected:
    ~IBasePlugin() = default;
};

// Device event sinks that the plug-in implements. Events arrive on host threads.
class IDeviceMgrEvent {
public:
    virtual bool OnDeviceMgrEvent(unsigned int eventId, void* data) = 0;
};

class IQuenloEvent {
public:
    virtual bool OnQuenloEvent(unsigned int eventId, void* data) = 0;
};

// Device communication: every SMS operation on the device. Called from any thread.
class IQuenloService {
public:
    virtual bool RegQuenloEvent(IQuenloEvent* sink) = 0;
    virtual bool DeRegQuenloEvent(IQuenloEvent* sink) = 0;
    // True: stored, *newIndex is the storage index of the new message.
    virtual bool SMSSaveMsg(int memory, SMS_PARAM* part, int* newIndex, int* err) = 0;
    // True: *out holds the message notified at (memory, index).
    virtual bool SMSReadNewMsg(int memory, int index, SMReadRecord* out, int* err) = 0;
    // True: *out filled; *index may be rewritten and is the message's index afterwards.
    virtual bool SMSReadMsg(int memory, int* index, SMReadRecord* out, int flag, int* err) = 0;
    virtual bool SMSDeleteMsg(int memory, int index, int* err) = 0;
    virtual bool SMSSetSetting(SMS_SETTING* setting, int* err) = 0;
    virtual bool SMSGetSetting(SMS_SETTING* setting, int* err) = 0;
    virtual bool SMSSetSendOption(int value, int* err) = 0;
    // True: *out holds the count and a host-owned index array, handed back by
    // SMSFreeMsgList once.
    virtual bool SMSGetMsgList(int memory, SMS_MSGLIST* out, int* err) = 0;
    virtual bool SMSFreeMsgList(int memory, SMS_MSGLIST* list, int* err) = 0;
    virtual bool SMSGetStorageInfo(int memory, int* total, int* used, int* third) = 0;
    // True: the device took the part; its result arrives later as event 20407.
    virtual bool SMSSendMsg(SMS_PARAM* part, int* err) = 0;
    virtual bool SMSSetReadMode(int mode, int* err) = 0;
};

// Enumerator of the device's message memories; released once after the walk.
class IStorageEnum {
public:
    virtual void Release() = 0;
    virtual bool First() = 0;
    virtual bool Next() = 0;
    virtual int GetMemType() = 0;
};

class IDeviceMgr {
public:
    // True with *pinState 8 or 1: PIN ready.
    virtual bool GetPinStatus(int which, int* pinState, unsigned char* a, unsigned char* b,
                              unsigned char* c, int* err) = 0;
    virtual bool RegDeviceMgrEvent(IDeviceMgrEvent* sink) = 0;
    virtual bool DeRegDeviceMgrEvent(IDeviceMgrEvent* sink) = 0;
    virtual IStorageEnum* GetStorageEnum() = 0;
};

class INetService {
public:
    virtual bool RegQuenloEvent(IQuenloEvent* sink) = 0;
    virtual bool DeRegQuenloEvent(IQuenloEvent* sink) = 0;
    // True: info begins with the registered network's numeric code as 8-bit text.
    virtual bool GetNetworkInfo(int* first, NETWORK_INFO* info, int* err) = 0;
    // True with *status 2: messages can be sent.
    virtual bool GetServerStatus(int* status, int* err) = 0;
};

class IDeviceInfo {
public:
    // 3: the device is available.
    virtual int GetDeviceStatus() = 0;
    virtual int GetSystemMode() = 0;
    // True with *simState 1: the SIM card is usable.
    virtual bool GetSimStatus(int* simState, int* err) = 0;
    virtual bool IsDeviceBusy() = 0;
};
