// The settings object as the host drives it: every device-record operation reads the whole
// record, and a setter writes it back with exactly its own field changed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "common/StringFunctions.h"
#include "model/SMSSettingImpl.h"
#include "model/SMSSettingRecord.h"
#include "platform/HostLookup.h"
#include "sim/FakePluginMgr.h"

namespace {

// A device communication service that keeps one settings record.
class SettingsDevice : public IQuenloService {
public:
    // What an accepted read returns and an accepted write replaces. Tests also edit it directly to
    // put the device into a given state.
    SMS_SETTING stored{};
    // A refused call is still logged, but returns false and leaves both the stored record and the
    // caller's record alone.
    bool refuseRead = false;
    bool refuseWrite = false;
    std::vector<SMS_SETTING> readsAsked;  // the record as handed to each read
    std::vector<SMS_SETTING> writes;      // every record handed to a write

    bool RegQuenloEvent(IQuenloEvent*) override { return true; }
    bool DeRegQuenloEvent(IQuenloEvent*) override { return true; }
    bool SMSSaveMsg(int, SMS_PARAM*, int*, int*) override { return false; }
    bool SMSReadNewMsg(int, int, SMReadRecord*, int*) override { return false; }
    bool SMSReadMsg(int, int*, SMReadRecord*, int, int*) override { return false; }
    bool SMSDeleteMsg(int, int, int*) override { return false; }
    bool SMSSetSetting(SMS_SETTING* setting, int*) override {
        writes.push_back(*setting);
        if (refuseWrite) return false;
        stored = *setting;
        return true;
    }
    bool SMSGetSetting(SMS_SETTING* setting, int*) override {
        // Logged before the answer overwrites the caller's record, because what the caller passed
        // in would be lost afterwards.
        readsAsked.push_back(*setting);
        if (refuseRead) return false;
        *setting = stored;
        return true;
    }
    bool SMSSetSendOption(int, int*) override { return true; }
    bool SMSGetMsgList(int, SMS_MSGLIST*, int*) override { return false; }
    bool SMSFreeMsgList(int, SMS_MSGLIST*, int*) override { return true; }
    bool SMSGetStorageInfo(int, int*, int*, int*) override { return false; }
    bool SMSSendMsg(SMS_PARAM*, int*) override { return false; }
    bool SMSSetReadMode(int, int*) override { return true; }
};

SMS_SETTING DeviceRecord() {
    SMS_SETTING s;
    // Clears every byte, including the part of the number field behind its terminator, because
    // records are compared byte by byte.
    std::memset(&s, 0, sizeof(s));
    s.kind = 9;  // the read may leave another kind; it goes back unchanged
    s.sendPriority = 2;
    s.configValue = 77;
    s.configFlag = 1;
    // No setter under test owns this field. The non-zero value exposes a setter that builds a
    // fresh record instead of writing back the one it read.
    s.reserved13 = 0x5A;
    std::strcpy(s.center, "+441234567890");
    s.padding35 = 0;
    return s;
}

// Stricter than comparing fields: leftover bytes behind the terminator of the number count as a
// difference, so both records must be filled completely.
bool SameBytes(const SMS_SETTING& a, const SMS_SETTING& b) {
    return std::memcmp(&a, &b, sizeof(SMS_SETTING)) == 0;
}

class Settings : public ::testing::Test {
protected:
    // The service is registered and the manager stored before the settings object is fetched, so
    // each test starts with a reachable device and a known record.
    void SetUp() override {
        device.stored = DeviceRecord();
        manager.Register(kQuenloServiceGuid, kQuenloServiceId, static_cast<IQuenloService*>(&device));
        StorePluginManager(&manager);
        setting = CSMSSettingImpl::instance();
        ASSERT_NE(setting, nullptr);
    }
    // The manager is a member of the fixture and dies with it, so the stored pointer is reset here
    // and cannot reach into the next test.
    void TearDown() override {
        CSMSSettingImpl::Destroy();
        StorePluginManager(nullptr);
    }
    // Uses the same pair of ids as the registration in SetUp. The settings object stays, so a test
    // can watch it work without a device.
    void RemoveDevice() { manager.Unregister(kQuenloServiceGuid, kQuenloServiceId); }

