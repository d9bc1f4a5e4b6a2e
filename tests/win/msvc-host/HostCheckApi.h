#pragma once
// The C boundary between the host's checks, compiled for Microsoft's ABI, and the MinGW
// program that loads the DLL and reports. Plain C types and cdecl only, which both agree on.
extern "C" {

struct SmsHostEnv {
    void* (*createPlugin)();       // the DLL's CreatePlugin
    void (*releasePlugin)();       // the DLL's ReleasePlugin
    // One line per check; `step` names what the checks do next, for a crash report.
    void (*check)(const char* name, int ok);
    void (*step)(const char* name);
    void (*sleepMs)(unsigned int milliseconds);
};

// Runs every check; answers the number that failed.
int SmsRunHostChecks(const SmsHostEnv* env);
}
