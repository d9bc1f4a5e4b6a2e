#pragma once
// One short message as the host sees it. The host binds to the order of the operations.
// Text getters never answer null: an unset text is empty, and the pointer stays valid
// until that field is next written or the record goes. No destructor: whoever holds a
// record through this interface ends it with Release.
#include "platform/HostInterfaces.h"

class ISMSRecord : public IBaseInterface {
public:
    void Release() override = 0;
    int GetLastErrorCode() override = 0;

    virtual const unsigned short* GetNumber() const = 0;
    // A null text leaves the field as it is; otherwise the text up to its zero replaces it.
    virtual void SetNumber(const unsigned short* number) = 0;
    virtual const unsigned short* GetContent() const = 0;
    virtual void SetContent(const unsigned short* content) = 0;
    virtual const unsigned short* GetTime() const = 0;
    virtual void SetTime(const unsigned short* time) = 0;
    virtual int GetUnread() const = 0;
    virtual void SetUnread(int unread) = 0;
    virtual int GetInitialPosition() const = 0;
    virtual void SetInitialPosition(int position) = 0;
    virtual int GetPosition() const = 0;
    virtual void SetPosition(int position) = 0;
    virtual int GetSendResult() const = 0;
    virtual void SetSendResult(int result) = 0;
    virtual int GetMsgType() const = 0;
    virtual void SetMsgType(int type) = 0;
    virtual int GetID() const = 0;
    virtual void SetID(int id) = 0;
    // All three pointers must be valid.
    virtual void GetLongMsgInfo(int* longId, int* total, int* part) const = 0;
    virtual void SetLongMsgInfo(int longId, int total, int part) = 0;
    // Stamps the current local time unless the position says the time is the message's own.
    virtual void UpdateTime() = 0;
    virtual int GetPriority() const = 0;
    virtual void SetPriority(int priority) = 0;
    virtual int GetMsgClass() const = 0;
    virtual void SetMsgClass(int msgClass) = 0;
    // Takes every field of source through its operations; null changes nothing.
    virtual void CopyFrom(const ISMSRecord* source) = 0;
};
