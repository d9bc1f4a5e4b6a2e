// The message record: its defaults, its setters, its time stamp and its copies.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/StringFunctions.h"
#include "model/SMSRecordImpl.h"
#include "model/TimeText.h"

namespace {

// Checks the record class by turning a whole record into one plain value and comparing such
// values. Read takes the snapshot through the interface's getters, Fill sets the fields from a
// single seed, and the tests compare snapshots from before and after an operation, so a field
// changed by mistake fails as surely as one that was missed. ForeignRecord answers with fixed
// values, which shows that copying works from the interface alone. Each test builds its own
// records, so the order of the tests does not matter.
struct Fields {
    std::string number, content, time;
    // The order of the members is relied on: expected values are written as plain brace lists, and
    // swapping two int members here would shift the numbers without an error from the compiler.
    int unread, initialPosition, position, sendResult, type, msgClass, id, longId, total,
        part, priority;
    // A member left out here would let a wrong getter or setter pass in every comparison, so a new
    // field has to be added to this chain as well.
    bool operator==(const Fields& o) const
    {
        return number == o.number && content == o.content && time == o.time &&
               unread == o.unread && initialPosition == o.initialPosition &&
               position == o.position && sendResult == o.sendResult && type == o.type &&
               msgClass == o.msgClass && id == o.id && longId == o.longId &&
               total == o.total && part == o.part && priority == o.priority;
    }
};

// Google Test picks this up to print both sides of a failed EXPECT_EQ. The three values after
// "long" are longId/total/part.
std::ostream& operator<<(std::ostream& os, const Fields& f)
{
    return os << "{" << f.number << "," << f.content << "," << f.time << ", unread "
              << f.unread << ", initial " << f.initialPosition << ", pos " << f.position
              << ", send " << f.sendResult << ", type " << f.type << ", class " << f.msgClass
              << ", id " << f.id << ", long " << f.longId << "/" << f.total << "/" << f.part
              << ", prio " << f.priority << "}";
}

// The texts are converted into strings that the snapshot owns, so it stays valid after the record
// is refilled. The tests that take a snapshot first and then change the record depend on this.
Fields Read(const ISMSRecord& r)
{
    Fields f;
    f.number = WideToMultiByte(r.GetNumber(), CP_UTF8_PAGE);
    f.content = WideToMultiByte(r.GetContent(), CP_UTF8_PAGE);
    f.time = WideToMultiByte(r.GetTime(), CP_UTF8_PAGE);
    f.unread = r.GetUnread();
    f.initialPosition = r.GetInitialPosition();
    f.position = r.GetPosition();
    f.sendResult = r.GetSendResult();
    f.type = r.GetMsgType();
    f.msgClass = r.GetMsgClass();
    f.id = r.GetID();
    r.GetLongMsgInfo(&f.longId, &f.total, &f.part);
    f.priority = r.GetPriority();
    return f;
}

// The offsets differ from field to field so that two mixed-up fields show. Seed 1 gives initial
// position 2, position 3, type 4, class 5, id 6, long message 7/8/9 and priority 10. Unread and
// send result are fixed at 1 and 0, the opposite of a new record's 0 and 1.
void Fill(ISMSRecord& r, int seed)
{
    r.SetNumber(W(("+49" + std::to_string(seed)).c_str()).c_str());
    r.SetContent(W(("text " + std::to_string(seed)).c_str()).c_str());
    r.SetTime(W("20240102030405").c_str());
    r.SetUnread(1);
    r.SetInitialPosition(seed + 1);
    r.SetPosition(seed + 2);
    r.SetSendResult(0);
    r.SetMsgType(seed + 3);
    r.SetMsgClass(seed + 4);
    r.SetID(seed + 5);
    r.SetLongMsgInfo(seed + 6, seed + 7, seed + 8);
    r.SetPriority(seed + 9);
}

// An implementation of the interface that is not the system's record.
class ForeignRecord : public ISMSRecord {
public:
    // Does nothing because the tests keep this object on the stack, where a delete would be an
    // error.
    void Release() override {}
    int GetLastErrorCode() override { return 0; }
    const unsigned short* GetNumber() const override { return number.c_str(); }
    void SetNumber(const unsigned short*) override {}
    const unsigned short* GetContent() const override { return content.c_str(); }
    void SetContent(const unsigned short*) override {}
    const unsigned short* GetTime() const override { return time.c_str(); }
    void SetTime(const unsigned short*) override {}
    int GetUnread() const override { return 1; }
    void SetUnread(int) override {}
    int GetInitialPosition() const override { return 5; }
    void SetInitialPosition(int) override {}
    int GetPosition() const override { return 7; }
    void SetPosition(int) override {}
    int GetSendResult() const override { return 0; }
    void SetSendResult(int) override {}
    int GetMsgType() const override { return 1; }
    void SetMsgType(int) override {}
    int GetID() const override { return 33; }
    void SetID(int) override {}
    void GetLongMsgInfo(int* a, int* b, int* c) const override { *a = 9; *b = 3; *c = 2; }
    void SetLongMsgInfo(int, int, int) override {}
    void UpdateTime() override {}
    int GetPriority() const override { return 2; }
    void SetPriority(int) override {}
    int GetMsgClass() const override { return 0; }
    void SetMsgClass(int) override {}
    void CopyFrom(const ISMSRecord*) override {}

