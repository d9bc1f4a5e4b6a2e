#pragma once
#include <vector>

#include "platform/WString.h"

// Appends the recipients of a list to out: every ',' and every ';' ends a token, and each
// token that is not empty is appended as it stands (blanks kept, nothing checked). A null
// text appends nothing.
void SplitRecipients(const unsigned short* text, std::vector<WString>& out);
