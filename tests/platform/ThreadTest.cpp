/*
 * Checks the life of a JThread: starting, starting again after the body has ended, and a kill that
 * unwinds the body. Small subclasses supply Run bodies that call ThreadStarted first and report
 * progress through atomics, which the tests poll with WaitUntil before they act.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "common/AutoLocker.h"
#include "platform/JEvent.h"
#include "platform/JMutex.h"
#include "platform/JThread.h"

namespace {

// Counts its runs, then waits on release for up to ten seconds, so the test decides when a run
// ends.
class CountingThread : public JThread {
public:
    std::atomic<int> runs{0};
    JEvent release;
    CountingThread() { release.Init(false, false); }
    // Wakes the body and waits for its end, because the body uses members that are destroyed right
    // after this. It also covers a test that an ASSERT left early.
    ~CountingThread() override {
        release.SetEvent();
        while (IsRunning()) JThread::Sleep(1);
    }

protected:
    int Run() override {
        ThreadStarted();
        ++runs;
        JEvent::WaitForSingleObject(&release, 10000);
        return 0;
    }
};

TEST(Thread, RunningWhenStartReturnsAndStartWhileRunningDoesNothing) {
    CountingThread t;
    EXPECT_FALSE(t.IsRunning());
    t.Start();
    EXPECT_TRUE(t.IsRunning());
    t.Start();
    t.release.SetEvent();
    ASSERT_TRUE(smstest::WaitUntil([&] { return !t.IsRunning(); }));
    EXPECT_EQ(t.runs.load(), 1);
}

TEST(Thread, EndedThreadCanBeStartedAgain) {
    CountingThread t;
    for (int i = 1; i <= 3; ++i) {
        t.Start();
        // A set made before the body reaches its wait is not lost, as the event stays signalled
        // until a wait takes it.
        t.release.SetEvent();
        ASSERT_TRUE(smstest::WaitUntil([&] { return !t.IsRunning(); }));
        EXPECT_EQ(t.runs.load(), i);
    }
}

// A body that ignores every stop request while it holds a mutex.
class StubbornThread : public JThread {
public:
    // The mutex is borrowed, so it has to outlive the thread.
    explicit StubbornThread(JMutex* m) : m_(m) {}
    std::atomic<bool> holding{false};

protected:
    int Run() override {
        ThreadStarted();
        for (;;) {
            CAutoLocker lock(m_);
            holding = true;
            JThread::Sleep(5);
        }
        return 0;
    }

private:
    JMutex* m_;
};

TEST(Thread, KillEndsABodyThatIgnoresItsStopAndReleasesItsLocks) {
    JMutex m;
    m.Init();
    StubbornThread t(&m);
    t.Start();
    // Killing earlier could hit the body before it ever took the mutex and would prove nothing
    // about the lock.
    ASSERT_TRUE(smstest::WaitUntil([&] { return t.holding.load(); }));
    EXPECT_EQ(t.Kill(), 0);
    EXPECT_FALSE(t.IsRunning());
    // The scoped lock unwound: another thread takes the mutex at once.
    std::atomic<bool> taken{false};
    // If the kill had left the mutex locked, the join would hang here.
    std::thread([&] {
        m.Lock();
        taken = true;
        m.Unlock();
    }).join();
    EXPECT_TRUE(taken.load());
}

// A body that catches everything still lets the kill pass.
class CatchingThread : public JThread {
public:
    std::atomic<bool> inside{false};
    std::atomic<bool> swallowed{false};

protected:
    int Run() override {
        ThreadStarted();
        try {
            for (;;) {
                inside = true;
                JThread::Sleep(5);
            }
        } JTHREAD_CATCH_ALL {
            swallowed = true;
        }
        return 0;
    }
};

TEST(Thread, CatchAllHandlersLetAKillPass) {
    CatchingThread t;
    t.Start();
    ASSERT_TRUE(smstest::WaitUntil([&] { return t.inside.load(); }));
    EXPECT_EQ(t.Kill(), 0);
    EXPECT_FALSE(t.swallowed.load());
}

}  // namespace
