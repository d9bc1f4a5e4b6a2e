#pragma once
// A list of records held by value, with one cursor and its own re-entrant mutex. Every
// change of its unread records signals the host's notification plug-in. Indexes find the
// first record of an id and the parts of a concatenated message without walking the list,
// so loading, changing or joining in a large set one record at a time stays linear.
#include <atomic>
#include <list>
#include <unordered_map>
#include <vector>

#include "model/ISMSRecordSet.h"
#include "model/SMSRecordImpl.h"
#include "platform/JMutex.h"
#include "platform/WString.h"

class CSMSRecordSetImpl : public ISMSRecordSet {
public:
    CSMSRecordSetImpl();
    CSMSRecordSetImpl(const CSMSRecordSetImpl&) = delete;
    CSMSRecordSetImpl& operator=(const CSMSRecordSetImpl&) = delete;

    // Deletes the set; for sets allocated with new that the caller owns.
    void Release() override;
    int GetLastErrorCode() override;
    int MoveFirst() override;
    int MoveNext() override;
    const unsigned short* GetNumber() override;
    const unsigned short* GetContent() override;
    const unsigned short* GetTime() override;
    int GetUnread() override;
    int GetPosition() override;
    int GetSendResult() override;
    int GetMsgClass() override;
    int GetMsgType() override;
    int GetID() override;
    void GetLongMsgInfo(int* longId, int* total, int* part) override;
    int GetPriority() override;
    ISMSRecord* GetCurrentRecord() override;
    int GetCount() override;
    int GetUnreadCount() override;
    ISMSRecord* FindRecord(int id) override;
    ISMSRecord* GetRecordCopy(int id) override;

    // Sends no signal.
    virtual ~CSMSRecordSetImpl();

    // Updates the record with the same id in place (pointers to it stay valid) or appends
    // a copy; -1, with nothing changed, for a null record or id -1. Signals when the pushed
    // record is unread or it replaced an unread one. The cursor then goes to the first.
    virtual int PushSMSRecord(const CSMSRecordImpl* record);
    // Removes the first record with that id, signalling when it was unread. The cursor
    // then goes to the first record, whether or not one was removed.
    virtual void EraseRecord(int id);

    // Empties the set, signalling once when any record was unread. Cursor at the end.
    void Clear();
    // The first record with that id, inside the set, or null. Cursor unchanged.
    CSMSRecordImpl* FindByID(int id);
    // Appends to out copies of the parts of the concatenated message (longId, total,
    // number) that lie within one day of *t0 (seconds since the epoch, either side), in
    // list order: records in the recycle bin and records without a valid time are
    // skipped; the part number is not compared. The cursor then goes to the first record.
    void FindLongMsgParts(int longId, int total, const WString& number, const int* t0,
                          std::vector<CSMSRecordImpl>& out);

private:
    // A record inside the set. Its id and concatenation values can be changed through the
    // pointer a find hands out (a host may do so), which the indexes cannot see; such a
    // change marks them out of date.
    class Entry : public CSMSRecordImpl {
    public:
        Entry(const CSMSRecordImpl& record, std::atomic<bool>* keysChanged)
            : CSMSRecordImpl(record), m_pKeysChanged(keysChanged) {}
        void SetID(int id) override;
        void SetLongMsgInfo(int longId, int total, int part) override;
        void CopyFrom(const ISMSRecord* source) override;

    private:
        std::atomic<bool>* m_pKeysChanged;
    };
    typedef std::list<Entry> RecordList;
    // The records of one id: the first in list order, then the others, last one first, so
    // that erasing the first hands the answer on to the next in constant time.
    struct IdSlot {
        RecordList::iterator first;
        std::vector<RecordList::iterator> later;
    };
    // The parts of concatenated messages (two parts or more) by reference and number of
    // parts, each list in list order, so a join need not walk every message.
    typedef std::unordered_map<long long, std::vector<RecordList::iterator>> PartsIndex;

    // The record at the cursor, or null; takes the mutex itself.
    CSMSRecordImpl* Current();
    // The first record with that id, or the end; the mutex is held.
    RecordList::iterator Locate(int id);
    // Rebuilds the indexes from the list when a key changed behind them; the mutex is held.
    void RefreshIndex();
    // Indexes a record just appended; on failure it is taken out of the list again.
    void IndexAppended();
    // Takes a record about to be erased out of the parts index.
    void UnindexPart(RecordList::iterator record);

    RecordList m_listRecord;
    RecordList::iterator m_itCursor;
    JMutex m_Mutex;
    std::unordered_map<int, IdSlot> m_mapIndex;  // guarded by m_Mutex
    PartsIndex m_mapParts;                       // guarded by m_Mutex
    std::atomic<bool> m_bKeysChanged;            // set without the mutex by Entry
};
