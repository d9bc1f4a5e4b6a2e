/*
 * Both device record layouts become calls on an ISMSRecord here, and a read record can also be
 * written out as one trace line. CommonFields first copies the shared fields into a DeviceFields,
 * so the later steps work on one layout whose texts are already bounded. ApplyStateFields must run
 * before ApplyTypeFields, because for some types the second overwrites the box, send result or
 * time that the first derived from the status. Class and priority are set in the two entry
 * functions, where the records follow different rules.
 */
#include "model/RecordConvert.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/StringFunctions.h"
#include "model/RecordValues.h"
#include "model/TimeText.h"
#include "platform/HostLookup.h"
#include "platform/Trace.h"

namespace {

// The fields both device records share, each text taken within its field.
struct DeviceFields {
    int status;
    int enType;
    int year, month, day, hour, minute, second;
    int mr, total, pack;
    std::string number;
    WString content;
};

// A field filled to its last byte without a zero yields exactly size characters.
std::string BoundedText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

WString BoundedText(const unsigned short* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return WString(field, n);
}

// The bounds come from sizeof, so number and content must be arrays in the record type; with
// pointers the limits would be wrong.
template <typename Record>
DeviceFields CommonFields(const Record& r) {
    DeviceFields f;
    f.status = r.status;
    f.enType = r.enType;
    f.year = r.year;
    f.month = r.month;
    f.day = r.day;
    f.hour = r.hour;
    f.minute = r.minute;
    f.second = r.second;
    f.mr = r.MR;
    f.total = r.TotalPack;
    f.pack = r.Pack;
    f.number = BoundedText(r.number, sizeof(r.number));
    f.content = BoundedText(r.content, sizeof(r.content) / sizeof(r.content[0]));
    return f;
}

// Decides whether the record's time is used: for a status outside 0 to 3, both the conversion and
// the log take zeros instead.
bool IsStatusKnown(int status) { return status >= 0 && status <= 3; }

// Box, time, content, number, read or send state (steps 1 to 5).
void ApplyStateFields(const DeviceFields& f, ISMSRecord* target, int kind) {
    // A status that fits neither branch leaves both positions as the target had them.
    if (f.status == SMS_STATUS_RECEIVED_UNREAD || f.status == SMS_STATUS_RECEIVED_READ) {
        target->SetInitialPosition(SMS_POS_INBOX);
        target->SetPosition(kind == SMS_TARGET_SIM  ? SMS_POS_SIM_RECEIVED
                            : kind == SMS_TARGET_ME ? SMS_POS_ME_RECEIVED
                                                    : SMS_POS_INBOX);
    } else if (f.status == SMS_STATUS_STORED_UNSENT || f.status == SMS_STATUS_STORED_SENT) {
        target->SetInitialPosition(SMS_POS_SENT);
        target->SetPosition(kind == SMS_TARGET_SIM  ? SMS_POS_SIM_SENT
                            : kind == SMS_TARGET_ME ? SMS_POS_ME_SENT
                                                    : SMS_POS_SENT);
    }

    const WString time = IsStatusKnown(f.status)
                             ? FormatTimeTextW(f.year, f.month, f.day, f.hour, f.minute, f.second)
                             : FormatTimeTextW(0, 0, 0, 0, 0, 0);
    target->SetTime(time.c_str());
    target->SetContent(f.content.c_str());
    // The number is 8-bit text in the system code page and needs converting; the content is
    // already 16-bit.
    target->SetNumber(MultiByteToWide(f.number, CP_SYSTEM).c_str());

    // A received status leaves the send result alone, and a stored status leaves the unread flag
    // alone.
    switch (f.status) {
        case SMS_STATUS_RECEIVED_UNREAD: target->SetUnread(1); break;
        case SMS_STATUS_RECEIVED_READ: target->SetUnread(0); break;
        case SMS_STATUS_STORED_UNSENT: target->SetSendResult(SMS_SEND_FAILED); break;
        case SMS_STATUS_STORED_SENT: target->SetSendResult(SMS_SEND_OK); break;
        default: break;
    }
}

// Type (step 7) and concatenation (step 8). A status report's initial position differs
// between the two records.
void ApplyTypeFields(const DeviceFields& f, ISMSRecord* target, int kind, int reportInitial) {
    // An enType without a case below is stored as an ordinary message.
    int type = SMS_IDENTIFYER_ORDINARILY;
    switch (f.enType) {
        case SMS_IDENTIFYER_REPORT:
            // For SIM and device memory the box chosen from the status stays; a local report goes
            // to the inbox whatever its status.
            if (kind != SMS_TARGET_SIM && kind != SMS_TARGET_ME) target->SetPosition(SMS_POS_INBOX);
            target->SetInitialPosition(reportInitial);
            // Replaces the result derived from the status: a report without text means the send
            // succeeded, one with text that it failed.
            target->SetSendResult(f.content.empty() ? SMS_SEND_OK : SMS_SEND_FAILED);
            type = SMS_IDENTIFYER_REPORT;
            break;
        case SMS_IDENTIFYER_MMS_NOTIFY: type = SMS_IDENTIFYER_MMS_NOTIFY; break;
        case SMS_IDENTIFYER_VOICE_MAIL: {
            // SetTime ignores null, so removing the time set by ApplyStateFields takes an empty
            // text.
            const unsigned short empty[1] = {0};
            target->SetTime(empty);
            type = SMS_IDENTIFYER_VOICE_MAIL;
            break;
        }
        case SMS_IDENTIFYER_CBS:
            // Broadcasts have one box for all target kinds, so this also replaces a SIM or device
            // memory position.
            target->SetInitialPosition(SMS_POS_CBS);
            target->SetPosition(SMS_POS_CBS);
            type = SMS_IDENTIFYER_CBS;
            break;
        default: break;
    }
    target->SetMsgType(type);
    target->SetLongMsgInfo(f.mr, f.total, f.pack);
}

}  // namespace

