#pragma once
// The simulated modem: the host's four device services (IQuenloService, IDeviceMgr with its
// IStorageEnum, INetService, IDeviceInfo) over one scripted, recording, thread-safe device.
//
//   smssim::FakePluginMgr mgr;
//   smssim::SimModem modem;                  // SIM (20 slots) and device memory (50), all ready
//   modem.Install(mgr);                      // or Install(mgr, kAllServices & ~kNetService)
//   StorePluginManager(&mgr);                // then create the plug-in / service
//   modem.Store(SMS_MEM_SM, smssim::IncomingRecord("+4912", "hi"));   // already on the SIM
//   modem.PlanSend(smssim::SendPlan::Failed());                       // first part fails
//   modem.Receive(smssim::IncomingRecord("+4913", "new"));            // stored + event 20403
//   modem.Refuse("SMSDeleteMsg", 1);                                  // next delete fails
//   modem.LoseDevice();  ...  modem.RestoreDevice();
//   ASSERT_TRUE(modem.WaitIdle());            // every event so far has been delivered
//   EXPECT_EQ(modem.Log().Count("SMSReadMsg"), 2);
//
// Events go to the registered sinks on the simulator's own event thread, one at a time:
// device events (6 SIM state, 8 available, 9/6601/6604 lost) to the IDeviceMgr sinks, the
// network status (4) to the INetService sinks, messaging events (20401-20409) to the
// IQuenloService sinks. After a DeRegister returns, that sink is called no more (a DeRegister
// from another thread waits for a call in progress to it, so that thread must not hold what
// the sink waits for). Sinks may call back into the modem. While the device is lost every device call fails (false, 0 or null); registering
// sinks still works. Operation names for Refuse and Log() are the interface operation names,
// the network service's two registrations being "Net.RegQuenloEvent" and
// "Net.DeRegQuenloEvent" (the enumerator's release is logged as "IStorageEnum::Release").
//
// Memories: storage indexes are assigned lowest free first, from 0. A read after
// SMSSetReadMode(0) with flag 0 marks an unread message read (the answer shows the status
// before the read). SIM-card operations fail while the SIM state is not 1 or the PIN state is
// neither 8 nor 1; a memory marked absent fails every operation and is not enumerated.
// Destroy the modem after the plug-in is gone; the event thread stops first.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakePluginMgr.h"
#include "SimCallLog.h"
#include "SimEventThread.h"
#include "SimRecords.h"
#include "model/HostRecords.h"
#include "platform/HostInterfaces.h"

namespace smssim {

class SimQuenloService;
class SimDeviceMgr;
class SimNetService;
class SimDeviceInfo;
class SimStorageEnum;

enum SimService : unsigned {
    kQuenloService = 1,
    kDeviceMgr = 2,
    kNetService = 4,
    kDeviceInfo = 8,
    kAllServices = 15,
};

// Which registered sinks an event goes to.
enum class SimChannel { Device, Net, Quenlo };

// The device's answer to one SMSSendMsg.
struct SendPlan {
    enum Kind { kAnswer, kRefuse, kHold };
    Kind kind = kAnswer;
    int result = 0;  // of event 20407: 0 sent, other values failed
    std::chrono::milliseconds delay{0};

