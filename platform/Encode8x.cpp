#include "Encode8x.h"

#include "Gsm7bit.h"

namespace {

// The lowest and highest character outside the default alphabet; false when there is none.
bool OutsideRange(const unsigned short* text, int length, unsigned* low, unsigned* high) {
    bool any = false;
    for (int i = 0; i < length; ++i) {
        const unsigned ch = text[i];
        if (CGsm7bit::GSM_7DefaultAlphabet(text[i])) continue;
        if (!any || ch < *low) *low = ch;
        if (!any || ch > *high) *high = ch;
        any = true;
    }
    return any;
}

}  // namespace

bool CEncode81::is_encode81(const unsigned short* text, int length, unsigned short& base) {
    if (text == nullptr || length < 1) return false;
    unsigned low = 0, high = 0;
    if (!OutsideRange(text, length, &low, &high)) {
        base = 0;
        return true;
    }
    // One aligned half page holds them all, and its number fits the base octet.
    if ((low >> 7) != (high >> 7) || high >= 0x8000) return false;
    base = static_cast<unsigned short>(low & ~0x7Fu);
    return true;
}

bool CEncode82::is_encode82(const unsigned short* text, int length, unsigned short& base) {
    if (text == nullptr || length < 1) return false;
    unsigned low = 0, high = 0;
    if (!OutsideRange(text, length, &low, &high)) {
        base = 0;
        return true;
    }
    if (high - low > 127) return false;
    // The window must also end within 16 bits.
    base = static_cast<unsigned short>(low <= 0xFFFF - 127 ? low : 0xFFFF - 127);
    return true;
}
