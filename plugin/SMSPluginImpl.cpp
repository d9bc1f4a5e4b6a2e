#include "SMSPluginImpl.h"

#include <mutex>

#include "model/SMSSettingImpl.h"
#include "platform/HostLookup.h"
#include "service/SMSServiceImpl.h"

namespace {
// Held by every create and across every whole destruction, so that a create never answers
// an object whose end has begun and an end never clears a newer object's manager.
// Re-entrant: a release deletes under it and the destructor takes it again.
std::recursive_mutex g_instanceMutex;
CSMSPluginImpl* g_instance = nullptr;
}  // namespace

CSMSPluginImpl::TestHooks& CSMSPluginImpl::TestHooksConfig() {
    static TestHooks hooks;
    return hooks;
}

CSMSPluginImpl::CSMSPluginImpl() : m_nLastError(0) {}

CSMSPluginImpl::~CSMSPluginImpl() {
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    if (void (*hook)() = TestHooksConfig().onDestruction.load()) hook();
    // The host may end the single object itself, through DeletingDestructor.
    if (g_instance == this) g_instance = nullptr;
    // The manager is the single object's: the end of another object leaves it in place.
    if (g_instance == nullptr) StorePluginManager(nullptr);
}

IBasePlugin* CSMSPluginImpl::CreateInstance() {
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    if (g_instance == nullptr) {
        try {
            g_instance = new CSMSPluginImpl();
            ++TestHooksConfig().made;
        } catch (...) {
            g_instance = nullptr;
        }
    }
    return g_instance;
}

void CSMSPluginImpl::ReleaseInstance() {
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    delete g_instance;  // the destructor forgets it
}

void* CSMSPluginImpl::DeletingDestructor(unsigned int flags) {
    {
        std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
        this->~CSMSPluginImpl();
    }
    if ((flags & 1) != 0) ::operator delete(this);
    return this;
}

void CSMSPluginImpl::Release() {}

int CSMSPluginImpl::GetLastErrorCode() { return m_nLastError; }

void CSMSPluginImpl::SetPluginManager(IPluginMgr* manager) {
    if (manager != nullptr) StorePluginManager(manager);
}

bool CSMSPluginImpl::CheckReady() {
    m_nLastError = 0;
    return true;
}

bool CSMSPluginImpl::QueryInterface(int id, void** out) {
    if (id != 0x1001 || out == nullptr) return false;
    // The host casts the pointer back to ISMSService, so hand out exactly that part.
    ISMSService* service = CSMSServiceImpl::CreateServiceInstance();
    if (service == nullptr) return false;
    *out = service;
    return true;
}

int CSMSPluginImpl::GetPluginKind() {
    m_nLastError = 0;
    return 1;
}

const char* CSMSPluginImpl::GetPluginGUID() {
    m_nLastError = 0;
    return "AB349C02-A88F-4ef5-A44A-F178B9FAAF35";
}

int CSMSPluginImpl::GetPluginVersion() {
    m_nLastError = 0;
    return 0x101;
}

const char* CSMSPluginImpl::GetPluginName() {
    m_nLastError = 0;
    return "SMSPlugin";
}

bool CSMSPluginImpl::CheckAlive() { return true; }

void CSMSPluginImpl::OnDestroy() {
    // The sinks go first, so the service has none left to notify while it is being deleted. No
    // service exists if none was ever requested, hence the test; the settings follow once the
    // service that hands them out is gone.
    if (CSMSServiceImpl* service = CSMSServiceImpl::GetServiceInstance())
        service->UnregisterEventSinks();
    CSMSServiceImpl::DeleteServiceInstance();
    CSMSSettingImpl::Destroy();
}
