/*
 * Ends the process on a broken fuzz invariant, after printing the expression, its place and the
 * current input's name, if set, to stderr.
 */
#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace smsfuzz {

namespace {
std::string& CurrentInput() {
    static std::string name;
    return name;
}
}  // namespace

// Null clears the name, since a std::string cannot be assigned a null pointer.
void SetCurrentInput(const char* name) { CurrentInput() = name != nullptr ? name : ""; }

void Fail(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "fuzz invariant broken: %s (%s:%d)%s%s\n", expression, file, line,
                 CurrentInput().empty() ? "" : " input ", CurrentInput().c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace smsfuzz
