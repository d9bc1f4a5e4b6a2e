// Joining the stored parts of a concatenated message as the local store adds them.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "LocalStoreSupport.h"
#include "common/StringFunctions.h"
#include "model/SMSRecordSetImpl.h"
#include "store/LongMsgCombiner.h"

using storetest::Part;
using storetest::SetIds;
using storetest::StoreFixture;
using storetest::TableRows;

namespace {

// The reference moment, read as year, month, day, hour, minute and second. Other times in these
// tests are chosen by their distance from it: "20240305101000", for example, lies 5 minutes
// before.
const char* const kTime = "20240305101500";
// Indexed by part number, so slot 0 is only a filler. The pieces differ, so a join in the wrong
// order shows up in the text.
const char* const kContent[] = {"", "Hello, ", "dear ", "world!"};

WString Text(const unsigned short* text) { return MakeWString(text); }

// The defaults make parts of one and the same three-part message. A test changes just the argument
// it is about, so a failed join can be put down to that one difference.
CSMSRecordImpl Piece(int part, const char* time = kTime, const char* number = "+4917",
                     int reference = 42, int total = 3)
{
    // The range check keeps a part number such as 0 or 4 from picking the wrong entry or reading
    // past the end of kContent; such a part gets "?" as its text.
    return Part(number, part >= 1 && part <= 3 ? kContent[part] : "?", reference, total, part,
                time);
}

// A joined message counts as an ordinary one: reference, total and part number all read 0. The
// variables start at -1 so that a getter that wrote nothing would fail the check.
void ExpectJoinedRow(const ISMSRecord& record, const WString& text)
{
    EXPECT_EQ(Text(record.GetContent()), text);
    int longId = -1, total = -1, part = -1;
    record.GetLongMsgInfo(&longId, &total, &part);
    EXPECT_EQ(longId, 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(part, 0);
}

}  // namespace

// The orders end in part 3, 2 and 1 in turn, so the completing part is once the last, once the
// middle and once the first piece of the text. A fresh fixture per order keeps the rows and events
// of one run out of the next.
TEST(LongMsgJoin, ThreePartsJoinInTextOrderWhateverTheirArrivalOrder)
{
    const std::vector<std::vector<int>> orders = {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}};
    for (const std::vector<int>& order : orders) {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]));
        StoreFixture f;
        CFileSMSImpl& store = f.Open();
        const int first = f.Add(Piece(order[0]));
        const int second = f.Add(Piece(order[1]));
        // While a part is missing nothing is absorbed, so there are no events and each part has
        // its own row.
        EXPECT_TRUE(f.host().Events().empty());
        EXPECT_EQ(TableRows().size(), 2u);

        CSMSRecordImpl last = Piece(order[2]);
        int id = -1, count = 1;
        // This goes to the store directly because the caller's record matters here: AddRecord
        // writes the new id and the joined text back into it.
        ASSERT_EQ(store.AddRecord(&last, &id, &count), 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(last.GetID(), id);
        ExpectJoinedRow(last, W("Hello, dear world!"));
        // The caller's record keeps its own time.
        EXPECT_EQ(Text(last.GetTime()), W(kTime));

        const std::map<int, CSMSRecordImpl> rows = TableRows();
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows.count(id), 1u);
        ExpectJoinedRow(rows.at(id), W("Hello, dear world!"));
        EXPECT_EQ(SetIds(f.Set()), std::vector<int>{id});

        // One event per absorbed part, in part order, each while its row and its cached
        // entry were still there.
        const std::vector<storetest::RecordEvent> events = f.host().Events();
        ASSERT_EQ(events.size(), 2u);
        // Ids follow arrival, events follow part numbers. For the order 3, 1, 2 the first id
        // belongs to part 3 and the second to part 1, so the event for the second id must come
        // first.
        const int lowerId = order[0] < order[1] ? first : second;
        const int upperId = order[0] < order[1] ? second : first;
        EXPECT_EQ(events[0].id, lowerId);
        EXPECT_EQ(events[1].id, upperId);
        for (const storetest::RecordEvent& event : events) {
            EXPECT_EQ(event.code, 20410);
            EXPECT_TRUE(event.hadRecord);
            EXPECT_TRUE(event.rowPresent);
            EXPECT_TRUE(event.cachedPresent);
        }
    }
}

