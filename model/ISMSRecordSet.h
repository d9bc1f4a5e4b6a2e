#pragma once
// A list of messages as the host walks it: one cursor per set, shared by every walker.
// The host binds to the order of the operations. No destructor: the owner of a set ends it
// with Release; a set handed out by a store stays the store's.
#include "model/ISMSRecord.h"

class ISMSRecordSet : public IBaseInterface {
public:
    void Release() override = 0;
    int GetLastErrorCode() override = 0;

    // 0 on the first record, -1 when the set is empty.
    virtual int MoveFirst() = 0;
    // 0 on the next record, -1 when the move reaches (or starts at) the end.
    virtual int MoveNext() = 0;
    // The record at the cursor; at the end the texts are null, the ints 0 and
    // GetLongMsgInfo writes nothing.
    virtual const unsigned short* GetNumber() = 0;
    virtual const unsigned short* GetContent() = 0;
    virtual const unsigned short* GetTime() = 0;
    virtual int GetUnread() = 0;
    virtual int GetPosition() = 0;
    virtual int GetSendResult() = 0;
    virtual int GetMsgClass() = 0;
    virtual int GetMsgType() = 0;
    virtual int GetID() = 0;
    virtual void GetLongMsgInfo(int* longId, int* total, int* part) = 0;
    virtual int GetPriority() = 0;
    // The record at the cursor, inside the set, or null at the end.
    virtual ISMSRecord* GetCurrentRecord() = 0;
    virtual int GetCount() = 0;
    // Records whose unread flag is exactly 1.
    virtual int GetUnreadCount() = 0;
    // The first record with that id, inside the set, or null. Valid until that record is
    // erased or the set is cleared or goes.
    virtual ISMSRecord* FindRecord(int id) = 0;
    // A copy of the first record with that id, or null; the caller ends it with Release.
    virtual ISMSRecord* GetRecordCopy(int id) = 0;
};
