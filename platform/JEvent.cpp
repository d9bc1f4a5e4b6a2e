/*
 * Implements manual-reset and auto-reset events on pthread mutexes and conditions. A wait puts a
 * JEventWaiter on its stack, enters it in the list of every event it names, then repeats three
 * steps: clear the flag, test the events, sleep on its own condition. SetEvent marks the event and
 * wakes the listed waiters, which then retest, so being woken does not mean having got the event.
 * Locks nest as event before waiter, so the loop must not lock an event while holding the waiter's
 * mutex.
 */
#include "JEvent.h"

#include "CondWait.h"
#include "JThread.h"
#include "JThreadControl.h"

#include <errno.h>
#include <time.h>

#include <algorithm>

// One waiting thread. Events it waits on raise its flag and signal its condition.
struct JEventWaiter {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    // Guarded by mutex. It remembers a wake that comes before the sleep, which the condition alone
    // would lose.
    bool woken = false;

    JEventWaiter() {
        pthread_mutex_init(&mutex, nullptr);
        CondInitMonotonic(&cond);
    }
    ~JEventWaiter() {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&mutex);
    }
    void Wake() {
        pthread_mutex_lock(&mutex);
        woken = true;
        pthread_cond_signal(&cond);
        pthread_mutex_unlock(&mutex);
    }
};

namespace {

// Unlocks on scope exit, including the unwinding of a killed thread.
class PthreadLock {
public:
    explicit PthreadLock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
    ~PthreadLock() { pthread_mutex_unlock(m_); }
    PthreadLock(const PthreadLock&) = delete;
    PthreadLock& operator=(const PthreadLock&) = delete;

private:
    pthread_mutex_t* m_;
};

// Registers a waiter with a set of events for the length of one wait.
class WaiterRegistration {
public:
    WaiterRegistration(JEventWaiter* w, unsigned count, JEvent** events,
                       void (JEvent::*add)(JEventWaiter*), void (JEvent::*remove)(JEventWaiter*))
        : w_(w), count_(count), events_(events), remove_(remove) {
        for (unsigned i = 0; i < count_; ++i) (events_[i]->*add)(w_);
    }
    ~WaiterRegistration() {
        for (unsigned i = 0; i < count_; ++i) (events_[i]->*remove_)(w_);
    }
    WaiterRegistration(const WaiterRegistration&) = delete;
    WaiterRegistration& operator=(const WaiterRegistration&) = delete;

private:
    JEventWaiter* w_;
    unsigned count_;
    JEvent** events_;
    void (JEvent::*remove_)(JEventWaiter*);
};

// Tells the current JThread's Kill which wait to interrupt, for the length of one wait.
class KillableWait {
public:
    explicit KillableWait(JEventWaiter* w) : control_(JThread::Current()) {
        // A thread without a control waits with no kill checks.
        if (control_ == nullptr) return;
        pthread_mutex_lock(&control_->mutex);
        control_->waiter = w;
        pthread_mutex_unlock(&control_->mutex);
        control_->CheckKilled();
    }
    ~KillableWait() {
        if (control_ == nullptr) return;
        pthread_mutex_lock(&control_->mutex);
        control_->waiter = nullptr;
        pthread_mutex_unlock(&control_->mutex);
    }
    void Check() const {
        if (control_ != nullptr) control_->CheckKilled();
    }
    KillableWait(const KillableWait&) = delete;
    KillableWait& operator=(const KillableWait&) = delete;

private:
    JThreadControl* control_;
};

}  // namespace

// Ends only the sleep: no event changes, and the woken wait runs its kill check before it retests.
void JEventWakeWaiter(JEventWaiter* waiter) { waiter->Wake(); }

JEvent::JEvent() : m_mutex(), m_bManualReset(false), m_bSignalled(false) {
    pthread_mutex_init(&m_mutex, nullptr);
}

JEvent::~JEvent() { pthread_mutex_destroy(&m_mutex); }

// Wakes nobody, even with initialState true, so call it before any thread waits on the event.
int JEvent::Init(bool manualReset, bool initialState) {
    PthreadLock lock(&m_mutex);
    m_bManualReset = manualReset;
    m_bSignalled = initialState;
    return 0;
}

// With auto-reset, all listed waiters wake but the first to retest takes the signal; the rest
// sleep again. With no waiter, the signal stays for a later wait.
int JEvent::SetEvent() {
    PthreadLock lock(&m_mutex);
    m_bSignalled = true;
    // A waiter leaves the list only under m_mutex, so waking it here is safe.
    for (JEventWaiter* w : m_waiters) w->Wake();
    return 0;
}

