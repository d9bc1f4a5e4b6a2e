#pragma once
// What the message stores call back into their owner, the SMS service. The stores sit
// beneath the service, so they see it only through this interface; the service hands each
// store a pointer to its implementation, valid for the store's whole life.
#include <vector>

#include "platform/WString.h"

struct SMReadRecord;
struct SMS_PARAM;
class ISMSRecord;

class ISMSStoreHost {
public:
    // Serialise the reading of new device messages with the service's receive thread.
    // Re-entrant; every lock needs one unlock.
    virtual void ReadNewMsgLock() = 0;
    virtual void ReadNewMsgUnlock() = 0;
    // Stores a message read from the device in the local store and queues it for the
    // host. True when the system now keeps it (the device copy may then be deleted).
    virtual bool MoveToLocal(const SMReadRecord* record) = 0;
    // Signals the host's notification plug-in about an MMS notification; always false.
    virtual bool NotifyMMS(const SMReadRecord* record) = 0;
    // Tells every host callback of a change of a stored record (record may be null).
    virtual void NotifyEvent(ISMSRecord* record, int code) = 0;
    // Appends the parts of a text, each a complete SMS_PARAM; an empty text gives one part.
    virtual void SplitContent(const unsigned short* text, std::vector<SMS_PARAM>& parts) = 0;
    // Appends the non-empty recipients of a list separated by ',' and ';'.
    virtual void SplitRecipients(const unsigned short* text, std::vector<WString>& out) = 0;

protected:
    ~ISMSStoreHost() = default;  // never deleted through this interface
};
