/*
 * Turns a text into message parts by one of three schemes, each taking its coding from the
 * character classes found in the text. Each scheme first collects its parts in a local vector and
 * then lets HandOutParts apply the caller's maxParts, so out stays untouched until the split has
 * succeeded. A counting call therefore does the whole split too, and a caller that counts and then
 * fills must pass the same text and limits both times.
 */
#include "SMSSplitter.h"

#include <vector>

#include "BitSplit.h"
#include "CharClass.h"
#include "ConcatInfo.h"
#include "PageNumber.h"
#include "PartFields.h"
#include "SplitText.h"

namespace {

enum : int { kDefaultPageLimit = 160, kMaxPages = 999 };

// The part length of a limit in a coding.
int PartLength(int limit, unsigned char coding) {
    // The division rounds down before the doubling: a limit of 100 gives 43 for UCS2 and 86 for
    // 8-bit, and 160 gives 70 and 140.
    const long scaled = static_cast<long>(limit) * 7 / 16;
    long length = limit;
    if (coding == SMS_CODING_UCS2) length = scaled;
    if (coding == SMS_CODING_8BIT) length = 2 * scaled;
    return static_cast<int>(length);
}

}  // namespace

int CSMSSplitter::SplitStandard(const unsigned short* text, int length, SMS_PARAM* out,
                                unsigned maxParts, bool concatenated) {
    std::vector<SMS_PARAM> parts;
    // The same 0 also answers a maxParts that is too small.
    if (!SplitText(text, length, parts, concatenated)) return 0;
    return HandOutParts(parts, out, maxParts);
}

int CSMSSplitter::SplitWithPageNumber(const unsigned short* text, int length, SMS_PARAM* out,
                                      unsigned maxParts, int limit) {
    if (text == nullptr || length < 0) return 0;
    int cls = SMS_CHAR_GSM;
    // The class found so far goes into the next call, so the value after the last character sets
    // one coding for all parts.
    for (int i = 0; i < length; ++i) cls = GetCharClassByCode(text, i, cls);
    const unsigned char coding = cls == SMS_CHAR_UCS2   ? SMS_CODING_UCS2
                                 : cls == SMS_CHAR_8BIT ? SMS_CODING_8BIT
                                                         : SMS_CODING_GSM7;
    // One message holds 160 septets, 140 octets or 70 UCS2 characters: the part length of
    // the default limit. A longer part could not be sent, whatever its field holds.
    int partLength = PartLength(limit, coding);
    if (partLength < 1 || partLength > PartLength(kDefaultPageLimit, coding))
        partLength = PartLength(kDefaultPageLimit, coding);

    std::vector<SMS_PARAM> parts;
    // A text that fits one part goes without a prefix.
    auto whole = [&]() {
        AppendEvenParts(text, length, length, coding, parts);
        // An empty text still counts as a part, so the answer to a count is not 0.
        if (length == 0) parts.push_back(ZeroPart());
        return HandOutParts(parts, out, maxParts);
    };
    if (length <= partLength) return whole();

    int pages = 0, full = 0, rest = 0, per = 0;
    int width = CalcPageNumberWidth(5, length, partLength, &pages, &full, &rest, &per);
    if (width < 0) {
        // Too small a limit for the prefix: the standard page length instead.
        partLength = PartLength(kDefaultPageLimit, coding);
        // The longer part may now hold the whole text: 100 GSM characters then go out without a
        // prefix.
        if (length <= partLength) return whole();
        width = CalcPageNumberWidth(5, length, partLength, &pages, &full, &rest, &per);
        if (width < 0) return 0;
    }
    if (pages > kMaxPages) return 0;

    parts.reserve(static_cast<size_t>(pages));
    unsigned short units[SMS_PART_TEXT_UNITS];
    WritePageNumberTotal(width, pages, units);
    // The total is already in units and stays the same, so each round rewrites just the index and
    // the text behind it. A shorter last page leaves old characters in the buffer, and the length
    // width + count keeps them out of the part.
    for (int page = 0; page < pages; ++page) {
        const int count = page < full ? per : rest;
        WritePageNumberIndex(width, page, units);
        // Offsets step by per, also for the last page: with per 150, full 2 and rest 40, page 2
        // starts at 300 and takes 40 characters.
        const unsigned short* from = text + static_cast<long>(page) * per;
        for (int i = 0; i < count; ++i) units[width + i] = from[i];
        SMS_PARAM p = ZeroPart();
        SetPartText(p, units, width + count, width + count);
        SetPartCoding(p, coding);
        parts.push_back(p);
    }
    return HandOutParts(parts, out, maxParts);
}

int CSMSSplitter::SplitForOperator(const unsigned short* text, int length, SMS_PARAM* out,
                                   unsigned maxParts, int septetLimit, bool concatenated) {
    if (text == nullptr || length < 1) return 0;
    const STTextClass cls = ClassifyText(text, length);
    std::vector<SMS_PARAM> parts;
    // The test relies on the order of the class values. 64 extension characters still go as 7-bit,
    // 65 do not.
    if (cls.finalClass > SMS_CHAR_GSM_EXT || cls.escapes > 64) {
        AppendEvenParts(text, length, 45, SMS_CODING_OPERATOR, parts);
    } else if (cls.escapes + length <= septetLimit && length <= SMS_PART_TEXT_UNITS) {
        // With a septetLimit of 102, 100 characters including 2 extension characters just fit
        // here; a third one makes 103 septets and needs the split below.
        AppendEvenParts(text, length, length, SMS_CODING_GSM7, parts);
    } else {
        SplitGsm7Short(text, length, parts);
    }
    // Above 255 parts the numbering fields keep 0 and the parts still go out.
    SetConcatInfo(parts, concatenated);
    return HandOutParts(parts, out, maxParts);
}
