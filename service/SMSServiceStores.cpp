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

void CSMSServiceImpl::CreateStores() {}

void CSMSServiceImpl::DeleteStores() {}

CSMSMgr* CSMSServiceImpl::LocalStore() const { return nullptr; }

CSMSMgr* CSMSServiceImpl::SimStore() const { return nullptr; }

CSMSMgr* CSMSServiceImpl::MeStore() const { return nullptr; }

bool CSMSServiceImpl::IsLocalLoaded() const { return false; }

bool CSMSServiceImpl::IsSimLoaded() const { return false; }

bool CSMSServiceImpl::IsMeLoaded() const { return false; }

int CSMSServiceImpl::LocalBeginTransaction() { return -1; }

int CSMSServiceImpl::LocalEndTransaction() { return -1; }
