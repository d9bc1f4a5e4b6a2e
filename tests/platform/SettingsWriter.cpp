// Sets COUNT settings in SECTION, keys k0, k1, ... each to SECTION and its number, from a
// process of its own: two at once are two hosts writing one settings file.
//   settings_writer SECTION COUNT
// Prints how many sets answered false; exits 0 when none did, 1 otherwise, 2 for bad usage.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "common/StringFunctions.h"

int main(int argc, char** argv) {
    if (argc != 3 || atoi(argv[2]) < 0) {
        fprintf(stderr, "usage: settings_writer SECTION COUNT\n");
        return 2;
    }
    const std::string section = argv[1];
    const int count = atoi(argv[2]);
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (!SetSettingString(W(section.c_str()), W(("k" + n).c_str()), W((section + n).c_str())))
            ++failed;
    }
    printf("%d of %d sets answered false\n", failed, count);
    return failed == 0 ? 0 : 1;
}
