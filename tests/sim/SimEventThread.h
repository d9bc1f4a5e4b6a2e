#pragma once
// The simulator's own thread: runs posted jobs one at a time, each at its due time, in due
// order (posting order among equal times). Jobs run without any lock of this object held,
// so a job may post again or call into whatever it likes.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace smssim {

class SimEventThread {
public:
    SimEventThread();
    // Stops the thread; jobs not yet run are dropped.
    ~SimEventThread();
    SimEventThread(const SimEventThread&) = delete;
    SimEventThread& operator=(const SimEventThread&) = delete;

    // Runs job after delay; tag lets Cancel drop it before it runs. Ignored once stopped.
    void Post(std::function<void()> job, std::chrono::milliseconds delay = {}, int tag = 0);
    // Drops every pending job with this tag (a job already running is not stopped).
    void Cancel(int tag);
    // True once no job is pending or running (delayed jobs are waited for too);
    // false when the time is up. From a job itself it answers at once whether others pend.
    bool WaitIdle(std::chrono::milliseconds timeout);
    // Ends the thread after the running job; pending jobs are dropped. Idempotent.
    void Stop();
    bool OnThread() const { return std::this_thread::get_id() == m_id; }
    uint64_t JobsRun() const;

private:
    struct Job {
        int tag;
        std::function<void()> run;
    };
    using Key = std::pair<std::chrono::steady_clock::time_point, uint64_t>;

    void Loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // new job or stop
    std::condition_variable m_idle;  // a job finished
    std::map<Key, Job> m_jobs;
    uint64_t m_seq = 0;
    uint64_t m_run = 0;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
    std::thread::id m_id;
};

}  // namespace smssim