int JEvent::ResetEvent() {
    PthreadLock lock(&m_mutex);
    m_bSignalled = false;
    return 0;
}

// The caller must hold m_mutex. A manual-reset event stays signalled and lets every waiter through
// until ResetEvent.
bool JEvent::TryConsumeLocked() {
    if (!m_bSignalled) return false;
    if (!m_bManualReset) m_bSignalled = false;
    return true;
}

void JEvent::AddWaiter(JEventWaiter* waiter) {
    PthreadLock lock(&m_mutex);
    m_waiters.push_back(waiter);
}

void JEvent::RemoveWaiter(JEventWaiter* waiter) {
    PthreadLock lock(&m_mutex);
    // Removes every copy: an event named twice in one wait holds the waiter twice, and the second
    // removal then finds nothing.
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
}

// Returns 0 when signalled, 1 on timeout and -1 for a null event.
int JEvent::WaitForSingleObject(JEvent* event, unsigned long milliseconds) {
    if (event == nullptr) return -1;
    return WaitForMultipleObjects(1, &event, false, milliseconds) == 0 ? 0 : 1;
}

// Returns the index of the event taken, or 0 when waitAll succeeds; -1 means bad arguments or a
// timeout. The lowest index wins: with events 1 and 2 set, it returns 1 and leaves 2 signalled.
int JEvent::WaitForMultipleObjects(unsigned count, JEvent** events, bool waitAll,
                                   unsigned long milliseconds) {
    if (count == 0 || events == nullptr) return -1;
    for (unsigned i = 0; i < count; ++i)
        if (events[i] == nullptr) return -1;

    const bool infinite = milliseconds == INFINITE_WAIT;
    // Computed once, so repeated wakes do not extend the wait. An infinite wait never reads it.
    const timespec deadline = MonotonicDeadline(infinite ? 0 : milliseconds);
    // Declared before reg and so destroyed after it, when no event's list points here any more.
    JEventWaiter waiter;
    WaiterRegistration reg(&waiter, count, events, &JEvent::AddWaiter, &JEvent::RemoveWaiter);
    KillableWait killable(&waiter);

    for (;;) {
        {
            PthreadLock lock(&waiter.mutex);
            // Must come before the tests: an event set after its test raises the flag again and
            // the sleep ends at once. Clearing later would erase that wake.
            waiter.woken = false;
        }
        killable.Check();  // a kill before the reset would otherwise be missed
        if (!waitAll) {
            for (unsigned i = 0; i < count; ++i) {
                PthreadLock lock(&events[i]->m_mutex);
                if (events[i]->TryConsumeLocked()) return static_cast<int>(i);
            }
        } else {
            // Take every event's lock in index order, then consume all or none.
            bool all = true;
            for (unsigned i = 0; i < count && all; ++i) {
                PthreadLock lock(&events[i]->m_mutex);
                // A first look with one lock at a time; the answer may be outdated by the time the
                // loop ends.
                all = events[i]->m_bSignalled;
            }
            if (all) {
                // Lock in address order so that two such waits never deadlock.
                std::vector<JEvent*> sorted(events, events + count);
                std::sort(sorted.begin(), sorted.end());
                // An event named twice must be locked once, or this thread would block on a mutex
                // it already holds.
                sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
                for (JEvent* e : sorted) pthread_mutex_lock(&e->m_mutex);
                bool still = true;
                // Tested again under all locks, since another wait may have consumed an auto-reset
                // event since the first look. If so, nothing is consumed.
                for (JEvent* e : sorted) still = still && e->m_bSignalled;
                if (still)
                    for (JEvent* e : sorted) e->TryConsumeLocked();
                for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
                    pthread_mutex_unlock(&(*it)->m_mutex);
                if (still) return 0;
            }
        }
        bool timedOut = false;
        {
            PthreadLock lock(&waiter.mutex);
            while (!waiter.woken && !timedOut) {
                if (infinite)
                    pthread_cond_wait(&waiter.cond, &waiter.mutex);
                else
                    timedOut = CondWaitUntil(&waiter.cond, &waiter.mutex, &deadline) ==
                               ETIMEDOUT;
            }
            // A wake that arrives together with the timeout wins, and the events are tested again.
            timedOut = timedOut && !waiter.woken;
        }
        killable.Check();
        if (timedOut) {
            // Time is up: one last look, so that an event set at the deadline counts.
            for (unsigned i = 0; i < count && !waitAll; ++i) {
                PthreadLock lock(&events[i]->m_mutex);
                if (events[i]->TryConsumeLocked()) return static_cast<int>(i);
            }
            return -1;
        }
    }
}
