#pragma once
// The store of the messages kept on the device itself: one object per memory kind, the SIM
// card (SMS_MEM_SM) or the device memory (SMS_MEM_ME). It works through the host's device
// communication service, passing its memory kind first to every messaging call, and keeps
// the memory's messages in one record set that its reader thread fills.
//
// Locking: m_MutexRead is held by the reader for the whole of ReadRecord; ReleaseRecordList
// and the destructor take it once the stop is asked, to know the reader outside its
// reading, and give it back before they wait for the reader's end (ReleaseRecordList then
// takes it again to empty the list). The other operations take no lock of the store and
// may run during a reading pass (the set's own mutex keeps each change whole). A pass
// holds the owner's read-new-message lock from its start to its end.
// Lock order: the caller's locks -> m_MutexRead -> the read-new-message lock -> what the
// owner's move to the local store takes -> the set's mutex. m_MutexStart is innermost.
#include <atomic>
#include <mutex>

#include "common/ThreadT.h"
#include "model/ISMSRecord.h"
#include "model/SMSRecordSetImpl.h"
#include "platform/HostInterfaces.h"
#include "platform/JEvent.h"
#include "platform/JMutex.h"
#include "store/SMSMgr.h"

class ISMSStoreHost;
struct SMReadRecord;

class CDeviceSMSImpl : public CSMSMgr {
public:
    // Time limits. Production values; only tests shorten them.
    struct Timing {
        std::atomic<unsigned long> retryPeriodMs{3000};  // pause after a failed pass
        // Tests only: the reader sleeps this long between its stop check and taking
        // m_MutexRead (0: not at all), and counts each such sleep.
        std::atomic<unsigned long> readLockDelayMs{0};
        std::atomic<int> readLockDelays{0};
    };
    static Timing& TimingConfig();

    // memKind: SMS_MEM_SM or SMS_MEM_ME. owner (may be null) must outlive the store.
    // Starts nothing: the owner starts the reader through StartThread.
    CDeviceSMSImpl(int memKind, ISMSStoreHost* owner);
    // Stops the reader and waits until it has ended, then releases the list.
    ~CDeviceSMSImpl() override;
    CDeviceSMSImpl(const CDeviceSMSImpl&) = delete;
    CDeviceSMSImpl& operator=(const CDeviceSMSImpl&) = delete;

    // The list once read (null when the memory was not there), else starts the reader and
    // answers null. The set stays the store's and lives until the store goes; a release
    // only empties it.
    CSMSRecordSetImpl* GetReocrdList() override;
    // Saves the record's text to the memory, one device message per recipient and part.
    // Writes the new storage indexes to ids as far as *count goes and leaves in *count the
    // number written (when that is less). -1 when any part was refused (the others are
    // still saved), without a device service, without an owner, or for a null record;
    // -1 with nothing saved for a text of no part or of more than 255 parts.
    int AddRecord(ISMSRecord* record, int* ids, int* count) override;
    // Reads the message whose storage index is the record's id into the record (its id
    // becomes the index the device reports). Reports, broadcasts, class-0 messages and, in
    // local mode, unread messages move to the local store and leave the device; others go
    // into the list. -1 without a device service or when the read is refused.
    int GetRecord(ISMSRecord* record) override;
    // Marks the message with the record's id read on the device and the record unread 0.
    // -1 without a device service or when the read is refused (record and list unchanged).
    int UpdateRecord(ISMSRecord* record) override;
    // Exactly DeleteRecord.
    int RemoveRecord(int id) override;
    // Deletes the message on the device, then from the list.
    int DeleteRecord(int id) override;
    // The memory's storage information; nothing written on failure.
    int GetCapacity(int* total, int* used) override;
    // Starts the reader when it does not run; otherwise does nothing.
    void StartThread() override;
    // Stops the reader, marks the list unread and empties it (the set itself stays).
    void ReleaseRecordList() override;
    // 1 full, 0 not full or no usable memory, -1 list not read.
    int IsStorageFull() override;

    // The list has been read completely (or the memory is not there).
    bool IsLoaded() const { return m_bInit.load(); }
    // Received messages go to the local store (a missing setting counts as local).
    bool IsReceiveModeLocal();

private:
    friend class CDeviceSMSImplTestAccess;  // tests only

    enum class PassEnd { Cycle, Leave };

    // Reader thread body: checks the memory (for the SIM card its status and the PIN
    // state) and reads the list.
    void Init();
    // Reads the list by complete passes, pausing between failed ones, until the list is
    // read or a stop is requested. Holds m_MutexRead throughout.
    void ReadRecord();
    // One reading pass under the read-new-message lock; Leave when a stop was noticed.
    PassEnd ReadPass();
    // The message steps of one entry of the device list; false when the pass must stop.
    bool ReadListEntry(int listed, int readFlag, bool local);
    // The move rule shared by the list reading and the single read.
    bool IsToBeMoved(const SMReadRecord& record, bool local) const;
    // Hands the message to the owner and deletes it on the device; true when it is gone.
    bool MoveAndDelete(const SMReadRecord& record, int index, IQuenloService* service);
    // m_pQuenloService, looked up when null.
    IQuenloService* Service();
    // Raises the stop flag when the reader runs; true when it does.
    bool RequestStop();
    // Raises the stop flag and waits until the reader is outside ReadRecord; true when the
    // reader runs. m_MutexRead is free again on return, so that a reader between its
    // stop check and the mutex can take it, see the stop and end.
    bool StopReading();
    bool StopRequested() const { return m_bIsQuitThread.load(); }

    const int m_enMem;
    JMutex m_MutexRead;
    std::atomic<CSMSRecordSetImpl*> m_pRecordSet;
    std::atomic<bool> m_bInit;
    std::atomic<bool> m_bStorageAvailable;
    std::atomic<bool> m_bIsQuitThread;
    ISMSStoreHost* const m_pService;
    std::atomic<IQuenloService*> m_pQuenloService;
    // Ends the reader's pause early when a stop is requested; reset by each start.
    JEvent m_hEventQuit;
    // Makes the start (running test, flag reset, start) one step against other starts
    // and stop requests, so that no stop request is undone by a start that saw the
    // thread not yet running.
    std::mutex m_MutexStart;
    // Last, so that it is destroyed (and its stop wait runs) before what the body uses.
    JThreadT<CDeviceSMSImpl, void> m_threadInit;
};
