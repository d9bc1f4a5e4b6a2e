#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"
#include "common/AutoLocker.h"
#include "platform/JMutex.h"

namespace {

TEST(Mutex, HolderMayLockAgainAndMustUnlockAsOften) {
    JMutex m;
    m.Init();
    ASSERT_EQ(m.Lock(), 0);
    ASSERT_EQ(m.Lock(), 0);
    m.Unlock();
    m.Unlock();
    bool otherGotIt = false;
    std::thread([&] {
        m.Lock();
        otherGotIt = true;
        m.Unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(AutoLocker, ExceptionUnlocksExactlyOnce) {
    JMutex m;
    m.Init();
    m.Lock();  // a hold of the caller's own, which the lockers must leave in place
    try {
        CAutoLocker outer(&m);
        CAutoLocker inner(&m);
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    std::atomic<bool> taken{false};
    std::thread other([&] {
        m.Lock();
        taken = true;
        m.Unlock();
    });
    // An extra unlock would have freed the caller's hold.
    EXPECT_FALSE(smstest::WaitUntil([&] { return taken.load(); }, std::chrono::milliseconds(200)));
    // Both lockers' holds were released: once the caller lets go, the other thread has it.
    m.Unlock();
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST(AutoLocker, NullMutexIsHarmless) {
    CAutoLocker none(nullptr);
    SUCCEED();
}

}  // namespace
