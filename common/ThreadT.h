#pragma once
// Threads that run one member function of their owner. The thread object never owns its
// owner nor its parameter.
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/JThread.h"

namespace threadt_detail {

// Whole seconds of a clock that never goes back: a wall clock set back during the wait
// would otherwise make it last without end.
inline long long MonotonicSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace threadt_detail

// The stop wait: polls every 80 ms until the thread has ended or the seconds clock has
// advanced by more than 4 (between 4 and 5 s of real time), then kills a thread still
// running. It does not ask the body to stop: owners raise their own stop flag first.
// Safe from a destructor: the poll is a plain sleep, never a kill point of the caller.
inline void StopThread(JThread* thread)
{
    if (thread == nullptr || !thread->IsRunning())
        return;
    const long long t0 = threadt_detail::MonotonicSeconds();
    while (thread->IsRunning() && threadt_detail::MonotonicSeconds() - t0 <= 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    if (thread->IsRunning())
        thread->Kill();
}

// Runs R (T::*)() on an owner. Unbound until the first BindAndStart.
template <typename T, typename R>
class JThreadT : public JThread {
public:
    typedef R (T::*Member)();

    JThreadT() : m_pfnMember(nullptr), m_pOwner(nullptr) {}
    ~JThreadT() override { StopThread(this); }

    // Binds owner and member only while the thread does not run, then starts it in every
    // case; a running body keeps what it was bound to. The check and the binding are
    // serialised so that two callers cannot both bind.
    int BindAndStart(T* owner, Member member)
    {
        std::lock_guard<std::mutex> lock(m_bindMutex);
        if (!IsRunning()) {
            m_pOwner = owner;
            m_pfnMember = member;
        }
        return Start();
    }

protected:
    int Run() override
    {
        ThreadStarted();
        if (m_pOwner == nullptr || m_pfnMember == nullptr)
            return 0;
        (m_pOwner->*m_pfnMember)();
        return 0;
    }

private:
    Member m_pfnMember;
    T* m_pOwner;
    std::mutex m_bindMutex;
};

// Runs R (T::*)(P) on an owner with a stored parameter. Unbound until the first
// BindAndStart. What the parameter points to is the member's to free.
template <typename T, typename P, typename R>
class JThreadTP : public JThread {
public:
    typedef R (T::*Member)(P);

    JThreadTP() : m_Param(), m_pfnMember(nullptr), m_pOwner(nullptr) {}
    ~JThreadTP() override { StopThread(this); }

    // As JThreadT::BindAndStart; a parameter given while the thread runs is not stored.
    int BindAndStart(T* owner, Member member, P param)
    {
        std::lock_guard<std::mutex> lock(m_bindMutex);
        if (!IsRunning()) {
            m_pOwner = owner;
            m_pfnMember = member;
            m_Param = param;
        }
        return Start();
    }

protected:
    int Run() override
    {
        ThreadStarted();
        if (m_pOwner == nullptr || m_pfnMember == nullptr)
            return 0;
        (m_pOwner->*m_pfnMember)(m_Param);
        return 0;
    }

private:
    P m_Param;
    Member m_pfnMember;
    T* m_pOwner;
    std::mutex m_bindMutex;
};
