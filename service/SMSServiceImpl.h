#pragma once
// The one SMS service of the process. Its members are spread over several files:
//   SMSServiceImpl.cpp     the object, its life, store routing, callbacks, start-up thread
//   SMSServiceStores.cpp   the only place that knows the store classes
//   SMSServiceEvents.cpp   the device-event handler
//   SMSServiceReceive.cpp  the receive thread and the move to the local store
//   SMSServiceSend.cpp     sending, the send thread and the recipient split
//   SMSServiceText.cpp     text splitting, lengths and the module directory
#include <algorithm>
#include <atomic>
#include <list>
#include <vector>

#include "common/AutoLocker.h"
#include "common/ThreadT.h"
#include "model/HostRecords.h"
#include "model/SMSRecordImpl.h"
#include "platform/HostInterfaces.h"
#include "platform/JEvent.h"
#include "platform/JMutex.h"
#include "platform/WString.h"
#include "service/ISMSEvent.h"
#include "service/ISMSService.h"
#include "store/SMSStoreHost.h"

class CSMSMgr;
class CFileSMSImpl;
class CDeviceSMSImpl;

class CSMSServiceImpl : public ISMSService, public IDeviceMgrEvent, public IQuenloEvent {
public:
    // One send request: made by SendMsg, freed by the send thread (or by SendMsg when it
    // is not handed over).
    struct STSendThreadData {
        WString m_strContent;
        WString m_strRecipients;
        JThreadTP<CSMSServiceImpl, STSendThreadData*, void>* m_pThread = nullptr;
    };

    // Time limits. Production values; only tests shorten them, before the service is made.
    struct Timing {
        std::atomic<unsigned long> checkInitPeriodMs{1000};  // start-up thread's poll
        std::atomic<unsigned long> partResultWaitMs{70000};  // send: one part's result
        std::atomic<unsigned long> receiveIdleMs{200};  // receive thread: pause when idle
    };
    static Timing& TimingConfig();

    // Tests only.
    struct TestHooks {
        // Called on the receive thread between finding a registered callback for a record
        // that nothing keeps and telling it, under the same hold of the callback lock.
        std::atomic<void (*)()> onListenerFound{nullptr};
    };
    static TestHooks& TestHooksConfig();

    // The singleton. CreateServiceInstance makes it on the first call (every caller gets
    // the same object, also when two call at once) and answers null only when it cannot be
    // allocated; a service whose construction stopped half-way is still handed out.
    static CSMSServiceImpl* GetServiceInstance();
    static CSMSServiceImpl* CreateServiceInstance();
    // Deletes the singleton (its threads are stopped, its stores deleted) and forgets it.
    static void DeleteServiceInstance();

    // ISMSService, in the interface's order.
    void Release() override;
    int GetLastErrorCode() override;
    int SendMsg(const unsigned short* recipients, const unsigned short* content) override;
    int CancelSendMsg(int* notSent) override;
    ISMSRecordSet* GetRecordList(int store) override;
    int GetRecord(ISMSRecord* record, int store) override;
    int AddRecord(ISMSRecord* record, int* ids, int* count) override;
    int UpdateRecord(ISMSRecord* record) override;
    int RemoveRecord(int id, int store) override;
    int DeleteRecord(int id, int store) override;
    int GetMsgCount(const unsigned short* text, int* parts) override;
    int RegCallBack(ISMSEvent* callback) override;
    int DeRegCallBack(ISMSEvent* callback) override;
    int GetCapacity(int* total, int* used, int store) override;
    int GetSMSSetting(ISMSSetting** out) override;
    int CreateRecordSet(ISMSRecordSet** out) override;
    int CreateRecord(ISMSRecord** out, int id) override;
    int FreeBuffer(void** buffer) override;
    int GetTextLength(const unsigned short* text, int length, bool gsm, bool* isUcs2) override;
    int GetEncodedLength(const unsigned short* text, int length, bool gsm,
                         bool compress) override;
    int BeginTransaction() override;
    int EndTransaction() override;

    virtual ~CSMSServiceImpl();

    // Device events, through either sink; events run one at a time. True for a handled id.
    bool OnDeviceMgrEvent(unsigned int eventId, void* data) override;
    bool OnQuenloEvent(unsigned int eventId, void* data) override;

    CSMSServiceImpl(const CSMSServiceImpl&) = delete;
    CSMSServiceImpl& operator=(const CSMSServiceImpl&) = delete;

