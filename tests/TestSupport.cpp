#include "TestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "TestPlatform.h"
#include "platform/Trace.h"

namespace smstest {

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        // Asks once more, since the condition may have come true during the last sleep.
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

CallAside::~CallAside() { Join(); }

void CallAside::Start(std::function<void()> call) {
    // Held while the thread is made: its end waits for it, so a Join that follows Ended
    // finds the thread in place.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = std::thread([this, call] {
        call();
        std::lock_guard<std::mutex> ended(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    });
}

bool CallAside::Ended() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended;
}

bool CallAside::WaitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_ended; });
}

void CallAside::Join() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        thread = std::move(m_thread);
    }
    if (thread.joinable()) thread.join();
}

void Gate::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_arrived = 0;
}

void Gate::Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
    m_changed.notify_all();
}

void Gate::Pass() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrived;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_closed; });
}

bool Gate::WaitArrived(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_arrived > 0; });
}

TraceCapture::TraceCapture() {
    TraceSrv_SetSink([this](int level, const char* module, const char* text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({level, module, text});
    });
}

// The sink holds a pointer to this object, so it is replaced before the members are destroyed.
TraceCapture::~TraceCapture() { TraceSrv_SetSink(TraceSink()); }

std::vector<TraceLine> TraceCapture::Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

std::vector<std::string> TraceCapture::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const TraceLine& l : m_lines) out.push_back(l.text);
    return out;
}

// Takes no lock itself: Count locks m_mutex, which cannot be locked twice by one thread.
bool TraceCapture::Contains(const std::string& text) const { return Count(text) > 0; }

size_t TraceCapture::Count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const TraceLine& l : m_lines) n += l.text == text ? 1 : 0;
    return n;
}

void TraceCapture::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

TempDir::TempDir() : m_path(MakeTempDir("smsplugin-t")) {}

TempDir::~TempDir() {
    if (!m_path.empty()) RemoveTree(m_path);
}

std::string DirectoryOfLength(const std::string& base, size_t length) {
    std::string dir = base;
    while (dir.size() < length) {
        // Counts the '/' too, hence 101 for a name of 100. With 102 characters to go, a piece of
        // 101 would leave one, so it shrinks to 100 and the last piece is "d/".
        size_t piece = std::min<size_t>(length - dir.size(), 101);
        // A last piece of one character would be a lone '/'.
        if (length - dir.size() - piece == 1) --piece;
        dir += std::string(piece - 1, 'd') + "/";
    }
    return dir;
}

// The folder is declared first, so it exists before the variables name it and goes only after they
// are restored.
ScopedDataDir::ScopedDataDir() {
    m_data.Set(m_dir.path());
    m_settings.Set(settingsFile());
}

void ScopedDataDir::WriteSettings(const std::string& ini) const {
    std::ofstream out(settingsFile(), std::ios::trunc);
    out << ini;
}

}  // namespace smstest
