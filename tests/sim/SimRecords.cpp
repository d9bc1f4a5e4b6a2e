/*
 * Builds message records from UTF-8 text and turns them back into strings for comparison. The
 * builders for received and outgoing messages all start from Base, which clears the record, stamps
 * a fixed date and fills number and text through the two field setters; they then change only what
 * sets their kind apart. RecordFromPart and BroadcastBytes work on their own, copying a saved part
 * field by field and laying out a broadcast page as raw bytes. The readers stop at the terminating
 * zero or at the end of the field, whichever comes first.
 */
#include "SimRecords.h"

#include <cstring>

#include "common/StringFunctions.h"

namespace smssim {

namespace {

template <typename R>
void StampDate(R* r) {
    r->year = kSimYear;
    r->month = kSimMonth;
    r->day = kSimDay;
    r->hour = kSimHour;
    r->minute = kSimMinute;
    r->second = kSimSecond;
}

SMReadRecord Base(const std::string& number, const std::string& text, int status) {
    SMReadRecord r = MakeClearedReadRecord();
    StampDate(&r);
    r.status = status;
    r.enType = SMS_IDENTIFYER_ORDINARILY;
    SetNumberField(r.number, sizeof(r.number), number);
    SetTextField(r.content, SMS_CONTENT_UNITS, text);
    return r;
}

}  // namespace

// The field is zeroed first, so the copy needs no terminator of its own. A number that does not
// fit is cut: with a size of 5, "12345" is stored as "1234". The size must be at least 1, since
// size - 1 would wrap around at 0.
void SetNumberField(char* field, size_t size, const std::string& number) {
    std::memset(field, 0, size);
    std::memcpy(field, number.data(), number.size() < size ? number.size() : size - 1);
}

void SetTextField(unsigned short* field, size_t units, const std::string& text) {
    const WString w = MultiByteToWide(text, CP_UTF8_PAGE);
    std::memset(field, 0, units * sizeof(unsigned short));
    // Counts in 16-bit units, not bytes, and leaves the last unit zero. The byte count is formed
    // only in the copy below.
    const size_t n = w.size() < units ? w.size() : units - 1;
    std::memcpy(field, w.data(), n * sizeof(unsigned short));
}

SMReadRecord IncomingRecord(const std::string& number, const std::string& text) {
    return Base(number, text, SMS_STATUS_RECEIVED_UNREAD);
}

SMReadRecord IncomingPart(const std::string& number, const std::string& text, int reference,
                          int total, int part) {
    SMReadRecord r = Base(number, text, SMS_STATUS_RECEIVED_UNREAD);
    // The casts keep the low 8 bits, so a reference of 300 would be stored as 44.
    r.MR = static_cast<uint8_t>(reference);
    r.TotalPack = static_cast<uint8_t>(total);
    r.Pack = static_cast<uint8_t>(part);
    return r;
}

SMReadRecord StatusReportRecord(const std::string& number, const std::string& text) {
    SMReadRecord r = Base(number, text, SMS_STATUS_RECEIVED_UNREAD);
    r.enType = SMS_IDENTIFYER_REPORT;
    return r;
}

SMReadRecord OutgoingRecord(const std::string& number, const std::string& text, bool sent) {
    return Base(number, text, sent ? SMS_STATUS_STORED_SENT : SMS_STATUS_STORED_UNSENT);
}

SMReadRecord RecordFromPart(const SMS_PARAM& part) {
    SMReadRecord r = MakeClearedReadRecord();
    r.year = part.year;
    r.month = part.month;
    r.day = part.day;
    r.hour = part.hour;
    r.minute = part.minute;
    r.second = part.second;
    r.enType = part.enType;
    r.status = part.status;
    r.MR = part.MR;
    r.TotalPack = part.TotalPack;
    r.Pack = part.Pack;
    std::memcpy(r.number, part.number, sizeof(r.number));
    // The raw copies above bring no guarantee of a terminator, so the last element of number, and
    // of content below, is forced to zero.
    r.number[sizeof(r.number) - 1] = 0;
    std::memcpy(r.content, part.content, sizeof(r.content));
    r.content[SMS_CONTENT_UNITS - 1] = 0;
    r.priority = part.priority;
    return r;
}

std::vector<unsigned char> BroadcastBytes(int reference, int number, int total, int page,
                                          const std::string& text) {
    const WString w = MultiByteToWide(text, CP_UTF8_PAGE);
    const size_t head = offsetof(CBS_CONTENT, text);
    // One unit more than the text, left at zero as the terminator: "hi" takes the header plus 6
    // bytes. The extra unit also keeps bytes[head] valid for an empty text.
    std::vector<unsigned char> bytes(head + (w.size() + 1) * sizeof(unsigned short), 0);
    const uint32_t ref = static_cast<uint32_t>(reference);
    const int32_t num = number;
    // The fields are written through their offsets because the buffer is a plain byte array, sized
    // to the text and not to the whole structure.
    std::memcpy(&bytes[offsetof(CBS_CONTENT, reference)], &ref, sizeof(ref));
    std::memcpy(&bytes[offsetof(CBS_CONTENT, number)], &num, sizeof(num));
    bytes[offsetof(CBS_CONTENT, totalPages)] = static_cast<unsigned char>(total);
    bytes[offsetof(CBS_CONTENT, page)] = static_cast<unsigned char>(page);
    if (!w.empty()) std::memcpy(&bytes[head], w.data(), w.size() * sizeof(unsigned short));
    return bytes;
}

std::string NumberOf(const SMReadRecord& record) {
    // strnlen keeps the read inside the field even when a record arrives without a terminator.
    return std::string(record.number, strnlen(record.number, sizeof(record.number)));
}

std::string NumberOf(const SMS_PARAM& part) {
    return std::string(part.number, strnlen(part.number, sizeof(part.number)));
}

namespace {
std::string Text(const unsigned short* units) {
    WString w;
    for (size_t i = 0; i < SMS_CONTENT_UNITS && units[i] != 0; ++i) w.push_back(units[i]);
    return WideToMultiByte(w, CP_UTF8_PAGE);
}
}  // namespace

std::string TextOf(const SMReadRecord& record) { return Text(record.content); }
std::string TextOf(const SMS_PARAM& part) { return Text(part.content); }

}  // namespace smssim
