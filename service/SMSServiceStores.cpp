// The only place of the service that knows the store classes: it makes, deletes and
// reaches the local store (CFileSMSImpl) and the SIM-card and device-memory stores
// (CDeviceSMSImpl).
#include "service/SMSServiceImpl.h"

#include "store/DeviceSMSImpl.h"
#include "store/FileSMSImpl.h"

void CSMSServiceImpl::CreateStores() {
    m_pFileSMS = new CFileSMSImpl(StoreHost());
    m_pSimSMS = new CDeviceSMSImpl(SMS_MEM_SM, StoreHost());
    m_pNVSMS = new CDeviceSMSImpl(SMS_MEM_ME, StoreHost());
}

void CSMSServiceImpl::DeleteStores() {
    delete m_pSimSMS;
    m_pSimSMS = nullptr;
    delete m_pNVSMS;
    m_pNVSMS = nullptr;
    delete m_pFileSMS;  // last: the device stores' readers move messages into it
    m_pFileSMS = nullptr;
}

CSMSMgr* CSMSServiceImpl::LocalStore() const { return m_pFileSMS; }

CSMSMgr* CSMSServiceImpl::SimStore() const { return m_pSimSMS; }

CSMSMgr* CSMSServiceImpl::MeStore() const { return m_pNVSMS; }

bool CSMSServiceImpl::IsLocalLoaded() const {
    return m_pFileSMS != nullptr && m_pFileSMS->IsLoaded();
}

bool CSMSServiceImpl::IsSimLoaded() const {
    return m_pSimSMS != nullptr && m_pSimSMS->IsLoaded();
}

bool CSMSServiceImpl::IsMeLoaded() const {
    return m_pNVSMS != nullptr && m_pNVSMS->IsLoaded();
}

int CSMSServiceImpl::LocalBeginTransaction() {
    return m_pFileSMS != nullptr ? m_pFileSMS->BeginTransaction() : -1;
}

int CSMSServiceImpl::LocalEndTransaction() {
    return m_pFileSMS != nullptr ? m_pFileSMS->EndTransaction() : -1;
}