    // Taken; event 20407 with 0 after delay.
    static SendPlan Sent(std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Taken; event 20407 with result (non-zero) after delay.
    static SendPlan Failed(int result = 1,
                           std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // SMSSendMsg answers false; no event.
    static SendPlan Refused();
    // Taken; no event until AnswerHeld (never, to test a time-out).
    static SendPlan Held();
};

struct SimEvent {
    SimChannel channel;
    unsigned id;
    int value;  // the integer of events 4, 6, 20404 and 20407; memory of 20403; else 0
    int index;  // storage index of 20403; else 0
};

struct SavedPart {
    int memory;
    int index;
    SMS_PARAM part;
};

class SimModem {
public:
    SimModem();
    ~SimModem();
    SimModem(const SimModem&) = delete;
    SimModem& operator=(const SimModem&) = delete;

    // ---- services
    // Registers the chosen services under their GUID texts and ids; the others stay absent.
    void Install(FakePluginMgr& mgr, unsigned services = kAllServices);
    void Uninstall(FakePluginMgr& mgr, unsigned services = kAllServices);
    IQuenloService* Quenlo();
    IDeviceMgr* DeviceMgr();
    INetService* Net();
    IDeviceInfo* DeviceInfo();

    // ---- device, SIM and network (answers of the status queries; no event)
    void SetDeviceStatus(int status);  // GetDeviceStatus while present; default 3
    void SetSystemMode(int mode);      // default 0
    void SetBusy(bool busy);           // default false
    void SetSimState(int state);       // GetSimStatus; default 1
    void SetPinState(int state);       // GetPinStatus; default 8
    void SetServerStatus(int status);  // GetServerStatus; default 2
    void SetNetworkCode(const std::string& code);  // GetNetworkInfo; default "00101"
    // The host's network record is larger than the part the library reads. With a size set,
    // GetNetworkInfo writes that many bytes, after noting whether the record it was handed
    // was cleared over all of them (bytes 0-71 and from 137 on zero, byte 136 one). 0, the
    // default: only the network code is written.
    void SetNetworkRecordSize(size_t bytes);
    int UnclearedNetworkRecords() const;  // records handed over not cleared so
    // The same, announced: event 6 with the state / event 4 with the status.
    void ChangeSimState(int state);
    void ChangeServerStatus(int status);
    // Lost: every call fails, pending and held send results are dropped, event id is sent.
    void LoseDevice(unsigned eventId = 9);
    // Back: event 8, then (ready) 20408 messaging ready.
    void RestoreDevice(bool ready = true);
    bool IsLost() const;

    // ---- memories (SMS_MEM_SM, SMS_MEM_ME)
    void SetCapacity(int memory, int total);  // defaults: SIM 20, device memory 50
    void SetMemoryPresent(int memory, bool present);
    // Puts a message on the device without an event; its storage index, -1 when full.
    int Store(int memory, const SMReadRecord& record);
    bool StoreAt(int memory, int index, const SMReadRecord& record);
    // The list shows storage index `index` as `listedAs`; SMSReadMsg of listedAs reads the
    // message and rewrites the index it is given to `index`.
    void AliasIndex(int memory, int index, int listedAs);
    bool Message(int memory, int index, SMReadRecord* out) const;
    std::vector<int> Indexes(int memory) const;
    int Count(int memory) const;
    void ClearMemory(int memory);
    int ReadMode() const;                   // last SMSSetReadMode; starts at 1
    std::vector<SavedPart> SavedParts() const;  // every part SMSSaveMsg stored
    int OutstandingLists() const;           // SMSGetMsgList arrays not yet freed
    int BadListFrees() const;               // frees of an unknown or already freed array
    int EnumsOutstanding() const;           // enumerators handed out and not released
    int BadEnumReleases() const;            // second releases of an enumerator

    // ---- arrivals (no effect while lost)
    // Stores the message and announces it (20403 with the memory and index); a full memory
    // announces 20404 instead. The index, or -1.
    int Receive(const SMReadRecord& record, int memory = SMS_MEM_ME);
    // The parts of one concatenated message, texts[k] being part k + 1; delivered in order
    // (1-based part numbers; empty: 1..n). The indexes in delivery order.
    std::vector<int> ReceiveConcatenated(const std::string& number,
                                         const std::vector<std::string>& texts, int reference,
                                         const std::vector<int>& order = {},
                                         int memory = SMS_MEM_ME);
    void DeliverStatusReport(const SMReadRecord& record, unsigned eventId = 20401);
    void DeliverBroadcast(int reference, int number, int total, int page, const std::string& text);
    void DeliverMemoryFull(int memory);  // 20404
    void DeliverReady();                 // 20408
    // Any event, in any state; data is copied (null with size 0 passes a null pointer).
    void Deliver(SimChannel channel, unsigned id, const void* data, size_t size,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    void DeliverInt(SimChannel channel, unsigned id, int value);

    // ---- sending
    void PlanSend(const SendPlan& plan);   // outcomes of the next SMSSendMsg calls, in order
    void SetDefaultSend(const SendPlan& plan);  // when no plan is queued; default Sent()
    bool AnswerHeld(int result = 0);       // answers the oldest held part; false: none held
    int HeldCount() const;
    std::vector<SMS_PARAM> SentParts() const;  // parts the device took, in order
    int SentCount() const;
    std::vector<int> SendOptions() const;  // SMSSetSendOption values

    // ---- settings record (SMSGetSetting / SMSSetSetting)
    void SetSmsSetting(const SMS_SETTING& setting);
    SMS_SETTING SmsSetting() const;
    int SettingWrites() const;

    // ---- calls, refusals, events
    SimCallLog& Log() { return m_log; }
    void Refuse(const std::string& operation, int times = -1) { m_log.Refuse(operation, times); }
    // True once every event posted so far (delayed ones too) has been delivered.
    bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    std::vector<SimEvent> Events() const;  // every event delivered (sinks returned), in order
    int EventCount(unsigned id) const;
    int SinkCount(SimChannel channel) const;

private:
    friend class SimQuenloService;
    friend class SimDeviceMgr;
    friend class SimNetService;
    friend class SimDeviceInfo;
    friend class SimStorageEnum;

    // Tag of the send results on the event thread, so that a lost device can drop them.
    static constexpr int kSendTag = 1;

    struct Memory {
        bool present = true;
        int capacity = 0;
        std::map<int, SMReadRecord> messages;  // by storage index
        std::map<int, int> aliases;            // listed index -> storage index
    };
    struct IndexArray {
        std::unique_ptr<int32_t[]> indexes;
        size_t count;
    };

    // All below: m_mutex held by the caller.
    Memory* MemoryLocked(int memory);
    const Memory* MemoryLocked(int memory) const;
    bool UsableLocked(int memory) const;  // present, and for the SIM: SIM and PIN ready
    int FreeIndexLocked(const Memory& m) const;
    void PostLocked(SimChannel channel, unsigned id, std::vector<unsigned char> data,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(0), int tag = 0);
    void PostIntLocked(SimChannel channel, unsigned id, int value,
                       std::chrono::milliseconds delay = std::chrono::milliseconds(0), int tag = 0);

    // Sink registry, called by the services; each sink is kept as the void* of its own
    // interface type, which the channel tells.
    std::vector<void*>& SinksLocked(SimChannel channel);
    void AddSink(SimChannel channel, void* sink);
    void RemoveSink(SimChannel channel, void* sink);
    // Runs on the event thread.
    void DeliverNow(SimChannel channel, unsigned id, std::vector<unsigned char>& data);

    mutable std::mutex m_mutex;
    std::condition_variable m_deliveryDone;
    SimCallLog m_log;
    Memory m_memory[2];
    int m_deviceStatus = 3;
    int m_systemMode = 0;
    bool m_busy = false;
    int m_simState = 1;
    int m_pinState = 8;
    int m_serverStatus = 2;
    std::string m_networkCode = "00101";
    size_t m_networkRecordSize = 0;
    int m_unclearedNetworkRecords = 0;
    bool m_lost = false;
    int m_readMode = 1;
    SMS_SETTING m_setting;
    int m_settingWrites = 0;
    std::vector<int> m_sendOptions;
    std::deque<SendPlan> m_plans;
    SendPlan m_defaultSend;
    std::vector<SMS_PARAM> m_sent;
    int m_held = 0;
    std::vector<SavedPart> m_saved;
    std::map<const int32_t*, IndexArray> m_lists;  // handed out
    std::vector<IndexArray> m_retired;  // freed; kept (poisoned) so no address is reused
    int m_badFrees = 0;
    std::vector<std::unique_ptr<SimStorageEnum>> m_enums;
    int m_enumsReleased = 0;
    int m_badEnumReleases = 0;
    std::vector<void*> m_sinks[3];  // by SimChannel
    const void* m_delivering = nullptr;  // sink being called on the event thread
    std::vector<SimEvent> m_events;

    std::unique_ptr<SimQuenloService> m_quenlo;
    std::unique_ptr<SimDeviceMgr> m_deviceMgr;
    std::unique_ptr<SimNetService> m_net;
    std::unique_ptr<SimDeviceInfo> m_deviceInfo;
    // Last, so that it stops before anything it delivers from dies.
    SimEventThread m_thread;
};

}  // namespace smssim
