/*
 * Converts text between the terminal's UTF-8 and the plug-in's UCS2 through the common string
 * layer, and makes message text fit for one line of output.
 */
#include "HostText.h"

#include <cstdio>

#include "common/StringFunctions.h"

namespace smshost {

// The common string layer converts; the host adds the terminator its calls need.
std::vector<unsigned short> ToUcs2(const std::string& utf8) {
    const WString text = MultiByteToWide(utf8, CP_UTF8_PAGE);
    std::vector<unsigned short> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::string ToUtf8(const unsigned short* ucs2) { return WideToMultiByte(ucs2, CP_UTF8_PAGE); }

std::string OneLine(const std::string& utf8, size_t maxChars) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // UTF-8 continuation bytes look like 10xxxxxx, so only other bytes begin a character: in
        // C3 A9 the first counts, the second doesn't.
        const bool starts = (c & 0xC0) != 0x80;
        if (starts) {
            // Tested only when a further character begins, so the last one kept has all its bytes
            // and a text that just fits gets no dots. With maxChars 3, "abc" stays and "abcd"
            // becomes "abc...".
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