void SMReadRecordToRecord(const SMReadRecord* record, ISMSRecord* target, int targetKind) {
    if (record == nullptr || target == nullptr) return;
    const DeviceFields f = CommonFields(*record);
    ApplyStateFields(f, target, targetKind);
    // A class outside 0 to 4 is dropped and the target keeps its own, which is 3 in a fresh
    // CSMSRecordImpl.
    if (record->msgClass >= 0 && record->msgClass <= 4) target->SetMsgClass(record->msgClass);
    ApplyTypeFields(f, target, targetKind, SMS_POS_REPORT);

    // The device's priority counts only in system mode 1.
    IDeviceInfo* info = GetDeviceInfo();
    if (info != nullptr && info->GetSystemMode() == 1) {
        const int p = record->priority;
        // A priority of 7 becomes 0 here, not "none" (4) as it does for a saved part.
        target->SetPriority(p >= 1 && p <= 3 ? p : 0);
    } else {
        target->SetPriority(SMS_PRIORITY_NONE);
    }
}

void SMSParamToRecord(const SMS_PARAM* part, ISMSRecord* target, int targetKind) {
    if (part == nullptr || target == nullptr) return;
    const DeviceFields f = CommonFields(*part);
    ApplyStateFields(f, target, targetKind);
    ApplyTypeFields(f, target, targetKind, SMS_POS_INBOX);
    const int p = part->priority;
    // Zero is kept as a priority of its own; 7 or -1 becomes 4.
    target->SetPriority(p >= 0 && p <= 3 ? p : SMS_PRIORITY_NONE);
}

void LogSMReadRecord(const SMReadRecord* record, const int* id) {
    if (record == nullptr) return;
    const DeviceFields f = CommonFields(*record);
    // Holds formatted numbers; number and content are appended to the string directly, so this
    // size does not cut them.
    char piece[128];
    std::snprintf(piece, sizeof(piece), "ID=%ld", static_cast<long>(id != nullptr ? *id : 0));
    std::string line = piece;
    line += "; Number=" + f.number;
    line += "; Content=";
    if (!f.content.empty()) line += WideToMultiByte(f.content, CP_SYSTEM);
    const bool known = IsStatusKnown(f.status);
    // Space-padded, not zero-padded: the log readers know this form.
    std::snprintf(piece, sizeof(piece), "; Time=%4d%2d%2d%2d%2d%2d", known ? f.year : 0,
                  known ? f.month : 0, known ? f.day : 0, known ? f.hour : 0,
                  known ? f.minute : 0, known ? f.second : 0);
    // March 5, 2024, 09:07:02 reads "2024 3 5 9 7 2".
    line += piece;
    switch (f.enType) {
        case SMS_IDENTIFYER_ORDINARILY:
            std::snprintf(piece, sizeof(piece), " MR=%2d,TotalPack=%2d,Pack=%2d", f.mr, f.total,
                          f.pack);
            line += "; enType=SMS_IDENTIFYER_ORDINARILY;";
            line += piece;
            break;
        case SMS_IDENTIFYER_REPORT: line += "; enType=SMS_IDENTIFYER_REPORT;"; break;
        case SMS_IDENTIFYER_MMS_NOTIFY: line += "; enType=SMS_IDENTIFYER_MMS_NOTIFY;"; break;
        case SMS_IDENTIFYER_VOICE_MAIL: line += "; enType=SMS_IDENTIFYER_VOICE_MAIL;"; break;
        // Broadcasts and unlisted types add nothing, so their line ends after the time.
        default: break;
    }
    TraceSrv_Trace(2, "SMSSERVICE", line.c_str());
}
