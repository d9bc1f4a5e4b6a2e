/*
 * Measures, copies, formats and parses zero-terminated 16-bit strings unit by unit. The length and
 * parsing functions take null as empty text; the copying and formatting ones need valid pointers
 * and a target with room for the result.
 */
#include "QovaString.h"

#include <climits>

unsigned QOVA_wcslen(const unsigned short* text) {
    if (text == nullptr) return 0;
    unsigned n = 0;
    while (text[n] != 0) ++n;
    return n;
}

unsigned short* QOVA_wcscpy(unsigned short* target, const unsigned short* source) {
    unsigned i = 0;
    for (; source[i] != 0; ++i) target[i] = source[i];
    target[i] = 0;
    return target;
}

// A source of n or more units leaves the target without a terminator: "abcd" with n = 3 stores
// just a, b and c.
unsigned short* QOVA_wcsncpy(unsigned short* target, const unsigned short* source, unsigned n) {
    unsigned i = 0;
    for (; i < n && source[i] != 0; ++i) target[i] = source[i];
    for (; i < n; ++i) target[i] = 0;
    return target;
}

unsigned short* QOVA_itow(int value, unsigned short* target, unsigned radix) {
    if (radix < 2 || radix > 36) radix = 10;
    unsigned short digits[40];
    unsigned n = 0;
    bool negative = value < 0 && radix == 10;
    // Widening before the negation gives INT_MIN a positive counterpart. Radixes other than 10
    // show the unsigned bit pattern, so -1 in radix 16 gives "ffffffff".
    unsigned long long v = negative ? static_cast<unsigned long long>(-(static_cast<long long>(value)))
                                    : static_cast<unsigned long long>(static_cast<unsigned int>(value));
    // Digits come out lowest first and are reversed below. The loop runs at least once, so 0 gives
    // "0"; radix 2 needs at most 32 of the 40 places.
    do {
        unsigned d = static_cast<unsigned>(v % radix);
        digits[n++] = static_cast<unsigned short>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= radix;
    } while (v != 0);
    unsigned i = 0;
    if (negative) target[i++] = '-';
    while (n > 0) target[i++] = digits[--n];
    target[i] = 0;
    return target;
}

namespace {

long long ParseDecimal(const unsigned short* text, long long lo, long long hi) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    // Accumulate as a negative number, which reaches lo without overflowing.
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        int d = *text - '0';
        // Tests before multiplying whether the next digit would pass lo. For int, v = -214748364
        // takes an 8 and reaches exactly lo, while a 9 clamps; once at lo, v stays there for
        // further digits.
        v = (v < (lo + d) / 10) ? lo : v * 10 - d;
    }
    // The negative side reaches one further than hi, so "2147483648" without a minus sign is cut
    // to 2147483647.
    if (!negative) v = (v < -hi) ? hi : -v;
    return v;
}

}  // namespace

int QOVA_wtoi(const unsigned short* text) {
    return static_cast<int>(ParseDecimal(text, INT_MIN, INT_MAX));
}

long QOVA_wtol(const unsigned short* text) {
    return static_cast<long>(ParseDecimal(text, LONG_MIN, LONG_MAX));
}
