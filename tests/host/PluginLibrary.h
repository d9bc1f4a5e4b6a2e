#pragma once
// The plug-in library as the host loads it: dlopen (LoadLibrary on Windows) and its two
// exports, nothing else.
#include <memory>
#include <string>

#include "TestPlatform.h"
#include "platform/HostInterfaces.h"

namespace smshost {

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();  // unloads a library still loaded
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // $SMS_PLUGIN_LIBRARY when set, else the library of this build tree.
    static std::string DefaultPath();

    // False with *error set when the file cannot be loaded or lacks an export.
    bool Load(const std::string& path, std::string* error);
    bool IsLoaded() const { return m_library != nullptr; }
    IBasePlugin* CreatePlugin();
    void ReleasePlugin();
    void Unload();

private:
    using CreateFn = IBasePlugin* (*)();
    using ReleaseFn = void (*)();
    std::unique_ptr<smstest::Library> m_library;
    CreateFn m_create = nullptr;
    ReleaseFn m_release = nullptr;
};

}  // namespace smshost
