// The record set: its cursor, its finds, the signal to the notification plug-in and the
// search for the stored parts of a concatenated message.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/FakePluginMgr.h"
#include "common/StringFunctions.h"
#include "model/SMSRecordSetImpl.h"
#include "model/TimeText.h"
#include "platform/HostLookup.h"

namespace {

// The record set signals by asking the plug-in manager for this interface. The fake manager counts
// such queries, so the tests can count signals without a real notification plug-in.
const char* const kNotifyGuid = "C986A689-A5F6-4215-84BD-39BA626F1F57";
const int kNotifyId = 0x6fff0001;
// A value that no record in these tests uses as its id. 0 would not do, because GetID answers 0 at
// the end of the list too.
const int kEnd = INT_MIN;  // cursor at the end of the list

// The defaults describe a read, unconcatenated message in position 1. The content is derived from
// the id ("content 5" for 5), so a test can still recognise a record after its id has been
// changed.
CSMSRecordImpl Rec(int id, int unread = 0, const char* number = "+4912", int longId = 0,
                   int total = 0, int part = 0, const char* time = "20000105090307",
                   int position = 1)
{
    CSMSRecordImpl r(id);
    r.SetUnread(unread);
    r.SetNumber(W(number).c_str());
    r.SetContent(W(("content " + std::to_string(id)).c_str()).c_str());
    r.SetTime(W(time).c_str());
    r.SetLongMsgInfo(longId, total, part);
    r.SetPosition(position);
    return r;
}

class RecordSet : public ::testing::Test {
protected:
    // The set reaches the manager through the global pointer, so the object is registered and the
    // manager published before a test creates a set.
    void SetUp() override
    {
        m_mgr.Register(kNotifyGuid, kNotifyId, &m_notifyObject);
        StorePluginManager(&m_mgr);
    }
    // Withdraws the pointer before the fixture's manager is destroyed.
    void TearDown() override { StorePluginManager(nullptr); }

    // The count keeps growing through a test, including signals from filling the set, so callers
    // compare it with a value taken just before the step they examine.
    int Signals() const { return m_mgr.QueryCount(kNotifyGuid, kNotifyId); }

    // The id at the cursor, or kEnd.
    static int Cursor(CSMSRecordSetImpl& set)
    {
        // Asks for the record rather than the id, since only the null pointer separates the end of
        // the list from a record with id 0.
        ISMSRecord* current = set.GetCurrentRecord();
        return current ? current->GetID() : kEnd;
    }

    // Walks with the set's own cursor and leaves it at the end, so a test that cares about the
    // cursor must not call this in between.
    static std::vector<int> Ids(CSMSRecordSetImpl& set)
    {
        std::vector<int> ids;
        for (int rc = set.MoveFirst(); rc == 0; rc = set.MoveNext())
            ids.push_back(set.GetID());
        return ids;
    }

    smssim::FakePluginMgr m_mgr;
    // Only its address matters, as the object handed to the manager under the interface.
    int m_notifyObject = 0;
};

}  // namespace

TEST_F(RecordSet, EmptySetAnswersNothing)
{
    CSMSRecordSetImpl set;
    EXPECT_EQ(set.MoveFirst(), -1);
    EXPECT_EQ(set.MoveNext(), -1);
    EXPECT_EQ(set.GetNumber(), nullptr);
    EXPECT_EQ(set.GetContent(), nullptr);
    EXPECT_EQ(set.GetTime(), nullptr);
    EXPECT_EQ(set.GetID(), 0);
    EXPECT_EQ(set.GetUnread(), 0);
    EXPECT_EQ(set.GetPosition(), 0);
    EXPECT_EQ(set.GetSendResult(), 0);
    EXPECT_EQ(set.GetMsgClass(), 0);
    EXPECT_EQ(set.GetMsgType(), 0);
    EXPECT_EQ(set.GetPriority(), 0);
    EXPECT_EQ(set.GetCurrentRecord(), nullptr);
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_EQ(set.GetUnreadCount(), 0);
    // GetID answers 0 on an empty set, yet 0 must not be found as if it were a stored id.
    EXPECT_EQ(set.FindRecord(0), nullptr);
    EXPECT_EQ(set.GetRecordCopy(0), nullptr);
    EXPECT_EQ(set.FindByID(0), nullptr);
    // Three different start values, folded into one number, show in a single check that none of
    // the outputs was written or swapped.
    int a = 11, b = 12, c = 13;
    set.GetLongMsgInfo(&a, &b, &c);
    EXPECT_EQ(a * 10000 + b * 100 + c, 111213);  // nothing written
    EXPECT_EQ(set.GetLastErrorCode(), 0);
}

