#pragma once
// The one message type of the system: a value that owns its three texts.
#include "model/ISMSRecord.h"
#include "platform/WString.h"

class CSMSRecordImpl : public ISMSRecord {
public:
    // Position and initial position 2 (drafts), id 0.
    CSMSRecordImpl();
    // Position 4 (recycle bin), initial position 2, the given id.
    explicit CSMSRecordImpl(int id);
    // Every field read through source's operations, as CopyFrom does. A null source gives
    // the default record.
    explicit CSMSRecordImpl(const ISMSRecord* source);
    CSMSRecordImpl(const CSMSRecordImpl& other) = default;
    CSMSRecordImpl& operator=(const CSMSRecordImpl& other) = default;
    CSMSRecordImpl(CSMSRecordImpl&& other) noexcept = default;
    CSMSRecordImpl& operator=(CSMSRecordImpl&& other) noexcept = default;

    // Deletes the record; for records allocated with new.
    void Release() override;
    int GetLastErrorCode() override;

    const unsigned short* GetNumber() const override;
    void SetNumber(const unsigned short* number) override;
    const unsigned short* GetContent() const override;
    void SetContent(const unsigned short* content) override;
    const unsigned short* GetTime() const override;
    void SetTime(const unsigned short* time) override;
    int GetUnread() const override;
    void SetUnread(int unread) override;
    int GetInitialPosition() const override;
    void SetInitialPosition(int position) override;
    int GetPosition() const override;
    void SetPosition(int position) override;
    int GetSendResult() const override;
    void SetSendResult(int result) override;
    int GetMsgType() const override;
    void SetMsgType(int type) override;
    int GetID() const override;
    void SetID(int id) override;
    void GetLongMsgInfo(int* longId, int* total, int* part) const override;
    void SetLongMsgInfo(int longId, int total, int part) override;
    // Positions 1, 5, 7 and 9 keep their time, and so does position 11 with a time of 1 to
    // 20 units; every other record gets the current local time. Never throws: a failure
    // leaves the time empty.
    void UpdateTime() override;
    int GetPriority() const override;
    void SetPriority(int priority) override;
    int GetMsgClass() const override;
    void SetMsgClass(int msgClass) override;
    void CopyFrom(const ISMSRecord* source) override;

    virtual ~CSMSRecordImpl();

private:
    WString m_strNumber;
    WString m_strContent;
    WString m_strTime;
    int m_nUnread;
    int m_nInitialPosition;
    int m_nPosition;
    int m_nSendResult;
    int m_nMsgType;
    int m_nMsgClass;
    int m_nID;
    int m_nLongSmsID;
    int m_nTotalPack;
    int m_nPack;
    int m_nPriority;
};
