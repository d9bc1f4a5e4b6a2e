#pragma once
// What the device-store tests share: a store owner that records what the store hands it
// and keeps a read-new-message lock whose holder can be seen, and a fixture with the
// simulated modem, the store and the receive-mode setting.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/DeviceRecords.h"
#include "model/SMSRecordImpl.h"
#include "sim/FakePluginMgr.h"
#include "sim/SimModem.h"
#include "store/DeviceSMSImpl.h"
#include "store/SMSStoreHost.h"

// Reaches the store's private state; declared a friend by the store.
class CDeviceSMSImplTestAccess {
public:
    static bool StopRequested(CDeviceSMSImpl& s) { return s.m_bIsQuitThread.load(); }
    static bool ReaderRunning(CDeviceSMSImpl& s) { return s.m_threadInit.IsRunning(); }
    // The list whether or not it has been read.
    static CSMSRecordSetImpl* Set(CDeviceSMSImpl& s) { return s.m_pRecordSet.load(); }
};

namespace devtest {

std::string Narrow(const unsigned short* text);

using smstest::Gate;

// The modem's device communication service with SMSGetMsgList behind a gate.
class GatedQuenlo : public IQuenloService {
public:
    explicit GatedQuenlo(IQuenloService* inner) : m_inner(inner) {}
    Gate listGate;

    bool RegQuenloEvent(IQuenloEvent* sink) override { return m_inner->RegQuenloEvent(sink); }
    bool DeRegQuenloEvent(IQuenloEvent* sink) override { return m_inner->DeRegQuenloEvent(sink); }
    bool SMSSaveMsg(int m, SMS_PARAM* p, int* i, int* e) override { return m_inner->SMSSaveMsg(m, p, i, e); }
    bool SMSReadNewMsg(int m, int i, SMReadRecord* o, int* e) override { return m_inner->SMSReadNewMsg(m, i, o, e); }
    bool SMSReadMsg(int m, int* i, SMReadRecord* o, int f, int* e) override { return m_inner->SMSReadMsg(m, i, o, f, e); }
    bool SMSDeleteMsg(int m, int i, int* e) override { return m_inner->SMSDeleteMsg(m, i, e); }
    bool SMSSetSetting(SMS_SETTING* s, int* e) override { return m_inner->SMSSetSetting(s, e); }
    bool SMSGetSetting(SMS_SETTING* s, int* e) override { return m_inner->SMSGetSetting(s, e); }
    bool SMSSetSendOption(int v, int* e) override { return m_inner->SMSSetSendOption(v, e); }
    bool SMSGetMsgList(int m, SMS_MSGLIST* o, int* e) override
    {
        listGate.Pass();
        return m_inner->SMSGetMsgList(m, o, e);
    }
    bool SMSFreeMsgList(int m, SMS_MSGLIST* l, int* e) override { return m_inner->SMSFreeMsgList(m, l, e); }
    bool SMSGetStorageInfo(int m, int* t, int* u, int* x) override { return m_inner->SMSGetStorageInfo(m, t, u, x); }
    bool SMSSendMsg(SMS_PARAM* p, int* e) override { return m_inner->SMSSendMsg(p, e); }
    bool SMSSetReadMode(int mode, int* e) override { return m_inner->SMSSetReadMode(mode, e); }

private:
    IQuenloService* m_inner;
};

// What a caller had put into the arguments of a host call before making it.
struct CallPresets {
    int first = -1;  // GetPinStatus: which; GetSimStatus: the SIM state
    int pin = -1;
    unsigned char a = 0, b = 0, c = 0;
    int err = -1;
};

// The modem's device manager with GetPinStatus behind a gate.
class GatedDeviceMgr : public IDeviceMgr {
public:
    explicit GatedDeviceMgr(IDeviceMgr* inner) : m_inner(inner) {}
    Gate pinGate;

    bool GetPinStatus(int which, int* pin, unsigned char* a, unsigned char* b, unsigned char* c,
                      int* err) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_presets.first = which;
            m_presets.pin = pin != nullptr ? *pin : -1;
            m_presets.a = a != nullptr ? *a : 0;
            m_presets.b = b != nullptr ? *b : 0;
            m_presets.c = c != nullptr ? *c : 0;
            m_presets.err = err != nullptr ? *err : -1;
        }
        pinGate.Pass();
        return m_inner->GetPinStatus(which, pin, a, b, c, err);
    }
    CallPresets LastPinPresets() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_presets;
    }
    bool RegDeviceMgrEvent(IDeviceMgrEvent* sink) override { return m_inner->RegDeviceMgrEvent(sink); }
    bool DeRegDeviceMgrEvent(IDeviceMgrEvent* sink) override { return m_inner->DeRegDeviceMgrEvent(sink); }
    IStorageEnum* GetStorageEnum() override { return m_inner->GetStorageEnum(); }

private:
    IDeviceMgr* m_inner;
    mutable std::mutex m_mutex;
    CallPresets m_presets;
};