TEST_F(RecordSet, WalkReadsTheCurrentRecordAndStopsAtTheEnd)
{
    CSMSRecordSetImpl set;
    CSMSRecordImpl r = Rec(5, 1, "+111", 7, 3, 2);
    r.SetSendResult(0);
    r.SetMsgClass(1);
    r.SetMsgType(2);
    r.SetPriority(3);
    r.SetPosition(9);
    ASSERT_EQ(set.PushSMSRecord(&r), 0);

    ASSERT_EQ(set.MoveFirst(), 0);
    EXPECT_EQ(MakeWString(set.GetNumber()), W("+111"));
    EXPECT_EQ(MakeWString(set.GetContent()), W("content 5"));
    EXPECT_EQ(MakeWString(set.GetTime()), W("20000105090307"));
    EXPECT_EQ(set.GetUnread(), 1);
    EXPECT_EQ(set.GetPosition(), 9);
    EXPECT_EQ(set.GetSendResult(), 0);
    EXPECT_EQ(set.GetMsgClass(), 1);
    EXPECT_EQ(set.GetMsgType(), 2);
    EXPECT_EQ(set.GetID(), 5);
    EXPECT_EQ(set.GetPriority(), 3);
    int a = 0, b = 0, c = 0;
    set.GetLongMsgInfo(&a, &b, &c);
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{7, 3, 2}));

    // Stepping past the last record fails and also moves the cursor to the end. A further step
    // fails again and stays there; it does not wrap round to the first record.
    EXPECT_EQ(set.MoveNext(), -1);
    EXPECT_EQ(Cursor(set), kEnd);
    EXPECT_EQ(set.MoveNext(), -1);
    EXPECT_EQ(Cursor(set), kEnd);
    EXPECT_EQ(set.GetNumber(), nullptr);
}

// Each row starts with ids 1, 2, 3 and the cursor on 2. An accepted push, an erase (even of an
// absent id) and FindLongMsgParts put the cursor back on the first record. A rejected push, the
// counts, the finds and the getters leave it alone. A caller that erases while walking therefore
// starts over, and should collect the ids first.
TEST_F(RecordSet, CursorAfterEveryOperation)
{
    struct Row {
        const char* operation;
        // A plain function pointer is enough, because the lambdas capture nothing and get the set
        // as their argument.
        void (*run)(CSMSRecordSetImpl&);
        int cursor;  // id at the cursor afterwards
    };
    static const Row rows[] = {
        {"MoveFirst", [](CSMSRecordSetImpl& s) { s.MoveFirst(); }, 1},
        {"MoveNext", [](CSMSRecordSetImpl& s) { s.MoveNext(); }, 3},
        {"push new", [](CSMSRecordSetImpl& s) { CSMSRecordImpl r = Rec(9); s.PushSMSRecord(&r); }, 1},
        {"push same id", [](CSMSRecordSetImpl& s) { CSMSRecordImpl r = Rec(3); s.PushSMSRecord(&r); }, 1},
        {"push id -1", [](CSMSRecordSetImpl& s) { CSMSRecordImpl r = Rec(-1); s.PushSMSRecord(&r); }, 2},
        {"push null", [](CSMSRecordSetImpl& s) { s.PushSMSRecord(nullptr); }, 2},
        {"erase present", [](CSMSRecordSetImpl& s) { s.EraseRecord(3); }, 1},
        {"erase current", [](CSMSRecordSetImpl& s) { s.EraseRecord(2); }, 1},
        {"erase absent", [](CSMSRecordSetImpl& s) { s.EraseRecord(99); }, 1},
        {"Clear", [](CSMSRecordSetImpl& s) { s.Clear(); }, kEnd},
        {"FindLongMsgParts", [](CSMSRecordSetImpl& s) {
             std::vector<CSMSRecordImpl> out;
             int t0 = 0;
             // No stored number equals "x", so nothing is found. The cursor goes back to the first
             // record all the same.
             s.FindLongMsgParts(0, 0, W("x"), &t0, out);
         }, 1},
        {"GetCount", [](CSMSRecordSetImpl& s) { s.GetCount(); }, 2},
        {"GetUnreadCount", [](CSMSRecordSetImpl& s) { s.GetUnreadCount(); }, 2},
        {"FindRecord", [](CSMSRecordSetImpl& s) { s.FindRecord(3); }, 2},
        {"FindByID", [](CSMSRecordSetImpl& s) { s.FindByID(1); }, 2},
        {"GetRecordCopy", [](CSMSRecordSetImpl& s) { s.GetRecordCopy(3)->Release(); }, 2},
        {"getters", [](CSMSRecordSetImpl& s) {
             s.GetNumber(); s.GetContent(); s.GetTime(); s.GetUnread(); s.GetPosition();
             s.GetSendResult(); s.GetMsgClass(); s.GetMsgType(); s.GetID(); s.GetPriority();
             int a, b, c;
             s.GetLongMsgInfo(&a, &b, &c);
         }, 2},
    };
    for (const Row& row : rows) {
        CSMSRecordSetImpl set;
        for (int id = 1; id <= 3; ++id) {
            CSMSRecordImpl r = Rec(id);
            set.PushSMSRecord(&r);
        }
        // If the cursor did not reach 2 first, a row expecting 2 or 1 would prove nothing, so
        // these steps end the test when they fail.
        ASSERT_EQ(set.MoveFirst(), 0);
        ASSERT_EQ(set.MoveNext(), 0);
        ASSERT_EQ(Cursor(set), 2);
        row.run(set);
        EXPECT_EQ(Cursor(set), row.cursor) << row.operation;
    }
}

