// smshost: the plug-in as its host runs it, against the simulated modem.
#include <cstdio>

#include "Commands.h"

int main(int argc, char** argv) {
    smshost::Printer out(stdout);
    smshost::Printer err(stderr);
    return smshost::RunCommandLine(argc, argv, out, err);
}
