/*
 * Asks for the directory's size first, then fills a zeroed buffer one unit longer, so the string
 * is terminated.
 */
#include "ModuleDirectory.h"

#include <vector>

#include "platform/GlobalFunction.h"

WString GetModuleDirectoryString() {
    const int size = CGlobalFunction::GetModuleDirectory(nullptr, 0);
    if (size <= 0) return WString();
    std::vector<unsigned short> buffer(static_cast<size_t>(size) + 1, 0);
    CGlobalFunction::GetModuleDirectory(buffer.data(), size);
    return WString(buffer.data());
}
