/*
 * Derives the octet count from GetTextLength, trying the 0x81 form first because it is one octet
 * shorter than 0x82.
 */
#include "TextLengthCounter.h"

#include "TextLength.h"
#include "platform/Encode8x.h"

int CTextLengthCounter::GetEncodedLength(const unsigned short* text, int length, bool gsm,
                                         bool compress) {
    bool isUcs2 = false;
    const int n = GetTextLength(text, length, gsm, &isUcs2);
    if (!isUcs2) return n;
    if (!(gsm && compress)) return 2 * n + 1;
    unsigned short base = 0;
    CEncode81 form81;
    if (form81.is_encode81(text, length, base)) return n + 3;
    // The second attempt starts from the same base as the first.
    base = 0;
    CEncode82 form82;
    if (form82.is_encode82(text, length, base)) return n + 4;
    return 2 * n + 1;
}
