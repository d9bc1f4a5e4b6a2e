#pragma once
// Device records into message records, and the one-line log of a read record. The
// conversions write the target only through ISMSRecord and never set its id; fields a step
// does not name keep the target's value. Text fields are read within their bounds, so a
// record whose terminators are missing is never read past its fields. A null record or
// target does nothing.
#include "model/DeviceRecords.h"
#include "model/ISMSRecord.h"

// Target kinds of the conversions: the memory kind of a device store, or any other value
// (the callers pass 2) for the local store.
enum : int { SMS_TARGET_SIM = 0, SMS_TARGET_ME = 1, SMS_TARGET_LOCAL = 2 };

// A read record: box by status and kind, time, content, number, read or send state, class,
// type, concatenation, and the device's priority when the system mode is 1 (else none).
void SMReadRecordToRecord(const SMReadRecord* record, ISMSRecord* target, int targetKind);
// A saved part, by the same steps: no class step, a status report keeps initial position
// 1, and the part's own priority (0-3, else none) without asking the device.
void SMSParamToRecord(const SMS_PARAM* part, ISMSRecord* target, int targetKind);
// One log line: "ID=<id>; Number=...; Content=...; Time=...", then the type and, for
// ordinary messages, the concatenation bytes. A null record logs nothing; a null id
// counts as 0.
void LogSMReadRecord(const SMReadRecord* record, const int* id);
