#pragma once
// One run of the plug-in the way the host drives it: load the library, create the plug-in,
// hand it a plug-in manager with the simulated modem, take the SMS service, register the
// callback; and at the end the destroy event, ReleasePlugin and unloading.
#include <chrono>
#include <string>

#include "HostEvents.h"
#include "PluginLibrary.h"
#include "service/ISMSService.h"
#include "sim/FakePluginMgr.h"
#include "sim/SimModem.h"

class ISMSSetting;

namespace smshost {

class HostSession {
public:
    // The modem and the events must outlive the session.
    HostSession(smssim::SimModem& modem, HostEvents& events);
    ~HostSession();  // Stop
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Loads the library at path (empty: PluginLibrary::DefaultPath) and takes the service;
    // registers the callback when asked. False with *error set on failure.
    bool Start(std::string* error, const std::string& path = std::string(),
               bool registerCallback = true);
    // The destroy event, ReleasePlugin, dlclose; nothing when not started.
    void Stop();
    bool IsStarted() const { return m_plugin != nullptr; }

    ISMSService& Service() { return *m_service; }
    IBasePlugin& Plugin() { return *m_plugin; }
    ISMSSetting* Setting();
    smssim::FakePluginMgr& Manager() { return m_mgr; }
    smssim::SimModem& Modem() { return m_modem; }
    HostEvents& Events() { return m_events; }

    // Waits until OnListReady came for every store in `stores` (bits 1 << kind).
    bool WaitListsReady(unsigned stores, std::chrono::milliseconds timeout);

private:
    smssim::SimModem& m_modem;
    HostEvents& m_events;
    smssim::FakePluginMgr m_mgr;
    PluginLibrary m_library;
    IBasePlugin* m_plugin = nullptr;
    ISMSService* m_service = nullptr;
};

enum : unsigned { kLocalList = 1u << 0, kSimList = 1u << 1, kMeList = 1u << 2, kAllLists = 7u };

}  // namespace smshost
