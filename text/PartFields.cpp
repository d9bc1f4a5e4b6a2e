/*
 * Fills the fields of a part and hands finished parts to a caller's array. Splits start from
 * ZeroPart, so a field they do not set stays zero.
 */
#include "PartFields.h"

#include <cstring>

void SetPartText(SMS_PARAM& part, const unsigned short* units, int count, int unitCount) {
    if (count < 0) count = 0;
    if (count > SMS_PART_TEXT_UNITS) count = SMS_PART_TEXT_UNITS;
    for (int i = 0; i < count; ++i) part.content[i] = units[i];
    for (int i = count; i < SMS_CONTENT_UNITS; ++i) part.content[i] = 0;
    // Stored as given, even when count was clamped above.
    part.unitCount = static_cast<uint32_t>(unitCount);
}

void SetPartCoding(SMS_PARAM& part, unsigned char coding) { part.dataCoding = coding; }

void SetPartConcat(SMS_PARAM& part, unsigned char reference, unsigned char total,
                   unsigned char number, unsigned char concatenated) {
    part.MR = reference;
    SetPartNumbering(part, total, number, concatenated);
}

void SetPartNumbering(SMS_PARAM& part, unsigned char total, unsigned char number,
                      unsigned char concatenated) {
    part.TotalPack = total;
    part.Pack = number;
    part.concatenated = concatenated;
}

void AppendEvenParts(const unsigned short* text, int length, int per, unsigned char coding,
                     std::vector<SMS_PARAM>& parts) {
    // A step below 1 would keep the loop from ever reaching length.
    if (per < 1) return;
    // 150 characters at 67 per part give 67, 67 and 16.
    for (int start = 0; start < length; start += per) {
        const int count = length - start < per ? length - start : per;
        SMS_PARAM p = ZeroPart();
        SetPartText(p, text + start, count, count);
        SetPartCoding(p, coding);
        parts.push_back(p);
    }
}

SMS_PARAM ZeroPart() {
    SMS_PARAM part;
    // Valid only while SMS_PARAM stays a plain record with no members that own resources.
    std::memset(&part, 0, sizeof(part));
    return part;
}

int HandOutParts(const std::vector<SMS_PARAM>& parts, SMS_PARAM* out, unsigned maxParts) {
    const size_t count = parts.size();
    if (maxParts == 0) return static_cast<int>(count);
    // All or nothing: three parts with room for two copy none. An empty vector also answers 0, so
    // 0 alone does not tell the caller which case occurred.
    if (maxParts < count || out == nullptr) return 0;
    for (size_t i = 0; i < count; ++i) out[i] = parts[i];
    return static_cast<int>(count);
}
