#pragma once
// The host's own text conversions: UTF-8 on the command line and the terminal, zero-terminated
// UCS2 on the plug-in's interfaces.
#include <string>
#include <vector>

namespace smshost {

// Zero-terminated UCS2 units of a UTF-8 text; characters beyond U+FFFF become surrogate
// pairs, malformed bytes U+FFFD.
std::vector<unsigned short> ToUcs2(const std::string& utf8);
// The UTF-8 form of a zero-terminated UCS2 text; null gives "". A lone surrogate becomes U+FFFD.
std::string ToUtf8(const unsigned short* ucs2);
// The text on one line: control characters as \n, \t or \xNN; cut after maxChars characters
// with "..." (0: never cut).
std::string OneLine(const std::string& utf8, size_t maxChars = 0);

}  // namespace smshost
