#pragma once
// The one interface behind which the service keeps its message stores. Not abstract: each
// operation's body is the answer of a store that does not support it. Takes no lock and
// holds no state; each store guards its own.
#include "model/ISMSRecord.h"
#include "model/SMSRecordSetImpl.h"

class CSMSMgr {
public:
    CSMSMgr() {}
    virtual ~CSMSMgr();
    CSMSMgr(const CSMSMgr&) = delete;
    CSMSMgr& operator=(const CSMSMgr&) = delete;

    // The store's list of all its messages. The set stays the store's: callers walk it and
    // never release it; it lives until ReleaseRecordList or the store's destruction. Null
    // while no list is available. The base makes a new empty set that the caller owns
    // (null when that fails); the stores call it directly to make their own lists. The
    // name is the one the stores and the service bind to.
    virtual CSMSRecordSetImpl* GetReocrdList();
    // Stores a message built from record (the caller's; not kept), writing the new ids to
    // ids as far as the room of *count goes and leaving in *count the number written.
    virtual int AddRecord(ISMSRecord* record, int* ids, int* count);
    // Fills record from the message with the record's id.
    virtual int GetRecord(ISMSRecord* record);
    // Writes record's change to the message with its id.
    virtual int UpdateRecord(ISMSRecord* record);
    // Takes the message out of its box (recycle bin or, on a device, deletion).
    virtual int RemoveRecord(int id);
    virtual int DeleteRecord(int id);
    // How many messages the store can hold (*total) and holds (*used).
    virtual int GetCapacity(int* total, int* used);
    // Starts the loading thread when it does not run.
    virtual void StartThread();
    // Stops loading and gives up the loaded list.
    virtual void ReleaseRecordList();
    // 1 full, 0 not full, -1 unknown or never reported.
    virtual int IsStorageFull();
};