    smssim::FakePluginMgr manager;
    SettingsDevice device;
    // Not owned by the fixture: this is the single shared object, which TearDown ends through
    // Destroy.
    ISMSSetting* setting = nullptr;
};

TEST_F(Settings, EveryReadStartsFromKindFourAndZeros) {
    int value = 0;
    unsigned short buffer[32];
    ASSERT_EQ(setting->GetConfigValue(&value), 0);
    ASSERT_EQ(setting->GetConfigFlag(&value), 0);
    ASSERT_EQ(setting->GetSendPriority(&value), 0);
    // This getter answers with a length, so success is zero or more, not exactly 0 as for the
    // others.
    ASSERT_GE(setting->GetSMSCenter(buffer, 32), 0);
    ASSERT_EQ(setting->SetConfigValue(5), 0);
    SMS_SETTING expected;
    ClearSettingForRead(&expected);
    ASSERT_EQ(expected.kind, 4);
    // Four getters and one setter make five reads, because a setter also reads the record before
    // it writes.
    ASSERT_EQ(device.readsAsked.size(), 5u);
    for (const SMS_SETTING& asked : device.readsAsked) EXPECT_TRUE(SameBytes(asked, expected));
}

struct SetterRow {
    const char* name;
    // Plain function pointers are enough because the lambdas in the table capture nothing.
    int (*apply)(ISMSSetting*);
    void (*change)(SMS_SETTING&);  // the one field the setter owns
};

TEST_F(Settings, SetterWritesBackTheRecordAsReadWithOnlyItsFieldChanged) {
    // Two rows change the value on the way: a flag of 5 is stored as 1, and a number of 25 digits
    // is cut to its first 20.
    const SetterRow rows[] = {
        {"SetSendPriority(3)", [](ISMSSetting* s) { return s->SetSendPriority(3); },
         [](SMS_SETTING& r) { r.sendPriority = 3; }},
        {"SetConfigValue(-8)", [](ISMSSetting* s) { return s->SetConfigValue(-8); },
         [](SMS_SETTING& r) { r.configValue = -8; }},
        {"SetConfigFlag(0)", [](ISMSSetting* s) { return s->SetConfigFlag(0); },
         [](SMS_SETTING& r) { r.configFlag = 0; }},
        {"SetConfigFlag(5)", [](ISMSSetting* s) { return s->SetConfigFlag(5); },
         [](SMS_SETTING& r) { r.configFlag = 1; }},
        {"SetSMSCenter(+123)",
         [](ISMSSetting* s) { return s->SetSMSCenter(W("+123").c_str()); },
         [](SMS_SETTING& r) {
             // The setter has to clear the whole field. Copying "+123" alone over "+441234567890"
             // would leave "34567890" behind the new terminator, and the byte comparison would see
             // it.
             std::memset(r.center, 0, sizeof(r.center));
             std::strcpy(r.center, "+123");
         }},
        {"SetSMSCenter(25 digits)",
         [](ISMSSetting* s) { return s->SetSMSCenter(W("1234567890123456789012345").c_str()); },
         [](SMS_SETTING& r) {
             std::memset(r.center, 0, sizeof(r.center));
             std::strcpy(r.center, "12345678901234567890");
         }},
    };
    for (const SetterRow& row : rows) {
        SCOPED_TRACE(row.name);
        // An accepted write replaces the stored record, so without this reset a row would start
        // from the change of the row before.
        device.stored = DeviceRecord();
        device.writes.clear();
        ASSERT_EQ(row.apply(setting), 0);
        ASSERT_EQ(device.writes.size(), 1u);
        SMS_SETTING expected = DeviceRecord();
        row.change(expected);
        // The expected record has kind 9, as the device returned it, and not the kind 4 that the
        // read was started with.
        EXPECT_TRUE(SameBytes(device.writes[0], expected));
    }
}

TEST_F(Settings, SetterAnswersFailureWhenTheDeviceRefusesTheWrite) {
    // Reads still succeed here, so the -1 comes from the write.
    device.refuseWrite = true;
    EXPECT_EQ(setting->SetSendPriority(3), -1);
    EXPECT_EQ(setting->SetConfigValue(1), -1);
    EXPECT_EQ(setting->SetConfigFlag(1), -1);
    EXPECT_EQ(setting->SetSMSCenter(W("+1").c_str()), -1);
    EXPECT_TRUE(SameBytes(device.stored, DeviceRecord()));
}

TEST_F(Settings, GettersReadTheirField) {
    int value = -1;
    EXPECT_EQ(setting->GetConfigValue(&value), 0);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(setting->GetConfigFlag(&value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(setting->GetSendPriority(&value), 0);
    EXPECT_EQ(value, 2);
    device.stored.configFlag = 0xFF;  // widened without sign
    EXPECT_EQ(setting->GetConfigFlag(&value), 0);
    // Reading the byte 0xFF as signed would give -1.
    EXPECT_EQ(value, 255);
}

TEST_F(Settings, FailedReadAnswersFailureAndTouchesNothing) {
    for (int missing = 0; missing < 2; ++missing) {
        SCOPED_TRACE(missing ? "no device service" : "read refused");
        if (missing)
            RemoveDevice();
        else
            device.refuseRead = true;
        int value = 12345;
        unsigned short buffer[8] = {'x', 0};
        EXPECT_EQ(setting->GetConfigValue(&value), -1);
        EXPECT_EQ(setting->GetConfigFlag(&value), -1);
        EXPECT_EQ(setting->GetSendPriority(&value), -1);
        EXPECT_EQ(value, 12345);
        EXPECT_EQ(setting->GetSMSCenter(buffer, 8), -1);
        // A failed read is also reported to a caller that only asks for the length, so -1 stays
        // distinct from a length of 0.
        EXPECT_EQ(setting->GetSMSCenter(nullptr, 0), -1);
        EXPECT_EQ(buffer[0], 'x');
        EXPECT_EQ(setting->SetSendPriority(1), -1);
        EXPECT_EQ(setting->SetConfigValue(1), -1);
        EXPECT_EQ(setting->SetConfigFlag(0), -1);
        EXPECT_EQ(setting->SetSMSCenter(W("+1").c_str()), -1);
        // The setters stop at the failed read. Writing anyway would send the device a record made
        // of zeros instead of its own values.
        EXPECT_TRUE(device.writes.empty());
        // The limit of 20 needs no device: it is the 21-byte number field less one for the
        // terminator.
        EXPECT_EQ(setting->GetSMSCenterMaxLength(&value), 0);
        EXPECT_EQ(value, 20);
    }
}

TEST_F(Settings, SetSMSCenterWithNullReadsNothing) {
    EXPECT_EQ(setting->SetSMSCenter(nullptr), -1);
    // Both logs are empty, so the null argument is turned down before the device is asked.
    EXPECT_TRUE(device.readsAsked.empty());
    EXPECT_TRUE(device.writes.empty());
}

// A size of zero or less, or a null buffer with any of the sizes tried, asks for the length alone.
// "+441234567890" gives 13, without the terminator.
TEST_F(Settings, GetSMSCenterSizeQueryNeverCopies) {
    unsigned short buffer[4] = {'a', 'b', 'c', 0};
    const int sizes[] = {0, -1, -100};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(setting->GetSMSCenter(buffer, size), 13);
        EXPECT_EQ(WString(buffer), W("abc"));
    }
    EXPECT_EQ(setting->GetSMSCenter(nullptr, 0), 13);
    EXPECT_EQ(setting->GetSMSCenter(nullptr, 21), 13);
}

// The answer is the number of units copied, at most size - 1 because the terminator takes one. For
// the 12 digits stored, size 13 holds them all, size 12 gives 11, and size 1 leaves room for the
// terminator only and gives 0.
TEST_F(Settings, GetSMSCenterCopiesWithinTheBuffer) {
    std::strcpy(device.stored.center, "123456789012");
    struct Row {
        int size;
        int expected;
        const char* text;
    } rows[] = {{21, 12, "123456789012"}, {13, 12, "123456789012"}, {12, 11, "12345678901"},
                {5, 4, "1234"},           {1, 0, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        // One unit more than the getter is told about, filled with a marker that has to survive
        // the call.
        std::vector<unsigned short> buffer(row.size + 1, 0xEEEE);
        EXPECT_EQ(setting->GetSMSCenter(buffer.data(), row.size), row.expected);
        EXPECT_EQ(WString(buffer.data()), W(row.text));
        EXPECT_EQ(buffer[row.size], 0xEEEE) << "wrote past the size";
    }
}

TEST_F(Settings, GetSMSCenterOfAFieldWithoutTerminatorStaysInTheField) {
    std::memset(device.stored.center, '7', sizeof(device.stored.center));
    // The different digit makes an overrun visible: the text has to be 21 sevens with no 8 behind
    // them.
    device.stored.padding35 = '8';
    unsigned short buffer[40] = {0};
    EXPECT_EQ(setting->GetSMSCenter(nullptr, 0), 21);
    EXPECT_EQ(setting->GetSMSCenter(buffer, 40), 21);
    EXPECT_EQ(WString(buffer), W("777777777777777777777"));
}

TEST_F(Settings, ReceiveModeFromTheSettingsStore) {
    struct Row {
        const char* ini;
        int answer;
        int mode;
    } rows[] = {
        {"", -1, 1},
        {"[SMSSERVICE]\nReceviceMode=\n", -1, 1},
        {"[SMSSERVICE]\nReceviceMode=0\n", 0, 0},
        {"[SMSSERVICE]\nReceviceMode=2\n", 0, 2},
        {"[OTHER]\nReceviceMode=0\n", -1, 1},
    };
    smstest::ScopedDataDir dir;
    RemoveDevice();  // needs no device
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ini);
        dir.WriteSettings(row.ini);
        // An impossible mode, so the check below proves that the call wrote the output even when
        // it answered -1.
        int mode = -77;
        EXPECT_EQ(setting->GetReceiveMode(&mode), row.answer);
        EXPECT_EQ(mode, row.mode);
    }
}

TEST_F(Settings, AutoCleanupFromTheSettingsStore) {
    smstest::ScopedDataDir dir;
    RemoveDevice();
    int days = 55;
    dir.WriteSettings("");
    EXPECT_EQ(setting->GetAutoCleanup(&days), -1);
    // Unlike GetReceiveMode, this getter supplies no default: on failure the caller's value stays.
    EXPECT_EQ(days, 55);
    dir.WriteSettings("[CBSSettingPlugin]\nAutoCleanup=30\n");
    EXPECT_EQ(setting->GetAutoCleanup(&days), 0);
    EXPECT_EQ(days, 30);
}

TEST(SettingsInstance, FirstCallsFromManyThreadsGetOneObject) {
    for (int round = 0; round < 20; ++round) {
        // Drops the object of the round before, so that each round tests creation again and not
        // just the lookup.
        CSMSSettingImpl::Destroy();
        std::atomic<bool> go{false};
        // Each thread writes only its own slot, and the slots are read after the joins, so no lock
        // is needed.
        std::vector<CSMSSettingImpl*> got(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < got.size(); ++i)
            threads.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                got[i] = CSMSSettingImpl::instance();
            });
        // The threads spin until this point, so that their first calls fall as close together as
        // possible.
        go = true;
        for (std::thread& t : threads) t.join();
        ASSERT_NE(got[0], nullptr);
        for (CSMSSettingImpl* p : got) EXPECT_EQ(p, got[0]);
        EXPECT_EQ(CSMSSettingImpl::instance(), got[0]);
    }
    CSMSSettingImpl::Destroy();
}

// The object is shared, so Release must not delete it as it does a heap record. Destroy is what
// ends its life.
TEST_F(Settings, ReleaseLeavesTheSingleObjectAlive) {
    setting->Release();
    EXPECT_EQ(CSMSSettingImpl::instance(), setting);
    EXPECT_EQ(setting->GetLastErrorCode(), 0);
    int value = 0;
    EXPECT_EQ(setting->GetConfigValue(&value), 0);  // a freed object shows under ASan
    EXPECT_EQ(value, 77);
}

TEST(SettingsInstance, DestroyForgetsTheObjectAndIsSafeTwice) {
    CSMSSettingImpl* first = CSMSSettingImpl::instance();
    ASSERT_NE(first, nullptr);
    CSMSSettingImpl::Destroy();
    CSMSSettingImpl::Destroy();
    // Not compared with the first pointer, since the allocator may hand out the same address
    // again. A working call shows that the new object is usable.
    CSMSSettingImpl* second = CSMSSettingImpl::instance();
    ASSERT_NE(second, nullptr);
    int max = 0;
    EXPECT_EQ(second->GetSMSCenterMaxLength(&max), 0);
    EXPECT_EQ(max, 20);
    CSMSSettingImpl::Destroy();
}

}  // namespace
