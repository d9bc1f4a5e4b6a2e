/*
 * Runs a body on its own std::thread and lets the owner end it through an exception. Start hands
 * the new thread a control block and publishes it in a thread-local pointer, so the static Sleep
 * can find its caller's block. Kill marks that block and wakes the wait in progress; the woken
 * thread throws JThreadKilled, which Body catches before it clears the running flag.
 */
#include "JThread.h"

#include <errno.h>
#include <time.h>

#include <chrono>

#include "CondWait.h"
#include "JThreadControl.h"

// Defined in JEvent.cpp.
void JEventWakeWaiter(JEventWaiter* waiter);

namespace {

thread_local JThreadControl* t_control = nullptr;

}  // namespace

// Whole seconds and the remainder are added separately, and one carry is enough because both
// nanosecond parts are below a second. With 1500 ms added at 10.7 s, the sum is 11 s and
// 1200000000 ns, carried to 12 s and 200000000 ns.
timespec MonotonicDeadline(unsigned long ms) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += static_cast<time_t>(ms / 1000);
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

JThreadControl::JThreadControl() {
    pthread_mutex_init(&mutex, nullptr);
    CondInitMonotonic(&sleepCond);
}

JThreadControl::~JThreadControl() {
    pthread_cond_destroy(&sleepCond);
    pthread_mutex_destroy(&mutex);
}

void JThreadControl::CheckKilled() const {
    if (killed.load()) throw JThreadKilled();
}

void JThreadControl::Kill() {
    // Sleep tests killed while holding this mutex, so the broadcast cannot fall between its test
    // and its wait and be lost.
    pthread_mutex_lock(&mutex);
    killed.store(true);
    pthread_cond_broadcast(&sleepCond);
    if (waiter != nullptr) JEventWakeWaiter(waiter);
    pthread_mutex_unlock(&mutex);
}

JThread::JThread() : m_bRunning(false) {}

JThread::~JThread() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();  // a body that destroys its own thread object
        return;
    }
    if (m_bRunning.load() && m_control) m_control->Kill();
    m_thread.join();
}

// A std::thread stays joinable after its body returns, and assigning a new thread over a joinable
// one would end the process through std::terminate.
void JThread::JoinFinished() {
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    else
        m_thread.detach();
}

int JThread::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bRunning.load()) return 0;
    JoinFinished();  // the previous body has returned; reap it
    // Set before the thread exists: set any later, it could overwrite the clear made by a body
    // that returns at once.
    m_bRunning.store(true);
    try {
        auto control = std::make_shared<JThreadControl>();
        m_control = control;
        // The lambda's own shared_ptr keeps the block behind t_control alive, even when the thread
        // is detached or a later Start replaces m_control.
        m_thread = std::thread([this, control] {
            t_control = control.get();
            Body();
            t_control = nullptr;
        });
    } catch (...) {
        m_bRunning.store(false);
        m_control.reset();
        return -1;
    }
    return 0;
}

void JThread::Body() {
    try {
        Run();
    } catch (const JThreadKilled&) {
        // Killed by its owner: the stack has unwound.
    }
    // Nothing of this object may be touched once the flag is clear: the owner may go.
    m_bRunning.store(false);
}

void JThread::ThreadStarted() {}

JThreadControl* JThread::Current() { return t_control; }

int JThread::Kill() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return -1;
    if (m_bRunning.load() && m_control) m_control->Kill();
    lock.unlock();  // the body takes m_mutex on its way out
    // std::thread has no timed join, so the flag is polled about every millisecond; the steady
    // clock keeps the limit independent of changes to the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (m_bRunning.load() && std::chrono::steady_clock::now() < deadline) {
        timespec ts{0, 1000000L};
        nanosleep(&ts, nullptr);
    }
    lock.lock();
    if (m_bRunning.load()) {
        // It reached no wait point; leave it be rather than block the owner for ever.
        m_thread.detach();
        m_bRunning.store(false);
        return -1;
    }
    if (m_thread.joinable()) m_thread.join();
    return 0;
}

void JThread::Sleep(unsigned long milliseconds) {
    JThreadControl* control = t_control;
    if (control == nullptr) {
        timespec ts;
        ts.tv_sec = static_cast<time_t>(milliseconds / 1000);
        ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
        // nanosleep writes the unslept time back into ts, so a sleep interrupted by a signal goes
        // on with the remainder only.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        return;
    }
    const timespec deadline = MonotonicDeadline(milliseconds);
    pthread_mutex_lock(&control->mutex);
    int rc = 0;
    // The deadline is absolute, so a spurious wake-up waits again without lengthening the sleep. A
    // kill that came before the call skips the wait altogether.
    while (!control->killed.load() && rc != ETIMEDOUT)
        rc = CondWaitUntil(&control->sleepCond, &control->mutex, &deadline);
    pthread_mutex_unlock(&control->mutex);
    // Thrown only after the unlock, since the raw pthread mutex would stay locked while the stack
    // unwinds.
    control->CheckKilled();
}
