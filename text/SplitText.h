#pragma once
#include <vector>

#include "model/DeviceRecords.h"

// The standard split of a whole text into numbered parts (appended to parts). A text with
// a character outside both GSM tables goes as UCS2: up to 70 characters in one part, else
// parts of 67. Otherwise GSM 7-bit: up to 160 septets (155 with a customised alphabet and
// an extension character) in one part, else the bit-budget split. False for a length below
// 1 or more than 255 parts.
bool SplitText(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts,
               bool concatenated);
