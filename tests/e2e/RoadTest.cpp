// The four roads through the whole system, driven as the host drives it: start-up, one send,
// one received message, shut-down.
#include <algorithm>
#include <map>
#include <set>

#include "E2eSupport.h"

namespace e2e {
namespace {

// Drives the loaded plug-in from both ends: the tests put messages and send plans into the
// simulated modem, and compare what the host's callback and the store lists show with what the
// modem holds or was handed. Content that start-up should find is stored before StartAndWaitLists;
// everything else happens after it. The plug-in works on threads of its own, so a test waits for a
// notice or polls a state before it checks. The position of a record tells where a message
// belongs: 0 sent, 1 inbox, 2 draft, 4 removed, 6 and 7 on the SIM, 8 and 9 on the device, 10
// broadcasts.
const std::string kA = "+4915112345678";
const std::string kB = "+4917698765432";
const std::string kSender = "+4916099887766";

// Repeats a sentence of 45 characters and cuts it to size: for 350 it takes eight copies, 360
// characters, and drops the last ten. The text is plain ASCII, so the cut cannot split a
// character.
std::string TextOfLength(size_t n) {
    std::string text;
    const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    while (text.size() < n) text += sentence;
    return text.substr(0, n);
}

// Asks the plug-in itself how many parts it would make of a text. The -1 shows up in the caller's
// comparison if the call wrote no count.
int Parts(ISMSService& service, const std::string& text) {
    const std::vector<unsigned short> units = smshost::ToUcs2(text);
    int parts = -1;
    EXPECT_EQ(service.GetMsgCount(units.data(), &parts), 0);
    return parts;
}

std::vector<int> StatusCodes(const smshost::HostEvents& events) {
    std::vector<int> codes;
    for (const Notice& n : events.Of(Notice::Status)) codes.push_back(n.code);
    return codes;
}

// ---- start-up

TEST_F(E2eTest, StartUpAnnouncesStatusThenEveryStoreOnceWithTheDeviceLists) {
    // Marked as read on purpose: the next test shows an unread device message being moved to the
    // inbox, and this one is meant to stay in its list.
    SMReadRecord onSim = smssim::IncomingRecord("+4930123456", "kept on the SIM");
    onSim.status = SMS_STATUS_RECEIVED_READ;
    Modem().Store(SMS_MEM_SM, onSim);
    Modem().Store(SMS_MEM_ME, smssim::OutgoingRecord("+4930123456", "sent from the device"));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());

    const std::vector<int> codes = StatusCodes(Events());
    // Only the first two codes are fixed, in this order; further status notices may follow them.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], ISMSEvent::SIM_OK);
    EXPECT_EQ(codes[1], ISMSEvent::CAN_SEND_SMS);
    // Each store once.
    std::vector<int> ready;
    for (const Notice& n : Events().Of(Notice::ListReady)) ready.push_back(n.code);
    // The stores may announce themselves in any order, so a sorted copy is compared. A store
    // announced twice would make the list longer than three and fail.
    std::vector<int> sorted = ready;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{SMS_STORE_LOCAL, SMS_STORE_SIM, SMS_STORE_ME}));

    // One sink on each channel. A second registration would show as 2 here.
    EXPECT_EQ(Modem().SinkCount(smssim::SimChannel::Quenlo), 1);
    EXPECT_EQ(Modem().SinkCount(smssim::SimChannel::Device), 1);
    EXPECT_EQ(Modem().SinkCount(smssim::SimChannel::Net), 1);

    const smshost::StoreList sim = List(SMS_STORE_SIM);
    ASSERT_TRUE(sim.available);
    ASSERT_EQ(sim.records.size(), 1u);
    EXPECT_EQ(sim.records[0].content, "kept on the SIM");
    EXPECT_EQ(sim.records[0].position, 7);
    const smshost::StoreList me = List(SMS_STORE_ME);
    ASSERT_TRUE(me.available);
    ASSERT_EQ(me.records.size(), 1u);
    EXPECT_EQ(me.records[0].content, "sent from the device");
    EXPECT_EQ(me.records[0].position, 8);
    const smshost::StoreList local = List(SMS_STORE_LOCAL);
    EXPECT_TRUE(local.available);
    EXPECT_TRUE(local.records.empty());
    int total = 0, used = 0;
    EXPECT_EQ(Service().GetCapacity(&total, &used, SMS_STORE_SIM), 0);
    EXPECT_EQ(total, 20);
    EXPECT_EQ(used, 1);
}

