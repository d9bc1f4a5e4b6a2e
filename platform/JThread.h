#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Thrown at a wait point of a thread that its owner killed. Catch-all handlers in thread
// bodies let it pass (JTHREAD_CATCH_ALL), so the stack unwinds and scoped locks are released.
struct JThreadKilled {};
#define JTHREAD_CATCH_ALL \
    catch (const JThreadKilled&) { throw; } catch (...)

struct JThreadControl;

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
    // Ends a body that ignored its owner's stop request. The body's stack unwinds from its
    // next JThread::Sleep or JEvent wait, so scoped locks it held are released. A body
    // that reaches no wait point within two seconds is left to itself and -1 answered.
    int Kill();
    // Called first by every body.
    void ThreadStarted();

    // Sleeps on the calling thread; a wait point at which Kill can end a body.
    static void Sleep(unsigned long milliseconds);

    // The control block of the JThread body running on this thread, or null.
    static JThreadControl* Current();

protected:
    virtual int Run() = 0;

private:
    void Body();
    void JoinFinished();

    std::mutex m_mutex;  // guards m_thread and m_control
    std::thread m_thread;
    std::atomic<bool> m_bRunning;
    std::shared_ptr<JThreadControl> m_control;  // of the current run, shared with its thread
};
