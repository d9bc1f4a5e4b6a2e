#include "HostText.h"

#include <cstdio>

namespace smshost {

namespace {

void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the UTF-8 sequence that starts with byte b, 0 for a byte that starts none.
size_t SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::vector<unsigned short> ToUcs2(const std::string& utf8) {
    std::vector<unsigned short> out;
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const size_t n = SequenceLength(b);
        unsigned cp = 0xFFFD;
        size_t used = 1;
        if (n == 1) {
            cp = b;
        } else if (n > 1 && i + n <= utf8.size()) {
            unsigned value = b & (0xFF >> (n + 1));
            bool ok = true;
            for (size_t j = 1; j < n; ++j) {
                const unsigned char c = static_cast<unsigned char>(utf8[i + j]);
                if ((c & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                value = (value << 6) | (c & 0x3F);
            }
            const unsigned minimum = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
            if (ok && value >= minimum && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
                cp = value;
                used = n;
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<unsigned short>(cp));
        }
        i += used;
    }
    out.push_back(0);
    return out;
}

std::string ToUtf8(const unsigned short* ucs2) {
    std::string out;
    if (ucs2 == nullptr) return out;
    for (size_t i = 0; ucs2[i] != 0; ++i) {
        unsigned cp = ucs2[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && ucs2[i + 1] >= 0xDC00 && ucs2[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (ucs2[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string OneLine(const std::string& utf8, size_t maxChars) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const bool starts = (c & 0xC0) != 0x80;
        if (starts) {
            if (maxChars != 0 && chars == maxChars) {
                out += "...";
                break;
            }
            ++chars;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace smshost
