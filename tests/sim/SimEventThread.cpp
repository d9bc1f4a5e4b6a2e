#include "SimEventThread.h"

namespace smssim {

SimEventThread::SimEventThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = std::thread([this] { Loop(); });
    m_id = m_thread.get_id();
}

SimEventThread::~SimEventThread() { Stop(); }

void SimEventThread::Post(std::function<void()> job, std::chrono::milliseconds delay, int tag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop) return;
    m_jobs.emplace(Key(std::chrono::steady_clock::now() + delay, m_seq++), Job{tag, std::move(job)});
    m_wake.notify_all();
}

void SimEventThread::Cancel(int tag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (it->second.tag == tag)
            it = m_jobs.erase(it);
        else
            ++it;
    }
    m_idle.notify_all();
}

bool SimEventThread::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (OnThread()) return m_jobs.empty();
    return m_idle.wait_for(lock, timeout, [this] { return m_stop || (m_jobs.empty() && !m_busy); });
}

void SimEventThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
        m_wake.notify_all();
        m_idle.notify_all();
    }
    // A job that stops its own thread cannot join it; the destructor of the owner is then
    // running on this thread, which must not happen.
    if (m_thread.joinable() && !OnThread()) m_thread.join();
}

uint64_t SimEventThread::JobsRun() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_run;
}

void SimEventThread::Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_jobs.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_jobs.begin();
        // A copy: Cancel or Stop may erase the job while this thread waits.
        const auto due = first->first.first;
        if (due > std::chrono::steady_clock::now()) {
            m_wake.wait_until(lock, due);
            continue;
        }
        std::function<void()> job = std::move(first->second.run);
        m_jobs.erase(first);
        m_busy = true;
        lock.unlock();
        job();
        job = nullptr;  // captured data dies before the job counts as done
        lock.lock();
        m_busy = false;
        ++m_run;
        m_idle.notify_all();
    }
    m_idle.notify_all();
}

}  // namespace smssim
