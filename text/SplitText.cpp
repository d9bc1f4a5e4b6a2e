/*
 * Chooses the coding and the splitting routine from the final class and escape count of a single
 * ClassifyText call.
 */
#include "SplitText.h"

#include "BitSplit.h"
#include "CharClass.h"
#include "ConcatInfo.h"
#include "PartFields.h"
#include "platform/Gsm7bit.h"

bool SplitText(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts,
               bool concatenated) {
    if (text == nullptr || length < 1) return false;
    const STTextClass cls = ClassifyText(text, length);

    if (cls.finalClass == SMS_CHAR_UCS2) {
        // 70 characters fit one part, while 71 already need two.
        AppendEvenParts(text, length, length <= 70 ? 70 : 67, SMS_CODING_UCS2, parts);
        return SetConcatInfo(parts, concatenated);
    }

    const int septets = length + cls.escapes;
    if (cls.escapes > 0 && CGsm7bit::m_bHaveCustomize) {
        // A customised text of up to 155 septets leaves this branch for the single part below,
        // without meeting the 160 test.
        if (septets > 155) return SplitGsm7Customize(text, length, parts, concatenated);
    } else if (septets > 160) {
        return SplitGsm7(text, length, parts, concatenated);
    }
    AppendEvenParts(text, length, length, SMS_CODING_GSM7, parts);
    return SetConcatInfo(parts, concatenated);
}
