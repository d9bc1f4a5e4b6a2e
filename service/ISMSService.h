#pragma once
#include "platform/HostInterfaces.h"

class ISMSEvent;
class ISMSRecord;
class ISMSRecordSet;
class ISMSSetting;

// Store kinds of the store argument of ISMSService and of ISMSEvent::OnListReady.
enum { SMS_STORE_LOCAL = 0, SMS_STORE_SIM = 1, SMS_STORE_ME = 2 };

// The SMS service as the host sees it (interface id 0x1001 of the plug-in object).
// 16-bit texts are zero-terminated; results are 0 for success and -1 for failure unless
// said otherwise. Host threads may call any operation at any time.
class ISMSService : public IBaseInterface {
public:
    // Does nothing: the service lives until the plug-in's destroy event.
    void Release() override = 0;
    // Always 0.
    int GetLastErrorCode() override = 0;
    // Hands a copy of both texts to the send thread; 0 means accepted or discarded, not
    // sent. Recipients are separated by ',' or ';'.
    virtual int SendMsg(const unsigned short* recipients, const unsigned short* content) = 0;
    // Cancels the running send; *notSent receives the messages it left unsent.
    virtual int CancelSendMsg(int* notSent) = 0;
    // The store's list positioned on its first record, or null (no such store, or a
    // device list still loading). The set stays the store's: never release it.
    virtual ISMSRecordSet* GetRecordList(int store) = 0;
    // Fills record from the store's message with the record's id.
    virtual int GetRecord(ISMSRecord* record, int store) = 0;
    // Stores a new message in the store chosen by the record's position (6, 7 SIM card;
    // 8, 9 device memory; any other the local store). ids has room for *count ids; the
    // store writes the new ids and leaves the number written in *count.
    virtual int AddRecord(ISMSRecord* record, int* ids, int* count) = 0;
    // Writes the record's change to its store (chosen by position as for AddRecord).
    virtual int UpdateRecord(ISMSRecord* record) = 0;
    // Local store: moves the message to the recycle bin; device stores: deletes it.
    virtual int RemoveRecord(int id, int store) = 0;
    virtual int DeleteRecord(int id, int store) = 0;
    // The number of parts the text needs; always 0.
    virtual int GetMsgCount(const unsigned short* text, int* parts) = 0;
    // Registers the callback (null registers nothing) and sends the SIM status and the
    // sending status to every registered callback. Always 0. What a callback may call from
    // inside a notification: see ISMSEvent.
    virtual int RegCallBack(ISMSEvent* callback) = 0;
    // Always 0; an unknown callback changes nothing.
    virtual int DeRegCallBack(ISMSEvent* callback) = 0;
    virtual int GetCapacity(int* total, int* used, int store) = 0;
    // The settings object; the service's, never released by the caller.
    virtual int GetSMSSetting(ISMSSetting** out) = 0;
    // A new empty set; the caller ends it with Release.
    virtual int CreateRecordSet(ISMSRecordSet** out) = 0;
    // A new record with that id; the caller ends it with Release.
    virtual int CreateRecord(ISMSRecord** out, int id) = 0;
    // Frees the block *buffer designates (no destructor runs) and nulls *buffer.
    virtual int FreeBuffer(void** buffer) = 0;
    virtual int GetTextLength(const unsigned short* text, int length, bool gsm,
                              bool* isUcs2) = 0;
    virtual int GetEncodedLength(const unsigned short* text, int length, bool gsm,
                                 bool compress) = 0;
    // Bracket several local-store changes in one database transaction.
    virtual int BeginTransaction() = 0;
    virtual int EndTransaction() = 0;
};
