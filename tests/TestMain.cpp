// Each test binary runs with its own data directory and trace file, so that no test reads
// or writes the user's real files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/smsplugin-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (dir != nullptr && getenv("SMS_PLUGIN_KEEP_ENV") == nullptr) {
        setenv("SMS_PLUGIN_DATA_DIR", dir, 1);
        setenv("SMS_PLUGIN_SETTINGS", (std::string(dir) + "/settings.ini").c_str(), 1);
        setenv("SMS_PLUGIN_TRACE", (std::string(dir) + "/trace.log").c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (dir != nullptr) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return rc;
}
