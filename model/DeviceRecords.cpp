/*
 * Puts the device message records into their starting state, in place or as a returned value; a
 * null pointer is ignored.
 */
#include "model/DeviceRecords.h"

#include <cstring>

void ClearReadRecord(SMReadRecord* record)
{
    if (!record)
        return;
    std::memset(record, 0, sizeof(*record));
    record->msgClass = SMS_CLASS_NONE;
}

SMReadRecord MakeClearedReadRecord()
{
    SMReadRecord record;
    ClearReadRecord(&record);
    return record;
}

void ClearSmsParam(SMS_PARAM* part)
{
    if (!part)
        return;
    std::memset(part, 0, sizeof(*part));
    // Must follow the memset, which would leave 0, the code for received and unread.
    part->status = SMS_STATUS_STORED_SENT;
}

SMS_PARAM MakeFreshSmsParam()
{
    SMS_PARAM part;
    ClearSmsParam(&part);
    return part;
}