// Parts 1 and 3 leave a gap in the middle. The message is complete only when part 2 fills it, and
// the id returned for part 2 is then the id of the one remaining row.
TEST(LongMsgJoin, OnePartMissingStoresThePartAloneUntilTheLastArrives)
{
    StoreFixture f;
    f.Open();
    f.Add(Piece(1));
    f.Add(Piece(3));
    EXPECT_EQ(TableRows().size(), 2u);
    const int id = f.Add(Piece(2));
    ASSERT_EQ(TableRows().size(), 1u);
    ExpectJoinedRow(TableRows().at(id), W("Hello, dear world!"));
}

// The three parts carry different times, and the last one also its own read state and priority.
// The row must show 09:20:00, from part 3, and neither 09:00:00 nor 09:10:00 from the absorbed
// parts.
TEST(LongMsgJoin, JoinedReceivedMessageKeepsTheCompletingPartsTimeBoxAndReadState)
{
    StoreFixture f;
    f.Open();
    f.Add(Piece(1, "20240305090000"));
    f.Add(Piece(2, "20240305091000"));
    CSMSRecordImpl last = Piece(3, "20240305092000");
    last.SetUnread(0);
    last.SetPriority(1);
    const int id = f.Add(last);
    const CSMSRecordImpl row = TableRows().at(id);
    EXPECT_EQ(Text(row.GetTime()), W("20240305092000"));
    EXPECT_EQ(row.GetUnread(), 0);
    EXPECT_EQ(row.GetPosition(), 1);
    EXPECT_EQ(row.GetInitialPosition(), 1);
    EXPECT_EQ(row.GetPriority(), 1);
    // The cached joined message is the completing part's copy, class included.
    EXPECT_EQ(f.Set()->FindByID(id)->GetMsgClass(), 1);
}

TEST(LongMsgJoin, JoinedBroadcastTakesTheCurrentTime)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    // Pages arrive with the current time and are stamped again as they are stored.
    const std::string now = storetest::TimeTextFromNow(0);
    // Each page is a separate AddRecord call, and the third one completes the message. Position
    // and type are set on every page, as Piece leaves them at their defaults.
    for (int page = 1; page <= 3; ++page) {
        CSMSRecordImpl record = Piece(page, now.c_str());
        record.SetPosition(10);
        record.SetInitialPosition(10);
        record.SetMsgType(4);
        int id = -1, count = 1;
        ASSERT_EQ(store.AddRecord(&record, &id, &count), 0);
    }
    const std::map<int, CSMSRecordImpl> rows = TableRows();
    ASSERT_EQ(rows.size(), 1u);
    const CSMSRecordImpl& joined = rows.begin()->second;
    ExpectJoinedRow(joined, W("Hello, dear world!"));
    int seconds = 0;
    ASSERT_TRUE(storetest::Seconds(Text(joined.GetTime()), &seconds));
    // The stamp is taken while the store works, so it can't be compared for equality; two minutes
    // either way leaves room for a slow run.
    EXPECT_LT(std::abs(seconds - static_cast<int>(time(nullptr))), 120);
}

// Distance counts in both directions from the completing part's 10:15. In the third case 12:00 is
// 105 minutes after it and 08:00 is 135 minutes before, so the first copy is absorbed although it
// is the later one.
TEST(LongMsgJoin, OfTwoStoredCopiesTheOneNearerInTimeIsAbsorbed)
{
    const struct {
        const char* firstCopy;
        const char* secondCopy;
        int absorbed;  // 0 the first copy, 1 the second
    } cases[] = {
        {"20240305080000", "20240305101000", 1},  // the second is nearer
        {"20240305101000", "20240305080000", 0},  // the first is nearer
        {"20240305120000", "20240305080000", 0},  // later, but nearer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.firstCopy) + " " + c.secondCopy);
        StoreFixture f;
        f.Open();
        const int copies[] = {f.Add(Piece(1, c.firstCopy)), f.Add(Piece(1, c.secondCopy))};
        f.Add(Piece(2));
        const int joined = f.Add(Piece(3));
        const std::map<int, CSMSRecordImpl> rows = TableRows();
        ASSERT_EQ(rows.size(), 2u);
        ExpectJoinedRow(rows.at(joined), W("Hello, dear world!"));
        // The field absorbed is an index into copies, so 1 - absorbed is the copy that must
        // survive, both as a row and in the cached set.
        EXPECT_EQ(rows.count(copies[c.absorbed]), 0u);
        EXPECT_EQ(rows.count(copies[1 - c.absorbed]), 1u);
        EXPECT_EQ(f.Set()->FindByID(copies[1 - c.absorbed]) != nullptr, true);
        ASSERT_EQ(f.host().Events().size(), 2u);
        // Events come in part order, so the first one belongs to the chosen copy of part 1 and the
        // second to part 2.
        EXPECT_EQ(f.host().Events()[0].id, copies[c.absorbed]);
    }
}

