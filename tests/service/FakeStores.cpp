// The service's store accessors for the tests: the stores are the test's fakes, owned by
// the test; the service neither makes nor deletes them.
#include "ServiceTestSupport.h"

namespace {
std::atomic<svctest::FakeStore*> g_local{nullptr};
std::atomic<svctest::FakeStore*> g_sim{nullptr};
std::atomic<svctest::FakeStore*> g_me{nullptr};
}  // namespace

void svctest::UseStores(const StoreSet& stores) {
    g_local = stores.local;
    g_sim = stores.sim;
    g_me = stores.me;
}

void CSMSServiceImpl::CreateStores() {}

void CSMSServiceImpl::DeleteStores() {}

CSMSMgr* CSMSServiceImpl::LocalStore() const { return g_local.load(); }

CSMSMgr* CSMSServiceImpl::SimStore() const { return g_sim.load(); }

CSMSMgr* CSMSServiceImpl::MeStore() const { return g_me.load(); }

bool CSMSServiceImpl::IsLocalLoaded() const { return g_local && g_local.load()->loaded; }

bool CSMSServiceImpl::IsSimLoaded() const { return g_sim && g_sim.load()->loaded; }

bool CSMSServiceImpl::IsMeLoaded() const { return g_me && g_me.load()->loaded; }

int CSMSServiceImpl::LocalBeginTransaction() {
    return g_local ? g_local.load()->transactionAnswer : -1;
}

int CSMSServiceImpl::LocalEndTransaction() {
    return g_local ? g_local.load()->transactionAnswer : -1;
}