TEST_F(E2eTest, StartUpMovesUnreadDeviceMessagesToTheInbox) {
    Modem().Store(SMS_MEM_ME, smssim::IncomingRecord("+4930999", "arrived while away"));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    // The lists may be announced while the move is still going on, so the local store is polled
    // until the message is there.
    ASSERT_TRUE(smstest::WaitUntil([&] {
        const std::vector<RecordView> local = Local();
        return local.size() == 1 && local[0].content == "arrived while away";
    }));
    EXPECT_EQ(Local()[0].position, 1);
    EXPECT_EQ(Modem().Count(SMS_MEM_ME), 0);
    // Its announcement may come before the host has registered its callback, so it is not
    // waited for.
}

// ---- one send

TEST_F(E2eTest, SendReportsEveryPartOfEveryRecipientOnceAndKeepsOneSentRecord) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    const std::string text = TextOfLength(350);
    ASSERT_EQ(Parts(Service(), text), 3);
    // The two numbers are separated by a comma here and by a semicolon in the next tests; the
    // saved record joins them with a semicolon.
    ASSERT_TRUE(SendAndWait(kA + "," + kB, text));

    const std::vector<SMS_PARAM> taken = Modem().SentParts();
    // Three parts for each of two recipients.
    ASSERT_EQ(taken.size(), 6u);
    std::map<std::string, std::string> joined;
    for (size_t i = 0; i < taken.size(); ++i) {
        // All parts for A go out before the first one for B: indexes 0 to 2 belong to A, 3 to 5 to
        // B. The part number starts again at 1 for each recipient, so index 4 is part 4 % 3 + 1 =
        // 2.
        EXPECT_EQ(smssim::NumberOf(taken[i]), i < 3 ? kA : kB);
        EXPECT_EQ(taken[i].TotalPack, 3);
        EXPECT_EQ(taken[i].Pack, i % 3 + 1);
        joined[smssim::NumberOf(taken[i])] += smssim::TextOf(taken[i]);
    }
    // The parts were joined in the order they were sent, so an equal text rules out a lost,
    // repeated or overlapping piece.
    EXPECT_EQ(joined[kA], text);
    EXPECT_EQ(joined[kB], text);

    // Compares whole lists, so the reports must match the parts in number, content and order.
    EXPECT_EQ(ReportedParts(Events()), TakenParts(Modem()));
    for (const Notice& n : Events().Of(Notice::SendResult)) EXPECT_EQ(n.record.sendResult, 0);

    const std::vector<Notice> saved = Events().Of(Notice::SentSaved);
    // One record for both recipients, since both ended with the same result. The next test has
    // different results and gets a record for each.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].record.number, kA + ";" + kB);
    EXPECT_EQ(saved[0].record.sendResult, 0);
    EXPECT_EQ(saved[0].record.position, 0);
    const std::vector<RecordView> local = Local();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].id, saved[0].record.id);
    EXPECT_EQ(local[0].content, text);
    EXPECT_EQ(local[0].position, 0);
}

TEST_F(E2eTest, SendFailedPartDropsThatRecipientsRestAndKeepsAFailedRecord) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    // Plans are used up one for each part handed over: A's first part is sent, its second fails,
    // and the parts after that fall back to the modem's default. A's third part is not handed over
    // at all.
    Modem().PlanSend(smssim::SendPlan::Sent());
    Modem().PlanSend(smssim::SendPlan::Failed());
    const std::string text = TextOfLength(350);
    ASSERT_TRUE(SendAndWait(kA + ";" + kB, text));

    EXPECT_EQ(Modem().SentCount(), 5);  // A: parts 1 and 2; B: all three
    EXPECT_EQ(ReportedParts(Events()), TakenParts(Modem()));
    int failed = 0;
    // A result is 0 for sent and 1 for failed, so the sum counts the failed parts.
    for (const Notice& n : Events().Of(Notice::SendResult)) failed += n.record.sendResult;
    EXPECT_EQ(failed, 1);

    std::map<std::string, int> results;
    for (const Notice& n : Events().Of(Notice::SentSaved)) results[n.record.number] = n.record.sendResult;
    EXPECT_EQ(results, (std::map<std::string, int>{{kA, 1}, {kB, 0}}));
    EXPECT_EQ(Local().size(), 2u);
}