TEST(LongMsgJoin, OfTwoCopiesAtEqualDistanceTheFirstListedIsAbsorbed)
{
    // 15 minutes on either side of the completing part's time.
    StoreFixture f;
    f.Open();
    // Copy a is 15 minutes before 10:15 and copy b 15 minutes after. On a tie the copy met first
    // is kept as the choice, so a is absorbed and b stays.
    const int a = f.Add(Piece(1, "20240305100000"));
    const int b = f.Add(Piece(1, "20240305103000"));
    f.Add(Piece(2));
    f.Add(Piece(3));
    const std::map<int, CSMSRecordImpl> rows = TableRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.count(a), 0u);
    EXPECT_EQ(rows.count(b), 1u);
}

TEST(LongMsgJoin, AStoredCopyOfTheNewPartsOwnNumberStaysStoredAndOutOfTheText)
{
    StoreFixture f;
    CSMSRecordImpl stale = Piece(3);
    stale.SetContent(W("stale").c_str());
    // Rows written by an earlier run, never offered to a join.
    const std::vector<int> seeded = storetest::SeedRows({Piece(1), Piece(2), stale});
    f.Open();
    const int joined = f.Add(Piece(3));
    const std::map<int, CSMSRecordImpl> rows = TableRows();
    ASSERT_EQ(rows.size(), 2u);
    ExpectJoinedRow(rows.at(joined), W("Hello, dear world!"));
    EXPECT_EQ(Text(rows.at(seeded[2]).GetContent()), W("stale"));
    EXPECT_NE(f.Set()->FindByID(seeded[2]), nullptr);
    // Two events, for parts 1 and 2: the stale row is neither absorbed nor announced.
    EXPECT_EQ(f.host().Events().size(), 2u);
}

// Completeness depends on distinct part numbers and not on how many rows wait. Three rows numbered
// 1, 2 and 2 are still not a message of three.
TEST(LongMsgJoin, StoredPartWithTheSameNumberAsTheNewPartIsNotAbsorbed)
{
    StoreFixture f;
    f.Open();
    f.Add(Piece(1));
    const int storedTwo = f.Add(Piece(2, "20240305100000"));
    // A second part 2 arrives: with 1 and 2 stored it is one short of 3, so it waits.
    const int newTwo = f.Add(Piece(2, "20240305101500"));
    EXPECT_EQ(TableRows().size(), 3u);
    // Part 3 completes the message with the copy of 2 nearest to it; the other stays.
    const int joined = f.Add(Piece(3, "20240305101600"));
    const std::map<int, CSMSRecordImpl> rows = TableRows();
    ASSERT_EQ(rows.size(), 2u);
    ExpectJoinedRow(rows.at(joined), W("Hello, dear world!"));
    EXPECT_EQ(rows.count(storedTwo), 1u);
    EXPECT_EQ(rows.count(newTwo), 0u);
}

