#pragma once
// The four host services of the simulated modem, each a thin face over the shared SimModem
// state. Internal to the simulator: tests reach them through SimModem. Final: the modem
// deletes them as what they are, and the host interfaces have no virtual destructor.
#include <vector>

#include "SimModem.h"

namespace smssim {

class SimQuenloService final : public IQuenloService {
public:
    explicit SimQuenloService(SimModem& modem) : m(modem) {}
    bool RegQuenloEvent(IQuenloEvent* sink) override;
    bool DeRegQuenloEvent(IQuenloEvent* sink) override;
    bool SMSSaveMsg(int memory, SMS_PARAM* part, int* newIndex, int* err) override;
    bool SMSReadNewMsg(int memory, int index, SMReadRecord* out, int* err) override;
    bool SMSReadMsg(int memory, int* index, SMReadRecord* out, int flag, int* err) override;
    bool SMSDeleteMsg(int memory, int index, int* err) override;
    bool SMSSetSetting(SMS_SETTING* setting, int* err) override;
    bool SMSGetSetting(SMS_SETTING* setting, int* err) override;
    bool SMSSetSendOption(int value, int* err) override;
    bool SMSGetMsgList(int memory, SMS_MSGLIST* out, int* err) override;
    bool SMSFreeMsgList(int memory, SMS_MSGLIST* list, int* err) override;
    bool SMSGetStorageInfo(int memory, int* total, int* used, int* third) override;
    bool SMSSendMsg(SMS_PARAM* part, int* err) override;
    bool SMSSetReadMode(int mode, int* err) override;

private:
    SimModem& m;
};

class SimDeviceMgr final : public IDeviceMgr {
public:
    explicit SimDeviceMgr(SimModem& modem) : m(modem) {}
    bool GetPinStatus(int which, int* pinState, unsigned char* a, unsigned char* b,
                      unsigned char* c, int* err) override;
    bool RegDeviceMgrEvent(IDeviceMgrEvent* sink) override;
    bool DeRegDeviceMgrEvent(IDeviceMgrEvent* sink) override;
    IStorageEnum* GetStorageEnum() override;

private:
    SimModem& m;
};

// Walks the memories present when it was made. Owned by the modem; Release only marks it.
class SimStorageEnum final : public IStorageEnum {
public:
    SimStorageEnum(SimModem& modem, std::vector<int> kinds)
        : m(modem), m_kinds(std::move(kinds)) {}
    void Release() override;
    bool First() override;
    bool Next() override;
    int GetMemType() override;

private:
    SimModem& m;
    std::vector<int> m_kinds;
    size_t m_pos = 0;
    bool m_valid = false;
    bool m_released = false;  // guarded by the modem's mutex
};

class SimNetService final : public INetService {
public:
    explicit SimNetService(SimModem& modem) : m(modem) {}
    bool RegQuenloEvent(IQuenloEvent* sink) override;
    bool DeRegQuenloEvent(IQuenloEvent* sink) override;
    bool GetNetworkInfo(int* first, NETWORK_INFO* info, int* err) override;
    bool GetServerStatus(int* status, int* err) override;

private:
    SimModem& m;
};

class SimDeviceInfo final : public IDeviceInfo {
public:
    explicit SimDeviceInfo(SimModem& modem) : m(modem) {}
    int GetDeviceStatus() override;
    int GetSystemMode() override;
    bool GetSimStatus(int* simState, int* err) override;
    bool IsDeviceBusy() override;

private:
    SimModem& m;
};

}  // namespace smssim