TEST_F(E2eTest, SendRefusedByTheDeviceIsReportedAsFailedOnce) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    // A refused part is turned down at the hand-over and does not count as taken, unlike a failed
    // one, which does. The host must still hear of it, as a failed send.
    Modem().PlanSend(smssim::SendPlan::Refused());
    ASSERT_TRUE(SendAndWait(kA + ";" + kB, "short one"));
    EXPECT_EQ(Modem().SentCount(), 1);  // B's part
    const std::vector<Notice> results = Events().Of(Notice::SendResult);
    // One result for each recipient: the refused part is reported once and not tried again.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].record.number, kA);
    EXPECT_EQ(results[0].record.sendResult, 1);
    EXPECT_EQ(results[1].record.number, kB);
    EXPECT_EQ(results[1].record.sendResult, 0);
}

// ---- one received message

TEST_F(E2eTest, ReceivedMessageMovesToTheInboxLeavesTheDeviceAndIsAnnouncedOnce) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    // Receive returns the index of the message on the device, so a negative value means that it
    // was not stored.
    ASSERT_GE(Modem().Receive(smssim::IncomingRecord(kSender, "hello host")), 0);
    RecordView got;
    ASSERT_TRUE(WaitMessage([](const RecordView& v) { return v.content == "hello host"; }, &got));
    EXPECT_EQ(got.number, kSender);
    EXPECT_EQ(got.position, 1);
    EXPECT_EQ(got.unread, 1);
    EXPECT_EQ(got.time, "20120104153045");
    EXPECT_GT(got.id, 0);
    // The copy on the device may go only after the announcement, so its removal is waited for.
    ASSERT_TRUE(smstest::WaitUntil([&] { return Modem().Count(SMS_MEM_ME) == 0; }));
    const std::vector<RecordView> local = Local();
    ASSERT_EQ(local.size(), 1u);
    // The id in the notice is the one under which the host finds the record in the local store.
    EXPECT_EQ(local[0].id, got.id);
    EXPECT_EQ(local[0].content, "hello host");
    EXPECT_EQ(Events().Count(Notice::NewMessage), 1u);
}

// A flash message is shown and never kept. One that comes while the host has no callback
// (swapping its callback objects, say) reaches the next callback once, and in the order
// the flash messages came.
TEST_F(E2eTest, FlashMessagesWhileNobodyListensReachTheNextCallbackOnceInOrder) {
    // The two ways a message can reach the plug-in: stored on the device with only its place told,
    // or carried whole by the event. The same rule is checked for both.
    enum class Road { NotifiedByLocation, DeliveredWithItsEvent };
    for (Road road : {Road::NotifiedByLocation, Road::DeliveredWithItsEvent}) {
        SCOPED_TRACE(road == Road::NotifiedByLocation ? "notified by its location"
                                                      : "delivered with its event");
        ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
        // Class 0 makes a flash message, class 1 an ordinary one. An ASSERT inside a lambda leaves
        // only the lambda, so each call is wrapped in ASSERT_NO_FATAL_FAILURE to stop the test as
        // well.
        const auto arrive = [&](const std::string& text, int msgClass) {
            SMReadRecord message = smssim::IncomingRecord(kSender, text);
            message.msgClass = msgClass;
            if (road == Road::NotifiedByLocation)
                ASSERT_GE(Modem().Receive(message), 0);
            else
                Modem().DeliverStatusReport(message);
        };
        // Made before the first flash message, so its log line falls within what the tail reads.
        TraceTail trace;
        ASSERT_EQ(Service().DeRegCallBack(&Events()), 0);
        ASSERT_NO_FATAL_FAILURE(arrive("flash 1", 0));
        // The receive thread logs the message as it takes it, and asks whether the device
        // is busy at the end of each cycle: two more asks and that cycle is over.
        ASSERT_TRUE(smstest::WaitUntil(
            [&] {
                for (const std::string& text : trace.Texts())
                    if (text.find("Content=flash 1;") != std::string::npos) return true;
                return false;
            },
            kWait));
        const int asked = Modem().Log().Count("IsDeviceBusy");
        ASSERT_TRUE(smstest::WaitUntil(
            [&] { return Modem().Log().Count("IsDeviceBusy") >= asked + 2; }, kWait));
        EXPECT_EQ(Modem().Count(SMS_MEM_ME), 0);  // only the plug-in has it now

        // The same object is registered again, so its notices from before and after the gap stand
        // in one list and their order can be compared.
        ASSERT_EQ(Service().RegCallBack(&Events()), 0);
        ASSERT_NO_FATAL_FAILURE(arrive("flash 2", 0));
        // An ordinary message last, the same way: once it is told, everything before it
        // has been.
        ASSERT_NO_FATAL_FAILURE(arrive("ordinary", 1));
        ASSERT_TRUE(WaitMessage([](const RecordView& v) { return v.content == "ordinary"; }));
        std::vector<std::string> told;
        for (const Notice& n : Events().Of(Notice::NewMessage)) told.push_back(n.record.content);
        EXPECT_EQ(told, (std::vector<std::string>{"flash 1", "flash 2", "ordinary"}));
        // Asks what each record holds, not how many there are: the data directory outlives the
        // restart below, so on the second road the ordinary message of the first may still be
        // there.
        for (const RecordView& v : Local()) EXPECT_EQ(v.content, "ordinary");  // shown, not kept
        EXPECT_EQ(Modem().Count(SMS_MEM_ME), 0);
        // Gives the next road a fresh callback and a fresh modem, so its list of told messages
        // starts empty.
        Restart();
    }
}

