#pragma once
#include <pthread.h>

#include <vector>

struct JEventWaiter;

// Windows-style event. A wait ended by an auto-reset event clears it; a manual-reset event
// stays signalled until ResetEvent. Every operation may be called from any thread.
class JEvent {
public:
    static constexpr unsigned long INFINITE_WAIT = 0xFFFFFFFFUL;

    JEvent();
    ~JEvent();
    JEvent(const JEvent&) = delete;
    JEvent& operator=(const JEvent&) = delete;

    int Init(bool manualReset, bool initialState);
    int SetEvent();
    int ResetEvent();

    // 0 when the event was signalled within the time, non-zero on time-out.
    static int WaitForSingleObject(JEvent* event, unsigned long milliseconds);
    // The 0-based index of the lowest signalled event, -1 on time-out. With waitAll the
    // wait ends only once every event is signalled (then 0 is returned).
    static int WaitForMultipleObjects(unsigned count, JEvent** events, bool waitAll,
                                      unsigned long milliseconds);

private:
    bool TryConsumeLocked();
    void AddWaiter(JEventWaiter* waiter);
    void RemoveWaiter(JEventWaiter* waiter);

    pthread_mutex_t m_mutex;
    bool m_bManualReset;
    bool m_bSignalled;
    std::vector<JEventWaiter*> m_waiters;
};
