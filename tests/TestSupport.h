#pragma once
// Small helpers shared by the tests: waiting for a condition, capturing trace lines,
// a private directory.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestPlatform.h"

namespace smstest {

// Polls until pred holds or the time is up; answers pred's last value.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// A call on a thread of its own, started from inside the code under test (a test hook),
// which then waits a while for it to end: a call that must wait for the code under test
// does not end in that while. The thread is joined at the latest by the destructor.
class CallAside {
public:
    CallAside() = default;
    ~CallAside();
    CallAside(const CallAside&) = delete;
    CallAside& operator=(const CallAside&) = delete;

    void Start(std::function<void()> call);
    // True once the call has returned.
    bool Ended();
    // Waits up to timeout for the call to return; answers Ended().
    bool WaitEnded(std::chrono::milliseconds timeout);
    void Join();

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
};

// A point where a call under test can be held until the test lets it go.
class Gate {
public:
    void Close();
    void Open();
    // Called by the held operation: waits while the gate is closed.
    void Pass();
    // A call has arrived since the last Close.
    bool WaitArrived(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    int m_arrived = 0;
};

struct TraceLine {
    int level;
    std::string module;
    std::string text;
};

// Captures every trace line while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<TraceLine> Lines() const;
    bool Contains(const std::string& text) const;  // some line's text equals text
    size_t Count(const std::string& text) const;
    std::vector<std::string> Texts() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<TraceLine> m_lines;
};

// A fresh directory, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }  // ends in kPathSeparator

private:
    std::string m_path;
};

// A directory path below base (which ends in '/') of exactly length characters, the last
// one '/', made of components of at most 100 characters. Nothing is created.
std::string DirectoryOfLength(const std::string& base, size_t length);

// Points SMS_PLUGIN_DATA_DIR (and the settings file) at a fresh directory while it lives.
class ScopedDataDir {
public:
    ScopedDataDir();
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;
    const std::string& path() const { return m_dir.path(); }
    std::string settingsFile() const { return m_dir.path() + "settings.ini"; }
    // Writes the settings file whole.
    void WriteSettings(const std::string& ini) const;

private:
    TempDir m_dir;
    ScopedEnv m_data{"SMS_PLUGIN_DATA_DIR"};
    ScopedEnv m_settings{"SMS_PLUGIN_SETTINGS"};
};

}  // namespace smstest