TEST_F(E2eTest, ConcatenatedPartsArrivingOutOfOrderBecomeOneJoinedMessage) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    const std::vector<std::string> texts = {"first part, ", "second part, ", "third part."};
    const std::string whole = texts[0] + texts[1] + texts[2];
    // Part 3 comes first, then part 1, and part 2 completes the set. The joined text must follow
    // the part numbers and not the order of arrival.
    Modem().ReceiveConcatenated(kSender, texts, 0x2A, {3, 1, 2});

    RecordView joined;
    ASSERT_TRUE(WaitMessage([&](const RecordView& v) { return v.content == whole; }, &joined));
    // A joined message has total 0, while a single part still carries the total of its set, here
    // 3. The filter below tells them apart by this.
    EXPECT_EQ(joined.total, 0);
    EXPECT_EQ(joined.number, kSender);

    // The two parts stored before the last one arrived were announced, then absorbed.
    std::set<int> partIds;
    for (const Notice& n : Events().Of(Notice::NewMessage))
        if (n.record.total == 3) partIds.insert(n.record.id);
    std::set<int> absorbed;
    for (const Notice& n : Events().Of(Notice::RecordEvent)) {
        EXPECT_EQ(n.code, ISMSEvent::LONG_SMS_PART_DELETED);
        // A notice without a record has no id to collect.
        if (n.hasRecord) absorbed.insert(n.record.id);
    }
    // Two and not three: the part that completes the set is not announced on its own.
    EXPECT_EQ(partIds.size(), 2u);
    // The parts reported as deleted are exactly those announced before, so a host that follows the
    // notices ends up with the joined message alone.
    EXPECT_EQ(absorbed, partIds);

    const std::vector<RecordView> local = Local();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].content, whole);
    EXPECT_EQ(local[0].id, joined.id);
    ASSERT_TRUE(smstest::WaitUntil([&] { return Modem().Count(SMS_MEM_ME) == 0; }));
}

