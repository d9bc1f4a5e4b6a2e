/*
 * Finds a prefix width that fits its own page count, then writes the prefix in two steps: the
 * total, which is the same for each page, and the index. Both writers need the width that the
 * search returned.
 */
#include "PageNumber.h"

namespace {

int Digits(int width) { return (width - 3) / 2; }

// The largest count that the digits of a width hold: 9, 99, 999, ...
long long MaxPages(int width) {
    if (Digits(width) >= 10) return 9999999999LL;  // beyond any int count
    long long max = 1;
    for (int i = 0; i < Digits(width); ++i) max *= 10;
    return max - 1;
}

// value in digits units with leading zeros, the lowest digits kept.
void WriteNumber(long long value, int digits, unsigned short* target) {
    for (int i = digits - 1; i >= 0; --i) {
        target[i] = static_cast<unsigned short>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

int CalcPageNumberWidth(int startWidth, int length, int limit, int* pageCount, int* fullParts,
                        int* remainder, int* perPart) {
    // Length 600 with limit 70: width 5 leaves 65 per page and needs 10 pages, too many for one
    // digit; width 7 leaves 63, again 10 pages, and two digits hold them.
    for (int width = startWidth < 5 ? 5 : startWidth;; width += 2) {
        const int per = limit - width;
        if (per < 1 || length < 0) return -1;
        const int full = length / per;
        const int rest = length % per;
        const int pages = rest != 0 ? full + 1 : full;
        if (pages <= MaxPages(width)) {
            *perPart = per;
            *fullParts = full;
            *remainder = rest;
            *pageCount = pages;
            return width;
        }
    }
}

// Width 7 and 12 pages give "[", two units left for the index, then "/12]". The width must be odd
// for the pieces to meet without a gap.
void WritePageNumberTotal(int width, int pageCount, unsigned short* content) {
    const int digits = Digits(width);
    content[0] = '[';
    content[1 + digits] = '/';
    WriteNumber(pageCount, digits, content + 2 + digits);
    content[width - 1] = ']';
}

void WritePageNumberIndex(int width, int zeroBasedIndex, unsigned short* content) {
    WriteNumber(static_cast<long long>(zeroBasedIndex) + 1, Digits(width), content + 1);
}