    // Unregisters the event sinks from the host services that answer, then forgets every
    // host callback. Called before the service is deleted.
    void UnregisterEventSinks();
    // OnRecordEvent(data, code) to every host callback; data is an ISMSRecord* or null.
    void NotifyEvent(void* data, int code);
    // Calls member(argument) on every registered callback in order, as ForEachCallback.
    void CallForEach(void (ISMSEvent::*member)(int), int argument);
    void ReadNewMsgLock();
    void ReadNewMsgUnlock();
    // Marks the device ready when it is available, starts the device stores' readers and
    // the receive thread.
    void CheckSimAndDevice();
    // Body of the start-up thread: announces each store once it has loaded.
    void CheckFileAndDeviceInit();

    // Receive path (SMSServiceReceive.cpp).
    void Receive();
    bool MoveToLocal(const SMReadRecord* record);
    bool NotifyMMS(const SMReadRecord* record);

    // Send path (SMSServiceSend.cpp).
    void Send(STSendThreadData* request);
    void SplitRecipients(const unsigned short* text, std::vector<WString>& out);

    // Text splitting and lengths (SMSServiceText.cpp).
    static int SplitDispatch(const unsigned short* text, int length, SMS_PARAM* out,
                             int maxParts);
    static void SplitContent(const unsigned short* text, std::vector<SMS_PARAM>& parts);
    static WString GetModuleDirectoryString();

    // The callbacks the stores reach the service through; valid while the service lives.
    ISMSStoreHost* StoreHost() { return &m_StoreHost; }

private:
    friend class CSMSServiceTestAccess;  // tests only

    CSMSServiceImpl();

    // Forwards the stores' callbacks to the service.
    class CStoreHost : public ISMSStoreHost {
    public:
        explicit CStoreHost(CSMSServiceImpl* owner) : m_pOwner(owner) {}
        void ReadNewMsgLock() override;
        void ReadNewMsgUnlock() override;
        bool MoveToLocal(const SMReadRecord* record) override;
        bool NotifyMMS(const SMReadRecord* record) override;
        void NotifyEvent(ISMSRecord* record, int code) override;
        void SplitContent(const unsigned short* text, std::vector<SMS_PARAM>& parts) override;
        void SplitRecipients(const unsigned short* text, std::vector<WString>& out) override;

    private:
        CSMSServiceImpl* m_pOwner;
    };

    // Fan-out to the host's callbacks: under m_MutexCallBack, over a copy of the list, so
    // that a callback may register or unregister from inside a notification. One taken off
    // the list before its turn is skipped: the host may have deleted it already. One added
    // during the round is first called in the next.
    template <typename Fn>
    void ForEachCallback(Fn fn);
    // OnStatus(code) to every callback.
    void NotifyStatus(int code);
    // OnStatus(first), then OnStatus(second), under one hold of the callback lock.
    void NotifyStatus(int first, int second);
    // The store of a store kind, or null ("error: SMSMgr's  point is Null" logged).
    CSMSMgr* StoreByKind(int store);
    // The store of a record position: 6, 7 SIM card; 8, 9 device memory; others local.
    CSMSMgr* StoreByPosition(int position);
    // Sleeps one start-up period; false when asked to stop meanwhile.
    bool CheckInitSleep();
    enum class Announce { Skipped, Done, NoListener, Stop };
    Announce AnnounceStore(bool loaded, bool& announced, int store);

    // Stores (SMSServiceStores.cpp): creating, deleting and reaching them.
    void CreateStores();
    void DeleteStores();
    CSMSMgr* LocalStore() const;
    CSMSMgr* SimStore() const;
    CSMSMgr* MeStore() const;
    bool IsLocalLoaded() const;
    bool IsSimLoaded() const;
    bool IsMeLoaded() const;
    int LocalBeginTransaction();
    int LocalEndTransaction();

    // Device-event steps (SMSServiceEvents.cpp).
    void OnNetServerStatus(int status);
    void OnSimState(int state);
    void OnDeviceAvailable();
    void OnDeviceUnavailable();
    // Appends a copy under m_MutexDirectRecord; a failed copy is logged and dropped.
    void QueueDirectRecord(const SMReadRecord& record);
    void OnNewMessageNotify(const SMS_MSG_LOCATION& location);
    void OnMemoryFull(int memory);
    // Reports the part in flight to the callbacks and wakes the send thread.
    void OnSendStatus(int result);
    void OnMessagingReady();
    void OnBroadcast(const CBS_CONTENT* page);

