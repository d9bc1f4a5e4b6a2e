#pragma once
// String objects over the common library's buffer-based calls. Failures give the empty
// string; a failed allocation throws to the caller. Stateless and safe on any thread.
#include <string>

#include "platform/WString.h"

enum : int { CP_SYSTEM = 0, CP_UTF8_PAGE = 65001 };

// 16-bit text to bytes in a code page (0 the system's, 65001 UTF-8), up to the first zero.
std::string WideToMultiByte(const unsigned short* text, int codePage);
inline std::string WideToMultiByte(const WString& text, int codePage) {
    return WideToMultiByte(text.c_str(), codePage);
}
// Bytes in a code page to 16-bit text, up to the first zero unit.
WString MultiByteToWide(const char* text, int codePage);
inline WString MultiByteToWide(const std::string& text, int codePage) {
    return MultiByteToWide(text.c_str(), codePage);
}
// A setting by section and key; empty when absent.
WString GetSettingString(const WString& section, const WString& key);
// The units of text up to its terminator; NULL gives the empty string.
WString MakeWString(const unsigned short* text);
// The user-data directory, ending in a separator: always the whole directory, whatever its
// length, or the empty string when it cannot be read.
WString GetUserDataPath();

// Not used by the plug-in itself; part of the unit's interface.
bool WStringEqual(const WString& a, const WString& b);
bool WStringEqualNoCase(const WString& a, const WString& b);
// Equality of the first count units; plain equality when both are shorter than count.
bool WStringEqualPrefix(const WString& a, const WString& b, size_t count);
bool SetSettingString(const WString& section, const WString& key, const WString& value);
// Removes one pair of enclosing double quotes.
std::string RemoveQuotes(const std::string& text);
// Change only ASCII letters; true unless an exception arises.
bool ToUpperAscii(std::string& text);
bool ToLowerAscii(std::string& text);
std::string AddQuotes(const std::string& text);

// UTF-8 literal to WString, for readable code and tests.
inline WString W(const char* utf8) { return MultiByteToWide(utf8, CP_UTF8_PAGE); }
