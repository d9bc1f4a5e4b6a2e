/*
 * Assigns each character a class that depends on the class before it, and gives the cost row that
 * the bit-based split multiplies out. The caller carries the state between calls.
 */
#include "CharClass.h"

#include "platform/Gsm7bit.h"

namespace {

// Indexed by the class value, so the rows must stay in the order of the SMS_CHAR_ constants.
const STCharClassInfo kClasses[4] = {
    {SMS_CODING_GSM7, 0, 1, 7},
    {SMS_CODING_GSM7, 1, 1, 7},
    {SMS_CODING_8BIT, 0, 0, 8},
    {SMS_CODING_UCS2, 0, 0, 16},
};

}  // namespace

const STCharClassInfo& CharClassInfo(int charClass) {
    if (charClass < 0 || charClass > 3) charClass = SMS_CHAR_UCS2;
    return kClasses[charClass];
}

int GetCharClass(const unsigned short* text, int index, int previousClass) {
    if (previousClass == SMS_CHAR_UCS2) return SMS_CHAR_UCS2;
    const unsigned short ch = text[index];
    if (previousClass == SMS_CHAR_8BIT) return ch > 0xFF ? SMS_CHAR_UCS2 : SMS_CHAR_8BIT;
    if (CGsm7bit::GSM_7DefaultAlphabet(ch)) return SMS_CHAR_GSM;
    static const CGsm7bit gsm;
    if (gsm.GSM_7ExtAlphabet(ch)) return SMS_CHAR_GSM_EXT;
    return SMS_CHAR_UCS2;
}

int GetCharClassByCode(const unsigned short* text, int index, int previousClass) {
    if (previousClass == SMS_CHAR_UCS2) return SMS_CHAR_UCS2;
    const unsigned short ch = text[index];
    // The order of characters matters: 0x80 after an 8-bit character stays 8-bit, but after a GSM
    // one it makes the text UCS2.
    if (previousClass == SMS_CHAR_8BIT) return ch > 0xFF ? SMS_CHAR_UCS2 : SMS_CHAR_8BIT;
    if (ch <= 0x7F) return SMS_CHAR_GSM;
    if (ch >= 0x81 && ch <= 0xFE) return SMS_CHAR_8BIT;
    return SMS_CHAR_UCS2;
}

// Escapes counted before a turn to UCS2 stay in the result: an extension character followed by a
// UCS2 one gives class 3 and 1 escape.
STTextClass ClassifyText(const unsigned short* text, int length) {
    STTextClass result{SMS_CHAR_GSM, 0};
    for (int i = 0; i < length; ++i) {
        result.finalClass = GetCharClass(text, i, result.finalClass);
        result.escapes += CharClassInfo(result.finalClass).escapeUnits;
    }
    return result;
}
