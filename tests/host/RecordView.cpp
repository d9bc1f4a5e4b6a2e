/*
 * Copies the plug-in's records into plain RecordView values and words them for output. ViewOf
 * takes one record, ReadStore applies it to a whole store, and Describe builds the line from a
 * view with the help of the name functions. Past ViewOf nothing depends on the record object any
 * more, so views can be kept after it is released.
 */
#include "RecordView.h"

#include <cstdio>

#include "HostText.h"
#include "model/ISMSRecord.h"
#include "model/ISMSRecordSet.h"
#include "service/ISMSEvent.h"
#include "service/ISMSService.h"

namespace smshost {

RecordView ViewOf(const ISMSRecord& record) {
    RecordView v;
    v.id = record.GetID();
    v.number = ToUtf8(record.GetNumber());
    v.content = ToUtf8(record.GetContent());
    v.time = ToUtf8(record.GetTime());
    v.unread = record.GetUnread();
    v.initialPosition = record.GetInitialPosition();
    v.position = record.GetPosition();
    v.sendResult = record.GetSendResult();
    v.msgType = record.GetMsgType();
    v.msgClass = record.GetMsgClass();
    v.priority = record.GetPriority();
    // Fills three fields in one call; the argument order is reference, total, part.
    record.GetLongMsgInfo(&v.longId, &v.total, &v.part);
    return v;
}

// Value 3 has no name here and falls to "unknown box", like any other number not listed.
const char* PositionName(int position) {
    switch (position) {
        case 0: return "sent";
        case 1: return "inbox";
        case 2: return "drafts";
        case 4: return "recycle bin";
        case 5: return "status report";
        case 6: return "SIM sent";
        case 7: return "SIM received";
        case 8: return "device sent";
        case 9: return "device received";
        case 10: return "broadcast";
        case 11: return "host";
        default: return "unknown box";
    }
}

const char* TypeName(int msgType) {
    switch (msgType) {
        case 0: return "message";
        case 1: return "status report";
        case 2: return "MMS notification";
        case 3: return "voice mail";
        case 4: return "broadcast";
        default: return "unknown type";
    }
}

const char* StoreName(int store) {
    switch (store) {
        case SMS_STORE_LOCAL: return "local store";
        case SMS_STORE_SIM: return "SIM card";
        case SMS_STORE_ME: return "device memory";
        default: return "unknown store";
    }
}

const char* StatusName(int code) {
    switch (code) {
        case ISMSEvent::DEVICE_AVAILABLE: return "DEVICE_AVAILABLE";
        case ISMSEvent::SIM_OK: return "SIM_OK";
        case ISMSEvent::DEVICE_FULL: return "DEVICE_FULL";
        case ISMSEvent::DEVICE_NOT_AVAILABLE: return "DEVICE_NOT_AVAILABLE";
        case ISMSEvent::SIM_FULL: return "SIM_FULL";
        case ISMSEvent::SIM_NOT_AVAILABLE: return "SIM_NOT_AVAILABLE";
        case ISMSEvent::CAN_SEND_SMS: return "CAN_SEND_SMS";
        case ISMSEvent::CANNOT_SEND_SMS: return "CANNOT_SEND_SMS";
        default: return "unknown status";
    }
}

// Only a string of exactly 14 digits is regrouped; its last six, say 090507, become 09:05:07.
// Anything else comes back unchanged, and the digits aren't checked for being a real date.
std::string ShowTime(const std::string& time) {
    if (time.size() != 14) return time;
    for (char c : time)
        if (c < '0' || c > '9') return time;
    return time.substr(0, 4) + "-" + time.substr(4, 2) + "-" + time.substr(6, 2) + " " +
           time.substr(8, 2) + ":" + time.substr(10, 2) + ":" + time.substr(12, 2);
}

std::string Describe(const RecordView& v, size_t maxChars) {
    char head[160];
    snprintf(head, sizeof head, "#%d %s, %s", v.id, PositionName(v.position), TypeName(v.msgType));
    std::string line = head;
    // Sent boxes of the local store, the SIM card and the device. The flag picks "to" or "from"
    // and decides whether the send result is shown at all.
    const bool outgoing = v.position == 0 || v.position == 6 || v.position == 8;
    line += outgoing ? ", to " : ", from ";
    line += v.number.empty() ? "(no number)" : OneLine(v.number);
    if (!v.time.empty()) line += ", " + ShowTime(v.time);
    if (outgoing) line += v.sendResult == 0 ? ", sent" : ", not sent";
    if (v.unread == 1) line += ", unread";
    // A total of 0 or 1 means there is nothing to join, so no part is named. Part 2 of 3 with
    // reference 17 adds ", part 2 of 3 (ref 17)".
    if (v.total > 1) {
        char parts[64];
        snprintf(parts, sizeof parts, ", part %d of %d (ref %d)", v.part, v.total, v.longId);
        line += parts;
    }
    line += ": \"" + OneLine(v.content, maxChars) + "\"";
    return line;
}

// A null set leaves available false, which tells a store that can't be read from an empty one:
// that gives available true and no records.
StoreList ReadStore(ISMSService& service, int store) {
    StoreList list;
    ISMSRecordSet* set = service.GetRecordList(store);
    if (set == nullptr) return list;
    list.available = true;
    // The IDs are gathered before any record is fetched, so the walk with MoveFirst and MoveNext
    // is over by the time GetRecordCopy is called.
    std::vector<int> ids;
    // Zero means the cursor stands on a record; any other result skips the loop, so GetID isn't
    // called without one.
    if (set->MoveFirst() == 0) {
        do {
            ids.push_back(set->GetID());
        } while (set->MoveNext() == 0);
    }
    for (int id : ids) {
        ISMSRecord* copy = set->GetRecordCopy(id);
        if (copy == nullptr) continue;  // gone meanwhile
        list.records.push_back(ViewOf(*copy));
        // The copy is ours to release, and only after ViewOf has taken its strings.
        copy->Release();
    }
    return list;
}

}  // namespace smshost
