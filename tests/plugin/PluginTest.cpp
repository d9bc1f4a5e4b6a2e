#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
