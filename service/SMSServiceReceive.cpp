// The receive path: the receive thread and the move of device messages to the local store.
//
// TO BE FILLED BY THE RECEIVE TASK. Until then the receive thread only waits to be told
// to stop, and the move to the local store refuses (the device stores then keep the
// message on the device). m_MutexPendingNotify is already initialised by the constructor.
#include "service/SMSServiceImpl.h"

#include "platform/HostLookup.h"
#include "platform/JThread.h"

void CSMSServiceImpl::Receive() {
    while (!m_bStopReceive) JThread::Sleep(20);
}

bool CSMSServiceImpl::MoveToLocal(const SMReadRecord* /*record*/) { return false; }

bool CSMSServiceImpl::NotifyMMS(const SMReadRecord* /*record*/) {
    NotifyMessagePlugin();
    return false;
}
