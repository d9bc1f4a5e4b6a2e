/*
 * Wraps buffer-based platform calls so that callers deal in string objects, and adds small
 * comparison, case and quoting helpers. The conversions, the setting lookup and the directory
 * lookup share one pattern: a first call with a null buffer asks for the size, a second fills a
 * zeroed buffer, and the result is read up to its first zero. A size of zero or less ends early
 * with an empty string. The functions keep no state between calls.
 */
#include "StringFunctions.h"

#include <algorithm>
#include <vector>

#include "platform/GlobalFunction.h"

namespace {
// The host's own buffer for the user-data directory; a longer directory gets a larger one.
const size_t kUserDataUnits = 260;
}  // namespace

std::string WideToMultiByte(const unsigned short* text, int codePage) {
    if (text == nullptr) return std::string();
    int n = CGlobalFunction::WideCharToMultiByte(text, nullptr, 0, codePage);
    if (n <= 0) return std::string();
    // The extra zeroed element lies beyond the n the call is told about, so the text is terminated
    // even if all n are filled.
    std::vector<char> buffer(static_cast<size_t>(n) + 1, 0);
    CGlobalFunction::WideCharToMultiByte(text, buffer.data(), n, codePage);
    return std::string(buffer.data());
}

WString MultiByteToWide(const char* text, int codePage) {
    if (text == nullptr) return WString();
    int n = CGlobalFunction::MultiByteToWideChar(text, nullptr, 0, codePage);
    if (n <= 0) return WString();
    std::vector<unsigned short> buffer(static_cast<size_t>(n) + 1, 0);
    CGlobalFunction::MultiByteToWideChar(text, buffer.data(), n, codePage);
    // Building from the pointer stops at the first zero, which drops the unused tail of the
    // buffer.
    return WString(buffer.data());
}

WString GetSettingString(const WString& section, const WString& key) {
    int n = CGlobalFunction::GetSetting(section.c_str(), key.c_str(), nullptr, 0);
    if (n <= 0) return WString();
    std::vector<unsigned short> buffer(static_cast<size_t>(n) + 1, 0);
    CGlobalFunction::GetSetting(section.c_str(), key.c_str(), buffer.data(), n);
    return WString(buffer.data());
}

WString MakeWString(const unsigned short* text) {
    return text == nullptr ? WString() : WString(text);
}

WString GetUserDataPath() {
    // Sized by the directory, not by a fixed 260 units: a cut directory loses its trailing
    // separator, and the database would be made outside it under a mangled name.
    const int n = CGlobalFunction::GetUserDataDirectory(nullptr, 0);
    if (n <= 0) return WString();
    // 260 is a minimum, not a limit: n = 40 gives 260 units, n = 300 gives 301.
    std::vector<unsigned short> buffer(std::max(static_cast<size_t>(n) + 1, kUserDataUnits), 0);
    CGlobalFunction::GetUserDataDirectory(buffer.data(), n);
    return WString(buffer.data());
}

bool WStringEqual(const WString& a, const WString& b) { return a == b; }

namespace {
// Only A to Z change, so accented letters that differ in case still compare as different.
unsigned short LowerUnit(unsigned short u) {
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned short>(u + ('a' - 'A')) : u;
}
}  // namespace

bool WStringEqualNoCase(const WString& a, const WString& b) {
    // Equal sizes also keep b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerUnit(a[i]) != LowerUnit(b[i])) return false;
    return true;
}

bool WStringEqualPrefix(const WString& a, const WString& b, size_t count) {
    if (a.size() < count && b.size() < count) return a == b;
    // When just one text is shorter than count they cannot match, so that case falls through to
    // false. "ab" and "abc" are equal for count 2 but not for count 3.
    if (a.size() >= count && b.size() >= count) return a.compare(0, count, b, 0, count) == 0;
    return false;
}

bool SetSettingString(const WString& section, const WString& key, const WString& value) {
    return CGlobalFunction::SetSetting(section.c_str(), key.c_str(), value.c_str());
}

std::string RemoveQuotes(const std::string& text) {
    // The size test stops a lone quote from counting as both the opening and the closing one. Only
    // the outer pair goes, so a doubly quoted text keeps its inner pair.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

bool ToUpperAscii(std::string& text) {
    try {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return true;
    } catch (...) {
        return false;
    }
}

bool ToLowerAscii(std::string& text) {
    try {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return true;
    } catch (...) {
        return false;
    }
}

std::string AddQuotes(const std::string& text) { return "\"" + text + "\""; }
