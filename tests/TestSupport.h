#pragma once
// Small helpers shared by the tests: waiting for a condition, capturing trace lines,
// a private directory.
#include <chrono>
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