TEST_F(E2eTest, StatusReportAndBroadcastAreStoredAndAnnounced) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    // A status report arrives with msgType 1 and a broadcast with 4, and the waits below use this
    // to tell the two apart.
    Modem().DeliverStatusReport(smssim::StatusReportRecord(kA, "delivered"));
    RecordView report;
    ASSERT_TRUE(WaitMessage([](const RecordView& v) { return v.msgType == 1; }, &report));
    EXPECT_EQ(report.content, "delivered");
    EXPECT_EQ(report.number, kA);

    Modem().DeliverBroadcast(7, 50, 1, 1, "storm tonight");
    RecordView cbs;
    ASSERT_TRUE(WaitMessage([](const RecordView& v) { return v.msgType == 4; }, &cbs));
    EXPECT_EQ(cbs.content, "storm tonight");
    // The second argument of the broadcast, 50, takes the place of the sender's number.
    EXPECT_EQ(cbs.number, "50");
    EXPECT_EQ(cbs.position, 10);

    // Keyed by id so that the check does not depend on the order in which the store lists its
    // records.
    std::map<int, RecordView> byId;
    for (const RecordView& v : Local()) byId[v.id] = v;
    ASSERT_EQ(byId.size(), 2u);
    // Looking up a missing id with [] would quietly add an empty record, so its presence is
    // settled first.
    ASSERT_EQ(byId.count(report.id), 1u);
    EXPECT_EQ(byId[report.id].content, "delivered");
    ASSERT_EQ(byId.count(cbs.id), 1u);
    EXPECT_EQ(byId[cbs.id].position, 10);
}

TEST_F(E2eTest, BroadcastPagesAreJoinedIntoOneMessage) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    // The last two numbers are the count of pages and the page: page 2 of 2 comes before page 1 of
    // 2, and the text is joined in page order.
    Modem().DeliverBroadcast(0x41, 60, 2, 2, "page two.");
    Modem().DeliverBroadcast(0x41, 60, 2, 1, "page one, ");
    ASSERT_TRUE(WaitMessage([](const RecordView& v) { return v.content == "page one, page two."; }));
    // A page stored on its own may still be there when the joined message is announced, so the
    // store is polled until one record is left.
    ASSERT_TRUE(smstest::WaitUntil([&] { return Local().size() == 1; }));
    EXPECT_EQ(Local()[0].position, 10);
}

TEST_F(E2eTest, KeepOnDeviceModeLeavesTheMessageInTheDeviceList) {
    // Replaces the default settings, under which a received message moves to the local store, and
    // has to be written before the plug-in starts.
    m_dir.WriteSettings("[SMSSERVICE]\nReceviceMode=0\n");
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    const int index = Modem().Receive(smssim::IncomingRecord(kSender, "stay here"));
    ASSERT_GE(index, 0);
    RecordView got;
    ASSERT_TRUE(WaitMessage([](const RecordView& v) { return v.content == "stay here"; }, &got));
    // A message that stays on the device is known by its index there, not by an id from the local
    // database.
    EXPECT_EQ(got.id, index);
    EXPECT_EQ(got.position, 9);
    EXPECT_EQ(Modem().Count(SMS_MEM_ME), 1);
    EXPECT_TRUE(Local().empty());
    const smshost::StoreList me = List(SMS_STORE_ME);
    ASSERT_TRUE(me.available);
    ASSERT_EQ(me.records.size(), 1u);
    EXPECT_EQ(me.records[0].content, "stay here");
}

// ---- the host's own changes

TEST_F(E2eTest, HostSavesDraftsAndDeviceMessagesAndDeletesThem) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    ISMSRecord* draft = nullptr;
    ASSERT_EQ(Service().CreateRecord(&draft, -1), 0);
    const std::vector<unsigned short> to = smshost::ToUcs2(kA);
    const std::vector<unsigned short> body = smshost::ToUcs2("a draft");
    draft->SetNumber(to.data());
    draft->SetContent(body.data());
    draft->SetPosition(2);
    draft->SetInitialPosition(2);
    // The count works both ways: it goes in as the room in the id array and comes back as the
    // number of ids written.
    int id = -1, count = 1;
    ASSERT_EQ(Service().AddRecord(draft, &id, &count), 0);
    EXPECT_GT(id, 0);
    EXPECT_EQ(count, 1);
    const std::vector<unsigned short> edited = smshost::ToUcs2("a better draft");
    draft->SetContent(edited.data());
    // The same object is updated without being given the new id by hand. One record with the new
    // text, as checked below, shows that the update found the row just added.
    EXPECT_EQ(Service().UpdateRecord(draft), 0);
    // The host holds the created record until it releases it, so this comes after its last use.
    draft->Release();
    ASSERT_EQ(Local().size(), 1u);
    EXPECT_EQ(Local()[0].content, "a better draft");
    EXPECT_EQ(Service().RemoveRecord(id, SMS_STORE_LOCAL), 0);
    // Removing does not erase: the record stays in the store at position 4, and only DeleteRecord
    // takes it out.
    EXPECT_EQ(Local()[0].position, 4);
    EXPECT_EQ(Service().DeleteRecord(id, SMS_STORE_LOCAL), 0);
    EXPECT_TRUE(Local().empty());

    ISMSRecord* onSim = nullptr;
    ASSERT_EQ(Service().CreateRecord(&onSim, -1), 0);
    onSim->SetNumber(to.data());
    onSim->SetContent(body.data());
    // The position picks the store: with 6 the same AddRecord call writes to the SIM instead of
    // the local store.
    onSim->SetPosition(6);
    int ids[4] = {-1, -1, -1, -1};
    count = 4;
    ASSERT_EQ(Service().AddRecord(onSim, ids, &count), 0);
    onSim->Release();
    ASSERT_EQ(count, 1);
    EXPECT_EQ(Modem().Count(SMS_MEM_SM), 1);
    EXPECT_EQ(List(SMS_STORE_SIM).records.size(), 1u);
    // The id belongs to its store, so the call needs both.
    EXPECT_EQ(Service().DeleteRecord(ids[0], SMS_STORE_SIM), 0);
    EXPECT_EQ(Modem().Count(SMS_MEM_SM), 0);
    EXPECT_TRUE(List(SMS_STORE_SIM).records.empty());
}

