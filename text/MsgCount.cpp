/*
 * Counts parts by running the split on a mapped private copy, leaving the caller's text unchanged.
 */
#include "MsgCount.h"

#include <exception>
#include <vector>

#include "CharMapPath.h"
#include "PartFields.h"
#include "SplitDispatch.h"
#include "platform/QovaString.h"

int GetMsgCount(const unsigned short* text, int* parts) {
    const int n = static_cast<int>(QOVA_wcslen(text));
    if (n == 0) return 0;
    try {
        std::vector<unsigned short> copy(text, text + n);
        copy.push_back(0);
        // Mapping comes before the split because a replaced character can change the class, and
        // with it the number of parts.
        CountCharMapPath().Apply(copy.data(), n);
        SMS_PARAM probe = MakeFreshSmsParam();
        const int count = SplitDispatch(copy.data(), n, &probe, 0);
        if (parts != nullptr) *parts = count;
    } catch (const std::exception&) {
        // A failed allocation reaches no host: *parts stays as it was.
    }
    return 0;
}
