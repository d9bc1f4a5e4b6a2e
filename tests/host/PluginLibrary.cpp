/*
 * Holds the loaded library together with its two entry points. The three members are set together
 * once both exports are found and cleared together by Unload, so a non-null entry point can be
 * called.
 */
#include "PluginLibrary.h"

#include <cstdlib>

namespace smshost {

PluginLibrary::~PluginLibrary() { Unload(); }

std::string PluginLibrary::DefaultPath() {
    const char* over = getenv("SMS_PLUGIN_LIBRARY");
    // A variable set to an empty string counts as unset.
    if (over != nullptr && *over != 0) return over;
#ifdef SMS_PLUGIN_SO
    return SMS_PLUGIN_SO;
#else
    return "libsmsplugin.so";
#endif
}

bool PluginLibrary::Load(const std::string& path, std::string* error) {
    // The previous library goes first, so after a failed Load nothing is loaded.
    Unload();
    // Owned locally until both exports are found; an early return unloads it again.
    auto library = std::make_unique<smstest::Library>(path);
    if (!library->IsLoaded()) {
        if (error != nullptr) *error = library->Error();
        return false;
    }
    auto create = library->Get<CreateFn>("CreatePlugin");
    auto release = library->Get<ReleaseFn>("ReleasePlugin");
    if (create == nullptr || release == nullptr) {
        if (error != nullptr) *error = path + " lacks CreatePlugin or ReleasePlugin";
        return false;
    }
    m_library = std::move(library);
    m_create = create;
    m_release = release;
    return true;
}

IBasePlugin* PluginLibrary::CreatePlugin() { return m_create != nullptr ? m_create() : nullptr; }

void PluginLibrary::ReleasePlugin() {
    if (m_release != nullptr) m_release();
}

void PluginLibrary::Unload() {
    if (m_library == nullptr) return;
    // Both pointers lead into the library just unloaded, so they are cleared with it.
    m_library.reset();
    m_create = nullptr;
    m_release = nullptr;
}

}  // namespace smshost
