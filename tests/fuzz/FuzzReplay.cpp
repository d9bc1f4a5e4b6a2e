// Runs every kept input of one fuzz target (its seed corpus and the inputs that once broke
// it) through the target, so the normal build catches a return of what a fuzz run found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> KeptInputs() {
    std::vector<std::string> files;
    std::stringstream dirs(SMS_FUZZ_INPUTS);
    std::string dir;
    while (std::getline(dirs, dir, '|')) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error))
            if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(SMS_FUZZ_SUITE, EveryKeptInputPassesTheTarget) {
    const std::vector<std::string> files = KeptInputs();
    ASSERT_FALSE(files.empty()) << "no inputs under " << SMS_FUZZ_INPUTS;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in.good()) << file;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        smsfuzz::SetCurrentInput(file.c_str());
        // A broken invariant or a sanitizer report ends the process with the file's name.
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size()),
                  0)
            << file;
    }
    smsfuzz::SetCurrentInput(nullptr);
}
