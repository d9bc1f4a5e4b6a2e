#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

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
    try {
        CAutoLocker outer(&m);
        CAutoLocker inner(&m);
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    // Both holds were released: another thread can take the mutex.
    bool taken = false;
    std::thread([&] {
        m.Lock();
        taken = true;
        m.Unlock();
    }).join();
    EXPECT_TRUE(taken);
}

TEST(AutoLocker, NullMutexIsHarmless) {
    CAutoLocker none(nullptr);
    SUCCEED();
}

}  // namespace
