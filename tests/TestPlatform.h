#pragma once
// What the tests need from the system, said once for Linux and Windows so that no test
// carries an #ifdef of its own.
#include <string>
#include <vector>

namespace smstest {

// The separator the system puts between folders and at the end of a folder's path.
extern const char kPathSeparator;

// A fresh folder only this process uses, in the system's temporary folder; its path ends
// in kPathSeparator. Empty when it cannot be made.
std::string MakeTempDir(const std::string& prefix);

// Removes the folder and all it holds. A file another handle still holds open cannot be
// removed on Windows; the removal retries a short while and answers whether it succeeded.
bool RemoveTree(const std::string& path);

// Closes every file the C runtime still holds open, the plug-in's trace file among them,
// so that the folder holding them can be removed: Windows removes no file while it is open.
// For the end of a process only. Nothing to do on Linux, which removes open files.
void CloseOpenFiles();

// One folder level, readable and writable only by its owner where the system has modes.
bool MakeDir(const std::string& path);

// The names in the folder, files and folders, without "." and "..", sorted; empty when it
// cannot be read.
std::vector<std::string> FileNames(const std::string& dir);

// The line end of the system's own text files: "\r\n" on Windows.
extern const char kTextLineEnd[];

// Whether a rename replaces a file that another handle holds open: Linux does, Windows
// refuses.
extern const bool kOpenFilesCanBeReplaced;

// Renames from onto to, replacing a file already there (which rename does not do on
// Windows). On Windows, while another handle has that file open it cannot be replaced: this
// tries again for a short while.
bool MoveOnto(const std::string& from, const std::string& to);

// The process's environment, as both the C runtime and the system's own calls see it.
void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

// One variable of the environment, set while this object lives and then put back as it was
// (set to its old value, or unset).
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void Set(const std::string& value);

private:
    const char* m_name;
    bool m_had = false;
    bool m_set = false;
    std::string m_old;
};

int ProcessId();

// The program's arguments in UTF-8. On Windows they come from the wide command line, since
// main's argv holds them in the ANSI code page, which loses what it cannot represent.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Runs a program with these arguments through the system's shell, quoted for it, and
// collects what it writes to stdout and stderr, with lines ending in '\n'. Answers its exit
// status, 0 for success; -1 when it could not be started.
int RunCommand(const std::vector<std::string>& args, std::string* output);

// Whether code page 0 (the system's: UTF-8 on Linux, the ANSI code page on Windows) is
// UTF-8.
bool SystemCodePageIsUtf8();

// Threads of this process, leaving out GoogleTest's own (on Windows it starts a watcher
// thread for each thread that touches its per-thread state).
int ThreadCount();

// A shared library loaded by path, as a host loads a plug-in: dlopen on Linux, LoadLibrary
// on Windows.
class Library {
public:
    explicit Library(const std::string& path);
    ~Library();  // unloads it
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    // Why the load failed, with the path in it.
    const std::string& Error() const { return m_error; }

    using Function = void (*)();
    // The exported function of that name, or null.
    Function Find(const char* name) const;
    template <typename Fn>
    Fn Get(const char* name) const {
        return reinterpret_cast<Fn>(Find(name));
    }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace smstest
