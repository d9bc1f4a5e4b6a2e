#pragma once
// Internal to the platform layer, Windows only: the wide-character forms its sources hand
// to the system. wchar_t is 16-bit there, so a unit string copies over one to one.
#ifdef _WIN32
#include <string>

#include "WString.h"

// The value of an environment variable, empty when unset.
std::wstring WinEnvironment(const wchar_t* name);

// Unit-for-unit copies between the system's 16-bit strings and wchar_t strings.
std::wstring WinWide(const unsigned short* text);
WString WinUnits(const std::wstring& text);

// Text in a code page (0 the system's ANSI code page, 65001 UTF-8) to and from wide text.
// Unconvertible input becomes the code page's replacement character.
std::string WinToCodePage(const std::wstring& text, int codePage);
std::wstring WinFromCodePage(const std::string& text, int codePage);
#endif
