// The host's side of the check: every call into the plug-in is compiled here for Microsoft's
// 32-bit ABI (clang --target=i686-pc-windows-msvc), from the host's declaration of the
// plug-in object and the library's interface headers, as the real host would make them.
// Freestanding: no C or C++ library; the MinGW program gives loading, output and sleep.
#include "HostCheckApi.h"
#include "HostPlugin.h"
#include "model/ISMSRecord.h"
#include "model/ISMSRecordSet.h"
#include "service/ISMSEvent.h"
#include "service/ISMSService.h"

// Microsoft's compiler fills the pure slots of an abstract class's table with this; a call
// that lands there faults, and the program reports the crash.
extern "C" int _purecall() { __builtin_trap(); }

namespace {

const SmsHostEnv* g_env = nullptr;

void Check(const char* name, bool ok) { g_env->check(name, ok ? 1 : 0); }
void Step(const char* name) { g_env->step(name); }

bool Same(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

bool Same(const unsigned short* a, const unsigned short* b) {
    if (a == nullptr || b == nullptr) return a == b;
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

// A 16-bit text from an ASCII literal.
template <unsigned N>
struct Units {
    unsigned short text[N];
};
template <unsigned N>
constexpr Units<N> U(const char (&ascii)[N]) {
    Units<N> units{};
    for (unsigned i = 0; i < N; ++i) units.text[i] = static_cast<unsigned char>(ascii[i]);
    return units;
}

template <class Condition>
bool WaitFor(Condition condition, unsigned milliseconds) {
    for (unsigned waited = 0;; waited += 20) {
        if (condition()) return true;
        if (waited >= milliseconds) return false;
        g_env->sleepMs(20);
    }
}

const char* const kQuenloServiceGuid = "DB948C02-A87F-4DB5-A5BA-F3E8A9CABF39";
const char* const kNetServiceGuid = "385BDF98-9AA3-4121-9FBB-CACB1CD9608C";
const char* const kDeviceInfoGuid = "7ABB8FE8-F864-4c1b-9E21-D636795BD72B";

// The host's device information: a usable SIM card in a device that is not there.
class HostDeviceInfo : public IDeviceInfo {
public:
    int GetDeviceStatus() override { return 0; }
    int GetSystemMode() override { return 0; }
    bool GetSimStatus(int* simState, int* err) override {
        *simState = 1;
        *err = 0;
        return true;
    }
    bool IsDeviceBusy() override { return false; }
};

// The host's network service: registered, messages can be sent.
class HostNetService : public INetService {
public:
    bool RegQuenloEvent(IQuenloEvent*) override { return true; }
    bool DeRegQuenloEvent(IQuenloEvent*) override { return true; }
    bool GetNetworkInfo(int*, NETWORK_INFO*, int*) override { return false; }
    bool GetServerStatus(int* status, int* err) override {
        *status = 2;
        *err = 0;
        return true;
    }
};

// The host's plug-in manager. It offers the device information and the network service but
// no device communication, so the SMS service runs with its local store only.
class HostPluginMgr : public IPluginMgr {
public:
    int GetPluginInterface(const char* pluginGuid, int id, void** out) override {
        if (Same(pluginGuid, kQuenloServiceGuid) && id == 0x1001) ++quenloQueries;
        if (Same(pluginGuid, kDeviceInfoGuid) && id == 0x5001) *out = &deviceInfo;
        if (Same(pluginGuid, kNetServiceGuid) && id == 5) *out = &netService;
        return 0;
    }
    HostDeviceInfo deviceInfo;
    HostNetService netService;
    int quenloQueries = 0;
};

class HostEvents : public ISMSEvent {
public:
    void OnSendResult(ISMSRecord*) override {}
    void OnNewMessage(ISMSRecord*) override {}
    void OnStatus(int code) override {
        if (code == SIM_OK) ++simOk;
        if (code == CAN_SEND_SMS) ++canSend;
    }
    void OnSentMessageSaved(ISMSRecord*) override {}
    void OnListReady(int) override {}
    void OnRecordEvent(ISMSRecord*, int) override {}
    volatile int simOk = 0;
    volatile int canSend = 0;
};

constexpr int kSmsServiceId = 0x1001;
constexpr auto kNumber = U("+4917012345678");
constexpr auto kContent = U("Hello from the Microsoft ABI");
constexpr auto kTime = U("20240102030405");

host::IBasePlugin* Create() { return static_cast<host::IBasePlugin*>(g_env->createPlugin()); }

void CheckIdentity(host::IBasePlugin* plugin) {
    Step("identity answers");
    Check("GetPluginName is \"SMSPlugin\"", Same(plugin->GetPluginName(), "SMSPlugin"));
    Check("GetPluginGUID is AB349C02-A88F-4ef5-A44A-F178B9FAAF35",
          Same(plugin->GetPluginGUID(), "AB349C02-A88F-4ef5-A44A-F178B9FAAF35"));
    Check("GetPluginVersion is 0x101", plugin->GetPluginVersion() == 0x101);
    Check("GetPluginKind is 1", plugin->GetPluginKind() == 1);
    Check("CheckReady is true", plugin->CheckReady());
    Check("CheckAlive is true", plugin->CheckAlive());
    Check("GetLastErrorCode is 0", plugin->GetLastErrorCode() == 0);
}

// The SMS service of a plug-in that has the manager; null when it gives none.
ISMSService* TakeService(host::IBasePlugin* plugin, HostPluginMgr& mgr) {
    Step("SetPluginManager and QueryInterface");
    plugin->SetPluginManager(&mgr);
    int marker = 0;
    void* out = &marker;
    Check("QueryInterface(0x1000) is false and leaves the out argument",
          !plugin->QueryInterface(0x1000, &out) && out == &marker);
    const int before = mgr.quenloQueries;
    out = nullptr;
    const bool given = plugin->QueryInterface(kSmsServiceId, &out);
    Check("QueryInterface(0x1001) gives the SMS service", given && out != nullptr);
    Check("the service asked the host's manager for the device communication service",
          mgr.quenloQueries > before);
    void* again = nullptr;
    Check("a second QueryInterface(0x1001) gives the same service",
          plugin->QueryInterface(kSmsServiceId, &again) && again == out);
    return static_cast<ISMSService*>(out);
}

ISMSRecordSet* LocalList(ISMSService* service) {
    ISMSRecordSet* list = nullptr;
    WaitFor([&] { return (list = service->GetRecordList(SMS_STORE_LOCAL)) != nullptr; }, 10000);
    return list;
}

// True when the local list holds a record with that id and the check's content.
bool Listed(ISMSRecordSet* list, int id) {
    if (list == nullptr || list->MoveFirst() != 0) return false;
    do {
        if (list->GetID() == id) return Same(list->GetContent(), kContent.text);
    } while (list->MoveNext() == 0);
    return false;
}

int AddLocalMessage(ISMSService* service) {
    Step("AddRecord of a local message");
    ISMSRecord* record = nullptr;
    if (service->CreateRecord(&record, 0) != 0 || record == nullptr) {
        Check("CreateRecord gives a record", false);
        return -1;
    }
    record->SetNumber(kNumber.text);
    record->SetContent(kContent.text);
    record->SetTime(kTime.text);
    record->SetPosition(2);  // drafts, a local position
    record->SetUnread(0);
    Check("the record answers what was set", Same(record->GetNumber(), kNumber.text) &&
                                                 Same(record->GetContent(), kContent.text) &&
                                                 record->GetPosition() == 2);
    int ids[4] = {0, 0, 0, 0};
    int count = 4;
    const int result = service->AddRecord(record, ids, &count);
    record->Release();
    Check("AddRecord stores the message in the local store",
          result == 0 && count == 1 && ids[0] > 0);
    return result == 0 && count == 1 ? ids[0] : -1;
}

void CheckCounting(ISMSService* service) {
    Step("GetMsgCount");
    struct Row {
        const char* name;
        unsigned length;
        int parts;
    };
    const Row rows[] = {
        {"GetMsgCount: 160 GSM characters need 1 part", 160, 1},
        {"GetMsgCount: 161 GSM characters need 2 parts", 161, 2},
        {"GetMsgCount: 307 GSM characters need 3 parts", 307, 3},
    };
    unsigned short text[320];
    for (const Row& row : rows) {
        for (unsigned i = 0; i < row.length; ++i) text[i] = 'a';
        text[row.length] = 0;
        int parts = -1;
        Check(row.name, service->GetMsgCount(text, &parts) == 0 && parts == row.parts);
    }
}

}  // namespace

extern "C" int SmsRunHostChecks(const SmsHostEnv* env) {
    g_env = env;
    HostPluginMgr mgr;
    HostEvents events;

    // The first object: used fully, then ended as the host's own `delete` ends it.
    Step("CreatePlugin");
    host::IBasePlugin* plugin = Create();
    Check("CreatePlugin gives the plug-in object", plugin != nullptr);
    if (plugin == nullptr) return 1;
    Check("a second CreatePlugin gives the same object", Create() == plugin);
    CheckIdentity(plugin);
    ISMSService* service = TakeService(plugin, mgr);
    int id = -1;
    if (service != nullptr) {
        Step("the service's answers");
        Check("the service's GetLastErrorCode is 0", service->GetLastErrorCode() == 0);
        Check("RegCallBack answers 0", service->RegCallBack(&events) == 0);
        // The answers of the host's device information and network service, through the
        // host's callback.
        Check("the callback hears SIM_OK and CAN_SEND_SMS",
              WaitFor([&] { return events.simOk > 0 && events.canSend > 0; }, 5000));
        Check("the local list loads", LocalList(service) != nullptr);
        id = AddLocalMessage(service);
        Step("GetRecordList of the local store");
        Check("the local list shows the new message", Listed(LocalList(service), id));
        CheckCounting(service);
        Check("DeRegCallBack answers 0", service->DeRegCallBack(&events) == 0);
    }
    Step("OnDestroy");
    IDestroyEvent* destroy = plugin;
    destroy->OnDestroy();
    Check("after OnDestroy the object still answers", Same(plugin->GetPluginName(), "SMSPlugin"));
    Step("delete through the deleting destructor");
    delete plugin;
    Step("ReleasePlugin after delete");
    g_env->releasePlugin();  // nothing left to release

    // A new object: its destructor ran, so the old manager is forgotten and the service that
    // this object makes before SetPluginManager asks nobody.
    Step("CreatePlugin after delete");
    plugin = Create();
    Check("CreatePlugin after delete gives a new object", plugin != nullptr);
    if (plugin == nullptr) return 1;
    const int queries = mgr.quenloQueries;
    void* early = nullptr;
    Check("delete made the plug-in forget the host's manager",
          plugin->QueryInterface(kSmsServiceId, &early) && early != nullptr &&
              mgr.quenloQueries == queries);
    static_cast<IDestroyEvent*>(plugin)->OnDestroy();
    CheckIdentity(plugin);
    service = TakeService(plugin, mgr);
    if (service != nullptr) {
        Step("GetRecordList of the local store, read again from SQLite");
        Check("the new service lists the message from the database", Listed(LocalList(service), id));
    }
    Step("OnDestroy and ReleasePlugin");
    static_cast<IDestroyEvent*>(plugin)->OnDestroy();
    g_env->releasePlugin();
    Step("a second ReleasePlugin");
    g_env->releasePlugin();
    return 0;
}
