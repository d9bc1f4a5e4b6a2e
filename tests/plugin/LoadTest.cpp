// Loads the shared library the way the host does: dlopen (LoadLibrary) and the two exports only.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "TestPlatform.h"
#include "platform/HostInterfaces.h"
#include "sim/FakePluginMgr.h"

namespace {

using CreateFn = IBasePlugin* (*)();
using ReleaseFn = void (*)();

class Load : public ::testing::Test {
protected:
    void SetUp() override {
        library = std::make_unique<smstest::Library>(SMS_PLUGIN_SO);
        ASSERT_TRUE(library->IsLoaded()) << library->Error();
        create = library->Get<CreateFn>("CreatePlugin");
        release = library->Get<ReleaseFn>("ReleasePlugin");
        ASSERT_NE(create, nullptr);
        ASSERT_NE(release, nullptr);
    }
    void TearDown() override {
        if (release != nullptr) release();
        library.reset();
    }
    std::unique_ptr<smstest::Library> library;
    CreateFn create = nullptr;
    ReleaseFn release = nullptr;
};

TEST_F(Load, CreateReadIdentityHandManagerRelease) {
    IBasePlugin* plugin = create();
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->GetPluginName(), "SMSPlugin");
    EXPECT_STREQ(plugin->GetPluginGUID(), "AB349C02-A88F-4ef5-A44A-F178B9FAAF35");
    EXPECT_EQ(plugin->GetPluginVersion(), 0x101);
    smssim::FakePluginMgr mgr;
    plugin->SetPluginManager(&mgr);
    EXPECT_EQ(create(), plugin);
    release();
    release();  // a second release does nothing
}

// As a host built with Microsoft's compiler ends the object: `delete` through the slot.
TEST_F(Load, HostDeleteThroughTheSlotForgetsTheObject) {
    IBasePlugin* plugin = create();
    ASSERT_NE(plugin, nullptr);
    smssim::FakePluginMgr mgr;
    plugin->SetPluginManager(&mgr);
    EXPECT_EQ(plugin->DeletingDestructor(1), static_cast<void*>(plugin));
    release();  // nothing left to release: no double free
    IBasePlugin* again = create();
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetPluginName(), "SMSPlugin");
    EXPECT_EQ(create(), again);
}

TEST_F(Load, TwoThreadsCreatingAtOnceGetOneObject) {
    std::vector<IBasePlugin*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = create(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<IBasePlugin*>(got.begin(), got.end()).size(), 1u);
    EXPECT_NE(got[0], nullptr);
}

TEST_F(Load, OnlyTheTwoExportsAreVisible) {
    // Internal names exist in the library but are hidden from the host.
    EXPECT_EQ(library->Find("GetDeviceInfo"), nullptr);
    EXPECT_EQ(library->Find("_Z13GetDeviceInfov"), nullptr);
    EXPECT_EQ(library->Find("TraceSrv_Trace"), nullptr);
    EXPECT_EQ(library->Find("_Z14TraceSrv_TraceiPKcS0_"), nullptr);
}

}  // namespace
