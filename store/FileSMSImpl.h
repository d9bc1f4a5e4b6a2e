#pragma once
// The local store: the inbox, sent box, drafts, cell broadcasts, status reports and
// recycle bin, kept in one table of the local database file of the user.
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "common/ThreadT.h"
#include "db/FieldValue.h"
#include "db/LocalDatabaseMgr.h"
#include "model/ISMSRecord.h"
#include "model/SMSRecordSetImpl.h"
#include "platform/JMutex.h"
#include "store/SMSMgr.h"

class ISMSStoreHost;

// The database file (in the user-data directory) and its one table.
extern const char* const kLocalDatabaseName;  // "SmsDBConnection"
extern const char* const kLocalTableName;     // "SmsLocalRecord"
// The twelve TEXT columns of the table, in their fixed order: the same list creates or
// upgrades the table and names the fields of every row.
const std::vector<std::string>& LocalTableColumns();
// The figure reported as the local store's capacity; nothing refuses a row beyond it.
enum : int { kLocalStoreCapacity = 10000 };

// The store loads the whole table once, on a loader thread that its constructor starts,
// into one cached set that every successful write then keeps in step with the table.
//
// Locking: m_MutexLoad is the store's one lock. It is held for a whole load and around
// every write together with its cache update, and around the join of a concatenated
// message with the insert of the part, so two parts added at once on two threads are
// still joined and a load never misses a row written meanwhile. It is never held while
// the host's callbacks run (the record events of a join are sent after it is released),
// because a callback runs under the service's callback lock and may call back into the
// store. Reads of single rows and the capacity go straight to the table manager, whose
// own mutex serialises them; a load reads the table in one pass under that mutex, and
// the cached set is built within the pass.
class CFileSMSImpl : public CSMSMgr {
public:
    // Opens the database, creates or upgrades the table and starts the loader; returns
    // without waiting for the load. owner may be null (no record events are then sent);
    // it must outlive the store.
    explicit CFileSMSImpl(ISMSStoreHost* owner);
    // Stops the loader (it is asked to stop and waited for, never ended by force while it
    // may hold the table manager's mutex), then releases the cached set and closes the
    // database.
    ~CFileSMSImpl() override;
    CFileSMSImpl(const CFileSMSImpl&) = delete;
    CFileSMSImpl& operator=(const CFileSMSImpl&) = delete;

    // Loads the table on the first call, then answers the cached set. The set stays the
    // store's (never release it); null when no set could be made.
    CSMSRecordSetImpl* GetReocrdList() override;
    // Stores a new message. A received class-0 message (initial position 1, 7 or 9) is
    // not stored and 0 is answered with nothing written. A part that completes a
    // concatenated message is stored as the joined message instead. The new row's id goes
    // to ids[0] and *count becomes 1 when the caller gave room (both pointers, *count at
    // least 1); with no room *count becomes 0. The record takes the new id.
    int AddRecord(ISMSRecord* record, int* ids, int* count) override;
    // Fills record from the row with the record's id; its message class is not touched.
    int GetRecord(ISMSRecord* record) override;
    // Rewrites the row with the record's id; a draft (position 2) gets the current time.
    int UpdateRecord(ISMSRecord* record) override;
    // Moves the message to the recycle bin, marked read. Refused (-1) for a message in the
    // recycle bin, a status report, a cell broadcast or any record born a cell broadcast.
    int RemoveRecord(int id) override;
    // Deletes the row; 0 also when no row has the id.
    int DeleteRecord(int id) override;
    // *total 10000, *used the number of rows (all boxes).
    int GetCapacity(int* total, int* used) override;
    // Starts the loader when it does not run.
    void StartThread() override;
    // Releases the cached set; the next GetReocrdList reads the table again.
    void ReleaseRecordList() override;
    // Always -1: the local store never reports full.
    int IsStorageFull() override;

    // Whether the first load has run (also when it could not make a set). Any thread.
    bool IsLoaded() const { return m_bLoaded.load(); }
    // Bracket several writes in one database transaction of the connection.
    int BeginTransaction();
    int EndTransaction();

    // The body of the loader thread: reads the clean-up days, then loads.
    void LoadRecords();
    // The clean-up rule for one broadcast read while loading: true (and the row deleted)
    // when its day began more than the clean-up days ago. Days of 0 or below never delete.
    // The load calls it once its pass over the table is over.
    bool DeleteIfOld(ISMSRecord* record);
    // Appends the twelve fields of record in column order; nothing when record is null or
    // fields is not empty.
    static void RecordToFields(const ISMSRecord* record, std::vector<STFieldValue>& fields);
    // Fills record from a row BY POSITION (the names are not looked at), then sets the id.
    // The message class is not touched; a row of fewer than ten fields leaves the
    // concatenation fields as they were.
    static void FieldsToRecord(int id, const std::vector<STFieldValue>& fields,
                               ISMSRecord* record);
    // Joins a part with its stored companions when it completes its message: 0 when it
    // did (record then describes the joined message and its new row), -1 when nothing
    // was joined and nothing changed. A part numbered outside 1..total never joins.
    int CombinationLongMsg(ISMSRecord* record);

private:
    // Steps of the join that run under m_MutexLoad: on 0 the joined row is written and
    // cached, record describes it and absorbed holds the ids of the rows it replaces,
    // which are reserved against other joins until FinishJoin has deleted them.
    int JoinLocked(ISMSRecord* record, std::vector<int>& absorbed);
    // Outside every lock of the store: the record event for each absorbed part, then its
    // deletion.
    void FinishJoin(const std::vector<int>& absorbed);
    // Whether the clean-up rule deletes the broadcast (the caller tests that it is one);
    // m_MutexLoad is held.
    bool IsPastCleanup(const ISMSRecord& record) const;
    // Writes record as a new row of its own and caches it; the new id or 0 on failure.
    int InsertLocked(ISMSRecord* record);

    LocalDatabaseMgr m_DatabaseMgr;
    std::atomic<bool> m_bLoaded;
    JMutex m_MutexLoad;
    CSMSRecordSetImpl* m_pRecordSet;  // guarded by m_MutexLoad
    JThreadT<CFileSMSImpl, void> m_threadLoad;
    int m_nAutoCleanupDays;  // guarded by m_MutexLoad
    ISMSStoreHost* m_pService;
    std::atomic<bool> m_bStopLoad;  // set by the destructor; an unfinished load gives up
    std::set<int> m_setAbsorbing;   // rows of a finished join awaiting deletion; m_MutexLoad
};
