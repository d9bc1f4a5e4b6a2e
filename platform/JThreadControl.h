#pragma once
// Internal to the platform layer: how Kill reaches a body at its wait points.
#include <pthread.h>
#include <time.h>

#include <atomic>

struct JEventWaiter;

struct JThreadControl {
    std::atomic<bool> killed{false};
    pthread_mutex_t mutex;  // guards waiter
    pthread_cond_t sleepCond;
    JEventWaiter* waiter = nullptr;  // the event wait in progress, if any

    JThreadControl();
    ~JThreadControl();
    JThreadControl(const JThreadControl&) = delete;
    JThreadControl& operator=(const JThreadControl&) = delete;

    // Throws JThreadKilled when the owner has killed this thread.
    void CheckKilled() const;
    // Marks killed and wakes a sleep or event wait in progress.
    void Kill();
};

// The CLOCK_MONOTONIC time ms milliseconds from now, for timed condition waits.
timespec MonotonicDeadline(unsigned long ms);
