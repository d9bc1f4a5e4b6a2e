/*
 * Fetches environment values and converts text between 16-bit units, wide strings and code pages
 * for calls to Windows. The code-page conversions ask the system twice, first for the length and
 * then to fill a string of exactly that length. They answer an empty string for failure as well as
 * for empty input, so a caller cannot tell the two apart.
 */
#include "WinSupport.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace {

UINT SystemCodePage(int codePage) {
    return codePage == 0 ? CP_ACP : static_cast<UINT>(codePage);
}

}  // namespace

std::wstring WinEnvironment(const wchar_t* name) {
    std::vector<wchar_t> value(256);
    // Repeats because the value may grow between two calls. A value of 300 characters first
    // answers 301, the buffer grows to 301, and the next call answers 300, which is below the size
    // and ends the loop.
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return std::wstring();
        if (n < value.size()) return std::wstring(value.data(), n);
        value.resize(n);  // n counts the terminator when the buffer was too small
    }
}

std::wstring WinWide(const unsigned short* text) {
    std::wstring out;
    if (text == nullptr) return out;
    for (size_t i = 0; text[i] != 0; ++i) out += static_cast<wchar_t>(text[i]);
    return out;
}

WString WinUnits(const std::wstring& text) {
    WString out;
    out.reserve(text.size());
    for (wchar_t c : text) out += static_cast<unsigned short>(c);
    return out;
}

std::string WinToCodePage(const std::wstring& text, int codePage) {
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return std::string();
    const UINT cp = SystemCodePage(codePage);
    const int length = static_cast<int>(text.size());
    // With an explicit length the count includes no terminator, and zeros inside the text are
    // converted too. One unit holding U+00E9 gives n = 2 for code page 65001.
    const int n = ::WideCharToMultiByte(cp, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    if (::WideCharToMultiByte(cp, 0, text.data(), length, &out[0], n, nullptr, nullptr) != n)
        return std::string();
    return out;
}

std::wstring WinFromCodePage(const std::string& text, int codePage) {
    if (text.empty()) return std::wstring();
    const UINT cp = SystemCodePage(codePage);
    const int length = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(cp, 0, text.data(), length, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    // A count that differs from the first one means the conversion failed, so the partly filled
    // string is dropped.
    if (::MultiByteToWideChar(cp, 0, text.data(), length, &out[0], n) != n) return std::wstring();
    return out;
}
