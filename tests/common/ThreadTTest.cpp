// Member-function threads: what BindAndStart binds, and how the stop wait ends a thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "TestSupport.h"
#include "common/ThreadT.h"
#include "platform/JThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot distort the bounds checked
// below.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An owner whose members count their runs; Hold keeps running until released.
class Owner {
public:
    // Counts the run before raising entered, so a test that has seen entered can rely on the
    // count. Nothing here resets release: once it is set, a later run returns without waiting.
    void Hold()
    {
        ++holds;
        entered = true;
        while (!release.load())
            JThread::Sleep(5);
    }
    void Quick() { ++quicks; }
    void HoldWith(int value)
    {
        // Stored before Hold raises entered, so the parameter is already visible when the waiting
        // test goes on.
        lastParam = value;
        Hold();
    }
    void QuickWith(int value)
    {
        lastParam = value;
        ++quicks;
    }
    // Ignores every stop request; only a kill ends it.
    void Stubborn()
    {
        // The loop below has no exit, so this destructor runs only if ending the thread unwinds
        // its stack. That is how the test tells an unwinding kill from one that just drops the
        // thread.
        struct Unwound {
            std::atomic<bool>* flag;
            ~Unwound() { flag->store(true); }
        } guard{&unwound};
        entered = true;
        for (;;)
            JThread::Sleep(10);
    }
    void Polite()
    {
        entered = true;
        while (!stop.load())
            JThread::Sleep(10);
        // Reached only by leaving the loop normally; a killed body leaves it false.
        returned = true;
    }

    // Atomic because the thread under test writes them while the test polls them.
    std::atomic<int> holds{0}, quicks{0}, lastParam{0};
    std::atomic<bool> entered{false}, release{false}, stop{false}, unwound{false},
        returned{false};
};

}  // namespace

TEST(ThreadT, BindAndStartOnARunningThreadBindsNothing)
{
    Owner owner;
    JThreadT<Owner, void> thread;
    ASSERT_EQ(thread.BindAndStart(&owner, &Owner::Hold), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return owner.entered.load(); }));
    // Made while Hold is surely still running, as release is not set yet. The return value is left
    // unchecked; what counts is which member runs.
    thread.BindAndStart(&owner, &Owner::Quick);
    owner.release = true;
    ASSERT_TRUE(smstest::WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(owner.quicks.load(), 0);
    EXPECT_EQ(owner.holds.load(), 1);

    // Started again without binding: the member bound first runs again.
    ASSERT_EQ(thread.Start(), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return !thread.IsRunning(); }));
    // The second run ends by itself because release is still true, and holds goes from 1 to 2.
    EXPECT_EQ(owner.holds.load(), 2);
    EXPECT_EQ(owner.quicks.load(), 0);
}

