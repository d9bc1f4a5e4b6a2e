/*
 * Checks the waiting rules of JEvent: auto-reset against manual-reset events, the index a multiple
 * wait answers, time-outs, wait-all and null events. Tests set up events with Init, signal them
 * with SetEvent and judge the outcome by the wait's return value, mostly with a zero time-out, so
 * the state is polled without blocking. Two tests signal from a second thread and join it before
 * the events go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/JEvent.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Event, AutoResetIsClearedByTheWaitThatReturnsIt) {
    JEvent e;
    e.Init(false, false);
    e.SetEvent();
    EXPECT_EQ(JEvent::WaitForSingleObject(&e, 0), 0);
    EXPECT_NE(JEvent::WaitForSingleObject(&e, 0), 0);
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    JEvent e;
    e.Init(true, false);
    e.SetEvent();
    EXPECT_EQ(JEvent::WaitForSingleObject(&e, 0), 0);
    EXPECT_EQ(JEvent::WaitForSingleObject(&e, 0), 0);
    e.ResetEvent();
    EXPECT_NE(JEvent::WaitForSingleObject(&e, 0), 0);
}

TEST(Event, MultipleWaitAnswersLowestSignalledIndexAndConsumesOnlyIt) {
    JEvent a, b, c;
    a.Init(false, false);
    b.Init(false, false);
    c.Init(false, false);
    JEvent* all[] = {&a, &b, &c};
    c.SetEvent();
    b.SetEvent();
    // The index decides, not the order of setting: c was set first, yet b at index 1 is answered
    // and consumed, then c at index 2.
    EXPECT_EQ(JEvent::WaitForMultipleObjects(3, all, false, 0), 1);
    EXPECT_EQ(JEvent::WaitForMultipleObjects(3, all, false, 0), 2);
    EXPECT_EQ(JEvent::WaitForMultipleObjects(3, all, false, 0), -1);
}

TEST(Event, TimeOutAnswersMinusOneAfterTheTime) {
    JEvent a, b;
    a.Init(false, false);
    b.Init(true, false);
    JEvent* both[] = {&a, &b};
    auto t0 = Clock::now();
    EXPECT_EQ(JEvent::WaitForMultipleObjects(2, both, false, 50), -1);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(50));
}

TEST(Event, SetFromAnotherThreadEndsAWait) {
    JEvent a, b;
    a.Init(false, false);
    b.Init(false, false);
    JEvent* both[] = {&a, &b};
    // The set may come before or during the wait; index 1 must be answered either way.
    std::thread setter([&] { b.SetEvent(); });
    EXPECT_EQ(JEvent::WaitForMultipleObjects(2, both, false, 10000), 1);
    setter.join();
}

TEST(Event, WaitAllNeedsEveryEvent) {
    JEvent a, b;
    a.Init(false, false);
    b.Init(false, false);
    JEvent* both[] = {&a, &b};
    a.SetEvent();
    // A wait-all that fails must leave a signalled, or the next one could not succeed once b is
    // set.
    EXPECT_EQ(JEvent::WaitForMultipleObjects(2, both, true, 0), -1);
    b.SetEvent();
    EXPECT_EQ(JEvent::WaitForMultipleObjects(2, both, true, 0), 0);
    EXPECT_EQ(JEvent::WaitForMultipleObjects(2, both, false, 0), -1);
}

TEST(Event, NullEventsAreRefused) {
    EXPECT_NE(JEvent::WaitForSingleObject(nullptr, 0), 0);
    JEvent* none[] = {nullptr};
    EXPECT_EQ(JEvent::WaitForMultipleObjects(1, none, false, 0), -1);
}

// Many setters and one auto-reset event: every wake-up is for a set that happened, and a
// waiter is never left asleep while the event is signalled.
TEST(Event, NoLostWakeUpsUnderContention) {
    JEvent e;
    e.Init(false, false);
    std::atomic<int> sets{0};
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        while (!stop) {
            e.SetEvent();
            ++sets;
            std::this_thread::yield();
        }
    });
    int woken = 0;
    for (int i = 0; i < 2000; ++i) woken += JEvent::WaitForSingleObject(&e, 10000) == 0 ? 1 : 0;
    stop = true;
    setter.join();
    EXPECT_EQ(woken, 2000);
    // Sets on an already signalled event merge, so there may be more sets than wake-ups. The count
    // is raised after SetEvent, so it is read after the join.
    EXPECT_GE(sets.load(), 2000);
}

}  // namespace
