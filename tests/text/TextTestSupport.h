#pragma once
// A host for the text tests: a private settings file, a device-information service with a
// chosen system mode, and every process-wide value of the splitting reset.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/StringFunctions.h"
#include "model/DeviceRecords.h"
#include "platform/HostInterfaces.h"
#include "platform/WString.h"
#include "sim/FakePluginMgr.h"

namespace texttest {

class FakeDeviceInfo : public IDeviceInfo {
public:
    int GetDeviceStatus() override { return 3; }
    int GetSystemMode() override { return m_mode.load(); }
    bool GetSimStatus(int* simState, int* err) override {
        if (simState != nullptr) *simState = 1;
        if (err != nullptr) *err = 0;
        return true;
    }
    bool IsDeviceBusy() override { return false; }

    void SetMode(int mode) { m_mode.store(mode); }

private:
    std::atomic<int> m_mode{0};
};

class TextHost {
public:
    // With the device-information service registered (system mode 0) unless told otherwise.
    explicit TextHost(bool withDeviceInfo = true);
    ~TextHost();
    TextHost(const TextHost&) = delete;
    TextHost& operator=(const TextHost&) = delete;

    void SetMode(int mode) { m_info.SetMode(mode); }
    void RemoveDeviceInfo();
    // Writes section "customize" with these lines ("key=value").
    void WriteCustomize(const std::string& lines);
    const smstest::ScopedDataDir& dir() const { return m_dir; }

private:
    smstest::ScopedDataDir m_dir;
    smssim::FakePluginMgr m_mgr;
    FakeDeviceInfo m_info;
};

// Forgets everything the splitting keeps for the process.
void ResetTextStatics();

// Runs body(thread index) on count threads released at the same moment; joins them all.
void RunTogether(int count, const std::function<void(int)>& body);

WString Repeat(const char* utf8, int count);
WString Content(const SMS_PARAM& part);
// The parts of a text by the service's split.
std::vector<SMS_PARAM> Parts(const WString& text);
// The part count of the service's split.
int Count(const WString& text);

}  // namespace texttest
