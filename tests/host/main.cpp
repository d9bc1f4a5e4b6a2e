// smshost: the plug-in as its host runs it, against the simulated modem.
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "TestPlatform.h"

int main(int argc, char** argv) {
    // The commands take their texts in UTF-8.
    std::vector<std::string> args = smstest::Utf8Arguments(argc, argv);
    std::vector<char*> utf8;
    for (std::string& arg : args) utf8.push_back(&arg[0]);
    utf8.push_back(nullptr);
    smshost::Printer out(stdout);
    smshost::Printer err(stderr);
    return smshost::RunCommandLine(static_cast<int>(args.size()), utf8.data(), out, err);
}
