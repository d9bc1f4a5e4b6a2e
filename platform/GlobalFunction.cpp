#include "GlobalFunction.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "WinSupport.h"
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "WString.h"

namespace {

// Taken before the lock file, by every settings call: one lock order everywhere.
std::mutex g_settingsMutex;

// An advisory lock between processes on the settings file while it lives: shared for a
// read, exclusive for a read-modify-write. The lock file (the settings file's name +
// ".lock") stays, since deleting one races with its next user. When it cannot be opened
// or locked (a read-only folder) nothing is held, and the call goes on as it would alone.
class FileLock {
public:
    FileLock(const std::string& file, bool exclusive);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
#ifdef _WIN32
    HANDLE m_file;
#else
    int m_file;
#endif
};

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(const unsigned short* s) {
    std::string out;
    if (s == nullptr) return out;
    for (size_t i = 0; s[i] != 0; ++i) {
        unsigned cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
WString FromUtf8(const char* text) {
    WString out;
    if (text == nullptr) return out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (s[i] != 0) {
        unsigned c = s[i];
        unsigned cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out += 0xFFFD;
            ++i;
            continue;
        }
        size_t j = 1;
        bool ok = true;
        for (; j <= static_cast<size_t>(extra); ++j) {
            if ((s[i + j] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + j] & 0x3F);
        }
        if (!ok || (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += 0xFFFD;
            i += ok ? j : (j == 0 ? 1 : j);
            continue;
        }
        i += j;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<unsigned short>(0xD800 + (cp >> 10));
            out += static_cast<unsigned short>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<unsigned short>(cp);
        }
    }
    return out;
}

// Copies units into a caller's buffer: with no buffer, the size needed.
int CopyOut(const WString& value, unsigned short* buffer, int size) {
    if (buffer == nullptr || size <= 0) return static_cast<int>(value.size());
    size_t n = value.size() < static_cast<size_t>(size) ? value.size() : static_cast<size_t>(size);
    for (size_t i = 0; i < n; ++i) buffer[i] = value[i];
    if (n < static_cast<size_t>(size)) buffer[n] = 0;
    return static_cast<int>(n);
}

#ifdef _WIN32
// Paths are kept as UTF-8 and handed to the system as wide text.
std::wstring NativePath(const std::string& path) { return WinWide(FromUtf8(path.c_str()).c_str()); }

std::string EnvironmentUtf8(const wchar_t* name) {
    return ToUtf8(WinUnits(WinEnvironment(name)).c_str());
}

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates each missing level; the drive or share at the front already exists or cannot be
// made, so only the end result counts.
bool MakeDirectories(const std::string& path) {
    const std::wstring wide = NativePath(path);
    for (size_t i = 1; i < wide.size(); ++i) {
        if (wide[i] == L'\\' || wide[i] == L'/') {
            const std::wstring partial = wide.substr(0, i);
            if (!IsDirectory(partial)) CreateDirectoryW(partial.c_str(), nullptr);
        }
    }
    if (!IsDirectory(wide)) CreateDirectoryW(wide.c_str(), nullptr);
    return IsDirectory(wide);
}

std::string UserDataDirectory() {
    std::string dir = EnvironmentUtf8(L"SMS_PLUGIN_DATA_DIR");
    if (dir.empty()) {
        const std::string appData = EnvironmentUtf8(L"APPDATA");
        dir = (appData.empty() ? std::string(".") : appData) + "\\smsplugin";
    }
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    MakeDirectories(dir);
    return dir;
}

std::string SettingsFile() {
    const std::string over = EnvironmentUtf8(L"SMS_PLUGIN_SETTINGS");
    if (!over.empty()) return over;
    return UserDataDirectory() + "settings.ini";
}

// How long the file may be under the tests' full disk: the limit, or its length when that
// is more, since bytes written over those it holds need no room.
size_t Room(HANDLE file) {
    const long limit = CGlobalFunction::FaultConfig().fileLimit;
    if (limit < 0) return std::numeric_limits<size_t>::max();
    LARGE_INTEGER size;
    size.QuadPart = 0;
    GetFileSizeEx(file, &size);
    return std::max(static_cast<size_t>(limit), static_cast<size_t>(size.QuadPart));
}

// Uses up one of the tests' refusals; false when none is left.
bool Refused(std::atomic<int>& refusals) {
    int left = refusals.load();
    while (left > 0 && !refusals.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

// The file's length, refused beyond its room as a full disk refuses it.
bool SetFileLength(HANDLE file, size_t length) {
    if (length > Room(file)) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(file) != 0;
}

// Refused as often as the tests ask, as a full disk refuses it.
bool Flush(HANDLE file) {
    if (Refused(CGlobalFunction::FaultConfig().flushFails)) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return FlushFileBuffers(file) != 0;
}

// Writes bytes from the start of the file. Under the tests' faults the write stops early,
// as on a full disk, and what came before the stop stays written.
bool WriteFromStart(HANDLE file, const std::string& bytes) {
    CGlobalFunction::Faults& faults = CGlobalFunction::FaultConfig();
    const long stopAfter = faults.writeFailsAfter.exchange(-1);
    if (stopAfter >= 0) faults.writeFailsAfter = faults.writeBackFailsAfter.exchange(-1);
    size_t room = std::min(bytes.size(), Room(file));
    if (stopAfter >= 0) room = std::min(room, static_cast<size_t>(stopAfter));
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN) == 0) return false;
    DWORD written = 0;
    const bool wrote = room == 0 || WriteFile(file, bytes.data(), static_cast<DWORD>(room),
                                              &written, nullptr) != 0;
    faults.bytesWritten += static_cast<long>(written);
    if (!wrote || written != room) return false;
    if (room < bytes.size() || stopAfter >= 0) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

// The whole file from its start. False for a failed read, not for the end of the file.
bool ReadFromStart(HANDLE file, std::string* bytes) {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN) == 0) return false;
    char buffer[4096];
    DWORD n = 0;
    bool read = false;
    while ((read = ReadFile(file, buffer, sizeof buffer, &n, nullptr) != 0) && n > 0)
        bytes->append(buffer, n);
    return read;
}

// Writes bytes over the file, in place: the file stays the one other handles have open.
// A full disk must not leave the new head over a cut old tail. A longer file takes its new
// length before its first byte changes, so that the disk refuses there; a shorter one is
// cut only once its new bytes are on the disk, so that putting the old bytes back needs no
// room the file gave up (unless the flush of the cut itself fails). A failure after the
// first byte puts the old bytes and length back. False: the file is as it was.
bool OverwriteFile(const std::string& bytes, const std::wstring& to) {
    HANDLE target = CreateFileW(to.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) return false;
    std::string old;
    bool ok = ReadFromStart(target, &old);
    const bool grows = ok && bytes.size() > old.size();
    ok = ok && (!grows || SetFileLength(target, bytes.size()));
    if (ok) {
        ok = WriteFromStart(target, bytes) && Flush(target) &&
             (grows || (SetFileLength(target, bytes.size()) && Flush(target)));
        if (!ok) {
            // The length too when the write-back fails: the old bytes stay as whole as the
            // disk lets them, with no zeros of the grown length behind them.
            WriteFromStart(target, old);
            SetFileLength(target, old.size());
            Flush(target);
        }
    }
    CloseHandle(target);
    return ok;
}

// Lines end as in Windows' own text files.
const char kLineEnd[] = "\r\n";

// Writes the file whole and answers once its bytes are on the disk.
bool WriteFileDurably(const std::string& file, const std::string& bytes) {
    HANDLE out = CreateFileW(NativePath(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                              nullptr) != 0 &&
                    written == bytes.size() && FlushFileBuffers(out) != 0;
    return CloseHandle(out) != 0 && ok;
}

// Tries a few times, a short while apart, while the system answers that another handle
// holds the file (a second reader, an editor, a virus scanner), which may let go soon.
// *held: the last attempt failed for that reason.
template <typename Attempt>
bool RetriedWhileHeld(Attempt attempt, bool* held) {
    for (int i = 0; i < 5; ++i) {
        if (attempt()) return true;
        const DWORD error = GetLastError();
        *held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!*held) return false;
        Sleep(10);
    }
    return false;
}

// Replaces the settings file with the one just written, whose bytes are these. Windows
// refuses while any other handle has the file open: then the new content is written into
// the file. The temporary file goes before that, so that a true answer leaves none behind
// and a false one leaves the settings file untouched.
bool ReplaceFile(const std::string& from, const std::string& to, const std::string& bytes) {
    const std::wstring source = NativePath(from), target = NativePath(to);
    bool held = false;
    if (RetriedWhileHeld(
            [&] {
                return MoveFileExW(source.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            },
            &held))
        return true;
    if (!held) return false;
    const bool deleted = RetriedWhileHeld(
        [&] {
            if (!Refused(CGlobalFunction::FaultConfig().deleteFails))
                return DeleteFileW(source.c_str()) != 0;
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        },
        &held);
    return deleted && OverwriteFile(bytes, target);
}

void RemoveFile(const std::string& file) { DeleteFileW(NativePath(file).c_str()); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

FileLock::FileLock(const std::string& file, bool exclusive)
    : m_file(CreateFileW(NativePath(file + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (m_file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED whole = {};
    if (LockFileEx(m_file, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, MAXDWORD, MAXDWORD,
                   &whole) == 0) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

FileLock::~FileLock() {
    if (m_file == INVALID_HANDLE_VALUE) return;
    // Closing lets go too, but only once the system gets to it: the next writer waits less.
    OVERLAPPED whole = {};
    UnlockFileEx(m_file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(m_file);
}
#else
const std::string& NativePath(const std::string& path) { return path; }

const char kLineEnd[] = "\n";

// Writes the file whole and answers once its bytes are on the disk.
bool WriteFileDurably(const std::string& file, const std::string& bytes) {
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(out, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else
            ok = n < 0 && errno == EINTR;
    }
    ok = ok && fsync(out) == 0;
    return close(out) == 0 && ok;
}

bool ReplaceFile(const std::string& from, const std::string& to, const std::string& /*bytes*/) {
    return rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& file) { unlink(file.c_str()); }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

FileLock::FileLock(const std::string& file, bool exclusive)
    : m_file(open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (m_file < 0) return;
    int locked;
    while ((locked = flock(m_file, exclusive ? LOCK_EX : LOCK_SH)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        close(m_file);
        m_file = -1;
    }
}

FileLock::~FileLock() {
    if (m_file >= 0) close(m_file);  // lets the lock go
}

bool MakeDirectories(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        partial += path[i];
        if ((path[i] == '/' || i + 1 == path.size()) && partial.size() > 1) {
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UserDataDirectory() {
    std::string dir;
    const char* over = getenv("SMS_PLUGIN_DATA_DIR");
    if (over != nullptr && *over != 0) {
        dir = over;
    } else {
        const char* xdg = getenv("XDG_DATA_HOME");
        if (xdg != nullptr && *xdg != 0) {
            dir = std::string(xdg) + "/smsplugin";
        } else {
            const char* home = getenv("HOME");
            dir = std::string(home != nullptr ? home : ".") + "/.local/share/smsplugin";
        }
    }
    if (dir.empty() || dir.back() != '/') dir += '/';
    MakeDirectories(dir);
    return dir;
}

std::string SettingsFile() {
    const char* over = getenv("SMS_PLUGIN_SETTINGS");
    if (over != nullptr && *over != 0) return over;
    return UserDataDirectory() + "settings.ini";
}
#endif

// A name of this write's own: writers in other processes never write into it.
std::string TemporaryFile(const std::string& file) {
    static std::atomic<unsigned long> writes{0};
    return file + "." + std::to_string(ProcessId()) + "-" + std::to_string(++writes) + ".tmp";
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The UTF-8 byte-order mark that editors on Windows put at the start of a file.
const char kUtf8Bom[] = "\xEF\xBB\xBF";

// The file's lines, kept as they are so that a rewrite preserves comments and order. A
// byte-order mark is taken off the first line (it would hide a section header there);
// *bom tells whether there was one, so that a rewrite can put it back.
std::vector<std::string> ReadLines(const std::string& file, bool* bom = nullptr) {
    std::vector<std::string> lines;
    std::ifstream in(NativePath(file).c_str());
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    const bool marked = !lines.empty() && lines[0].compare(0, 3, kUtf8Bom) == 0;
    if (marked) lines[0].erase(0, 3);
    if (bom != nullptr) *bom = marked;
    return lines;
}

bool IsComment(const std::string& t) { return t.empty() || t[0] == ';' || t[0] == '#'; }

bool FindSetting(const std::vector<std::string>& lines, const std::string& section,
                 const std::string& key, std::string* value) {
    std::string current;
    for (const std::string& line : lines) {
        std::string t = Trim(line);
        if (IsComment(t)) continue;
        if (t.front() == '[' && t.back() == ']') {
            current = Trim(t.substr(1, t.size() - 2));
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos || current != section) continue;
        if (Trim(t.substr(0, eq)) == key) {
            *value = Trim(t.substr(eq + 1));
            return true;
        }
    }
    return false;
}

}  // namespace

CGlobalFunction::Faults& CGlobalFunction::FaultConfig() {
    static Faults faults;
    return faults;
}

int CGlobalFunction::GetSetting(const unsigned short* section, const unsigned short* key,
                                unsigned short* buffer, int size) {
    if (section == nullptr || key == nullptr) return 0;
    std::string value;
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        const std::string file = SettingsFile();
        // Shared: on Windows a writer may rewrite the file in place, never under this read.
        const FileLock shared(file, false);
        if (!FindSetting(ReadLines(file), ToUtf8(section), ToUtf8(key), &value)) return 0;
    }
    return CopyOut(FromUtf8(value.c_str()), buffer, size);
}

bool CGlobalFunction::SetSetting(const unsigned short* section, const unsigned short* key,
                                 const unsigned short* value) {
    if (section == nullptr || key == nullptr) return false;
    const std::string sec = ToUtf8(section), k = ToUtf8(key), v = ToUtf8(value);
    // Each setting is one line: a line break would write lines of its own into the file,
    // and a key must be one that a read finds again.
    const std::string all = sec + k + v;
    if (all.find_first_of("\r\n") != std::string::npos || k.empty() || k != Trim(k) ||
        k.find('=') != std::string::npos || IsComment(k) || k[0] == '[')
        return false;
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    const std::string file = SettingsFile();
    // From the read to the replace: two processes' writes must not lose each other's values.
    const FileLock exclusive(file, true);
    bool bom = false;
    std::vector<std::string> lines = ReadLines(file, &bom);

    std::string current;
    long sectionEnd = -1;  // index after the last line of the section
    bool replaced = false;
    for (size_t i = 0; i < lines.size() && !replaced; ++i) {
        std::string t = Trim(lines[i]);
        if (IsComment(t)) continue;
        if (t.front() == '[' && t.back() == ']') {
            current = Trim(t.substr(1, t.size() - 2));
            if (current == sec) sectionEnd = static_cast<long>(i) + 1;
            continue;
        }
        if (current != sec) continue;
        sectionEnd = static_cast<long>(i) + 1;
        size_t eq = t.find('=');
        if (eq != std::string::npos && Trim(t.substr(0, eq)) == k) {
            lines[i] = k + "=" + v;
            replaced = true;
        }
    }
    if (!replaced) {
        if (sectionEnd < 0) {
            lines.push_back("[" + sec + "]");
            lines.push_back(k + "=" + v);
        } else {
            lines.insert(lines.begin() + sectionEnd, k + "=" + v);
        }
    }

    std::string text = bom ? kUtf8Bom : "";
    for (const std::string& line : lines) text += line + kLineEnd;
    // On the disk before it replaces the file: a crash right after the replace must not
    // leave an empty settings file.
    const std::string tmp = TemporaryFile(file);
    if (WriteFileDurably(tmp, text) && ReplaceFile(tmp, file, text)) return true;
    RemoveFile(tmp);  // the value was not written: nothing half-done stays behind
    return false;
}

#ifdef _WIN32
int CGlobalFunction::GetModuleDirectory(unsigned short* buffer, int size) {
    static const char anchor = 0;  // an address inside this module
    HMODULE module = nullptr;
    std::wstring dir;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&anchor), &module)) {
        std::vector<wchar_t> name(MAX_PATH);
        for (;;) {
            const DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
            if (n == 0) break;
            if (n < name.size()) {
                dir.assign(name.data(), n);
                break;
            }
            name.resize(name.size() * 2);  // cut short: try a larger buffer
        }
    }
    const size_t slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? std::wstring(L".\\") : dir.substr(0, slash + 1);
    return CopyOut(WinUnits(dir), buffer, size);
}
#else
int CGlobalFunction::GetModuleDirectory(unsigned short* buffer, int size) {
    Dl_info info;
    std::string dir;
    if (dladdr(reinterpret_cast<void*>(&CGlobalFunction::GetModuleDirectory), &info) != 0 &&
        info.dli_fname != nullptr) {
        char* resolved = realpath(info.dli_fname, nullptr);
        dir = resolved != nullptr ? resolved : info.dli_fname;
        free(resolved);
        size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? std::string("./") : dir.substr(0, slash + 1);
    } else {
        dir = "./";
    }
    return CopyOut(FromUtf8(dir.c_str()), buffer, size);
}
#endif

int CGlobalFunction::GetUserDataDirectory(unsigned short* buffer, int size) {
    const WString dir = FromUtf8(UserDataDirectory().c_str());
    // A cut directory would name another place: too small a buffer gets the empty text.
    if (buffer != nullptr && size > 0 && dir.size() > static_cast<size_t>(size)) {
        buffer[0] = 0;
        return 0;
    }
    return CopyOut(dir, buffer, size);
}

#ifdef _WIN32
int CGlobalFunction::WideCharToMultiByte(const unsigned short* source, char* target, int size,
                                         int codePage) {
    const std::string bytes = WinToCodePage(WinWide(source), codePage);
#else
int CGlobalFunction::WideCharToMultiByte(const unsigned short* source, char* target, int size,
                                         int /*codePage*/) {
    const std::string bytes = ToUtf8(source);
#endif
    if (target == nullptr || size <= 0) return static_cast<int>(bytes.size());
    size_t n = bytes.size() < static_cast<size_t>(size) ? bytes.size() : static_cast<size_t>(size);
    std::memcpy(target, bytes.data(), n);
    if (n < static_cast<size_t>(size)) target[n] = 0;
    return static_cast<int>(n);
}

#ifdef _WIN32
int CGlobalFunction::MultiByteToWideChar(const char* source, unsigned short* target, int size,
                                         int codePage) {
    return CopyOut(WinUnits(WinFromCodePage(source != nullptr ? source : "", codePage)), target,
                   size);
}
#else
int CGlobalFunction::MultiByteToWideChar(const char* source, unsigned short* target, int size,
                                         int /*codePage*/) {
    return CopyOut(FromUtf8(source), target, size);
}
#endif
