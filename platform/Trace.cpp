/*
 * Writes log lines under one mutex, which keeps lines from different threads apart and guards the
 * sink and the file state. A line goes to the sink first, then to the file, which is opened by the
 * first call and stays open. A failed open is not tried again, so later lines reach the sink
 * alone.
 */
#include "Trace.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

#include <mutex>
#include <string>

#include "GlobalFunction.h"
#include "WString.h"
#ifdef _WIN32
#include "WinSupport.h"
#endif

namespace {

std::mutex g_traceMutex;
TraceSink g_sink;
FILE* g_file = nullptr;
bool g_opened = false;

#ifdef _WIN32
// The same choice with wide paths, which the system's file functions need.
FILE* OpenTraceFile() {
    const std::wstring name = WinEnvironment(L"SMS_PLUGIN_TRACE");
    if (name == L"-") return stderr;
    std::wstring path = name;
    if (path.empty()) {
        unsigned short dir[1024] = {0};
        CGlobalFunction::GetUserDataDirectory(dir, 1023);
        // The file name is appended without a separator, so the directory text has to end in one.
        path = WinWide(dir) + L"trace.log";
    }
    return _wfopen(path.c_str(), L"a");
}
#else
FILE* OpenTraceFile() {
    const char* name = getenv("SMS_PLUGIN_TRACE");
    if (name != nullptr && std::string(name) == "-") return stderr;
    std::string path;
    if (name != nullptr && *name != 0) {
        path = name;
    } else {
        unsigned short dir[1024] = {0};
        CGlobalFunction::GetUserDataDirectory(dir, 1023);
        // A UTF-16 unit takes at most three bytes in UTF-8, so 1023 units need no more than 3069
        // of these bytes.
        char bytes[4096] = {0};
        CGlobalFunction::WideCharToMultiByte(dir, bytes, 4095, 65001);
        path = std::string(bytes) + "trace.log";
    }
    return fopen(path.c_str(), "a");
}
#endif

}  // namespace

void TraceSrv_Trace(int level, const char* module, const char* text) {
    if (module == nullptr) module = "";
    if (text == nullptr) text = "";
    std::lock_guard<std::mutex> lock(g_traceMutex);
    if (g_sink) g_sink(level, module, text);
    if (!g_opened) {
        g_opened = true;
        // Runs with the trace lock held, and std::mutex is not recursive, so nothing called from
        // here may log.
        g_file = OpenTraceFile();
    }
    if (g_file == nullptr) return;
    // The time is read under the lock, so the order of reading the clock is also the order of the
    // lines. 45678 microseconds print as ".045".
    timeval tv;
    gettimeofday(&tv, nullptr);
    time_t now = tv.tv_sec;
    tm local;
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    fprintf(g_file, "%s.%03d [%d] %s: %s\n", stamp, static_cast<int>(tv.tv_usec / 1000), level,
            module, text);
    fflush(g_file);
}

// Waits for a trace call in progress, so the old sink is no longer running when this returns.
void TraceSrv_SetSink(TraceSink sink) {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_sink = std::move(sink);
}
