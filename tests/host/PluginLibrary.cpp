#include "PluginLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace smshost {

PluginLibrary::~PluginLibrary() { Unload(); }

std::string PluginLibrary::DefaultPath() {
    const char* over = getenv("SMS_PLUGIN_LIBRARY");
    if (over != nullptr && *over != 0) return over;
#ifdef SMS_PLUGIN_SO
    return SMS_PLUGIN_SO;
#else
    return "libsmsplugin.so";
#endif
}

bool PluginLibrary::Load(const std::string& path, std::string* error) {
    Unload();
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        if (error != nullptr) *error = why != nullptr ? why : "cannot load " + path;
        return false;
    }
    auto create = reinterpret_cast<CreateFn>(dlsym(handle, "CreatePlugin"));
    auto release = reinterpret_cast<ReleaseFn>(dlsym(handle, "ReleasePlugin"));
    if (create == nullptr || release == nullptr) {
        if (error != nullptr) *error = path + " lacks CreatePlugin or ReleasePlugin";
        dlclose(handle);
        return false;
    }
    m_handle = handle;
    m_create = create;
    m_release = release;
    return true;
}

IBasePlugin* PluginLibrary::CreatePlugin() { return m_create != nullptr ? m_create() : nullptr; }

void PluginLibrary::ReleasePlugin() {
    if (m_release != nullptr) m_release();
}

void PluginLibrary::Unload() {
    if (m_handle == nullptr) return;
    dlclose(m_handle);
    m_handle = nullptr;
    m_create = nullptr;
    m_release = nullptr;
}

}  // namespace smshost
