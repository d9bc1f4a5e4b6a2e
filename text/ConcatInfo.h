#pragma once
#include <vector>

#include "model/DeviceRecords.h"

// Numbers the parts of one split. Above 255 parts: false, parts and reference untouched.
// Concatenated: every part gets the total, its 1-based number and the reference; with more
// than one part the process-wide reference first advances by one (255 wraps to 0) and the
// concatenated flag is 1, otherwise the current reference is carried with flag 0.
// Not concatenated: total 1, number 1, flag 0, reference untouched.
// Safe on several threads at once: each advance yields a reference of its own.
bool SetConcatInfo(std::vector<SMS_PARAM>& parts, bool concatenated);

// Test only: the reference the last concatenated split took, and a way back to the value
// the process starts with (0).
unsigned char CurrentConcatReference();
void ResetConcatReferenceForTest();
