/*
 * Builds the environment in which the text tests split and offers short ways to run a split. A
 * TextHost installs its fake plug-in manager for the whole process and clears the kept splitting
 * state at both ends of its life, so two hosts alive at once would disturb each other.
 */
#include "TextTestSupport.h"

#include <thread>

#include "platform/Gsm7bit.h"
#include "platform/HostLookup.h"
#include "text/CharMapPath.h"
#include "text/ConcatInfo.h"
#include "text/SMSCharMap.h"
#include "text/SplitDispatch.h"
#include "text/SplitSettings.h"

namespace texttest {

TextHost::TextHost(bool withDeviceInfo) {
    ResetTextStatics();
    m_dir.WriteSettings("");
    if (withDeviceInfo) m_mgr.Register(kDeviceInfoGuid, kDeviceInfoId, &m_info);
    // Stored last, so that a lookup finds the service already registered.
    StorePluginManager(&m_mgr);
}

TextHost::~TextHost() {
    // The manager is a member and dies after this body, so the process must let go of it first.
    StorePluginManager(nullptr);
    ResetTextStatics();
}

void TextHost::RemoveDeviceInfo() { m_mgr.Unregister(kDeviceInfoGuid, kDeviceInfoId); }

void TextHost::WriteCustomize(const std::string& lines) {
    m_dir.WriteSettings("[customize]\n" + lines + "\n");
}

void ResetTextStatics() {
    ResetConcatReferenceForTest();
    ResetPageSplitLimitForTest();
    CSMSCharMap::ResetForTest();
    CountCharMapPath().ResetForTest();
    SendCharMapPath().ResetForTest();
    CGsm7bit::m_bHaveCustomize = false;
}

void RunTogether(int count, const std::function<void(int)>& body) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        // The thread index is copied because the loop goes on changing it while threads wait at
        // the gate.
        threads.emplace_back([&go, &body, t] {
            while (!go.load()) std::this_thread::yield();
            body(t);
        });
    }
    go.store(true);
    for (std::thread& th : threads) th.join();
}

WString Repeat(const char* utf8, int count) {
    const WString one = W(utf8);
    WString out;
    for (int i = 0; i < count; ++i) out += one;
    return out;
}

WString Content(const SMS_PARAM& part) { return WString(part.content); }

std::vector<SMS_PARAM> Parts(const WString& text) {
    std::vector<SMS_PARAM> parts;
    SplitContent(text.c_str(), parts);
    return parts;
}

int Count(const WString& text) {
    SMS_PARAM probe = MakeFreshSmsParam();
    // Capacity 0 asks only for the count, so one probe record is enough.
    return SplitDispatch(text.c_str(), static_cast<int>(text.size()), &probe, 0);
}

}  // namespace texttest