TEST_F(RecordSet, CursorAtTheEndOnceTheSetIsEmpty)
{
    CSMSRecordSetImpl set;
    EXPECT_EQ(Cursor(set), kEnd);  // a new set
    CSMSRecordImpl r = Rec(1);
    set.PushSMSRecord(&r);
    // The first push into an empty set already puts the cursor on the new record, without a
    // MoveFirst.
    EXPECT_EQ(Cursor(set), 1);
    set.EraseRecord(1);
    EXPECT_EQ(Cursor(set), kEnd);
    EXPECT_EQ(set.MoveNext(), -1);
}

TEST_F(RecordSet, PushUpdatesInPlaceOrAppends)
{
    CSMSRecordSetImpl set;
    for (int id : {4, 2, 8}) {
        CSMSRecordImpl r = Rec(id);
        ASSERT_EQ(set.PushSMSRecord(&r), 0);
    }
    // Kept across the push below to show that an update writes into the stored record instead of
    // replacing it. Callers may hold such a pointer through an update of the same id.
    ISMSRecord* before = set.FindRecord(2);
    ASSERT_NE(before, nullptr);
    CSMSRecordImpl update = Rec(2, 0, "+999");
    update.SetPosition(0);
    ASSERT_EQ(set.PushSMSRecord(&update), 0);
    EXPECT_EQ(Ids(set), (std::vector<int>{4, 2, 8}));  // order kept, no duplicate
    EXPECT_EQ(set.FindRecord(2), before);              // the pointer stays valid
    EXPECT_EQ(MakeWString(before->GetNumber()), W("+999"));
    EXPECT_EQ(before->GetPosition(), 0);

    // Id -1 marks a record without an id, so the set refuses it just like a null pointer and its
    // count stays at 3.
    CSMSRecordImpl none = Rec(-1, 1);
    EXPECT_EQ(set.PushSMSRecord(&none), -1);
    EXPECT_EQ(set.PushSMSRecord(nullptr), -1);
    EXPECT_EQ(set.GetCount(), 3);

    // A record inside the set pushed over itself stays whole.
    ASSERT_EQ(set.PushSMSRecord(set.FindByID(8)), 0);
    // Source and target were the same object in that push, so an update that emptied the target
    // before copying would have lost this text.
    EXPECT_EQ(MakeWString(set.FindByID(8)->GetContent()), W("content 8"));
}

TEST_F(RecordSet, EraseRemovesOnlyTheFirstMatch)
{
    CSMSRecordSetImpl set;
    for (int id : {1, 2, 3}) {
        CSMSRecordImpl r = Rec(id);
        set.PushSMSRecord(&r);
    }
    // Ids are unique only through the push; a record changed inside the set can repeat one.
    set.FindByID(3)->SetID(1);
    // The list is now 1, 2, 1. The erase takes the front record and leaves the one whose content
    // is still "content 3".
    set.EraseRecord(1);
    EXPECT_EQ(Ids(set), (std::vector<int>{2, 1}));
    EXPECT_EQ(MakeWString(set.FindByID(1)->GetContent()), W("content 3"));
}

