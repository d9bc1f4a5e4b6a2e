/*
 * Cuts a zero-terminated list in one pass; the terminator also counts as a separator, so the last
 * token needs no extra step.
 */
#include "RecipientSplitter.h"

void SplitRecipients(const unsigned short* text, std::vector<WString>& out) {
    if (text == nullptr) return;
    WString token;
    for (const unsigned short* p = text;; ++p) {
        if (*p == ',' || *p == ';' || *p == 0) {
            if (!token.empty()) out.push_back(token);
            token.clear();
            if (*p == 0) break;
        } else {
            token += *p;
        }
    }
}
