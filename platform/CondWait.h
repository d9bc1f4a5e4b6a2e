#pragma once
// Internal to the platform layer: condition variables whose time-outs are absolute times of
// CLOCK_MONOTONIC. winpthreads measures an absolute time-out on the wall clock and takes no
// clock attribute, so there the time left to the deadline is waited for instead.
#include <errno.h>
#include <pthread.h>
#include <time.h>

inline void CondInitMonotonic(pthread_cond_t* cond) {
#ifdef _WIN32
    pthread_cond_init(cond, nullptr);
#else
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
#endif
}

// Waits on cond until it is signalled or the monotonic deadline has passed (ETIMEDOUT).
// Like pthread_cond_timedwait it may return early; callers wait in a loop.
inline int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* deadline) {
#ifdef _WIN32
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = (static_cast<long long>(deadline->tv_sec) - now.tv_sec) * 1000000000LL +
                           (deadline->tv_nsec - now.tv_nsec);
    if (left <= 0) return ETIMEDOUT;
    // Whole milliseconds, rounded up, so that a wait never ends before the deadline.
    const long long ms = (left + 999999LL) / 1000000LL;
    timespec relative;
    relative.tv_sec = static_cast<time_t>(ms / 1000);
    relative.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    const int rc = pthread_cond_timedwait_relative_np(cond, mutex, &relative);
    if (rc != ETIMEDOUT) return rc;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const bool passed = now.tv_sec > deadline->tv_sec ||
                        (now.tv_sec == deadline->tv_sec && now.tv_nsec >= deadline->tv_nsec);
    return passed ? ETIMEDOUT : 0;  // the system's timer ended it a little early
#else
    return pthread_cond_timedwait(cond, mutex, deadline);
#endif
}
