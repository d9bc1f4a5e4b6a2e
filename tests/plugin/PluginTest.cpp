#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <type_traits>

#include "platform/HostLookup.h"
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

TEST_F(PluginInstance, AnObjectOtherThanTheSingleOneLeavesItInPlace) {
    IBasePlugin* single = CSMSPluginImpl::CreateInstance();
    { CSMSPluginImpl other; }
    EXPECT_EQ(CSMSPluginImpl::CreateInstance(), single);
}

}  // namespace
