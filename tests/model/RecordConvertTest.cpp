// Device records into message records, rule by rule, and the log line of a read record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/StringFunctions.h"
#include "model/RecordConvert.h"
#include "model/SMSRecordImpl.h"
#include "platform/HostLookup.h"
#include "sim/FakePluginMgr.h"
#include "sim/SimModem.h"
#include "sim/SimRecords.h"

namespace {

// The device-information service (system mode) for the priority rule.
class ConvertTest : public ::testing::Test {
protected:
    // The conversion finds the device-information service through the globally stored manager, so
    // the service is installed and the manager published before a test body runs. Mode 1 is the
    // one in which a read record keeps its device priority. In the other modes tested the
    // example's priority 2 would come out as 4.
    void SetUp() override {
        modem.Install(manager, smssim::kDeviceInfo);
        modem.SetSystemMode(1);
        StorePluginManager(&manager);
    }
    // The stored pointer refers to a member of this fixture, which dies with the test, so it is
    // taken back here before it can dangle.
    void TearDown() override { StorePluginManager(nullptr); }

    // Declared before the modem that is installed into it, so it is constructed first and
    // destroyed last.
    smssim::FakePluginMgr manager;
    smssim::SimModem modem;
};

// Read record of 2000-01-05 09:03:07 from +123, "Hi", status 0, type 0, class 0,
// concatenation 7/2/1, priority 2.
SMReadRecord Example() {
    // Starting from the cleared record leaves the reserved fields zero. Its one non-zero value,
    // class 4, is replaced by 0 below.
    SMReadRecord r = MakeClearedReadRecord();
    r.year = 2000;
    r.month = 1;
    r.day = 5;
    r.hour = 9;
    r.minute = 3;
    r.second = 7;
    r.status = 0;
    r.enType = 0;
    r.msgClass = 0;
    r.MR = 7;
    r.TotalPack = 2;
    r.Pack = 1;
    r.priority = 2;
    smssim::SetNumberField(r.number, sizeof(r.number), "+123");
    smssim::SetTextField(r.content, SMS_CONTENT_UNITS, "Hi");
    return r;
}

// Saved part of 2011-12-31 23:59:58 for +4930, "part", status 3, type 0, concatenation 9/3/2,
// priority 3. The date, number, text and concatenation differ from those of Example().
SMS_PARAM ExamplePart() {
    SMS_PARAM p = MakeFreshSmsParam();
    p.year = 2011;
    p.month = 12;
    p.day = 31;
    p.hour = 23;
    p.minute = 59;
    p.second = 58;
    p.status = 3;
    p.enType = 0;
    p.MR = 9;
    p.TotalPack = 3;
    p.Pack = 2;
    p.priority = 3;
    smssim::SetNumberField(p.number, sizeof(p.number), "+4930");
    smssim::SetTextField(p.content, SMS_CONTENT_UNITS, "part");
    return p;
}

// A target whose every field carries a marker, so that untouched fields show.
CSMSRecordImpl Marked() {
    // The markers lie outside the values the conversions produce: a class is accepted up to 4, for
    // instance, so a 55 afterwards proves that the field was not written. Number, content, time
    // and concatenation values carry no marker, so the tests cannot tell an untouched one that
    // way.
    CSMSRecordImpl t(555);
    t.SetInitialPosition(98);
    t.SetPosition(99);
    t.SetUnread(77);
    t.SetSendResult(66);
    t.SetMsgClass(55);
    t.SetMsgType(44);
    t.SetPriority(33);
    return t;
}

std::string Utf8(const unsigned short* text) { return WideToMultiByte(text, CP_UTF8_PAGE); }

TEST_F(ConvertTest, ExampleReceivedMessageForTheLocalStore) {
    const SMReadRecord r = Example();
    CSMSRecordImpl t = Marked();
    SMReadRecordToRecord(&r, &t, SMS_TARGET_LOCAL);
    EXPECT_EQ(t.GetPosition(), 1);
    EXPECT_EQ(t.GetInitialPosition(), 1);
    EXPECT_EQ(t.GetUnread(), 1);
    EXPECT_EQ(Utf8(t.GetTime()), "20000105090307");
    EXPECT_EQ(Utf8(t.GetNumber()), "+123");
    EXPECT_EQ(Utf8(t.GetContent()), "Hi");
    EXPECT_EQ(t.GetMsgClass(), 0);
    EXPECT_EQ(t.GetMsgType(), 0);
    int ref = 0, total = 0, part = 0;
    t.GetLongMsgInfo(&ref, &total, &part);
    EXPECT_EQ(ref, 7);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(t.GetPriority(), 2);
    EXPECT_EQ(t.GetSendResult(), 66);  // untouched
    EXPECT_EQ(t.GetID(), 555);         // never set by the conversion
}

// Status 0 and 1 mean received (initial position 1), 2 and 3 mean outgoing (initial position 0).
// The target kind then picks the box: 0 is the SIM card (7 or 6), 1 device memory (9 or 8), 2 the
// local store (1 or 0). These numbers differ from the store numbers of StoreName. A kind outside 0
// to 2 counts as local, as {0, 7, 1, 1} shows, while a status outside 0 to 3 leaves both positions
// alone.
TEST_F(ConvertTest, BoxByStatusAndTargetKind) {
    struct Row {
        int status;
        int kind;
        int initial;
        int position;  // 98 / 99: unchanged
    } rows[] = {
        {0, 2, 1, 1}, {1, 2, 1, 1}, {0, 0, 1, 7}, {1, 0, 1, 7},   {0, 1, 1, 9},  {1, 1, 1, 9},
        {2, 2, 0, 0}, {3, 2, 0, 0}, {2, 0, 0, 6}, {3, 0, 0, 6},   {2, 1, 0, 8},  {3, 1, 0, 8},
        {0, 7, 1, 1}, {3, -1, 0, 0}, {5, 2, 98, 99}, {4, 0, 98, 99}, {-1, 1, 98, 99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("status " + std::to_string(row.status) + " kind " + std::to_string(row.kind));
        SMReadRecord r = Example();
        r.status = row.status;
        CSMSRecordImpl t = Marked();
        SMReadRecordToRecord(&r, &t, row.kind);
        EXPECT_EQ(t.GetInitialPosition(), row.initial);
        EXPECT_EQ(t.GetPosition(), row.position);

        // Both converters must place an ordinary message alike, so the saved part runs through the
        // same row with the same expectations.
        SMS_PARAM p = ExamplePart();
        p.status = row.status;
        CSMSRecordImpl u = Marked();
        SMSParamToRecord(&p, &u, row.kind);
        EXPECT_EQ(u.GetInitialPosition(), row.initial);
        EXPECT_EQ(u.GetPosition(), row.position);
    }
}

// Status 0 and 1 decide the unread flag and leave the send result alone. Status 2 and 3 do the
// reverse, with 2 giving send result 1 and 3 giving 0. An unknown status touches neither, yet the
// time is still written, as fourteen zeros instead of the record's date.
TEST_F(ConvertTest, ReadAndSendStateByStatus) {
    struct Row {
        int status;
        int unread;      // 77: untouched
        int sendResult;  // 66: untouched
        const char* time;
    } rows[] = {
        {0, 1, 66, "20000105090307"},  {1, 0, 66, "20000105090307"},
        {2, 77, 1, "20000105090307"},  {3, 77, 0, "20000105090307"},
        {5, 77, 66, "00000000000000"}, {-3, 77, 66, "00000000000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        SMReadRecord r = Example();
        r.status = row.status;
        CSMSRecordImpl t = Marked();
        SMReadRecordToRecord(&r, &t, SMS_TARGET_ME);
        EXPECT_EQ(t.GetUnread(), row.unread);
        EXPECT_EQ(t.GetSendResult(), row.sendResult);
        EXPECT_EQ(Utf8(t.GetTime()), row.time);
    }
}

// Both ends of the range are covered: 0 and 4 are copied, whereas -1 and 5 leave the marker 55 in
// place instead of being clamped.
TEST_F(ConvertTest, ClassIsTakenOnlyFromZeroToFour) {
    struct Row {
        int deviceClass;
        int expected;
    } rows[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 55}, {9, 55}, {-1, 55}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.deviceClass);
        SMReadRecord r = Example();
        r.msgClass = row.deviceClass;
        CSMSRecordImpl t = Marked();
        SMReadRecordToRecord(&r, &t, SMS_TARGET_LOCAL);
        EXPECT_EQ(t.GetMsgClass(), row.expected);
    }
    // A saved part has no class: the target keeps its own.
    SMS_PARAM p = ExamplePart();
    CSMSRecordImpl u = Marked();
    SMSParamToRecord(&p, &u, SMS_TARGET_LOCAL);
    EXPECT_EQ(u.GetMsgClass(), 55);
}

// A report gets initial position 5, and its send result tells whether the content is non-empty,
// overriding the status: "x" with status 3 gives 1, where the status alone would give 0. In the
// local store a report goes to position 1 even with status 3; on the SIM card and in device memory
// the box still follows the status. Voice mail ends with an empty time, broadcasts go to 10 in
// both positions even from the SIM card, and an unknown type falls back to 0.
TEST_F(ConvertTest, TypeRules) {
    struct Row {
        const char* name;
        int enType;
        int status;
        int kind;
        const char* content;
        int type;
        int position;
        int initial;
        int sendResult;
        const char* time;
    } rows[] = {
        {"ordinary", 0, 0, 2, "Hi", 0, 1, 1, 66, "20000105090307"},
        {"report local empty", 1, 0, 2, "", 1, 1, 5, 0, "20000105090307"},
        {"report local text", 1, 0, 2, "delivered", 1, 1, 5, 1, "20000105090307"},
        {"report sent box local", 1, 3, 2, "", 1, 1, 5, 0, "20000105090307"},
        {"report SIM", 1, 0, 0, "", 1, 7, 5, 0, "20000105090307"},
        {"report device memory sent", 1, 3, 1, "x", 1, 8, 5, 1, "20000105090307"},
        {"mms", 2, 0, 2, "Hi", 2, 1, 1, 66, "20000105090307"},
        {"voice mail", 3, 0, 2, "Hi", 3, 1, 1, 66, ""},
        {"broadcast", 4, 0, 0, "Hi", 4, 10, 10, 66, "20000105090307"},
        {"unknown type", 7, 0, 2, "Hi", 0, 1, 1, 66, "20000105090307"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SMReadRecord r = Example();
        r.enType = row.enType;
        r.status = row.status;
        smssim::SetTextField(r.content, SMS_CONTENT_UNITS, row.content);
        CSMSRecordImpl t = Marked();
        SMReadRecordToRecord(&r, &t, row.kind);
        EXPECT_EQ(t.GetMsgType(), row.type);
        EXPECT_EQ(t.GetPosition(), row.position);
        EXPECT_EQ(t.GetInitialPosition(), row.initial);
        EXPECT_EQ(t.GetSendResult(), row.sendResult);
        EXPECT_EQ(Utf8(t.GetTime()), row.time);
    }
}

// In mode 1 the priorities 1 to 3 pass through and others become 0. In another mode, or without
// the service, the result is 4 whatever the record says, so {-1, 0} gives 4 and not 0.
TEST_F(ConvertTest, ReadRecordPriorityFollowsTheSystemMode) {
    struct Row {
        int mode;  // -1: no device-information service
        int devicePriority;
        int expected;
    } rows[] = {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 0, 0},  {1, 7, 0}, {1, -1, 0},
                {0, 2, 4}, {2, 2, 4}, {5, 2, 4}, {-1, 2, 4}, {-1, 0, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + " priority " +
                     std::to_string(row.devicePriority));
        if (row.mode < 0)
            modem.Uninstall(manager, smssim::kDeviceInfo);
        else
            modem.SetSystemMode(row.mode);
        SMReadRecord r = Example();
        r.priority = row.devicePriority;
        CSMSRecordImpl t = Marked();
        SMReadRecordToRecord(&r, &t, SMS_TARGET_LOCAL);
        EXPECT_EQ(t.GetPriority(), row.expected);
        // Puts the service back so that the next row starts from the fixture's state. Rows with a
        // mode of 0 or more set that mode themselves.
        if (row.mode < 0) modem.Install(manager, smssim::kDeviceInfo);
    }
}

TEST_F(ConvertTest, SavedPartRules) {
    SMS_PARAM p = ExamplePart();
    CSMSRecordImpl t = Marked();
    SMSParamToRecord(&p, &t, SMS_TARGET_SIM);
    EXPECT_EQ(t.GetPosition(), 6);
    EXPECT_EQ(t.GetInitialPosition(), 0);
    EXPECT_EQ(t.GetSendResult(), 0);
    EXPECT_EQ(Utf8(t.GetTime()), "20111231235958");
    EXPECT_EQ(Utf8(t.GetNumber()), "+4930");
    EXPECT_EQ(Utf8(t.GetContent()), "part");
    EXPECT_EQ(t.GetMsgType(), 0);
    int ref = 0, total = 0, part = 0;
    t.GetLongMsgInfo(&ref, &total, &part);
    EXPECT_EQ(ref, 9);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(part, 2);
    EXPECT_EQ(t.GetID(), 555);

    // A status report stored locally: inbox, initial position 1 (not 5).
    p.enType = 1;
    p.status = 0;
    // SMReadRecordToRecord gives a report initial position 5, this converter 1. The difference is
    // expected here, so the two report rules cannot simply be shared.
    CSMSRecordImpl report = Marked();
    SMSParamToRecord(&p, &report, SMS_TARGET_LOCAL);
    EXPECT_EQ(report.GetPosition(), 1);
    EXPECT_EQ(report.GetInitialPosition(), 1);
    EXPECT_EQ(report.GetSendResult(), 1);  // its content is not empty
    EXPECT_EQ(report.GetMsgType(), 1);

    // The part's own priority, without asking the device (mode 0 here).
    modem.SetSystemMode(0);
    // Values outside 0 to 4 become 4 here, whereas a read record in mode 1 turns them into 0. The
    // rows 1 and 3 also show that the mode is not consulted, since mode 0 would have made them 4.
    struct Row {
        int priority;
        int expected;
    } rows[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {9, 4}, {-1, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.priority);
        SMS_PARAM q = ExamplePart();
        q.priority = row.priority;
        CSMSRecordImpl u = Marked();
        SMSParamToRecord(&q, &u, SMS_TARGET_ME);
        EXPECT_EQ(u.GetPriority(), row.expected);
    }
}

TEST_F(ConvertTest, TextFieldsWithoutTerminatorAreReadWithinTheirFields) {
    // Heap copies, so that AddressSanitizer sees any read past the record.
    std::unique_ptr<SMReadRecord> r(new SMReadRecord(Example()));
    // The number field is filled to its last byte and the bytes behind it are made non-zero.
    // AddressSanitizer does not notice a read that strays into a neighbouring field of the same
    // record, but such a read would make the text longer than 33 characters.
    std::memset(r->number, '9', sizeof(r->number));
    std::memset(r->reserved56, 'X', sizeof(r->reserved56));
    r->padding77 = 'Y';
    for (unsigned short& u : r->content) u = 'a';
    r->reserved400 = 0x00620062;  // would read as "bb" after the content
    CSMSRecordImpl t;
    SMReadRecordToRecord(r.get(), &t, SMS_TARGET_LOCAL);
    EXPECT_EQ(Utf8(t.GetNumber()), std::string(33, '9'));
    EXPECT_EQ(Utf8(t.GetContent()), std::string(161, 'a'));

    std::unique_ptr<SMS_PARAM> p(new SMS_PARAM(ExamplePart()));
    std::memset(p->number, '8', sizeof(p->number));
    for (unsigned short& u : p->content) u = 'c';
    std::memset(p->reserved374, 'Z', sizeof(p->reserved374));
    CSMSRecordImpl u;
    SMSParamToRecord(p.get(), &u, SMS_TARGET_LOCAL);
    EXPECT_EQ(Utf8(u.GetNumber()), std::string(33, '8'));
    EXPECT_EQ(Utf8(u.GetContent()), std::string(161, 'c'));

    // The log line reads the same unterminated fields and must stop at the same limits, 33 and
    // 161.
    smstest::TraceCapture trace;
    const int id = 4;
    LogSMReadRecord(r.get(), &id);
    ASSERT_EQ(trace.Lines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the line begins with this text. "; Time=" right after the content proves that nothing from
    // the next field slipped in.
    const std::string line = trace.Lines()[0].text;
    EXPECT_EQ(line.rfind("ID=4; Number=" + std::string(33, '9') + "; Content=" +
                             std::string(161, 'a') + "; Time=",
                         0),
              0u)
        << line;
}

TEST_F(ConvertTest, NullRecordOrTargetDoesNothing) {
    const SMReadRecord r = Example();
    const SMS_PARAM p = ExamplePart();
    CSMSRecordImpl t = Marked();
    SMReadRecordToRecord(nullptr, &t, SMS_TARGET_LOCAL);
    SMSParamToRecord(nullptr, &t, SMS_TARGET_LOCAL);
    EXPECT_EQ(t.GetPosition(), 99);
    // Nothing can be read back without a target, so these two calls pass simply by returning.
    SMReadRecordToRecord(&r, nullptr, SMS_TARGET_LOCAL);
    SMSParamToRecord(&p, nullptr, SMS_TARGET_LOCAL);
    smstest::TraceCapture trace;
    const int id = 1;
    LogSMReadRecord(nullptr, &id);
    EXPECT_TRUE(trace.Lines().empty());
}

// Uses no fixture, as the log line is built without a stored plug-in manager. An ordinary message
// ends with its concatenation values padded to two places ("MR= 0", "MR=65"). Report, MMS and
// voice mail end with the type name and a semicolon, and a broadcast ends after the time. A status
// outside 0 to 3 logs a zero date with the year padded to four places, hence "Time=   0 0 0 0 0
// 0".
TEST(RecordLog, OneLinePerRecordByType) {
    struct Row {
        const char* name;
        int id;
        int status;
        int enType;
        const char* content;
        int mr, total, pack;
        const char* line;
    } rows[] = {
        {"ordinary", 3, 0, 0, "Hi", 0, 0, 0,
         "ID=3; Number=+123; Content=Hi; Time=2000 1 5 9 3 7; "
         "enType=SMS_IDENTIFYER_ORDINARILY; MR= 0,TotalPack= 0,Pack= 0"},
        {"concatenated", 12, 1, 0, "Hi", 65, 3, 2,
         "ID=12; Number=+123; Content=Hi; Time=2000 1 5 9 3 7; "
         "enType=SMS_IDENTIFYER_ORDINARILY; MR=65,TotalPack= 3,Pack= 2"},
        {"empty content", 0, 3, 0, "", 0, 0, 0,
         "ID=0; Number=+123; Content=; Time=2000 1 5 9 3 7; "
         "enType=SMS_IDENTIFYER_ORDINARILY; MR= 0,TotalPack= 0,Pack= 0"},
        {"report", 3, 0, 1, "Hi", 0, 0, 0,
         "ID=3; Number=+123; Content=Hi; Time=2000 1 5 9 3 7; enType=SMS_IDENTIFYER_REPORT;"},
        {"mms", 3, 0, 2, "Hi", 0, 0, 0,
         "ID=3; Number=+123; Content=Hi; Time=2000 1 5 9 3 7; enType=SMS_IDENTIFYER_MMS_NOTIFY;"},
        {"voice mail", 3, 0, 3, "Hi", 0, 0, 0,
         "ID=3; Number=+123; Content=Hi; Time=2000 1 5 9 3 7; enType=SMS_IDENTIFYER_VOICE_MAIL;"},
        {"broadcast", 3, 0, 4, "Hi", 1, 2, 1, "ID=3; Number=+123; Content=Hi; Time=2000 1 5 9 3 7"},
        {"status 7", -2, 7, 4, "Hi", 0, 0, 0, "ID=-2; Number=+123; Content=Hi; Time=   0 0 0 0 0 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SMReadRecord r = Example();
        r.status = row.status;
        r.enType = row.enType;
        r.MR = static_cast<uint8_t>(row.mr);
        r.TotalPack = static_cast<uint8_t>(row.total);
        r.Pack = static_cast<uint8_t>(row.pack);
        smssim::SetTextField(r.content, SMS_CONTENT_UNITS, row.content);
        smstest::TraceCapture trace;
        LogSMReadRecord(&r, &row.id);
        // An assertion that ends the test, because the checks below index the first line.
        ASSERT_EQ(trace.Lines().size(), 1u);
        EXPECT_EQ(trace.Lines()[0].text, row.line);
        EXPECT_EQ(trace.Lines()[0].module, "SMSSERVICE");
        EXPECT_EQ(trace.Lines()[0].level, 2);
    }
}

}  // namespace
