// Device events with arbitrary ids and data, above all the ones that carry records (20401,
// 20402 status reports, 20403 new-message locations, 20409 broadcast pages), delivered to
// one SMS service over the simulated modem; the receive thread then reads, converts,
// stores and announces what they carry. Each input runs until the receive thread has dealt
// with all of it, so a failure belongs to the input that caused it.
// Input: byte 0 the receive mode (0 on the device, 1 local, 2 setting absent, 3 not a
// number), then up to 16 events, each a selector byte and its data:
//   bits 0-2: 0 id 20401, 1 id 20402, 2 id 20403, 3 id 20409, 4 id 20404, 5 id 20407,
//             6 id 4, 7 any id (4 bytes follow; device lifecycle ids are turned away)
//   bit 3: through the IQuenloEvent sink; bit 4: null data
//   bit 5 (20403 only): the modem holds a message at that location (740 bytes follow)
//   data: 20401/20402 an SMReadRecord (740 bytes); 20403 an SMS_MSG_LOCATION (8 bytes);
//         20409 a CBS_CONTENT head (10 bytes), a unit count n and n units, the service
//         getting it zero-terminated; 20404, 20407, 4 a 32-bit integer; any id the data
//         its id comes with (a page without text), 16 bytes for an id not handled.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzEnv.h"
#include "FuzzInput.h"
#include "common/StringFunctions.h"
#include "model/DeviceRecords.h"
#include "model/EventRecords.h"
#include "model/ISMSRecord.h"
#include "model/ISMSRecordSet.h"
#include "platform/HostLookup.h"
#include "platform/QovaString.h"
#include "service/ISMSEvent.h"
#include "service/SMSServiceImpl.h"
#include "sim/FakePluginMgr.h"
#include "sim/SimModem.h"

// Reaches the service's receive queue; the service names this class its test friend.
class CSMSServiceTestAccess {
public:
    static bool NewMsgQueueEmpty(CSMSServiceImpl* s) {
        CAutoLocker lock(&s->m_MutexNewMsgNotify);
        return s->m_listNewMsgNotify.empty();
    }
};

namespace {

// A host callback that reads every record it is handed, and waits for the sentinels.
class Callback : public ISMSEvent {
public:
    void OnSendResult(ISMSRecord* part) override { Touch(part); }
    void OnNewMessage(ISMSRecord* record) override {
        Touch(record);
        FUZZ_CHECK(record != nullptr);
        const WString content = MakeWString(record->GetContent());
        std::lock_guard<std::mutex> lock(m_mutex);
        if (content == m_sentinel) {
            m_seen = true;
            m_changed.notify_all();
        }
    }
    void OnStatus(int) override {}
    void OnSentMessageSaved(ISMSRecord* record) override { Touch(record); }
    void OnListReady(int) override {}
    void OnRecordEvent(ISMSRecord* record, int) override { Touch(record); }

    void Expect(const WString& sentinel) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sentinel = sentinel;
        m_seen = false;
    }
    bool WaitSeen() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_seen; });
    }

private:
    static void Touch(ISMSRecord* record) {
        if (record == nullptr) return;
        volatile size_t sum = QOVA_wcslen(record->GetNumber()) + QOVA_wcslen(record->GetContent()) +
                              QOVA_wcslen(record->GetTime());
        int a = 0, b = 0, c = 0;
        record->GetLongMsgInfo(&a, &b, &c);
        sum = sum + static_cast<size_t>(a + b + c + record->GetPosition() + record->GetMsgType());
        (void)sum;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    WString m_sentinel;
    bool m_seen = false;
};

struct Host {
    smssim::FakePluginMgr manager;
    smssim::SimModem modem;
    Callback callback;
    CSMSServiceImpl* service = nullptr;
    unsigned long inputs = 0;
};

Host* g_host = nullptr;

void WriteSettings(int receiveMode) {
    // AutoCleanup present: broadcast pages are taken.
    std::string ini = "[CBSSettingPlugin]\nAutoCleanup=0\n";
    if (receiveMode == 0) ini += "[SMSSERVICE]\nReceviceMode=0\n";
    if (receiveMode == 1) ini += "[SMSSERVICE]\nReceviceMode=1\n";
    if (receiveMode == 3) ini += "[SMSSERVICE]\nReceviceMode=x\n";
    smsfuzz::WriteSettings(ini);
}

// Before the statics it uses go: the service stops its threads and leaves the host.
void StopService() {
    if (g_host == nullptr || g_host->service == nullptr) return;
    g_host->service->DeRegCallBack(&g_host->callback);
    g_host->service->UnregisterEventSinks();
    CSMSServiceImpl::DeleteServiceInstance();
    g_host->service = nullptr;
    StorePluginManager(nullptr);
}

Host& TheHost() {
    static Host host;
    if (g_host == nullptr) {
        g_host = &host;
        smsfuzz::WorkDir();
        WriteSettings(1);
        CSMSServiceImpl::TimingConfig().receiveIdleMs = 1;
        CSMSServiceImpl::TimingConfig().checkInitPeriodMs = 10;
        host.modem.Install(host.manager);
        StorePluginManager(&host.manager);
        host.service = CSMSServiceImpl::CreateServiceInstance();
        FUZZ_CHECK(host.service != nullptr);
        host.service->RegCallBack(&host.callback);
        std::atexit(StopService);
    }
    return host;
}

