// The host program's MinGW half: loads smsplugin.dll as the host does, by LoadLibrary and
// the two exports, and runs the checks compiled for Microsoft's ABI against it.
//
//   msvc-host.exe APPDATA_DIR [smsplugin.dll]
//
// One line per check, then "N passed, N failed"; exit status 1 when a check failed or the
// run crashed. APPDATA is set to APPDATA_DIR, so the plug-in's data lands there.
#include <windows.h>

#include <cstdio>
#include <string>

#include "HostCheckApi.h"

namespace {

int g_passed = 0;
int g_failed = 0;
const char* g_step = "loading";

void ReportCheck(const char* name, int ok) {
    if (ok != 0) {
        ++g_passed;
        std::printf("ok   %s\n", name);
    } else {
        ++g_failed;
        std::printf("FAIL %s\n", name);
    }
    std::fflush(stdout);
}

void ReportStep(const char* name) { g_step = name; }

void SleepMs(unsigned int milliseconds) { Sleep(milliseconds); }

void Summary() {
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    std::fflush(stdout);
}

HMODULE g_dll = nullptr;
FARPROC g_create = nullptr;
FARPROC g_release = nullptr;

void* CallCreate() { return reinterpret_cast<void* (*)()>(reinterpret_cast<void*>(g_create))(); }
void CallRelease() { reinterpret_cast<void (*)()>(reinterpret_cast<void*>(g_release))(); }

// A call that lands on the wrong operation usually ends in a fault: report it as a failed
// check instead of leaving a silent exit.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    char line[160];
    std::snprintf(line, sizeof line, "no crash during: %s (exception 0x%08lx)", g_step,
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    ReportCheck(line, 0);
    Summary();
    ExitProcess(1);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: msvc-host.exe APPDATA_DIR [smsplugin.dll]\n");
        return 2;
    }
    const std::string appData = argv[1];
    const char* dll = argc > 2 ? argv[2] : "smsplugin.dll";
    // The plug-in's own overrides would move its data away from APPDATA.
    SetEnvironmentVariableA("APPDATA", appData.c_str());
    SetEnvironmentVariableA("SMS_PLUGIN_DATA_DIR", nullptr);
    SetEnvironmentVariableA("SMS_PLUGIN_SETTINGS", nullptr);
    SetEnvironmentVariableA("SMS_PLUGIN_TRACE", nullptr);
    SetUnhandledExceptionFilter(OnCrash);

    g_dll = LoadLibraryA(dll);
    ReportCheck("LoadLibrary finds smsplugin.dll and sqlite3.dll", g_dll != nullptr);
    if (g_dll != nullptr) {
        g_create = GetProcAddress(g_dll, "CreatePlugin");
        g_release = GetProcAddress(g_dll, "ReleasePlugin");
    }
    ReportCheck("the DLL exports CreatePlugin and ReleasePlugin",
                g_create != nullptr && g_release != nullptr);
    if (g_create != nullptr && g_release != nullptr) {
        const SmsHostEnv env = {CallCreate, CallRelease, ReportCheck, ReportStep, SleepMs};
        SmsRunHostChecks(&env);
        g_step = "after the checks";
        ReportCheck("the local database is under %APPDATA%\\smsplugin",
                    FileExists(appData + "\\smsplugin\\SmsDBConnection"));
    }
    if (g_dll != nullptr) {
        g_step = "FreeLibrary";
        FreeLibrary(g_dll);
    }
    Summary();
    return g_failed == 0 ? 0 : 1;
}
