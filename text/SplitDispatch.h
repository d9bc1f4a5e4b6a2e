#pragma once
// The split that the service uses, chosen by the device's system mode and the "operator"
// setting. Safe on several threads at once.
#include <vector>

#include "model/DeviceRecords.h"

// Splits text[0..length-1] by the device-information service's system mode: modes other
// than 0 and 2 the page-numbered split with the "singlesmmaxchars" limit; else the operator
// split of the "ZRN_Q527" build or the standard split (also without the service). Hands
// the parts out as CSMSSplitter does; a negative maxParts writes nothing and answers 0.
int SplitDispatch(const unsigned short* text, int length, SMS_PARAM* out, int maxParts);

// Replaces the list with the parts of a zero-terminated text: an empty text gives one
// default part; a text that cannot be split leaves the list empty. Never throws; failures
// are logged.
void SplitContent(const unsigned short* text, std::vector<SMS_PARAM>& parts);
