#include "TestPlatform.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/StringFunctions.h"

namespace smstest {

namespace {

// A path that was never there counts as removed, because only its absence afterwards is tested.
// The second call overwrites ec, so an error left in it means that the state of the path could not
// be determined, not that the removal failed.
bool RemoveOnce(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !std::filesystem::exists(path, ec) && !ec;
}

// Blocks until every writer has closed its end of the pipe. Both versions of RunCommand drain the
// pipe before closing it, since a command with much output would otherwise stall on a full pipe.
std::string ReadAll(FILE* pipe) {
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    return out;
}

}  // namespace

#ifdef _WIN32

const char kPathSeparator = '\\';
const char kTextLineEnd[] = "\r\n";
const bool kOpenFilesCanBeReplaced = false;

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // The counts differ when argv was shortened after the start, as InitGoogleTest does with its
    // own flags. Then argv is the list that matches the caller's argc, so it is used in spite of
    // its code page.
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    static_assert(sizeof(wchar_t) == sizeof(unsigned short), "UTF-16 units");
    for (int i = 0; i < count; ++i)
        out.push_back(WideToMultiByte(reinterpret_cast<const unsigned short*>(wide[i]),
                                      CP_UTF8_PAGE));
    // The pointers and the strings they point to are one allocation, so a single free releases
    // them all.
    LocalFree(wide);
    return out;
}

std::string MakeTempDir(const std::string& prefix) {
    // Separates folders made by this process, also from several threads at once; the process id in
    // the name separates processes running side by side.
    static std::atomic<unsigned> counter{0};
    char base[MAX_PATH + 1] = {0};
    const DWORD n = GetTempPathA(MAX_PATH + 1, base);
    // A result above MAX_PATH is the size the buffer would need, and base then holds no usable
    // path.
    if (n == 0 || n > MAX_PATH) return std::string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string dir = std::string(base) + prefix + "-" +
                                std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(counter++) + "-" + std::to_string(GetTickCount());
        if (CreateDirectoryA(dir.c_str(), nullptr)) return dir + kPathSeparator;
        // Only a name already taken is worth another attempt, which gets a new counter value; a
        // missing or write-protected temporary folder would fail the same way 100 times.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return std::string();
}

