/*
 * Supplies the settings that steer a split; the page limit lives in globals that are touched only
 * under g_limitMutex.
 */
#include "SplitSettings.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "common/StringFunctions.h"
#include "platform/QovaString.h"

namespace {

std::mutex g_limitMutex;
bool g_limitRead = false;
int g_limit = 160;

}  // namespace

int PageSplitLimit() {
    std::lock_guard<std::mutex> lock(g_limitMutex);
    if (!g_limitRead) {
        const WString value = GetSettingString(W("customize"), W("singlesmmaxchars"));
        // 250000 is kept as 100000 and -5 as -1.
        const long limit = QOVA_wtol(value.c_str());
        // Out-of-range values stay out of range for the splitter to reject, without overflow.
        g_limit = limit == 0 ? 160 : static_cast<int>(std::max(-1L, std::min(limit, 100000L)));
        // Set last, so that an exception while reading leaves the flag false and the next call
        // tries again.
        g_limitRead = true;
    }
    return g_limit;
}

void ResetPageSplitLimitForTest() {
    std::lock_guard<std::mutex> lock(g_limitMutex);
    g_limitRead = false;
    g_limit = 160;
}

bool IsOperatorSplitBuild() {
    return WideToMultiByte(GetSettingString(W("customize"), W("operator")), 0) == "ZRN_Q527";
}
