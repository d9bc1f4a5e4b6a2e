/*
 * Checks how host services are found through the stored plug-in manager. FakePluginMgr answers
 * registered pairs of GUID and id and counts the queries, so a test sees what was asked for and
 * how often. The last test runs look-ups on a thread that is killed meanwhile, and shows that the
 * kill ends the body instead of being swallowed like an ordinary exception.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "TestSupport.h"
#include "platform/HostLookup.h"
#include "platform/JThread.h"
#include "sim/FakePluginMgr.h"

namespace {

class Lookup : public ::testing::Test {
protected:
    // The stored pointer outlives a test, so it is cleared before the manager it points to is
    // destroyed.
    void TearDown() override { StorePluginManager(nullptr); }
    smssim::FakePluginMgr mgr;
    // Serve as distinct addresses; the tests compare the pointers and call nothing through them.
    int deviceMgr = 0, netService = 0, deviceInfo = 0, quenlo = 0;
};

TEST_F(Lookup, EachServiceIsAskedForByItsGuidAndId) {
    mgr.Register("5D31EE0B-DA93-4641-BD21-7DCE3DB15D15", 1, &deviceMgr);
    mgr.Register("385BDF98-9AA3-4121-9FBB-CACB1CD9608C", 5, &netService);
    mgr.Register("7ABB8FE8-F864-4c1b-9E21-D636795BD72B", 0x5001, &deviceInfo);
    mgr.Register("DB948C02-A87F-4DB5-A5BA-F3E8A9CABF39", 0x1001, &quenlo);
    StorePluginManager(&mgr);
    EXPECT_EQ(static_cast<void*>(GetDeviceMgr()), &deviceMgr);
    EXPECT_EQ(static_cast<void*>(GetNetService()), &netService);
    EXPECT_EQ(static_cast<void*>(GetDeviceInfo()), &deviceInfo);
    EXPECT_EQ(static_cast<void*>(GetQuenloService()), &quenlo);
    NotifyMessagePlugin();
    // No service is registered under this GUID, so the counted query is the visible effect of the
    // notification.
    EXPECT_EQ(mgr.QueryCount("C986A689-A5F6-4215-84BD-39BA626F1F57", 0x6fff0001), 1);
}

TEST_F(Lookup, NothingIsCachedEveryCallAsksAgain) {
    mgr.Register("7ABB8FE8-F864-4c1b-9E21-D636795BD72B", 0x5001, &deviceInfo);
    StorePluginManager(&mgr);
    ASSERT_NE(GetDeviceInfo(), nullptr);
    mgr.Unregister("7ABB8FE8-F864-4c1b-9E21-D636795BD72B", 0x5001);
    EXPECT_EQ(GetDeviceInfo(), nullptr);
    // The failed look-up counts as well: one query before Unregister and one after it.
    EXPECT_EQ(mgr.QueryCount("7ABB8FE8-F864-4c1b-9E21-D636795BD72B", 0x5001), 2);
}

TEST_F(Lookup, NoManagerMeansNullWithoutAnyCall) {
    EXPECT_EQ(GetDeviceMgr(), nullptr);
    EXPECT_EQ(GetQuenloService(), nullptr);
    NotifyMessagePlugin();
    EXPECT_EQ(mgr.TotalQueries(), 0);
}

TEST_F(Lookup, AThrowingManagerYieldsNull) {
    mgr.Register("385BDF98-9AA3-4121-9FBB-CACB1CD9608C", 5, &netService);
    mgr.SetThrow(true);
    StorePluginManager(&mgr);
    EXPECT_EQ(GetNetService(), nullptr);
    EXPECT_NO_THROW(NotifyMessagePlugin());
}

// A manager that waits inside every query at a point where a kill can reach the caller.
class WaitingPluginMgr : public IPluginMgr {
public:
    int GetPluginInterface(const char*, int, void**) override {
        ++queries;
        JThread::Sleep(5);
        return -1;
    }
    std::atomic<int> queries{0};
};

// A body that keeps looking a service up until it is told to quit.
class LookingThread : public JThread {
public:
    std::atomic<bool> quit{false}, unwound{false};

protected:
    int Run() override {
        ThreadStarted();
        // Sets the flag however Run is left, by return or by a kill that unwinds the stack, so the
        // test knows when the body has stopped using the manager.
        struct Guard {
            std::atomic<bool>* flag;
            ~Guard() { flag->store(true); }
        } guard{&unwound};
        while (!quit.load()) GetDeviceInfo();
        return 0;
    }
};

TEST_F(Lookup, AKillDuringALookUpEndsTheThreadBody) {
    // Declared before the thread, so it is destroyed after it.
    WaitingPluginMgr waiting;
    StorePluginManager(&waiting);
    LookingThread thread;
    thread.Start();
    // Waits for the first query, so that the kill meets a body that is busy with look-ups.
    ASSERT_TRUE(smstest::WaitUntil([&] { return waiting.queries.load() > 0; }));
    const int killed = thread.Kill();
    thread.quit = true;  // lets a body that swallowed the kill end before the object goes
    ASSERT_TRUE(smstest::WaitUntil([&] { return thread.unwound.load(); }));
    // Checked last, so that a failed kill still lets the body quit and unwind first.
    EXPECT_EQ(killed, 0);
}

}  // namespace