TEST(ThreadT, BindAndStartWithParameterOnARunningThreadKeepsTheFirst)
{
    Owner owner;
    JThreadTP<Owner, int, void> thread;
    ASSERT_EQ(thread.BindAndStart(&owner, &Owner::HoldWith, 1), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return owner.entered.load(); }));
    // Both the member and the 2 have to be dropped; lastParam would show the 2 if only the
    // parameter were taken over.
    thread.BindAndStart(&owner, &Owner::QuickWith, 2);
    owner.release = true;
    ASSERT_TRUE(smstest::WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(owner.quicks.load(), 0);
    EXPECT_EQ(owner.lastParam.load(), 1);

    // No parameter is given, so the run has to use the stored 1 again.
    ASSERT_EQ(thread.Start(), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(owner.lastParam.load(), 1);
    EXPECT_EQ(owner.holds.load(), 2);
}

TEST(ThreadT, BindAndStartAfterTheBodyEndedBindsAfresh)
{
    Owner first, second;
    JThreadT<Owner, void> thread;
    thread.BindAndStart(&first, &Owner::Quick);
    // Waits for both conditions: the count rises while the body is still running, and a
    // BindAndStart in that gap would meet a running thread and bind nothing.
    ASSERT_TRUE(smstest::WaitUntil([&] { return first.quicks.load() == 1 && !thread.IsRunning(); }));
    // A different owner shows that the object is replaced along with the member; the count of the
    // first must stay at 1.
    thread.BindAndStart(&second, &Owner::Quick);
    ASSERT_TRUE(smstest::WaitUntil([&] { return second.quicks.load() == 1 && !thread.IsRunning(); }));
    EXPECT_EQ(first.quicks.load(), 1);

    JThreadTP<Owner, int, void> withParam;
    withParam.BindAndStart(&first, &Owner::QuickWith, 5);
    ASSERT_TRUE(smstest::WaitUntil([&] { return first.lastParam.load() == 5 && !withParam.IsRunning(); }));
    withParam.BindAndStart(&first, &Owner::QuickWith, 6);
    ASSERT_TRUE(smstest::WaitUntil([&] { return first.lastParam.load() == 6 && !withParam.IsRunning(); }));
}

TEST(ThreadT, NullOwnerEndsAtOnce)
{
    Owner owner;
    JThreadT<Owner, void> thread;
    // The start itself succeeds. The null owner shows only in a body that ends without calling the
    // member.
    ASSERT_EQ(thread.BindAndStart(nullptr, &Owner::Quick), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return !thread.IsRunning(); }));
    JThreadTP<Owner, int, void> withParam;
    ASSERT_EQ(withParam.BindAndStart(nullptr, &Owner::QuickWith, 3), 0);
    ASSERT_TRUE(smstest::WaitUntil([&] { return !withParam.IsRunning(); }));
    EXPECT_EQ(owner.quicks.load(), 0);
}

TEST(ThreadT, IdleOrEndedThreadsAreDestroyedWithoutWaiting)
{
    Owner owner;
    // Taken before the two blocks, so the destructors at their ends fall inside the measured time,
    // as does the short run of Quick.
    const Clock::time_point start = Clock::now();
    {
        JThreadT<Owner, void> neverRan;
        JThreadTP<Owner, int, void> neverRanEither;
    }
    {
        JThreadT<Owner, void> ended;
        ended.BindAndStart(&owner, &Owner::Quick);
        ASSERT_TRUE(smstest::WaitUntil([&] { return !ended.IsRunning(); }));
    }
    // One poll of the stop wait alone would take 80 ms.
    EXPECT_LT(SecondsSince(start), 0.08);
}

TEST(ThreadT, StopWaitEndsOnceAPoliteBodyReturns)
{
    Owner owner;
    JThreadT<Owner, void> thread;
    thread.BindAndStart(&owner, &Owner::Polite);
    ASSERT_TRUE(smstest::WaitUntil([&] { return owner.entered.load(); }));
    // The request is made here, before StopThread is called. The body sees it at its next poll,
    // about 10 ms later at most in its own loop.
    owner.stop = true;
    const Clock::time_point start = Clock::now();
    StopThread(&thread);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(owner.returned.load());  // it ended on its own, not by a kill
    EXPECT_LT(SecondsSince(start), 1.0);
    // A null thread has to be accepted and ignored.
    StopThread(nullptr);
}

TEST(ThreadT, BodyIgnoringItsStopFlagIsKilledAfterTheWindow)
{
    // Declared before the thread so that it outlives it: the body uses the owner until the kill,
    // and unwound is read after that.
    Owner owner;
    // Held by pointer so that the test can choose the moment of destruction and time it.
    auto thread = std::make_unique<JThreadT<Owner, void>>();
    thread->BindAndStart(&owner, &Owner::Stubborn);
    ASSERT_TRUE(smstest::WaitUntil([&] { return owner.entered.load(); }));
    owner.stop = true;  // ignored
    const Clock::time_point start = Clock::now();
    thread.reset();  // the destructor's stop wait, then the kill
    const double waited = SecondsSince(start);
    EXPECT_TRUE(owner.unwound.load());  // its stack unwound
    // The seconds clock must advance by 5: more than 4 s, at most 5 s plus a poll and
    // the kill.
    EXPECT_GT(waited, 4.0);
    // Started at 10.9 on a clock of whole seconds, the wait sees 15 after 4.1 s; started at 10.0,
    // after 5 s.
    EXPECT_LT(waited, 5.6);
}
