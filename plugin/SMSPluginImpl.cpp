/*
 * Keeps the single plug-in object behind a mutex-guarded pointer and answers the host's queries.
 * QueryInterface leads to the SMS service, and OnDestroy takes down the service and the settings
 * but leaves this object alive. The object itself ends through ReleaseInstance or
 * DeletingDestructor, after which CreateInstance can make a new one.
 */
#include "SMSPluginImpl.h"

#include <mutex>

#include "model/SMSSettingImpl.h"
#include "platform/HostLookup.h"
#include "service/SMSServiceImpl.h"

namespace {
std::mutex g_instanceMutex;  // two host threads creating at once get one object
CSMSPluginImpl* g_instance = nullptr;
}  // namespace

CSMSPluginImpl::CSMSPluginImpl() : m_nLastError(0) {}

CSMSPluginImpl::~CSMSPluginImpl() {
    StorePluginManager(nullptr);
    // The host may end the single object itself, through DeletingDestructor.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // ReleaseInstance has already cleared the pointer when it deletes, and another thread may have
    // created a new object since; the comparison keeps that one registered.
    if (g_instance == this) g_instance = nullptr;
}

IBasePlugin* CSMSPluginImpl::CreateInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance == nullptr) {
        // Catches a failed allocation or constructor, so the caller gets null and no exception
        // crosses the C entry point.
        try {
            g_instance = new CSMSPluginImpl();
        } catch (...) {
            g_instance = nullptr;
        }
    }
    return g_instance;
}

void CSMSPluginImpl::ReleaseInstance() {
    CSMSPluginImpl* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = g_instance;
        // Cleared under the lock, so of two threads releasing at once only one gets the pointer
        // and the other deletes null, which does nothing.
        g_instance = nullptr;
    }
    // Outside the lock: the destructor takes it.
    delete instance;
}

void* CSMSPluginImpl::DeletingDestructor(unsigned int flags) {
    // Destruction and freeing are separate steps: flags 1 or 3 also free the memory, while 0 or 2
    // leave the storage to the caller. From here on the object is gone, and the returned pointer
    // serves only as an address.
    this->~CSMSPluginImpl();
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
