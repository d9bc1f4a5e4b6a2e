/*
 * Wraps a recursive pthread mutex that exists only once Init has succeeded; the flag set at that
 * point decides whether Lock, Unlock and the destructor may touch it, and a repeated Init keeps
 * the existing mutex.
 */
#include "JMutex.h"

JMutex::JMutex() : m_mutex(), m_bInit(false) {}

JMutex::~JMutex() {
    if (m_bInit) pthread_mutex_destroy(&m_mutex);
}

int JMutex::Init() {
    if (m_bInit) return 0;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) return -1;
    m_bInit = true;
    return 0;
}

int JMutex::Lock() {
    if (!m_bInit) return -1;
    return pthread_mutex_lock(&m_mutex) == 0 ? 0 : -1;
}

int JMutex::Unlock() {
    if (!m_bInit) return -1;
    return pthread_mutex_unlock(&m_mutex) == 0 ? 0 : -1;
}
