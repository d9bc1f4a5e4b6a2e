// The only place of the service that knows the store classes: it makes, deletes and
// reaches the local store (CFileSMSImpl) and the SIM-card and device-memory stores
// (CDeviceSMSImpl). Until the store classes exist the service has no stores, and every
// operation routed to a store answers as for a missing store.
//
// TO BE FILLED BY THE STORE TASKS: include the store headers, then
//   CreateStores:  m_pFileSMS = new CFileSMSImpl(StoreHost());
//                  m_pSimSMS = new CDeviceSMSImpl(SMS_MEM_SM, StoreHost());
//                  m_pNVSMS = new CDeviceSMSImpl(SMS_MEM_ME, StoreHost());
//   DeleteStores:  delete the SIM-card and device-memory stores first, then the local
//                  store (a device reader still moving messages needs the local store)
//   the accessors: answer the pointers (upcast to CSMSMgr) and their IsLoaded /
//                  BeginTransaction / EndTransaction.
#include "service/SMSServiceImpl.h"

#include "store/FileSMSImpl.h"

void CSMSServiceImpl::CreateStores() { m_pFileSMS = new CFileSMSImpl(StoreHost()); }

void CSMSServiceImpl::DeleteStores() {
    delete m_pFileSMS;  // last: the device stores' readers move messages into it
    m_pFileSMS = nullptr;
}

CSMSMgr* CSMSServiceImpl::LocalStore() const { return m_pFileSMS; }

CSMSMgr* CSMSServiceImpl::SimStore() const { return nullptr; }

CSMSMgr* CSMSServiceImpl::MeStore() const { return nullptr; }

bool CSMSServiceImpl::IsLocalLoaded() const {
    return m_pFileSMS != nullptr && m_pFileSMS->IsLoaded();
}

bool CSMSServiceImpl::IsSimLoaded() const { return false; }

bool CSMSServiceImpl::IsMeLoaded() const { return false; }

int CSMSServiceImpl::LocalBeginTransaction() {
    return m_pFileSMS != nullptr ? m_pFileSMS->BeginTransaction() : -1;
}

int CSMSServiceImpl::LocalEndTransaction() {
    return m_pFileSMS != nullptr ? m_pFileSMS->EndTransaction() : -1;
}