// Each case spoils part 1 in one respect, then adds good parts 2 and 3. If the odd part were
// accepted the three would join, so three rows and no events mean it was turned down. The two time
// cases miss the limit by a single second.
TEST(LongMsgJoin, PartsThatDoNotBelongAreNeverJoined)
{
    const struct {
        const char* what;
        CSMSRecordImpl odd;
        bool recycle;
    } cases[] = {
        {"another number", Piece(1, kTime, "+4918"), false},
        {"another reference", Piece(1, kTime, "+4917", 43), false},
        {"another total", Piece(1, kTime, "+4917", 42, 4), false},
        {"more than a day away", Piece(1, "20240306101501"), false},
        {"more than a day before", Piece(1, "20240304101459"), false},
        {"in the recycle bin", Piece(1), true},
        {"number with more digits", Piece(1, kTime, "+4917a"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture f;
        CFileSMSImpl& store = f.Open();
        const int odd = f.Add(c.odd);
        // RemoveRecord leaves the row in the table, which is why three rows are still expected
        // below; the part is just no longer a candidate for joining.
        if (c.recycle) {
            ASSERT_EQ(store.RemoveRecord(odd), 0);
        }
        f.Add(Piece(2));
        f.Add(Piece(3));
        EXPECT_EQ(TableRows().size(), 3u);
        EXPECT_TRUE(f.host().Events().empty());
    }
}

// The limit of one day is inclusive on both sides. Parts 1 and 2 are two days apart, yet both
// join, because distance is measured from the completing part and not between the stored ones.
// Part 3 must therefore arrive last.
TEST(LongMsgJoin, ExactlyOneDayAwayStillJoins)
{
    StoreFixture f;
    f.Open();
    f.Add(Piece(1, "20240306101500"));
    f.Add(Piece(2, "20240304101500"));
    f.Add(Piece(3));
    EXPECT_EQ(TableRows().size(), 1u);
}

TEST(LongMsgJoin, PartsNumberedOutsideTheirTotalAreStoredAloneAndNeverComplete)
{
    const struct {
        const char* what;
        int total;
        int storedPart;  // stored before; 0 when none
        int newPart;
        bool logs;
    } cases[] = {
        {"part 3 of 2", 2, 1, 3, true},
        {"part 0 arriving", 2, 1, 0, true},
        {"negative part arriving", 2, 1, -1, true},
        {"stored part 0 never completes part 2", 2, 0, 2, false},
        {"ordinary message, total 0", 0, 0, 0, true},
        {"ordinary message, total 1", 1, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture f;
        f.Open();
        size_t stored = 0;
        // The total decides whether an earlier part is stored, not storedPart, since one case
        // stores a part that really has the number 0.
        if (c.total == 2) {
            CSMSRecordImpl early = Piece(1, kTime, "+4917", 42, c.total);
            // Piece supplies an ordinary text, and the number is set afterwards, so 0 and -1 can
            // be tried without the "?" text.
            early.SetLongMsgInfo(42, c.total, c.storedPart);
            f.Add(early);
            ++stored;
        }
        // Capture starts after the early part is stored. That part may log the same message when
        // its number is 0, and only the new part's logging is being checked.
        smstest::TraceCapture trace;
        CSMSRecordImpl record = Piece(1, kTime, "+4917", 42, c.total);
        record.SetLongMsgInfo(42, c.total, c.newPart);
        const int id = f.Add(record);
        EXPECT_EQ(TableRows().size(), stored + 1);
        EXPECT_TRUE(f.host().Events().empty());
        int longId = 0, total = 0, part = 0;
        TableRows().at(id).GetLongMsgInfo(&longId, &total, &part);
        // The number is stored as it came, even 0, 3 of 2 or -1; nothing is corrected on the way
        // in.
        EXPECT_EQ(part, c.newPart);
        EXPECT_EQ(trace.Contains("long msg error"), c.logs);
    }
}

// Parts 0, 2 and 3 are three rows for a total of 3, so a plain count would call the message
// complete. Each number from 1 to the total has to be present.
TEST(LongMsgJoin, AStoredPartZeroDoesNotFillTheGapOfAMissingPart)
{
    StoreFixture f;
    f.Open();
    CSMSRecordImpl zero = Piece(1);
    zero.SetLongMsgInfo(42, 3, 0);
    f.Add(zero);
    f.Add(Piece(2));
    f.Add(Piece(3));
    EXPECT_EQ(TableRows().size(), 3u);
    // Part 1 then completes the message and leaves part 0 alone.
    const int joined = f.Add(Piece(1));
    const std::map<int, CSMSRecordImpl> rows = TableRows();
    ASSERT_EQ(rows.size(), 2u);
    ExpectJoinedRow(rows.at(joined), W("Hello, dear world!"));
}

TEST(LongMsgJoin, ANewPartWithAnUnreadableTimeIsStoredAlone)
{
    // One digit short, month 13, and the year 1899. Parts 1 and 2 are waiting, so a readable time
    // would have completed the message.
    for (const char* time : {"2024030510150", "20241305101500", "18990305101500"}) {
        SCOPED_TRACE(time);
        StoreFixture f;
        f.Open();
        f.Add(Piece(1));
        f.Add(Piece(2));
        f.Add(Piece(3, time));
        EXPECT_EQ(TableRows().size(), 3u);
    }
}

// The order is strict, as sorting needs: equal numbers give false in either direction. Numbers
// compare as signed, so -1 comes before 1.
TEST(LongMsgJoin, LessPackOrdersByPartNumber)
{
    EXPECT_TRUE(LessPack(Piece(1), Piece(2)));
    EXPECT_FALSE(LessPack(Piece(2), Piece(2)));
    EXPECT_FALSE(LessPack(Piece(3), Piece(1)));
    CSMSRecordImpl negative = Piece(1);
    negative.SetLongMsgInfo(42, 3, -1);
    EXPECT_TRUE(LessPack(negative, Piece(1)));
}

// Had both threads looked for the other part before either stored its own, both would be stored
// alone and the message would never join. Looking and storing must therefore be one step. The
// round serves as the reference, which keeps the rounds from mixing.
TEST(LongMsgJoinRace, TwoPartsAddedAtOnceOnTwoThreadsAreStillJoined)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ready{0};
        auto add = [&](int part) {
            CSMSRecordImpl record = Part("+4917", part == 1 ? "ab" : "cd", round, 2, part, kTime);
            int id = -1, count = 1;
            ready.fetch_add(1);
            // Both threads spin here until the other has arrived, so that the two AddRecord calls
            // start as close together as possible.
            while (ready.load() < 2) {
            }
            return store.AddRecord(&record, &id, &count);
        };
        // The async policy is required. A deferred call would run only inside get() and spin
        // forever, waiting for a second thread that had not been started.
        auto one = std::async(std::launch::async, add, 1);
        auto two = std::async(std::launch::async, add, 2);
        EXPECT_EQ(one.get(), 0);
        EXPECT_EQ(two.get(), 0);
    }
    // Every message joined: one row each, none of its parts left.
    const std::map<int, CSMSRecordImpl> rows = TableRows();
    EXPECT_EQ(rows.size(), 100u);
    for (const auto& row : rows)
        ExpectJoinedRow(row.second, W("abcd"));
    EXPECT_EQ(f.Set()->GetCount(), 100);
    // Of the two parts in each round one is absorbed and the other becomes the joined row, hence
    // one event a round.
    EXPECT_EQ(f.host().Events().size(), 100u);
}

TEST(LongMsgJoinRace, AHostCallbackThatWaitsForAnotherThreadUsingTheStoreDoesNotDeadlock)
{
    StoreFixture f;
    CFileSMSImpl& store = f.Open();
    std::vector<std::thread> others;
    std::atomic<int> finished{0};
    bool waitedInVain = false;
    // The host hands each event to another thread and waits until that thread has used
    // the store; the store must not hold its lock while the callback runs.
    f.host().OnEvent([&](ISMSRecord*, int) {
        // Read before the thread starts, so that its increment can't be missed however fast it
        // finishes.
        const int before = finished.load();
        others.emplace_back([&] {
            // The note has total 0 and so is no part of a long message; adding it absorbs nothing
            // and doesn't set off this callback again.
            CSMSRecordImpl note = Part("+4999", "note", 0, 0, 0, kTime);
            int id = -1, count = 1;
            store.AddRecord(&note, &id, &count);
            store.GetReocrdList();
            finished.fetch_add(1);
        });
        // The time limit turns a deadlock into a failed check. If the lock were held, the other
        // thread could go on only after this callback gave up and returned.
        if (!smstest::WaitUntil([&] { return finished.load() > before; },
                                std::chrono::seconds(3)))
            waitedInVain = true;
    });
    f.Add(Piece(1));
    f.Add(Piece(2));
    f.Add(Piece(3));
    // Joined before the checks, so that finished and the table are final and no thread outlives
    // the variables it refers to.
    for (std::thread& other : others)
        other.join();
    EXPECT_FALSE(waitedInVain);
    EXPECT_EQ(finished.load(), 2);
    // The joined message and one note per event.
    EXPECT_EQ(TableRows().size(), 3u);
}
