// Apart from the rest of TestPlatform.cpp: it needs GoogleTest, which the host program
// does not link.
#include "TestPlatform.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>
#else
#include <dirent.h>
#endif

namespace smstest {

#ifdef _WIN32

namespace {

std::vector<DWORD> ThreadIds() {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

// The address a thread started at, from ntdll (ThreadQuerySetWin32StartAddress); null when
// the system does not tell.
void* StartAddress(DWORD id) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const Query query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    void* start = nullptr;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (thread == nullptr) return nullptr;
    if (query == nullptr || query(thread, 9, &start, sizeof start, nullptr) != 0) start = nullptr;
    CloseHandle(thread);
    return start;
}

// Where GoogleTest's watcher threads start: a trace pushed on a fresh thread makes it start
// one for that thread, which the snapshot then shows. Null when another thread came or went
// meanwhile, which would make the answer a guess.
void* ProbeWatcherStart() {
    std::vector<DWORD> fresh;
    std::thread probe([&fresh] {
        const std::vector<DWORD> before = ThreadIds();
        { ::testing::ScopedTrace trace(__FILE__, __LINE__, "watcher probe"); }
        for (DWORD id : ThreadIds())
            if (id != GetCurrentThreadId() &&
                std::find(before.begin(), before.end(), id) == before.end())
                fresh.push_back(id);
    });
    probe.join();
    return fresh.size() == 1 ? StartAddress(fresh[0]) : nullptr;
}

void* WatcherStart() {
    static std::mutex mutex;
    static void* start = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    for (int attempt = 0; start == nullptr && attempt < 5; ++attempt) start = ProbeWatcherStart();
    return start;
}

}  // namespace

int ThreadCount() {
    // The caller's own watcher, started now if it is not running yet: GoogleTest starts it
    // with the caller's first assertion, which would put it between two counts.
    { ::testing::ScopedTrace trace(__FILE__, __LINE__, "thread count"); }
    void* const watcher = WatcherStart();
    int n = 0;
    for (DWORD id : ThreadIds())
        if (watcher == nullptr || StartAddress(id) != watcher) ++n;
    return n;
}

#else

int ThreadCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

#endif

}  // namespace smstest
