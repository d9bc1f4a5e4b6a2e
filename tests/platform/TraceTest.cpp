/*
 * Checks that a trace call hands its level, module and text to a capturing sink, and that its line
 * is already in the file named by SMS_PLUGIN_TRACE when the call returns.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "TestSupport.h"
#include "platform/Trace.h"

namespace {

TEST(Trace, SinkSeesLevelModuleAndText) {
    smstest::TraceCapture capture;
    TraceSrv_Trace(2, "SMSSERVICE", "Info: Enter X");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].module, "SMSSERVICE");
    EXPECT_EQ(lines[0].text, "Info: Enter X");
}

TEST(Trace, EveryLineIsInTheFileWhenTheCallReturns) {
    const char* file = getenv("SMS_PLUGIN_TRACE");
    ASSERT_NE(file, nullptr);
    TraceSrv_Trace(2, "MOD", "a line that must be flushed");
    // Reads through a separate handle, so text still held in the writer's buffer would not show.
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    EXPECT_NE(last.find("[2] MOD: a line that must be flushed"), std::string::npos) << last;
}

}  // namespace
