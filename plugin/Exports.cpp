#include "Exports.h"

#include <mutex>

#include "SMSPluginImpl.h"

namespace {
std::mutex g_pluginMutex;  // two host threads creating at once get one object
CSMSPluginImpl* g_plugin = nullptr;
}  // namespace

extern "C" IBasePlugin* CreatePlugin() {
    std::lock_guard<std::mutex> lock(g_pluginMutex);
    if (g_plugin == nullptr) {
        try {
            g_plugin = new CSMSPluginImpl();
        } catch (...) {
            g_plugin = nullptr;
        }
    }
    return g_plugin;
}

extern "C" void ReleasePlugin() {
    std::lock_guard<std::mutex> lock(g_pluginMutex);
    if (g_plugin == nullptr) return;
    try {
        delete g_plugin;
    } catch (...) {
    }
    g_plugin = nullptr;
}
