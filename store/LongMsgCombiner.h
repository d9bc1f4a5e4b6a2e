#pragma once
// Joining the stored parts of a concatenated message (CFileSMSImpl::CombinationLongMsg,
// defined in LongMsgCombiner.cpp) and the order of parts it sorts by.
#include "model/ISMSRecord.h"

// The record-event code sent to the host for each stored part a join absorbs, before
// its row is deleted.
enum : int { kLongSmsPartDeleted = 20410 };

// True when a's part number is below b's (signed; the third value of GetLongMsgInfo).
bool LessPack(const ISMSRecord& a, const ISMSRecord& b);

// The part number of a record, the third value of GetLongMsgInfo.
int PartNumberOf(const ISMSRecord& record);
