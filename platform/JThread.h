#pragma once
#include <atomic>
#include <mutex>
#include <thread>

#if defined(__GLIBCXX__) && !defined(_WIN32)
#include <cxxabi.h>
// A killed thread unwinds its stack with this exception; catch-all handlers in thread
// bodies let it pass so that scoped locks are released on the way out.
#define JTHREAD_CATCH_ALL \
    catch (const abi::__forced_unwind&) { throw; } catch (...)
#else
#define JTHREAD_CATCH_ALL catch (...)
#endif

// Base of every thread object. Run is the body, executed on the new thread.
// Owners stop a running thread (their own stop flag, then a wait, then Kill) before
// destroying it.
class JThread {
public:
    JThread();
    virtual ~JThread();
    JThread(const JThread&) = delete;
    JThread& operator=(const JThread&) = delete;

    // Starts the body on a new thread; does nothing while the body runs. IsRunning is
    // true when Start returns. A thread whose body ended may be started again.
    int Start();
    // True from Start until the body returns or Kill ends it.
    bool IsRunning() const { return m_bRunning.load(); }
    // Ends a body that ignored its owner's stop request. The body's stack is unwound at
    // its next wait or sleep, so scoped locks it held are released.
    int Kill();
    // Called first by every body.
    void ThreadStarted();

    // Sleeps on the calling thread; a wait point at which Kill can end a body.
    static void Sleep(unsigned long milliseconds);

protected:
    virtual int Run() = 0;

private:
    void Body();
    void JoinFinished();

    std::mutex m_mutex;  // guards m_thread
    std::thread m_thread;
    std::atomic<bool> m_bRunning;
};
