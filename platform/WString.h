#pragma once
// The system's 16-bit string: UCS2/UTF-16 code units as unsigned short, never wchar_t
// (which is 32-bit on this platform).
#include <string>

using WString = std::basic_string<unsigned short>;