TEST_F(RecordSet, RepeatedIdsAnswerWithTheFirstInListOrderThroughEveryChange)
{
    CSMSRecordSetImpl set;
    for (int id = 1; id <= 6; ++id) {
        CSMSRecordImpl r = Rec(id);
        ASSERT_EQ(set.PushSMSRecord(&r), 0);
    }
    // Ids repeated through the records the finds hand out, as a host may: by SetID and by
    // CopyFrom. List order: 1, 2, 1 (content 3), 4, 1 (content 5), 2 (content 6).
    set.FindByID(3)->SetID(1);
    // These changes bypass the push, so the set learns of them neither from a call nor from a
    // return value. The finds must nevertheless answer by the current ids.
    set.FindRecord(5)->SetID(1);
    CSMSRecordImpl two = Rec(2);
    two.SetContent(W("content 6").c_str());
    set.FindRecord(6)->CopyFrom(&two);

    // The content of the record each find answers for an id; "" for none.
    auto answer = [&set](int id) {
        CSMSRecordImpl* found = set.FindByID(id);
        ISMSRecord* viaInterface = set.FindRecord(id);
        EXPECT_EQ(static_cast<ISMSRecord*>(found), viaInterface);
        ISMSRecord* copy = set.GetRecordCopy(id);
        EXPECT_EQ(copy == nullptr, found == nullptr);
        WString text = found != nullptr ? MakeWString(found->GetContent()) : WString();
        if (copy != nullptr) {
            EXPECT_EQ(MakeWString(copy->GetContent()), text);
            // The copy belongs to the caller and has to be released, unlike the pointers from the
            // finds, which stay in the set.
            copy->Release();
        }
        return text;
    };
    struct Step {
        const char* what;
        void (*run)(CSMSRecordSetImpl&);
        std::vector<int> ids;   // the list afterwards
        const char* answer1;    // what id 1 finds
        const char* answer2;    // what id 2 finds
    };
    // The steps build on each other, each starting from the list the previous one left. What
    // decides is the place in the list, not the time of the change: when the 4 at the front of {4,
    // 1, 2} becomes a 1, it answers for id 1 ahead of the older 1 behind it.
    const Step steps[] = {
        {"repeated", [](CSMSRecordSetImpl&) {}, {1, 2, 1, 4, 1, 2}, "content 1", "content 2"},
        {"push over 1 updates the first",
         [](CSMSRecordSetImpl& s) {
             CSMSRecordImpl r = Rec(1);
             r.SetContent(W("pushed").c_str());
             s.PushSMSRecord(&r);
         },
         {1, 2, 1, 4, 1, 2}, "pushed", "content 2"},
        {"erase 1 hands on to the next", [](CSMSRecordSetImpl& s) { s.EraseRecord(1); },
         {2, 1, 4, 1, 2}, "content 3", "content 2"},
        {"erase 2", [](CSMSRecordSetImpl& s) { s.EraseRecord(2); }, {1, 4, 1, 2}, "content 3",
         "content 6"},
        {"erase 1 again", [](CSMSRecordSetImpl& s) { s.EraseRecord(1); }, {4, 1, 2}, "content 5",
         "content 6"},
        {"the 4 becomes a 1 ahead of the others",
         [](CSMSRecordSetImpl& s) { s.FindByID(4)->SetID(1); }, {1, 1, 2}, "content 4",
         "content 6"},
        {"erase 1 twice", [](CSMSRecordSetImpl& s) { s.EraseRecord(1); s.EraseRecord(1); },
         {2}, "", "content 6"},
        {"push a new 1 appends it",
         [](CSMSRecordSetImpl& s) {
             CSMSRecordImpl r = Rec(1);
             s.PushSMSRecord(&r);
         },
         {2, 1}, "content 1", "content 6"},
        {"clear", [](CSMSRecordSetImpl& s) { s.Clear(); }, {}, "", ""},
        {"push after the clear",
         [](CSMSRecordSetImpl& s) {
             for (int id : {2, 1}) {
                 CSMSRecordImpl r = Rec(id);
                 s.PushSMSRecord(&r);
             }
         },
         {2, 1}, "content 1", "content 2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run(set);
        EXPECT_EQ(Ids(set), step.ids);
        EXPECT_EQ(answer(1), W(step.answer1));
        EXPECT_EQ(answer(2), W(step.answer2));
        EXPECT_EQ(set.GetCount(), static_cast<int>(step.ids.size()));
    }
    // An id changed away is no longer found under the old one.
    set.FindByID(2)->SetID(9);
    // The record left the old id at once, although it was renamed through its pointer. Its content
    // still says 2, which identifies it under the new id 9.
    EXPECT_EQ(set.FindByID(2), nullptr);
    EXPECT_EQ(answer(9), W("content 2"));
}

// A push signals when the stored or the pushed record has the unread flag at exactly 1. Reading an
// unread message counts (1 to 0), and so does pushing an unread one over itself. A flag of 2 does
// not count as unread on either side.
TEST_F(RecordSet, SignalRulesOfPush)
{
    struct Row {
        const char* name;
        int storedUnread;  // -1: no stored record with the id
        int pushedUnread;
        int signals;
    };
    const Row rows[] = {
        {"new unread", -1, 1, 1},
        {"new read", -1, 0, 0},
        {"new flag 2 is not unread", -1, 2, 0},
        {"read over read", 0, 0, 0},
        {"read over unread", 1, 0, 1},
        {"unread over read", 0, 1, 1},
        {"unread over unread", 1, 1, 1},
        {"flag 2 over flag 2", 2, 2, 0},
    };
    for (const Row& row : rows) {
        CSMSRecordSetImpl set;
        if (row.storedUnread >= 0) {
            CSMSRecordImpl stored = Rec(5, row.storedUnread);
            set.PushSMSRecord(&stored);
        }
        // Taken after the stored record went in, since that push may already have signalled.
        const int before = Signals();
        CSMSRecordImpl pushed = Rec(5, row.pushedUnread);
        ASSERT_EQ(set.PushSMSRecord(&pushed), 0) << row.name;
        EXPECT_EQ(Signals() - before, row.signals) << row.name;
    }

    CSMSRecordSetImpl set;
    const int before = Signals();
    // The record is unread, but a refused push changes nothing and so must not signal.
    CSMSRecordImpl none = Rec(-1, 1);
    EXPECT_EQ(set.PushSMSRecord(&none), -1);
    EXPECT_EQ(Signals(), before);
    EXPECT_EQ(set.GetCount(), 0);
}

// Losing an unread record signals, losing a read one does not. Clear sends one signal however many
// unread records it drops, and none when it drops none, so clearing twice still gives one.
TEST_F(RecordSet, SignalRulesOfEraseClearAndTheRest)
{
    struct Row {
        const char* name;
        void (*run)(CSMSRecordSetImpl&);
        int signals;
    };
    // The set holds id 1 unread, id 2 read, id 3 unread.
    static const Row rows[] = {
        {"erase unread", [](CSMSRecordSetImpl& s) { s.EraseRecord(1); }, 1},
        {"erase read", [](CSMSRecordSetImpl& s) { s.EraseRecord(2); }, 0},
        {"erase absent", [](CSMSRecordSetImpl& s) { s.EraseRecord(7); }, 0},
        {"clear with two unread", [](CSMSRecordSetImpl& s) { s.Clear(); }, 1},
        {"clear twice", [](CSMSRecordSetImpl& s) { s.Clear(); s.Clear(); }, 1},
        {"clear without unread", [](CSMSRecordSetImpl& s) {
             // Setting the flag through the pointer sends no signal itself, and Clear goes by the
             // flags as they are now, not as they were when pushed.
             s.FindByID(1)->SetUnread(0);
             s.FindByID(3)->SetUnread(0);
             s.Clear();
         }, 0},
        {"walk, count, find, copy", [](CSMSRecordSetImpl& s) {
             for (int rc = s.MoveFirst(); rc == 0; rc = s.MoveNext()) s.GetUnread();
             s.GetCount(); s.GetUnreadCount(); s.FindRecord(1); s.FindByID(3);
             s.GetRecordCopy(1)->Release();
             std::vector<CSMSRecordImpl> out;
             int t0 = 0;
             ASSERT_TRUE(TimeTextToSeconds(W("20000105090307").c_str(), &t0));
             // Reference 0 and total 0 are compared like other values, so the three ordinary
             // messages match. The check on the size below ensures that the silent search really
             // found something.
             s.FindLongMsgParts(0, 0, W("+4912"), &t0, out);
             ASSERT_EQ(out.size(), 3u);
         }, 0},
    };
    for (const Row& row : rows) {
        CSMSRecordSetImpl set;
        for (int id : {1, 2, 3}) {
            CSMSRecordImpl r = Rec(id, id == 2 ? 0 : 1);
            set.PushSMSRecord(&r);
        }
        const int before = Signals();
        row.run(set);
        EXPECT_EQ(Signals() - before, row.signals) << row.name;
    }
}

TEST_F(RecordSet, DestroyingASetWithUnreadRecordsSendsNoSignal)
{
    auto* set = new CSMSRecordSetImpl;
    CSMSRecordImpl r = Rec(1, 1);
    set->PushSMSRecord(&r);
    const int before = Signals();
    // The set was made with new and is given up through Release, so the pointer must not be used
    // after this. Clear would have signalled for the unread record; giving up the set does not.
    set->Release();
    EXPECT_EQ(Signals(), before);
}

TEST_F(RecordSet, NoPluginManagerNoTrouble)
{
    // Undoes the fixture's setup. Pushing an unread record and clearing it would both signal, so
    // both have to cope with having no manager.
    StorePluginManager(nullptr);
    CSMSRecordSetImpl set;
    CSMSRecordImpl r = Rec(1, 1);
    EXPECT_EQ(set.PushSMSRecord(&r), 0);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0);
}

