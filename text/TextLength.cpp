/*
 * Measures a text in one scan that ends early once a character calls for UCS2.
 */
#include "TextLength.h"

#include "CharClass.h"

int GetTextLength(const unsigned short* text, int length, bool gsm, bool* isUcs2) {
    if (text == nullptr || length < 1) return 0;
    bool ucs2 = false;
    int result = length;
    if (gsm) {
        int cls = SMS_CHAR_GSM, escapes = 0;
        for (int i = 0; i < length && !ucs2; ++i) {
            cls = GetCharClass(text, i, cls);
            escapes += CharClassInfo(cls).escapeUnits;
            ucs2 = cls == SMS_CHAR_UCS2;
        }
        // After an early stop escapes covers just the start of the text, so it must not be added.
        if (!ucs2) result = length + escapes;
    } else {
        for (int i = 0; i < length && !ucs2; ++i) ucs2 = text[i] > 0xFF;
    }
    if (isUcs2 != nullptr) *isUcs2 = ucs2;
    return result;
}
