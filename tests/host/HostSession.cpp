/*
 * Brings the plug-in up in a fixed order and takes it down in reverse, so that m_plugin and
 * m_service are set only while the library is loaded. Waiting for lists relies on the notices that
 * HostEvents has stored.
 */
#include "HostSession.h"

#include "model/ISMSSetting.h"

namespace smshost {

namespace {
constexpr int kSmsServiceId = 0x1001;
}

HostSession::HostSession(smssim::SimModem& modem, HostEvents& events)
    : m_modem(modem), m_events(events) {}

HostSession::~HostSession() { Stop(); }

bool HostSession::Start(std::string* error, const std::string& path, bool registerCallback) {
    // A second Start changes nothing: path and registerCallback are ignored.
    if (IsStarted()) return true;
    m_modem.Install(m_mgr);
    if (!m_library.Load(path.empty() ? PluginLibrary::DefaultPath() : path, error)) return false;
    m_plugin = m_library.CreatePlugin();
    if (m_plugin == nullptr) {
        if (error != nullptr) *error = "CreatePlugin gave no plug-in object";
        m_library.Unload();
        return false;
    }
    m_plugin->SetPluginManager(&m_mgr);
    void* out = nullptr;
    if (!m_plugin->QueryInterface(kSmsServiceId, &out) || out == nullptr) {
        if (error != nullptr) *error = "the plug-in gave no SMS service (interface 0x1001)";
        // m_plugin is already set here, so Stop also sends the destroy event and releases the
        // object.
        Stop();
        return false;
    }
    m_service = static_cast<ISMSService*>(out);
    if (registerCallback) m_service->RegCallBack(&m_events);
    return true;
}

void HostSession::Stop() {
    if (m_plugin != nullptr) {
        static_cast<IDestroyEvent*>(m_plugin)->OnDestroy();
        m_library.ReleasePlugin();
        m_plugin = nullptr;
        m_service = nullptr;
    }
    // Must come last, because the plug-in's code lives in the library.
    m_library.Unload();
}

ISMSSetting* HostSession::Setting() {
    ISMSSetting* setting = nullptr;
    if (m_service == nullptr || m_service->GetSMSSetting(&setting) != 0) return nullptr;
    return setting;
}

bool HostSession::WaitListsReady(unsigned stores, std::chrono::milliseconds timeout) {
    return m_events.WaitFor(
        [stores](const std::vector<Notice>& notices) {
            // Each ready store sets its bit, so order and repeats don't matter: codes 0 and 1 give
            // 1 | 2 = 3, enough for stores = 3. The range check keeps the shift valid.
            unsigned seen = 0;
            for (const Notice& n : notices)
                if (n.kind == Notice::ListReady && n.code >= 0 && n.code < 3) seen |= 1u << n.code;
            return (seen & stores) == stores;
        },
        timeout);
}

}  // namespace smshost