    // The getters hand out pointers into these strings, so the pointers are good only while the
    // object lives.
    WString number = W("12345"), content = W("foreign"), time = W("20230405060708");
};

// Has to match the constants in ForeignRecord, in the member order of Fields: unread 1, initial
// position 5, position 7, send result 0, type 1, class 0, id 33, long message 9/3/2, priority 2.
const Fields kForeign{"12345", "foreign", "20230405060708", 1, 5, 7, 0, 1, 0, 33, 9, 3, 2, 2};

std::string FormatLocal(time_t t)
{
    tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return FormatTimeText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                          local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

TEST(Record, ConstructorsGiveTheirDefaults)
{
    struct Row {
        const char* name;
        CSMSRecordImpl record;
        Fields expected;
    };
    // Giving an id changes two fields against the default record: the id itself, with -1 stored as
    // it is, and the position, which becomes 4 while the initial position stays 2.
    const Row rows[] = {
        {"default", CSMSRecordImpl(), {"", "", "", 0, 2, 2, 1, 0, 3, 0, 0, 0, 0, 4}},
        {"id 7", CSMSRecordImpl(7), {"", "", "", 0, 2, 4, 1, 0, 3, 7, 0, 0, 0, 4}},
        {"id -1", CSMSRecordImpl(-1), {"", "", "", 0, 2, 4, 1, 0, 3, -1, 0, 0, 0, 4}},
        {"null source", CSMSRecordImpl(static_cast<const ISMSRecord*>(nullptr)),
         {"", "", "", 0, 2, 2, 1, 0, 3, 0, 0, 0, 0, 4}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Read(row.record), row.expected) << row.name;
        // Unset texts are empty, never null.
        ASSERT_NE(row.record.GetNumber(), nullptr) << row.name;
        ASSERT_NE(row.record.GetContent(), nullptr) << row.name;
        ASSERT_NE(row.record.GetTime(), nullptr) << row.name;
    }
}

TEST(Record, NullTextLeavesFieldEmptyTextEmptiesIt)
{
    CSMSRecordImpl r;
    Fill(r, 1);
    const Fields before = Read(r);
    r.SetNumber(nullptr);
    r.SetContent(nullptr);
    r.SetTime(nullptr);
    EXPECT_EQ(Read(r), before);

    // A pointer to a lone terminator is a real text of length zero, so it clears the field where a
    // null pointer is ignored.
    const unsigned short empty[] = {0};
    r.SetNumber(empty);
    r.SetContent(empty);
    r.SetTime(empty);
    Fields expected = before;
    expected.number = expected.content = expected.time = "";
    EXPECT_EQ(Read(r), expected);
}

TEST(Record, TextSettersStopAtTheTerminator)
{
    const unsigned short text[] = {'a', 'b', 0, 'c', 0};
    CSMSRecordImpl r;
    r.SetContent(text);
    EXPECT_EQ(MakeWString(r.GetContent()), W("ab"));
}

TEST(Record, SettersStoreAnyValue)
{
    CSMSRecordImpl r;
    // With seed -100 the numbers run from -99 to -91, and none is clamped or refused.
    Fill(r, -100);
    EXPECT_EQ(Read(r), (Fields{"+49-100", "text -100", "20240102030405", 1, -99, -98, 0, -97,
                               -96, -95, -94, -93, -92, -91}));
}

TEST(Record, UpdateTimeByPosition)
{
    struct Row {
        int position;
        const char* before;
        bool stamped;
    };
    // The rows spell out the rule. Positions 1, 5, 7 and 9 keep their time whatever it holds.
    // Position 11 keeps a time of 1 to 20 units and stamps an empty or longer one. The other
    // positions listed are stamped even over a full time.
    const Row rows[] = {
        {1, "", false},
        {5, "", false},
        {7, "", false},
        {9, "x", false},
        {1, "20000101000000", false},
        {11, "12345678", false},              // 8 units stay
        {11, "1", false},                     // 1 unit stays
        {11, "12345678901234567890", false},  // 20 units stay
        {11, "", true},
        {11, "123456789012345678901", true},  // 21 units are replaced
        {0, "20000101000000", true},
        {2, "", true},
        {4, "", true},
        {6, "abc", true},
        {8, "", true},
        {10, "", true},
        {3, "", true},
        {-1, "", true},
    };
    for (const Row& row : rows) {
        CSMSRecordImpl r;
        r.SetPosition(row.position);
        r.SetTime(W(row.before).c_str());
        // The clock may tick during the call, so it is read on both sides and the stamp may match
        // either second.
        const time_t t1 = time(nullptr);
        r.UpdateTime();
        const time_t t2 = time(nullptr);
        const std::string after = WideToMultiByte(r.GetTime(), CP_UTF8_PAGE);
        if (!row.stamped) {
            EXPECT_EQ(after, row.before) << "position " << row.position;
            continue;
        }
        EXPECT_EQ(after.size(), 14u) << "position " << row.position;
        EXPECT_TRUE(after == FormatLocal(t1) || after == FormatLocal(t2))
            << "position " << row.position << ": " << after;
    }
}

TEST(Record, CopiesAreIndependentValues)
{
    CSMSRecordImpl a;
    Fill(a, 1);
    CSMSRecordImpl b(a);
    CSMSRecordImpl c;
    c = a;
    const Fields original = Read(a);
    // Refilling the source after copying would show through in b or c if they shared its text.
    Fill(a, 50);
    EXPECT_EQ(Read(b), original);
    EXPECT_EQ(Read(c), original);

    // Through the interface pointer: the same fields, position and id included.
    CSMSRecordImpl d(static_cast<const ISMSRecord*>(&a));
    EXPECT_EQ(Read(d), Read(a));
}

TEST(Record, CopyFromTakesEveryFieldOfAnyImplementation)
{
    ForeignRecord foreign;
    CSMSRecordImpl r;
    // Filled first so that a field CopyFrom skips keeps a visible old value: position 3, for
    // instance, has to become 7.
    Fill(r, 1);
    r.CopyFrom(&foreign);
    EXPECT_EQ(Read(r), kForeign);

    CSMSRecordImpl built(static_cast<const ISMSRecord*>(&foreign));
    EXPECT_EQ(Read(built), kForeign);

    // A null source changes nothing.
    const Fields before = Read(r);
    r.CopyFrom(nullptr);
    EXPECT_EQ(Read(r), before);

    // From itself: unchanged, no dangling text.
    r.CopyFrom(&r);
    EXPECT_EQ(Read(r), before);
}

TEST(Record, ReleaseDeletesAHeapRecord)
{
    // Has to come from new, since Release deletes the object. The pointer is dead after that call,
    // so the error code is read before it.
    ISMSRecord* r = new CSMSRecordImpl(3);
    EXPECT_EQ(r->GetLastErrorCode(), 0);
    r->Release();  // the sanitizer builds report a leak or a double free
}
