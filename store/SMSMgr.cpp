/*
 * Gives stores their fallback behaviour: a fresh empty set, or fixed results that touch no
 * argument.
 */
#include "store/SMSMgr.h"

CSMSMgr::~CSMSMgr() {}

CSMSRecordSetImpl* CSMSMgr::GetReocrdList()
{
    try {
        return new CSMSRecordSetImpl();
    } catch (...) {
        // CFileSMSImpl::GetReocrdList tests for this null before it reads any row.
        return nullptr;
    }
}

int CSMSMgr::AddRecord(ISMSRecord*, int*, int*) { return 0; }
int CSMSMgr::GetRecord(ISMSRecord*) { return 0; }
int CSMSMgr::UpdateRecord(ISMSRecord*) { return 0; }
int CSMSMgr::RemoveRecord(int) { return 0; }
int CSMSMgr::DeleteRecord(int) { return 0; }
// The 0 comes with both outputs unwritten, so callers should initialise them first.
int CSMSMgr::GetCapacity(int*, int*) { return 0; }
void CSMSMgr::StartThread() {}
void CSMSMgr::ReleaseRecordList() {}
int CSMSMgr::IsStorageFull() { return -1; }
