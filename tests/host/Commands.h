#pragma once
// The commands of smshost. Each answers the process's exit code: 0 done, 1 failed,
// 2 bad arguments.
#include <string>
#include <vector>

#include "HostEvents.h"
#include "sim/SimModem.h"

namespace smshost {

enum { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// What every simulated modem of smshost holds before the plug-in starts: a few messages
// already read on the SIM card and in the device memory.
void SeedModem(smssim::SimModem& modem);

// The recipients of a list as the plug-in splits it: at ',' and ';', empty ones dropped.
std::vector<std::string> SplitNumbers(const std::string& list);

int RunDemo(Printer& out);
int RunCount(Printer& out, const std::string& text);
int RunSend(Printer& out, const std::string& numbers, const std::string& text);
// store: "local", "sim" or "me".
int RunList(Printer& out, const std::string& store);

// Parses argv and runs the command; usage text to err on bad arguments.
int RunCommandLine(int argc, char** argv, Printer& out, Printer& err);

}  // namespace smshost
