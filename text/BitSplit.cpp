/*
 * Cuts a text into parts by bit cost, growing a run one character at a time until the next no
 * longer fits. SplitByBits does the scan with the budgets its callers set. Two of them then have
 * SetConcatInfo number the entire vector, including parts already in it on entry.
 */
#include "BitSplit.h"

#include "CharClass.h"
#include "ConcatInfo.h"
#include "PartFields.h"

namespace {

struct Candidate {
    int count;
    unsigned char coding;
};

}  // namespace

void SplitByBits(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts,
                 int singleBudget, int partBudget) {
    if (text == nullptr || length < 1) return;
    int start = 0, taken = 0, charClass = SMS_CHAR_GSM, escapes = 0;
    bool single = true;
    Candidate whole{0, SMS_CODING_GSM7}, part{0, SMS_CODING_GSM7};

    // Appends the candidate of the mode; false when it is empty.
    auto emit = [&]() {
        Candidate& chosen = single ? whole : part;
        const int k = chosen.count;
        if (k == 0) return false;
        SMS_PARAM p = ZeroPart();
        SetPartText(p, text + start, k, k);
        SetPartCoding(p, chosen.coding);
        parts.push_back(p);
        // While single, taken can be past k; the characters beyond this part are then scanned
        // again from the new start.
        start += k;
        chosen.count = 0;
        taken = 0;
        charClass = SMS_CHAR_GSM;
        escapes = 0;
        return true;
    };

    // A part never takes more characters than its field holds, whatever the budgets.
    while (start + taken < length) {
        charClass = GetCharClass(text + start, taken, charClass);
        const STCharClassInfo& info = CharClassInfo(charClass);
        escapes += info.escapeUnits;
        // Ten characters with two escapes cost (2 + 10) * 7 = 84 bits in GSM 7-bit, but 10 * 16 =
        // 160 in UCS2, where multiplier 0 drops the escapes.
        const long cost = static_cast<long>(info.multiplier * escapes + taken + 1) * info.bits;
        if (cost <= partBudget && taken + 1 <= SMS_PART_TEXT_UNITS) {
            part = {taken + 1, info.coding};
            if (single) whole = part;
            ++taken;
        } else if (single && cost <= singleBudget && taken + 1 <= SMS_PART_TEXT_UNITS) {
            whole = {taken + 1, info.coding};
            ++taken;
        } else {
            // With budgets 1120 and 1072, the 161st plain GSM character costs 1127: the 153 held
            // in part go out and the last 8 are rescanned.
            single = false;
            // An empty candidate means one character alone exceeds the budget; looping on would
            // never advance.
            if (!emit()) return;
        }
    }
    while (emit()) {
    }
}

bool SplitGsm7(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts,
               bool concatenated) {
    if (length < 1) return false;
    SplitByBits(text, length, parts, 1120, concatenated ? 1072 : 1120);
    return SetConcatInfo(parts, concatenated);
}

bool SplitGsm7Customize(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts,
                        bool concatenated) {
    if (length < 1) return false;
    SplitByBits(text, length, parts, 1088, concatenated ? 1048 : 1088);
    return SetConcatInfo(parts, concatenated);
}

void SplitGsm7Short(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts) {
    SplitByBits(text, length, parts, 720, 720);
}
