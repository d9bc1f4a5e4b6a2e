#pragma once
// Splits by bit budgets: the whole text in one part while every prefix fits singleBudget,
// else parts that each hold the longest run from their start that fits partBudget. Each
// part is classified afresh; an extension character never leaves its escape's part.
#include <vector>

#include "model/DeviceRecords.h"

// Appends the parts (unit count, content, data coding) to parts.
void SplitByBits(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts,
                 int singleBudget, int partBudget);

// 160 septets (70 UCS2) in one part, else 153 (67) per concatenated part; without
// concatenation 160 (70) per part. Numbered with SetConcatInfo; false for a length below 1
// or more than 255 parts.
bool SplitGsm7(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts,
               bool concatenated);
// The same for a customised alphabet: 155 (68) single, 149 (65) per concatenated part.
bool SplitGsm7Customize(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts,
                        bool concatenated);
// 102 septets (45 UCS2) per part, not numbered.
void SplitGsm7Short(const unsigned short* text, int length, std::vector<SMS_PARAM>& parts);