TEST_F(RecordSet, RecordCopySurvivesTheSet)
{
    auto* set = new CSMSRecordSetImpl;
    CSMSRecordImpl r = Rec(4, 1, "+77", 1, 2, 1);
    set->PushSMSRecord(&r);
    EXPECT_EQ(set->GetRecordCopy(5), nullptr);
    ISMSRecord* copy = set->GetRecordCopy(4);
    ASSERT_NE(copy, nullptr);
    // A separate object, not the stored record, which is why it can be read after the set has been
    // released.
    EXPECT_NE(copy, set->FindRecord(4));
    set->Release();
    EXPECT_EQ(MakeWString(copy->GetNumber()), W("+77"));
    EXPECT_EQ(copy->GetID(), 4);
    EXPECT_EQ(copy->GetUnread(), 1);
    copy->Release();
}

// A part matches when reference, total and number are equal, the number in full and with regard to
// case. It must not lie in the recycle bin (position 4), its time text must be valid, and its time
// may be at most 86400 seconds from the given one in either direction. The part number is not
// compared, and the box does not matter otherwise.
TEST_F(RecordSet, LongMessagePartsWithinOneDay)
{
    int t = 0;
    ASSERT_TRUE(TimeTextToSeconds(W("20000105090307").c_str(), &t));
    struct Row {
        const char* name;
        CSMSRecordImpl stored;
        // Added to the stored time to get the search time. With 86400 that is 2000-01-06 09:03:07
        // and the part is taken; with 86401 it is one second later and the part is left out.
        long long offset;  // t0 - t
        bool taken;
        const char* lookup;
    };
    const Row rows[] = {
        {"one day later", Rec(1, 0, "+4912", 7, 3, 1), 86400, true, "+4912"},
        {"one day earlier", Rec(1, 0, "+4912", 7, 3, 1), -86400, true, "+4912"},
        {"one second more", Rec(1, 0, "+4912", 7, 3, 1), 86401, false, "+4912"},
        {"one second more, earlier", Rec(1, 0, "+4912", 7, 3, 1), -86401, false, "+4912"},
        {"same time", Rec(1, 0, "+4912", 7, 3, 1), 0, true, "+4912"},
        {"other part number", Rec(1, 0, "+4912", 7, 3, 3), 0, true, "+4912"},
        {"recycle bin", Rec(1, 0, "+4912", 7, 3, 1, "20000105090307", 4), 0, false, "+4912"},
        {"number differs in case", Rec(1, 0, "+4912a", 7, 3, 1), 0, false, "+4912A"},
        {"number is longer", Rec(1, 0, "+49123", 7, 3, 1), 0, false, "+4912"},
        {"number is shorter", Rec(1, 0, "+491", 7, 3, 1), 0, false, "+4912"},
        {"other reference", Rec(1, 0, "+4912", 8, 3, 1), 0, false, "+4912"},
        {"other total", Rec(1, 0, "+4912", 7, 4, 1), 0, false, "+4912"},
        {"13-unit time", Rec(1, 0, "+4912", 7, 3, 1, "2000010509030"), 0, false, "+4912"},
        {"month 13", Rec(1, 0, "+4912", 7, 3, 1, "20001305090307"), 0, false, "+4912"},
        {"year 1899", Rec(1, 0, "+4912", 7, 3, 1, "18990105090307"), 0, false, "+4912"},
        {"sent box counts", Rec(1, 0, "+4912", 7, 3, 1, "20000105090307", 0), 0, true, "+4912"},
    };
    for (const Row& row : rows) {
        CSMSRecordSetImpl set;
        set.PushSMSRecord(&row.stored);
        std::vector<CSMSRecordImpl> out;
        const int t0 = static_cast<int>(t + row.offset);
        set.FindLongMsgParts(7, 3, W(row.lookup), &t0, out);
        EXPECT_EQ(out.size(), row.taken ? 1u : 0u) << row.name;
    }
}

