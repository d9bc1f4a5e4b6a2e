/*
 * Gives the fuzz targets a private directory for data and settings, and chooses the plugin manager
 * that the library finds. The first WorkDir call creates the directory and sets the environment
 * variables pointing to it, so it has to come before library code that reads them.
 */
#include "FuzzEnv.h"

#include <stdlib.h>

#include <cstdio>

#include "FuzzCheck.h"
#include "TestPlatform.h"
#include "platform/HostLookup.h"
#include "sim/FakePluginMgr.h"

namespace smsfuzz {

namespace {

class PrivateDir {
public:
    PrivateDir() {
        m_path = smstest::MakeTempDir("smsfuzz");
        FUZZ_CHECK(!m_path.empty());
        smstest::SetEnv("SMS_PLUGIN_DATA_DIR", m_path);
        smstest::SetEnv("SMS_PLUGIN_SETTINGS", m_path + "settings.ini");
        // One flushed write per trace line would dominate every run.
        if (getenv("SMS_PLUGIN_TRACE") == nullptr) smstest::SetEnv("SMS_PLUGIN_TRACE", "/dev/null");
    }
    // Runs at normal exit, as the object is a function static. A failed check aborts instead, and
    // the directory then stays behind.
    ~PrivateDir() { smstest::RemoveTree(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

class FuzzDeviceInfo : public IDeviceInfo {
public:
    int GetDeviceStatus() override { return 3; }
    int GetSystemMode() override { return m_mode; }
    bool GetSimStatus(int* simState, int* err) override {
        if (simState != nullptr) *simState = 1;
        if (err != nullptr) *err = 0;
        return true;
    }
    bool IsDeviceBusy() override { return false; }
    int m_mode = 0;
};

// Two managers that differ only in the device info: it is registered with the first, while the
// second has nothing registered.
struct Hosts {
    smssim::FakePluginMgr withInfo;
    smssim::FakePluginMgr withoutInfo;
    FuzzDeviceInfo info;
    Hosts() { withInfo.Register(kDeviceInfoGuid, kDeviceInfoId, &info); }
};

Hosts& TheHosts() {
    static Hosts hosts;
    return hosts;
}

}  // namespace

const std::string& WorkDir() {
    static PrivateDir dir;
    return dir.path();
}

void WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    // An empty file is valid, and its data pointer may be null, so fwrite is skipped for size 0.
    FUZZ_CHECK(size == 0 || fwrite(data, 1, size, file) == size);
    // Buffered bytes may reach the disk only on closing, so a failed write can first show up here.
    FUZZ_CHECK(fclose(file) == 0);
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, text.data(), text.size());
}

void WriteSettings(const std::string& ini) {
    // Whole or not at all, for threads of the library that read it meanwhile.
    const std::string file = WorkDir() + "settings.ini";
    WriteFile(file + ".new", ini);
    FUZZ_CHECK(smstest::MoveOnto(file + ".new", file));
}

void UseDeviceInfo(int mode) {
    // The mode is set before the manager is stored, so whoever finds the device info through it
    // gets the new mode.
    TheHosts().info.m_mode = mode;
    StorePluginManager(&TheHosts().withInfo);
}

void UseNoDeviceInfo() { StorePluginManager(&TheHosts().withoutInfo); }

}  // namespace smsfuzz
