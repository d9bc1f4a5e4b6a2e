// The conversions of device records into message records, and the log line of a read
// record, on arbitrary records: no terminators, any status, type, class and date bytes.
// Input:
//   byte 0: target kind (signed 8-bit)
//   byte 1: system mode of the device-information service; 0xFF: no such service
//   bytes 2-5: the log line's id (signed 32-bit); byte 6 bit 0: no id at all
//   bytes 7-46: the target record's fields before the conversion (ten signed 32-bit)
//   then 740 bytes of SMReadRecord and 408 bytes of SMS_PARAM (zeros past the end)
// Each record lies in an allocation of exactly its size, so a read past its fields is a
// sanitizer report. The target must end as the conversion's steps say, field by field.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzEnv.h"
#include "FuzzInput.h"
#include "common/StringFunctions.h"
#include "model/DeviceRecords.h"
#include "model/RecordConvert.h"
#include "model/SMSRecordImpl.h"
#include "platform/Trace.h"

namespace {

// A by-value snapshot of a record. Expected results start from the target's snapshot before the
// conversion, so a field that no step changes must keep its old value.
struct Fields {
    WString number, content, time;
    int unread, initial, position, sendResult, type, id, mr, total, pack, priority, msgClass;
};

Fields Read(const CSMSRecordImpl& r) {
    Fields f;
    f.number = r.GetNumber();
    f.content = r.GetContent();
    f.time = r.GetTime();
    f.unread = r.GetUnread();
    f.initial = r.GetInitialPosition();
    f.position = r.GetPosition();
    f.sendResult = r.GetSendResult();
    f.type = r.GetMsgType();
    f.id = r.GetID();
    r.GetLongMsgInfo(&f.mr, &f.total, &f.pack);
    f.priority = r.GetPriority();
    f.msgClass = r.GetMsgClass();
    return f;
}

bool operator==(const Fields& a, const Fields& b) {
    return a.number == b.number && a.content == b.content && a.time == b.time &&
           a.unread == b.unread && a.initial == b.initial && a.position == b.position &&
           a.sendResult == b.sendResult && a.type == b.type && a.id == b.id && a.mr == b.mr &&
           a.total == b.total && a.pack == b.pack && a.priority == b.priority &&
           a.msgClass == b.msgClass;
}

// The record's arrays may be full with no terminator, so the scan stops at N: a field of N
// non-zero characters gives all N, and a zero earlier ends the text there.
template <size_t N>
std::string Bounded(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

template <size_t N>
WString Bounded(const unsigned short (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != 0) ++n;
    return WString(field, n);
}

// Both date layouts go through here. With known false all six numbers become 0, so the
// "%04d%02d..." form gives fourteen zeros and the "%4d%2d..." form pads with spaces instead.
std::string TimeText(const char* format, bool known, int y, int mo, int d, int h, int mi, int s) {
    char text[64];
    if (!known) y = mo = d = h = mi = s = 0;
    std::snprintf(text, sizeof text, format, y, mo, d, h, mi, s);
    return text;
}

// The box, time, texts and read or send state, which both conversions set alike.
template <typename Record>
Fields Expected(Fields f, const Record& r, int kind) {
    // Any kind other than 0 and 1, negative ones included, takes the last choice. Status 0 gives
    // position 7, 9 or 1 for kind 0, 1 or other; status 2 gives 6, 8 or 0.
    const bool sim = kind == 0, me = kind == 1;
    if (r.status == 0 || r.status == 1) {
        f.initial = 1;
        f.position = sim ? 7 : me ? 9 : 1;
    } else if (r.status == 2 || r.status == 3) {
        f.initial = 0;
        f.position = sim ? 6 : me ? 8 : 0;
    }
    // A status outside 0 to 3 zeroes the time but leaves the box, unread and send result as the
    // target had them.
    const bool known = r.status >= 0 && r.status <= 3;
    f.time = MultiByteToWide(TimeText("%04d%02d%02d%02d%02d%02d", known, r.year, r.month, r.day,
                                      r.hour, r.minute, r.second),
                             0);
    f.content = Bounded(r.content);
    f.number = MultiByteToWide(Bounded(r.number), 0);
    // Each status settles one of the two states and leaves the other alone: status 0 sets unread
    // to 1 and keeps the old send result, status 3 sets the send result to 0 and keeps the old
    // unread.
    if (r.status == 0) f.unread = 1;
    if (r.status == 1) f.unread = 0;
    if (r.status == 2) f.sendResult = 1;
    if (r.status == 3) f.sendResult = 0;
    return f;
}

// Type and concatenation; reportInitial is where a status report starts.
template <typename Record>
void ExpectedType(Fields& f, const Record& r, int kind, int reportInitial) {
    // Must run after Expected: it overrides the box, send result and time set there, and the
    // report case reads the new content.
    switch (r.enType) {
        case 1:
            // Kinds 0 and 1 keep the position that the status gave; any other kind is forced to 1.
            if (kind != 0 && kind != 1) f.position = 1;
            f.initial = reportInitial;
            // This replaces the result taken from the status: a report with status 2 and empty
            // content ends with 0, not 1.
            f.sendResult = f.content.empty() ? 0 : 1;
            f.type = 1;
            break;
        case 2: f.type = 2; break;
        case 3:
            f.time.clear();
            f.type = 3;
            break;
        case 4:
            f.initial = 10;
            f.position = 10;
            f.type = 4;
            break;
        // Takes 0 and every value outside 1 to 4, without touching box, time or send result.
        default: f.type = 0; break;
    }
    f.mr = r.MR;
    f.total = r.TotalPack;
    f.pack = r.Pack;
}

// Gives every field a value before the conversion, so that both a missed write and an unwanted one
// show up in the comparison.
CSMSRecordImpl Target(const int32_t (&v)[10]) {
    CSMSRecordImpl r;
    r.SetNumber(W("before").c_str());
    r.SetContent(W("before").c_str());
    r.SetTime(W("19990101000000").c_str());
    r.SetUnread(v[0]);
    r.SetInitialPosition(v[1]);
    r.SetPosition(v[2]);
    r.SetSendResult(v[3]);
    r.SetMsgType(v[4]);
    r.SetID(v[5]);
    r.SetLongMsgInfo(v[6], v[7], v[8]);
    r.SetPriority(v[9]);
    // The input holds only ten numbers, so the class is mixed from two of them: 5 and 3 give 6.
    r.SetMsgClass(v[9] ^ v[0]);
    return r;
}

// Builds the whole line the log must produce; a null id is printed as 0.
std::string ExpectedLogLine(const SMReadRecord& r, const int* id) {
    char piece[64];
    std::snprintf(piece, sizeof piece, "ID=%ld", static_cast<long>(id != nullptr ? *id : 0));
    std::string line = piece;
    line += "; Number=" + Bounded(r.number);
    line += "; Content=" + WideToMultiByte(Bounded(r.content), 0);
    line += "; Time=" + TimeText("%4d%2d%2d%2d%2d%2d", r.status >= 0 && r.status <= 3, r.year,
                                 r.month, r.day, r.hour, r.minute, r.second);
    switch (r.enType) {
        case 0:
            // Three 32-bit numbers of up to 11 characters plus 21 fixed ones make 54, so piece is
            // never cut short.
            std::snprintf(piece, sizeof piece, " MR=%2d,TotalPack=%2d,Pack=%2d", r.MR, r.TotalPack,
                          r.Pack);
            line += std::string("; enType=SMS_IDENTIFYER_ORDINARILY;") + piece;
            break;
        case 1: line += "; enType=SMS_IDENTIFYER_REPORT;"; break;
        case 2: line += "; enType=SMS_IDENTIFYER_MMS_NOTIFY;"; break;
        case 3: line += "; enType=SMS_IDENTIFYER_VOICE_MAIL;"; break;
        // An unlisted type adds nothing, so the line ends after the time.
        default: break;
    }
    return line;
}

struct Line {
    int level;
    std::string module, text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    smsfuzz::WorkDir();
    smsfuzz::FuzzInput in(data, size);
    // The signed cast makes byte 0xFF kind -1, so negative kinds are tried too.
    const int kind = static_cast<int8_t>(in.Byte());
    const uint8_t modeByte = in.Byte();
    int logId = in.I32();
    const bool noId = (in.Byte() & 1) != 0;
    int32_t before[10];
    // Reads past the end give zeros, so even an empty input fills both records completely. The
    // order of reads is the input layout; moving one changes the meaning of existing inputs.
    for (int32_t& v : before) v = in.I32();
    std::unique_ptr<SMReadRecord> record(new SMReadRecord);
    in.Bytes(record.get(), sizeof(SMReadRecord));
    std::unique_ptr<SMS_PARAM> part(new SMS_PARAM);
    in.Bytes(part.get(), sizeof(SMS_PARAM));

    // Set on every run and before the conversions, because the host is process-wide and the
    // priority expected below depends on the mode.
    if (modeByte == 0xFF)
        smsfuzz::UseNoDeviceInfo();
    else
        smsfuzz::UseDeviceInfo(modeByte);

    {
        CSMSRecordImpl target = Target(before);
        Fields expected = Expected(Read(target), *record, kind);
        // A class outside 0 to 4 is ignored and the target's earlier class stays.
        if (record->msgClass >= 0 && record->msgClass <= 4) expected.msgClass = record->msgClass;
        ExpectedType(expected, *record, kind, 5);
        const int p = record->priority;
        // Priority 2 stays 2 in mode 1, while 0 or 7 becomes 0; in any other mode, or without the
        // service, the result is 4 whatever the record says.
        expected.priority = modeByte == 1 ? (p >= 1 && p <= 3 ? p : 0) : 4;
        SMReadRecordToRecord(record.get(), &target, kind);
        FUZZ_CHECK(Read(target) == expected);
    }
    {
        CSMSRecordImpl target = Target(before);
        Fields expected = Expected(Read(target), *part, kind);
        // Here a report starts at 1 rather than 5, and the class is expected to stay as it was.
        ExpectedType(expected, *part, kind, 1);
        const int p = part->priority;
        // Does not depend on the system mode: 0 to 3 are kept, anything else becomes 4.
        expected.priority = p >= 0 && p <= 3 ? p : 4;
        SMSParamToRecord(part.get(), &target, kind);
        FUZZ_CHECK(Read(target) == expected);
    }
    {
        // Nothing to convert, or nowhere to put it: nothing happens.
        CSMSRecordImpl target = Target(before);
        const Fields unchanged = Read(target);
        SMReadRecordToRecord(nullptr, &target, kind);
        SMSParamToRecord(nullptr, &target, kind);
        SMReadRecordToRecord(record.get(), nullptr, kind);
        SMSParamToRecord(part.get(), nullptr, kind);
        FUZZ_CHECK(Read(target) == unchanged);
    }

    std::vector<Line> lines;
    // The sink holds a reference to the local lines, so it must be taken out before this function
    // returns.
    TraceSrv_SetSink([&lines](int level, const char* module, const char* text) {
        lines.push_back({level, module, text});
    });
    LogSMReadRecord(record.get(), noId ? nullptr : &logId);
    // A null record must log nothing, which is why exactly one line is expected; the count is
    // checked before lines[0] is used.
    LogSMReadRecord(nullptr, &logId);
    TraceSrv_SetSink(nullptr);
    FUZZ_CHECK(lines.size() == 1);
    FUZZ_CHECK(lines[0].level == 2 && lines[0].module == "SMSSERVICE");
    FUZZ_CHECK(lines[0].text == ExpectedLogLine(*record, noId ? nullptr : &logId));
    return 0;
}
