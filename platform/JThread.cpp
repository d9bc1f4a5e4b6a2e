#include "JThread.h"

#include <pthread.h>
#include <time.h>

#include <chrono>

namespace {

// Clears the running flag however the body ends: return, exception or kill.
class RunningGuard {
public:
    explicit RunningGuard(std::atomic<bool>& flag) : flag_(flag) {}
    ~RunningGuard() { flag_.store(false); }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    std::atomic<bool>& flag_;
};

}  // namespace

JThread::JThread() : m_bRunning(false) {}

JThread::~JThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();  // a body that destroys its own thread object
        return;
    }
    if (m_bRunning.load()) pthread_cancel(m_thread.native_handle());
    m_thread.join();
}

void JThread::JoinFinished() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    else if (m_thread.joinable())
        m_thread.detach();
}

int JThread::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bRunning.load()) return 0;
    JoinFinished();  // the previous body has returned; reap it
    m_bRunning.store(true);
    try {
        m_thread = std::thread(&JThread::Body, this);
    } catch (...) {
        m_bRunning.store(false);
        return -1;
    }
    return 0;
}

void JThread::Body() {
    RunningGuard guard(m_bRunning);
    Run();
}

void JThread::ThreadStarted() {}

int JThread::Kill() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) return -1;
    if (m_thread.get_id() == std::this_thread::get_id()) return -1;
    if (m_bRunning.load()) pthread_cancel(m_thread.native_handle());
    // The body unwinds at its next wait or sleep; give it a bounded time to get there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (m_bRunning.load() && std::chrono::steady_clock::now() < deadline) {
        timespec ts{0, 1000000L};
        nanosleep(&ts, nullptr);
    }
    if (m_bRunning.load()) {
        // It never reached a wait point; leave it be rather than block the owner.
        m_thread.detach();
        m_bRunning.store(false);
        return -1;
    }
    m_thread.join();
    return 0;
}

void JThread::Sleep(unsigned long milliseconds) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(milliseconds / 1000);
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}
