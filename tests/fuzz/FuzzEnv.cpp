#include "FuzzEnv.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "FuzzCheck.h"
#include "platform/HostLookup.h"
#include "sim/FakePluginMgr.h"

namespace smsfuzz {

namespace {

class PrivateDir {
public:
    PrivateDir() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") +
                              "/smsfuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(&pattern[0]) != nullptr);
        m_path = pattern + "/";
        setenv("SMS_PLUGIN_DATA_DIR", m_path.c_str(), 1);
        setenv("SMS_PLUGIN_SETTINGS", (m_path + "settings.ini").c_str(), 1);
        // One flushed write per trace line would dominate every run.
        setenv("SMS_PLUGIN_TRACE", "/dev/null", 0);
    }
    ~PrivateDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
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
    FUZZ_CHECK(size == 0 || fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(fclose(file) == 0);
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, text.data(), text.size());
}

void WriteSettings(const std::string& ini) {
    // Whole or not at all, for threads of the library that read it meanwhile.
    const std::string file = WorkDir() + "settings.ini";
    WriteFile(file + ".new", ini);
    FUZZ_CHECK(rename((file + ".new").c_str(), file.c_str()) == 0);
}

void UseDeviceInfo(int mode) {
    TheHosts().info.m_mode = mode;
    StorePluginManager(&TheHosts().withInfo);
}

void UseNoDeviceInfo() { StorePluginManager(&TheHosts().withoutInfo); }

}  // namespace smsfuzz