// ---- shut-down

TEST_F(E2eTest, ShutDownUnregistersEverySinkStopsEveryThreadAndSaysNothingMore) {
    // Taken before the plug-in is loaded, so that none of its threads are in the count.
    const int before = ThreadCount();
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    ASSERT_TRUE(SendAndWait(kA, "one before the end"));
    // With a send and a received message behind it, the plug-in shuts down after both roads have
    // been used.
    Modem().Receive(smssim::IncomingRecord(kSender, "one more"));
    ASSERT_TRUE(WaitMessage([](const RecordView& v) { return v.content == "one more"; }));

    Stop();
    EXPECT_EQ(Modem().SinkCount(smssim::SimChannel::Quenlo), 0);
    EXPECT_EQ(Modem().SinkCount(smssim::SimChannel::Device), 0);
    EXPECT_EQ(Modem().SinkCount(smssim::SimChannel::Net), 0);
    EXPECT_EQ(Modem().Log().Count("DeRegQuenloEvent"), 1);
    EXPECT_EQ(Modem().Log().Count("DeRegDeviceMgrEvent"), 1);
    EXPECT_EQ(Modem().Log().Count("Net.DeRegQuenloEvent"), 1);
    // Threads may need a moment to disappear after Stop returns, so the count is polled until it
    // is back at the level before the start.
    EXPECT_TRUE(smstest::WaitUntil([&] { return ThreadCount() <= before; }))
        << ThreadCount() << " threads, " << before << " before the start";

    const size_t notices = Events().Notices().size();
    Modem().Receive(smssim::IncomingRecord(kSender, "too late"));
    Modem().ChangeServerStatus(0);
    // Without this wait the comparison below could come too early and miss a notice still on its
    // way.
    ASSERT_TRUE(Modem().WaitIdle());
    EXPECT_EQ(Events().Notices().size(), notices);
    EXPECT_EQ(Events().Overlaps(), 0);
}

TEST_F(E2eTest, ShutDownDuringASendEndsWithinSeconds) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    // A held part is taken by the modem but gets no result, which leaves the send waiting in the
    // middle of its three parts.
    Modem().SetDefaultSend(smssim::SendPlan::Held());
    const std::vector<unsigned short> to = smshost::ToUcs2(kA);
    const std::vector<unsigned short> text = smshost::ToUcs2(TextOfLength(350));
    ASSERT_EQ(Service().SendMsg(to.data(), text.data()), 0);
    // SendMsg returns while the send is still going on. Waiting for the held part makes sure that
    // Stop meets a send under way and not one that has yet to begin.
    ASSERT_TRUE(smstest::WaitUntil([&] { return Modem().HeldCount() == 1; }));
    const auto begin = std::chrono::steady_clock::now();
    Stop();
    // Stop must cut the wait for a result short, since the modem will not give one.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_EQ(Modem().SinkCount(smssim::SimChannel::Quenlo), 0);
}

}  // namespace
}  // namespace e2e
