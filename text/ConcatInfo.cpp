#include "ConcatInfo.h"

#include <atomic>

#include "PartFields.h"

namespace {

// 0 when the library is loaded; the first concatenated split takes 1.
std::atomic<unsigned char> g_reference{0};

}  // namespace

bool SetConcatInfo(std::vector<SMS_PARAM>& parts, bool concatenated) {
    const size_t count = parts.size();
    if (count > 255) return false;
    unsigned char reference = 0;
    unsigned char flag = 0;
    if (concatenated && count > 1) {
        // One atomic step, so that two splits at once never share a reference.
        reference = static_cast<unsigned char>(g_reference.fetch_add(1) + 1);
        flag = 1;
    } else if (concatenated) {
        reference = g_reference.load();
    }
    for (size_t i = 0; i < count; ++i) {
        if (concatenated) {
            SetPartConcat(parts[i], reference, static_cast<unsigned char>(count),
                          static_cast<unsigned char>(i + 1), flag);
        } else {
            SetPartNumbering(parts[i], 1, 1, 0);
        }
    }
    return true;
}

unsigned char CurrentConcatReference() { return g_reference.load(); }

void ResetConcatReferenceForTest() { g_reference.store(0); }