    // Receive-thread steps (SMSServiceReceive.cpp).
    enum class CycleEnd { NextCycle, Idle };
    CycleEnd ReceiveCycle(int& idleCycles);
    // One new-message notification; true when the next cycle is to start at once.
    bool HandleNotification(const SMS_MSG_LOCATION& location);
    void HandleDirectRecord();
    void AnnouncePending();
    void CheckStorageFull();
    bool ReceiveQueuesEmpty();
    void ReceiveIdleSleep();
    // OnNewMessage with one copy of record to every callback, under m_MutexCallBack.
    void AnnounceRecord(const ISMSRecord& record);
    // AnnounceRecord when a callback is registered, checked under the same hold; false,
    // with nothing told, when none is.
    bool AnnounceToListener(const CSMSRecordImpl& record);
    // Appends the record to the pending list, whose step tells it.
    void QueuePending(const CSMSRecordImpl& record);
    // Adds the record to the local store and gives it the new id ("SaveMsg error" when the
    // store refuses it); without a local store the record keeps no id.
    enum class LocalSave { Stored, NoStore, Refused };
    LocalSave SaveToLocal(CSMSRecordImpl& record);

    // Send-thread steps (SMSServiceSend.cpp); STSendRun is the state of one send.
    struct STSendRun;
    enum class SendStep : int;
    // Clears the four send events and the unsent count for a send about to start; only
    // while no send runs.
    void ResetSendEvents();
    void SendToRecipients(STSendRun& run);
    SendStep SendPart(STSendRun& run);
    SendStep WaitPartResult(STSendRun& run);
    SendStep ActOnCancel();
    // Send result 1 and OnSendResult for the part in flight, when one is.
    void ReportSendingPartFailed();
    // Reports the part in flight as failed and deletes it, when the event handler has not.
    void ReportAndDropSendingPart();
    void SaveSentRecords(const STSendRun& run);
    void SaveSentRecord(const CSMSRecordImpl& base, int result, const WString& numbers);
    int SentRecordPriority();

    static std::atomic<CSMSServiceImpl*> s_pInstance;

    std::list<ISMSEvent*> m_listCallBack;
    std::list<SMS_MSG_LOCATION> m_listNewMsgNotify;
    std::list<SMReadRecord> m_listDirectRecord;
    std::list<CSMSRecordImpl> m_listPendingNotify;
    JMutex m_MutexNewMsgNotify;
    JMutex m_MutexDirectRecord;
    JMutex m_MutexCallBack;
    JMutex m_MutexSend;
    JMutex m_MutexSMSMgr;
    JMutex m_MutexReadNewMsg;
    JMutex m_MutexEvent;
    CFileSMSImpl* m_pFileSMS;
    CDeviceSMSImpl* m_pSimSMS;
    CDeviceSMSImpl* m_pNVSMS;
    std::atomic<bool> m_bStopReceive;
    JThreadT<CSMSServiceImpl, void> m_threadReceive;
    JThreadT<CSMSServiceImpl, void> m_threadCheckInit;
    JThreadTP<CSMSServiceImpl, STSendThreadData*, void>* m_pSendThread;
    JEvent m_hEventSendOK;
    JEvent m_hEventSendFail;
    JEvent m_hEventCancelSend;
    JEvent m_hEventCanceled;
    std::atomic<int> m_nUnsentCount;  // written by the send thread, taken by CancelSendMsg
    CSMSRecordImpl* m_pSendingPart;  // guarded by m_MutexCallBack
    std::atomic<bool> m_bDeviceReady;
    std::atomic<bool> m_bSimFullReported;
    std::atomic<bool> m_bDeviceFullReported;
    std::atomic<bool> m_bRequeryStatus;
    std::atomic<bool> m_bExistCBS;
    std::atomic<bool> m_bStopCheckInit;
    // Guards m_listPendingNotify: held only for an append, for the take-over and for a
    // put-back, with no other lock taken under it.
    JMutex m_MutexPendingNotify;
    CStoreHost m_StoreHost;
};

template <typename Fn>
void CSMSServiceImpl::ForEachCallback(Fn fn) {
    CAutoLocker lock(&m_MutexCallBack);
    const std::list<ISMSEvent*> callbacks = m_listCallBack;
    for (ISMSEvent* callback : callbacks) {
        if (std::find(m_listCallBack.begin(), m_listCallBack.end(), callback) ==
            m_listCallBack.end())
            continue;
        fn(callback);
    }
}
