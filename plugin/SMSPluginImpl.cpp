#include "SMSPluginImpl.h"

#include "model/SMSSettingImpl.h"
#include "platform/HostLookup.h"
#include "service/SMSServiceImpl.h"

CSMSPluginImpl::CSMSPluginImpl() : m_nLastError(0) {}

CSMSPluginImpl::~CSMSPluginImpl() { StorePluginManager(nullptr); }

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
    if (CSMSServiceImpl* service = CSMSServiceImpl::GetServiceInstance())
        service->UnregisterEventSinks();
    CSMSServiceImpl::DeleteServiceInstance();
    CSMSSettingImpl::Destroy();
}
