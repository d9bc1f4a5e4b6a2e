#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>

#include "TestSupport.h"
#include "platform/HostLookup.h"
#include "plugin/Exports.h"
#include "plugin/SMSPluginImpl.h"
#include "sim/FakePluginMgr.h"

namespace {

TEST(Plugin, IdentityAnswersAndErrorCode) {
    CSMSPluginImpl plugin;
    EXPECT_STREQ(plugin.GetPluginName(), "SMSPlugin");
    EXPECT_STREQ(plugin.GetPluginGUID(), "AB349C02-A88F-4ef5-A44A-F178B9FAAF35");
    EXPECT_EQ(plugin.GetPluginVersion(), 0x101);
    EXPECT_EQ(plugin.GetPluginKind(), 1);
    EXPECT_TRUE(plugin.CheckReady());
    EXPECT_TRUE(plugin.CheckAlive());
    EXPECT_EQ(plugin.GetLastErrorCode(), 0);
}

TEST(Plugin, NullManagerKeepsTheStoredOneAndDestructionForgetsIt) {
    smssim::FakePluginMgr mgr;
    {
        CSMSPluginImpl plugin;
        plugin.SetPluginManager(&mgr);
        plugin.SetPluginManager(nullptr);
        EXPECT_EQ(GetPluginManager(), &mgr);
    }
    EXPECT_EQ(GetPluginManager(), nullptr);
}

TEST(Plugin, OtherInterfaceIdsAnswerFalseAndLeaveTheOutArgument) {
    CSMSPluginImpl plugin;
    int marker = 0;
    for (int id : {0, 1, 2, 0x1000, 0x1002, -1}) {
        void* out = &marker;
        EXPECT_FALSE(plugin.QueryInterface(id, &out)) << id;
        EXPECT_EQ(out, &marker) << id;
    }
}

// The host's compiler has no second destructor slot; a delete through the interface would
// need one, so it must not compile.
static_assert(!std::is_destructible<IBasePlugin>::value, "IBasePlugin must not be deleted");

class PluginInstance : public ::testing::Test {
protected:
    void TearDown() override {
        CSMSPluginImpl::ReleaseInstance();
        StorePluginManager(nullptr);
    }
    smssim::FakePluginMgr mgr;
};

TEST_F(PluginInstance, DeletingDestructorFreesOnlyWithBitZeroAndAnswersTheObject) {
    for (unsigned int flags : {0u, 1u, 2u, 3u}) {
        IBasePlugin* plugin = CSMSPluginImpl::CreateInstance();
        ASSERT_NE(plugin, nullptr) << flags;
        plugin->SetPluginManager(&mgr);
        void* answer = plugin->DeletingDestructor(flags);
        EXPECT_EQ(answer, static_cast<void*>(plugin)) << flags;
        EXPECT_EQ(GetPluginManager(), nullptr) << flags;  // the destructor ran
        // Without bit 0 the block is still the caller's; a second free here would be a double
        // free (and a missing one a leak) under AddressSanitizer.
        if ((flags & 1) == 0) ::operator delete(answer);
    }
}

TEST_F(PluginInstance, AfterTheHostsDeleteReleaseDoesNothingAndCreateMakesANewObject) {
    IBasePlugin* first = CSMSPluginImpl::CreateInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CSMSPluginImpl::CreateInstance(), first);
    void* block = first->DeletingDestructor(0);  // destroyed, the block still held here

    // A release of the forgotten object would run its destructor, which clears the manager.
    StorePluginManager(&mgr);
    CSMSPluginImpl::ReleaseInstance();
    EXPECT_EQ(GetPluginManager(), &mgr);

    IBasePlugin* second = CSMSPluginImpl::CreateInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(static_cast<void*>(second), block);  // the old block is still allocated
    EXPECT_STREQ(second->GetPluginName(), "SMSPlugin");
    EXPECT_EQ(CSMSPluginImpl::CreateInstance(), second);
    ::operator delete(block);

    CSMSPluginImpl::ReleaseInstance();
    EXPECT_EQ(GetPluginManager(), nullptr);  // the new object was deleted
}

TEST_F(PluginInstance, AnObjectOtherThanTheSingleOneLeavesItAndItsManagerInPlace) {
    IBasePlugin* single = CSMSPluginImpl::CreateInstance();
    single->SetPluginManager(&mgr);
    { CSMSPluginImpl other; }
    EXPECT_EQ(CSMSPluginImpl::CreateInstance(), single);
    EXPECT_EQ(GetPluginManager(), &mgr);
}