// The modem's device-information service; GetSimStatus leaves a non-zero error code
// behind even when it succeeds, as a host may.
class NoisyDeviceInfo : public IDeviceInfo {
public:
    explicit NoisyDeviceInfo(IDeviceInfo* inner) : m_inner(inner) {}

    int GetDeviceStatus() override { return m_inner->GetDeviceStatus(); }
    int GetSystemMode() override { return m_inner->GetSystemMode(); }
    bool GetSimStatus(int* simState, int* err) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_presets.first = simState != nullptr ? *simState : -1;
            m_presets.err = err != nullptr ? *err : -1;
        }
        const bool ok = m_inner->GetSimStatus(simState, err);
        if (err != nullptr) *err = 77;
        return ok;
    }
    bool IsDeviceBusy() override { return m_inner->IsDeviceBusy(); }
    CallPresets LastSimPresets() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_presets;
    }

private:
    IDeviceInfo* m_inner;
    mutable std::mutex m_mutex;
    CallPresets m_presets;
};

// The owner of the store under test. Splitting is the real text layer's.
class DeviceHost : public ISMSStoreHost {
public:
    void ReadNewMsgLock() override;
    void ReadNewMsgUnlock() override;
    bool MoveToLocal(const SMReadRecord* record) override;
    bool NotifyMMS(const SMReadRecord* record) override;
    void NotifyEvent(ISMSRecord*, int) override {}
    void SplitContent(const unsigned short* text, std::vector<SMS_PARAM>& parts) override;
    void SplitRecipients(const unsigned short* text, std::vector<WString>& out) override;

    // Answer of the next MoveToLocal calls (default true).
    std::atomic<bool> acceptMoves{true};
    // SplitContent gives no part, as for a text that cannot be split.
    std::atomic<bool> splitFails{false};
    // The next MoveToLocal throws.
    std::atomic<bool> throwOnMove{false};
    // The moved messages, in order, and whether the mover held the lock at the time.
    std::vector<SMReadRecord> Moved() const;
    bool AllMovesUnderLock() const;
    int MmsSignals() const { return m_mms.load(); }

    // While closed, MoveToLocal waits here.
    Gate moveGate;

    // Another thread can take the lock within the time.
    bool LockIsFree();
    int Locks() const { return m_locks.load(); }
    int Unlocks() const { return m_unlocks.load(); }

private:
    bool HeldByCaller() const;
    // The read-new-message lock: re-entrant, with a time limit.
    bool TryLockFor(std::chrono::milliseconds timeout);
    void Unlock();

    mutable std::mutex m_lockMutex;
    std::condition_variable m_lockFree;
    std::thread::id m_holder;
    int m_depth = 0;
    std::atomic<int> m_locks{0};
    std::atomic<int> m_unlocks{0};
    std::atomic<int> m_mms{0};

    mutable std::mutex m_mutex;
    std::vector<SMReadRecord> m_moved;
    bool m_allUnderLock = true;
};

// A fresh data directory, the modem installed, and one store of the chosen memory (not
// started). The retry pause is cut to kShortRetryMs unless a test sets it.
class DeviceStoreTest : public ::testing::Test {
protected:
    static constexpr unsigned long kShortRetryMs = 40;

    void SetUp() override;
    void TearDown() override;

    // "ReceviceMode" in the settings: 0 keeps received messages on the device.
    void SetKeepMode();
    void SetLocalMode();
    CDeviceSMSImpl& Make(int memory, unsigned services = smssim::kAllServices);
    // Puts the gated wrappers in place of the modem's services.
    void UseGatedQuenlo();
    void UseGatedDeviceMgr();
    void UseNoisyDeviceInfo();
    // Starts the reader and waits until it has ended.
    bool LoadAndWait();
    bool WaitReaderEnd();
    bool ReaderRunning() { return CDeviceSMSImplTestAccess::ReaderRunning(*store); }
    // The ids in the store's list, in its order (empty when there is none).
    std::vector<int> ListIds();
    CSMSRecordSetImpl* List();
    // The set's records copied.
    std::vector<CSMSRecordImpl> ListRecords();

    smstest::ScopedDataDir dir;
    smssim::FakePluginMgr mgr;
    smssim::SimModem modem;
    DeviceHost host;
    GatedQuenlo gatedQuenlo{modem.Quenlo()};
    GatedDeviceMgr gatedDeviceMgr{modem.DeviceMgr()};
    NoisyDeviceInfo noisyDeviceInfo{modem.DeviceInfo()};
    std::unique_ptr<CDeviceSMSImpl> store;
    int memory = SMS_MEM_ME;
};

// A message as stored: read or unread, of a type and class.
SMReadRecord Message(const std::string& number, const std::string& text, int status,
                     int enType = SMS_IDENTIFYER_ORDINARILY, int msgClass = SMS_CLASS_NONE);

}  // namespace devtest