TEST_F(RecordSet, LongMessagePartsKeepListOrderAndAppend)
{
    CSMSRecordSetImpl set;
    const int ids[] = {10, 11, 12, 13};
    // Part 5 of 3 and the repeated part 1 are returned like the others. The search neither sorts,
    // checks nor removes duplicates, so this is left to the caller.
    const int parts[] = {2, 1, 5, 1};  // two stored copies of part 1
    for (int i = 0; i < 4; ++i) {
        CSMSRecordImpl r = Rec(ids[i], 0, "+4912", 7, 3, parts[i]);
        set.PushSMSRecord(&r);
    }
    int t0 = 0;
    // Noon is 10613 seconds after the stored 09:03:07, well inside the day.
    ASSERT_TRUE(TimeTextToSeconds(W("20000105120000").c_str(), &t0));
    std::vector<CSMSRecordImpl> out;
    // The output already holds a record, which must stay in front, because the search appends and
    // does not clear.
    out.push_back(Rec(99));
    set.FindLongMsgParts(7, 3, W("+4912"), &t0, out);
    std::vector<int> got;
    for (const CSMSRecordImpl& r : out)
        got.push_back(r.GetID());
    EXPECT_EQ(got, (std::vector<int>{99, 10, 11, 12, 13}));
    // Copies: changing them leaves the set alone.
    out[1].SetContent(W("changed").c_str());
    EXPECT_EQ(MakeWString(set.FindByID(10)->GetContent()), W("content 10"));

    std::vector<CSMSRecordImpl> none;
    // Without a time there is nothing to measure the day from, so the search finds nothing, even
    // though reference, total and number match.
    set.FindLongMsgParts(7, 3, W("+4912"), nullptr, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(RecordSet, LongMessagePartsFollowEveryChangeOfTheirValues)
{
    CSMSRecordSetImpl set;
    // Ids 1-4 are parts of message 7 of three parts, 5 an ordinary message.
    for (int id = 1; id <= 5; ++id) {
        // The part numbers for ids 1 to 4 come out as 2, 3, 1, 2. Id 5 keeps reference and total 0
        // until a later step makes it a part.
        CSMSRecordImpl r = id <= 4 ? Rec(id, 0, "+4912", 7, 3, id % 3 + 1) : Rec(id);
        set.PushSMSRecord(&r);
    }
    int t0 = 0;
    ASSERT_TRUE(TimeTextToSeconds(W("20000105120000").c_str(), &t0));
    auto found = [&](int longId, int total) {
        std::vector<CSMSRecordImpl> out;
        set.FindLongMsgParts(longId, total, W("+4912"), &t0, out);
        std::vector<int> ids;
        for (const CSMSRecordImpl& r : out)
            ids.push_back(r.GetID());
        return ids;
    };
    struct Step {
        const char* what;
        void (*run)(CSMSRecordSetImpl&);
        std::vector<int> message7;  // the parts of (7, 3) afterwards, in list order
        std::vector<int> message9;  // the parts of (9, 2)
    };
    // Each step works on the list the previous one left. Parts change here by push, erase and
    // clear, but also through pointers the set handed out, and the search must follow both kinds
    // of change.
    const Step steps[] = {
        {"stored", [](CSMSRecordSetImpl&) {}, {1, 2, 3, 4}, {}},
        {"a part changed through its pointer",
         [](CSMSRecordSetImpl& s) { s.FindByID(2)->SetLongMsgInfo(9, 2, 1); }, {1, 3, 4}, {2}},
        {"only its part number changed",
         [](CSMSRecordSetImpl& s) { s.FindByID(3)->SetLongMsgInfo(7, 3, 3); }, {1, 3, 4}, {2}},
        {"an ordinary message made a part by CopyFrom",
         [](CSMSRecordSetImpl& s) {
             // CopyFrom takes over the id as well, so the source carries id 5 to keep the record
             // findable under it.
             CSMSRecordImpl part = Rec(5, 0, "+4912", 9, 2, 2);
             s.FindRecord(5)->CopyFrom(&part);
         },
         {1, 3, 4}, {2, 5}},
        {"a push moves a part to another message",
         [](CSMSRecordSetImpl& s) {
             // The update keeps the record's place in the list, so id 1 now comes first among the
             // parts of message 9, ahead of 2 and 5, which joined earlier.
             CSMSRecordImpl r = Rec(1, 0, "+4912", 9, 2, 1);
             s.PushSMSRecord(&r);
         },
         {3, 4}, {1, 2, 5}},
        {"a push appends a part",
         [](CSMSRecordSetImpl& s) {
             CSMSRecordImpl r = Rec(6, 0, "+4912", 7, 3, 2);
             s.PushSMSRecord(&r);
         },
         {3, 4, 6}, {1, 2, 5}},
        {"erased parts", [](CSMSRecordSetImpl& s) { s.EraseRecord(4); s.EraseRecord(2); },
         {3, 6}, {1, 5}},
        {"a part moved to the recycle bin",
         [](CSMSRecordSetImpl& s) { s.FindByID(3)->SetPosition(4); }, {6}, {1, 5}},
        {"clear", [](CSMSRecordSetImpl& s) { s.Clear(); }, {}, {}},
        {"pushed after the clear",
         [](CSMSRecordSetImpl& s) {
             CSMSRecordImpl r = Rec(8, 0, "+4912", 7, 3, 1);
             s.PushSMSRecord(&r);
         },
         {8}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run(set);
        EXPECT_EQ(found(7, 3), step.message7);
        EXPECT_EQ(found(9, 2), step.message9);
    }
}

TEST_F(RecordSet, LongMessagePartsAcrossTheThirtyTwoBitWrap)
{
    // Seconds near the end of 32-bit time: t + 86400 no longer fits and wraps negative.
    int t = 0;
    ASSERT_TRUE(TimeTextToSeconds(W("20380118120000").c_str(), &t));
    // The limit of one day must hold across the wrap too: 86400 seconds are accepted and 86401 are
    // not, so the distance has to be taken modulo 2 to the power of 32.
    for (const auto& row : {std::make_pair(86400u, true), std::make_pair(86401u, false)}) {
        CSMSRecordSetImpl set;
        CSMSRecordImpl r = Rec(1, 0, "+4912", 7, 3, 1, "20380118120000");
        set.PushSMSRecord(&r);
        // Added as unsigned numbers, where wrapping is defined; the same sum in int would
        // overflow, which is undefined behaviour.
        const uint32_t wrapped = static_cast<uint32_t>(t) + row.first;
        // Turns the unsigned sum into the int with the same bits, without relying on an
        // out-of-range cast. For example, 0x80000000 becomes 0 + INT_MIN, and 0xFFFFFFFF becomes
        // INT_MAX + INT_MIN, which is -1.
        const int t0 = wrapped <= static_cast<uint32_t>(INT_MAX)
                           ? static_cast<int>(wrapped)
                           : static_cast<int>(wrapped - 0x80000000u) + INT_MIN;
        std::vector<CSMSRecordImpl> out;
        set.FindLongMsgParts(7, 3, W("+4912"), &t0, out);
        EXPECT_EQ(out.size(), row.second ? 1u : 0u) << "offset " << row.first;
    }
}

TEST_F(RecordSet, ThreadsPushEraseAndWalkAtOnce)
{
    CSMSRecordSetImpl set;
    std::atomic<bool> stop{false};
    const int kRounds = 400;
    int t0 = 0;
    ASSERT_TRUE(TimeTextToSeconds(W("20000105090307").c_str(), &t0));

    auto pusher = [&](int base) {
        for (int i = 0; i < kRounds; ++i) {
            // Each pusher goes through its fifty ids eight times, so its pushes both append and
            // update. With bases 0 and 1000 the two ranges do not overlap.
            CSMSRecordImpl r = Rec(base + i % 50, i % 2, "+4912", 7, 3, i % 3);
            set.PushSMSRecord(&r);
        }
    };
    auto eraser = [&] {
        for (int i = 0; i < kRounds; ++i) {
            // Erases from both pushers' ranges, and clears the whole set after every hundredth
            // round, four times in all.
            set.EraseRecord(i % 50);
            set.EraseRecord(1000 + i % 50);
            if (i % 100 == 99)
                set.Clear();
        }
    };
    auto walker = [&] {
        while (!stop.load()) {
            // Both walkers share the set's one cursor, and pushes, erases and searches reset it
            // meanwhile. A walk may therefore skip or repeat records, so nothing is expected of
            // the values read.
            for (int rc = set.MoveFirst(); rc == 0; rc = set.MoveNext()) {
                set.GetID();
                set.GetUnread();
            }
            // Id 3 comes and goes with the other threads, so null is a normal answer. A copy that
            // was obtained belongs to this thread and cannot be erased under it.
            if (ISMSRecord* copy = set.GetRecordCopy(3))
                copy->Release();
            std::vector<CSMSRecordImpl> out;
            set.FindLongMsgParts(7, 3, W("+4912"), &t0, out);
            // There are a hundred different ids, 0 to 49 and 1000 to 1049, so a larger count would
            // mean repeated records.
            EXPECT_LE(set.GetUnreadCount(), 100);
        }
    };
    std::thread w1(walker), w2(walker);
    std::thread p1(pusher, 0), p2(pusher, 1000), e(eraser);
    // The writers are joined before the walkers are told to stop, so that reading goes on for as
    // long as the set changes.
    p1.join();
    p2.join();
    e.join();
    stop = true;
    w1.join();
    w2.join();

    // Ids stay unique whatever the interleaving.
    const std::vector<int> ids = Ids(set);
    // Which ids survive depends on the interleaving, so only this much can be checked: a repeated
    // id would make the std::set smaller than the list.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(static_cast<int>(ids.size()), set.GetCount());
}
