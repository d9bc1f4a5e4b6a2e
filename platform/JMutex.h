#pragma once
#include <pthread.h>

// Re-entrant mutex: the holder may lock again and must unlock as often.
// Init must run before first use; Lock and Unlock before Init do nothing.
class JMutex {
public:
    JMutex();
    ~JMutex();
    JMutex(const JMutex&) = delete;
    JMutex& operator=(const JMutex&) = delete;

    int Init();
    int Lock();
    int Unlock();
    bool IsInitialized() const { return m_bInit; }

private:
    pthread_mutex_t m_mutex;
    bool m_bInit;
};
