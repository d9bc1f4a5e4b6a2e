#pragma once
#include "platform/JMutex.h"

// Holds a JMutex for a scope. Every return and every exception leaves the mutex unlocked
// exactly once.
class CAutoLocker {
public:
    explicit CAutoLocker(JMutex* mutex) : m_pMutex(mutex), m_bLocked(false) {
        if (m_pMutex != nullptr) {
            m_pMutex->Lock();
            m_bLocked = true;
        }
    }
    ~CAutoLocker() {
        if (m_pMutex != nullptr && m_bLocked) {
            m_pMutex->Unlock();
            m_bLocked = false;
            m_pMutex = nullptr;
        }
    }
    CAutoLocker(const CAutoLocker&) = delete;
    CAutoLocker& operator=(const CAutoLocker&) = delete;

private:
    JMutex* m_pMutex;
    bool m_bLocked;
};