bool RemoveTree(const std::string& path) {
    // Another handle (a virus scanner, a connection closing on another thread) may hold a
    // file a moment longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!RemoveOnce(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The C runtime leaves stdin, stdout and stderr open here, so the process can still print.
void CloseOpenFiles() { _fcloseall(); }

bool MakeDir(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const bool ends = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
    const WString pattern = MultiByteToWide(dir + (ends ? "*" : "\\*"), CP_UTF8_PAGE);
    HANDLE search = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = WideToMultiByte(
            reinterpret_cast<const unsigned short*>(found.cFileName), CP_UTF8_PAGE);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

bool MoveOnto(const std::string& from, const std::string& to) {
    // A reader of the file (a thread of the plug-in) keeps it from being replaced meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        const DWORD error = GetLastError();
        // These two errors can pass once the other handle is closed. Any other one, such as a
        // missing source file, is answered at once without using up the two seconds.
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The C runtime keeps a copy of the environment that getenv reads; the system's copy is
// what GetEnvironmentVariable (and so the plug-in) reads. Both change together.
void SetEnv(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.c_str());
    _putenv((std::string(name) + "=" + value).c_str());
}

void UnsetEnv(const char* name) {
    SetEnvironmentVariableA(name, nullptr);
    // With nothing after the '=', _putenv removes the variable instead of storing an empty value.
    _putenv((std::string(name) + "=").c_str());
}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

bool SystemCodePageIsUtf8() { return GetACP() == CP_UTF8; }

namespace {

// One argument as the C runtime's parser of a command line reads it back.
std::string Quoted(const std::string& arg) {
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes stand for themselves unless a quote follows them, so they are held back
        // until the next character is known. For a\"b one backslash is pending at the quote: 2 * 1
        // + 1 = 3 are written before it, two read back as the backslash and one escaping the
        // quote.
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, std::string* output) {
    std::string command;
    for (const std::string& arg : args) command += (command.empty() ? "" : " ") + Quoted(arg);
    // cmd /c drops the first and the last quote of the line when it holds more than two.
    FILE* pipe = _popen(("\"" + command + " 2>&1\"").c_str(), "r");  // text mode: CRLF read as '\n'
    // On this path *output keeps whatever the caller had in it.
    if (pipe == nullptr) return -1;
    *output = ReadAll(pipe);
    return _pclose(pipe);
}

Library::Library(const std::string& path) {
    m_handle = LoadLibraryA(path.c_str());
    if (m_handle != nullptr) return;
    // Read before anything else runs, because later system calls may replace the thread's last
    // error.
    const DWORD code = GetLastError();
    char text[512] = {0};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text - 1, nullptr);
    // Stays empty when the system has no message for the code; the error then carries the number
    // alone. System messages end in a line break, which is stripped below.
    std::string why = text;
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    m_error = "cannot load " + path + ": error " + std::to_string(code) +
              (why.empty() ? std::string() : " (" + why + ")");
}

// Function pointers obtained through Find or Get must not be called after this.
Library::~Library() {
    if (m_handle != nullptr) FreeLibrary(static_cast<HMODULE>(m_handle));
}

Library::Function Library::Find(const char* name) const {
    if (m_handle == nullptr) return nullptr;
    // FARPROC to the one function type GCC lets every function pointer pass through.
    return reinterpret_cast<Function>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

#else

const char kPathSeparator = '/';
const char kTextLineEnd[] = "\n";
const bool kOpenFilesCanBeReplaced = true;

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string MakeTempDir(const std::string& prefix) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer,
    // and it creates the folder in the same step.
    if (mkdtemp(&pattern[0]) == nullptr) return std::string();
    return pattern + kPathSeparator;
}

bool RemoveTree(const std::string& path) { return RemoveOnce(path); }

void CloseOpenFiles() {}

bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

bool MoveOnto(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

void SetEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void UnsetEnv(const char* name) { unsetenv(name); }

int ProcessId() { return static_cast<int>(getpid()); }

bool SystemCodePageIsUtf8() { return true; }

int RunCommand(const std::vector<std::string>& args, std::string* output) {
    std::string command;
    for (const std::string& arg : args) {
        std::string quoted = "'";
        // Nothing is special to the shell inside single quotes except the quote itself, which has
        // to close the string, stand escaped outside it and open it again: it's becomes 'it'\''s'.
        for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += quoted + "' ";
    }
    FILE* pipe = popen((command + "2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    *output = ReadAll(pipe);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1 too, the same answer as a failed
    // start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Library::Library(const std::string& path) {
    // Drops an older error, so that the text read after dlopen belongs to this load.
    dlerror();
    // RTLD_NOW resolves the library's functions during the load, so a missing one fails here and
    // not at its first call.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* why = dlerror();
        m_error = why != nullptr ? why : "cannot load " + path;
    }
}

Library::~Library() {
    if (m_handle != nullptr) dlclose(m_handle);
}

Library::Function Library::Find(const char* name) const {
    if (m_handle == nullptr) return nullptr;
    return reinterpret_cast<Function>(dlsym(m_handle, name));
}

#endif

// Reads the variable without changing it. The value is copied because a later SetEnv may
// invalidate what getenv returned; the name is kept as a pointer and must outlive the object, as a
// literal does.
ScopedEnv::ScopedEnv(const char* name) : m_name(name) {
    const char* value = getenv(name);
    m_had = value != nullptr;
    if (m_had) m_old = value;
}

ScopedEnv::~ScopedEnv() {
    if (!m_set) return;
    // An empty old value is still a value: m_had tells it from a variable that did not exist.
    if (m_had)
        SetEnv(m_name, m_old);
    else
        UnsetEnv(m_name);
}

void ScopedEnv::Set(const std::string& value) {
    SetEnv(m_name, value);
    m_set = true;
}

}  // namespace smstest
