// Each test binary runs with its own data directory and trace file, so that no test reads
// or writes the user's real files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "TestPlatform.h"

int main(int argc, char** argv) {
    const std::string dir = smstest::MakeTempDir("smsplugin-test");
    if (!dir.empty() && getenv("SMS_PLUGIN_KEEP_ENV") == nullptr) {
        smstest::SetEnv("SMS_PLUGIN_DATA_DIR", dir);
        smstest::SetEnv("SMS_PLUGIN_SETTINGS", dir + "settings.ini");
        smstest::SetEnv("SMS_PLUGIN_TRACE", dir + "trace.log");
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (!dir.empty()) {
        smstest::CloseOpenFiles();  // the trace file, which the plug-in keeps open
        smstest::RemoveTree(dir);
    }
    return rc;
}