// Waits until the receive thread has handled everything the events queued: a class-0
// status report (shown, never stored) queued after the last notification is announced
// only once every notification before it has been dealt with.
void Drain(Host& host) {
    for (int round = 0;; ++round) {
        const bool notificationsLeft = !CSMSServiceTestAccess::NewMsgQueueEmpty(host.service);
        SMReadRecord sentinel;
        ClearReadRecord(&sentinel);
        sentinel.enType = SMS_IDENTIFYER_REPORT;
        sentinel.msgClass = 0;
        const WString text = W("fuzz-sentinel-") + MultiByteToWide(std::to_string(round), 0);
        std::memcpy(sentinel.content, text.c_str(), (text.size() + 1) * sizeof(unsigned short));
        host.callback.Expect(text);
        FUZZ_CHECK(host.service->OnDeviceMgrEvent(20401, &sentinel));
        // A receive thread that takes this long is stuck.
        FUZZ_CHECK(host.callback.WaitSeen());
        if (!notificationsLeft) return;
    }
}

// Every stored message goes, so the store does not grow from input to input.
void EmptyLocalStore(Host& host) {
    ISMSRecordSet* set = host.service->GetRecordList(0);
    if (set == nullptr) return;
    std::vector<int> ids;
    for (int more = set->MoveFirst(); more == 0; more = set->MoveNext()) ids.push_back(set->GetID());
    for (int id : ids) host.service->DeleteRecord(id, 0);
}

// The size of the data an id comes with; 16 bytes for ids that are not handled. A page
// without text is its head and the text's zero.
size_t DataSize(uint32_t id) {
    switch (id) {
        case 20401:
        case 20402: return sizeof(SMReadRecord);
        case 20403: return sizeof(SMS_MSG_LOCATION);
        case 20409: return offsetof(CBS_CONTENT, text) + sizeof(unsigned short);
        case 4:
        case 20404:
        case 20407: return sizeof(int32_t);
        default: return 16;
    }
}

bool IsLifecycleId(uint32_t id) {
    return id == 6 || id == 8 || id == 9 || id == 6601 || id == 6604 || id == 20408;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Host& host = TheHost();
    smsfuzz::FuzzInput in(data, size);
    WriteSettings(in.Byte() & 3);
    host.modem.ClearMemory(SMS_MEM_SM);
    host.modem.ClearMemory(SMS_MEM_ME);

    for (int event = 0; event < 16 && in.Remaining() > 0; ++event) {
        const uint8_t selector = in.Byte();
        const bool quenlo = (selector & 8) != 0;
        const bool null = (selector & 16) != 0;
        uint32_t id = 0;
        std::vector<uint8_t> payload;  // the event's data, exactly as long as it is
        switch (selector & 7) {
            case 0:
            case 1:
                id = (selector & 7) == 0 ? 20401 : 20402;
                payload.resize(sizeof(SMReadRecord));
                in.Bytes(payload.data(), payload.size());
                break;
            case 2: {
                id = 20403;
                SMS_MSG_LOCATION location;
                in.Bytes(&location, sizeof location);
                if ((selector & 32) != 0) {
                    SMReadRecord message;
                    in.Bytes(&message, sizeof message);
                    host.modem.StoreAt(location.memory, location.index, message);
                }
                payload.resize(sizeof location);
                std::memcpy(payload.data(), &location, sizeof location);
                break;
            }
            case 3: {
                id = 20409;
                payload.resize(offsetof(CBS_CONTENT, text));
                in.Bytes(payload.data(), payload.size());
                const size_t units = in.Byte();
                for (size_t u = 0; u < units; ++u) {
                    const uint16_t unit = in.U16();
                    payload.push_back(static_cast<uint8_t>(unit));
                    payload.push_back(static_cast<uint8_t>(unit >> 8));
                }
                payload.push_back(0);
                payload.push_back(0);
                break;
            }
            case 4:
            case 5:
            case 6:
                id = (selector & 7) == 4 ? 20404 : (selector & 7) == 5 ? 20407 : 4;
                payload.resize(4);
                in.Bytes(payload.data(), payload.size());
                break;
            default:
                id = static_cast<uint32_t>(in.I32());
                if (IsLifecycleId(id)) id |= 0x80000000u;
                // A handled id gets data of the size the host gives with it.
                payload.resize(DataSize(id));
                in.Bytes(payload.data(), payload.size());
                if (id == 20409) payload[payload.size() - 2] = payload[payload.size() - 1] = 0;
                break;
        }
        // A heap block of exactly the data's size: a read past it is a sanitizer report.
        std::unique_ptr<uint8_t[]> block(new uint8_t[payload.size()]);
        std::memcpy(block.get(), payload.data(), payload.size());
        void* arg = null ? nullptr : block.get();
        const bool handled = quenlo ? host.service->OnQuenloEvent(id, arg)
                                    : host.service->OnDeviceMgrEvent(id, arg);
        const bool known = id == 4 || (id >= 20401 && id <= 20404) || id == 20407 || id == 20409;
        FUZZ_CHECK(handled == known);
    }
    Drain(host);
    if (++host.inputs % 256 == 0) EmptyLocalStore(host);
    return 0;
}