// A create on a second thread, started as the single object's destruction begins; the
// destruction goes on once the create has answered, or after a while when it cannot.
class CreateDuringTheEnd {
public:
    explicit CreateDuringTheEnd(IPluginMgr* manager) : m_manager(manager) {
        g_current = this;
        CSMSPluginImpl::TestHooksConfig().onDestruction = &OnDestruction;
    }
    ~CreateDuringTheEnd() {
        CSMSPluginImpl::TestHooksConfig().onDestruction = nullptr;
        m_create.Join();
        g_current = nullptr;
    }
    CreateDuringTheEnd(const CreateDuringTheEnd&) = delete;
    CreateDuringTheEnd& operator=(const CreateDuringTheEnd&) = delete;

    // The object the create answered, once it has.
    IBasePlugin* Answer() {
        m_create.Join();
        return m_answer;
    }

private:
    static void OnDestruction() {
        CSMSPluginImpl::TestHooksConfig().onDestruction = nullptr;  // this destruction only
        CreateDuringTheEnd* self = g_current;
        self->m_create.Start([self] {
            IBasePlugin* answer = CSMSPluginImpl::CreateInstance();
            if (answer != nullptr) answer->SetPluginManager(self->m_manager);
            self->m_answer = answer;
        });
        // A create that waits for the end does not answer in this while.
        self->m_create.WaitEnded(std::chrono::milliseconds(300));
    }

    static CreateDuringTheEnd* g_current;
    IPluginMgr* m_manager;
    smstest::CallAside m_create;
    IBasePlugin* m_answer = nullptr;
};
CreateDuringTheEnd* CreateDuringTheEnd::g_current = nullptr;

TEST_F(PluginInstance, CreateDuringAnEndGetsANewObjectWhoseManagerStays) {
    enum class End { Release, HostDestructorCall };
    for (End end : {End::Release, End::HostDestructorCall}) {
        SCOPED_TRACE(end == End::Release ? "ReleasePlugin" : "DeletingDestructor(0)");
        IBasePlugin* dying = CSMSPluginImpl::CreateInstance();
        ASSERT_NE(dying, nullptr);
        smssim::FakePluginMgr oldMgr;
        dying->SetPluginManager(&oldMgr);
        void* block = nullptr;  // kept allocated, so that no new object can take its address
        IBasePlugin* answer = nullptr;
        {
            CreateDuringTheEnd create(&mgr);
            if (end == End::Release)
                CSMSPluginImpl::ReleaseInstance();
            else
                block = dying->DeletingDestructor(0);
            answer = create.Answer();
        }
        ASSERT_NE(answer, nullptr);
        if (block != nullptr) {
            EXPECT_NE(static_cast<void*>(answer), block);
        }
        EXPECT_EQ(CSMSPluginImpl::CreateInstance(), answer);  // the one live object
        EXPECT_EQ(GetPluginManager(), &mgr);
        EXPECT_STREQ(answer->GetPluginName(), "SMSPlugin");
        CSMSPluginImpl::ReleaseInstance();
        ::operator delete(block);
    }
}

// A host that ends the plug-in on one thread while another makes it anew. Each round, the
// creator hands a manager only to an object of its own making: one it got from before the
// release would be freed under it.
TEST_F(PluginInstance, ReleaseRacingCreateAndSetManagerNeverLosesTheNewObjectsManager) {
    const int kRounds = 2000;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        CreatePlugin()->SetPluginManager(&mgr);
        std::atomic<bool> go{false};
        std::thread releaser([&] {
            while (!go) {}
            ReleasePlugin();
        });
        std::thread creator([&] {
            while (!go) {}
            // Asks until it makes an object of its own, as a host that reloads the plug-in
            // at once would; the object from before the release is only looked at.
            const int before = CSMSPluginImpl::TestHooksConfig().made.load();
            IBasePlugin* plugin = nullptr;
            while (CSMSPluginImpl::TestHooksConfig().made.load() == before) plugin = CreatePlugin();
            plugin->SetPluginManager(&mgr);
        });
        go = true;
        releaser.join();
        creator.join();
        if (GetPluginManager() != &mgr) ++lost;
        ReleasePlugin();
        StorePluginManager(nullptr);
    }
    EXPECT_EQ(lost, 0) << "of " << kRounds << " rounds";
}

}  // namespace
