#pragma once

class ISMSRecord;

// The host's callback. The library calls these on its own threads while it holds the
// service's callback lock, to every registered callback in registration order. On its own
// thread a callback may register and deregister callbacks and count a text (RegCallBack,
// DeRegCallBack, GetMsgCount). It must not call the record operations (GetRecord,
// AddRecord, UpdateRecord, RemoveRecord, DeleteRecord), nor wait for another thread that
// calls the service: a host thread inside a record operation may be waiting for the
// callback lock, and both threads then hang. Such work goes to a thread of the host's own.
// Records handed in belong to the library and are valid only during the call.
class ISMSEvent {
public:
    // Status codes of OnStatus (6 is not used).
    enum {
        DEVICE_AVAILABLE = 0,
        SIM_OK = 1,
        DEVICE_FULL = 2,
        DEVICE_NOT_AVAILABLE = 3,
        SIM_FULL = 4,
        SIM_NOT_AVAILABLE = 5,
        CAN_SEND_SMS = 7,
        CANNOT_SEND_SMS = 8,
    };
    // The only code of OnRecordEvent: a stored part absorbed by a join, before it goes.
    enum { LONG_SMS_PART_DELETED = 20410 };

    // One sent part's outcome: its send result is 0 for sent, 1 for failed.
    virtual void OnSendResult(ISMSRecord* part) = 0;
    // A received message, status report or broadcast.
    virtual void OnNewMessage(ISMSRecord* record) = 0;
    virtual void OnStatus(int code) = 0;
    // The local record written at the end of a send.
    virtual void OnSentMessageSaved(ISMSRecord* record) = 0;
    // The record list of that store kind (0 local, 1 SIM card, 2 device memory) has loaded.
    virtual void OnListReady(int store) = 0;
    // A change of a stored record (record may be null).
    virtual void OnRecordEvent(ISMSRecord* record, int code) = 0;
};
