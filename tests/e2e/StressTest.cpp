// Host threads sending, counting, walking and changing the stores while the modem delivers a
// burst of messages, reports, broadcasts and send results. Nothing may crash, hang, race or
// get lost.
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "E2eSupport.h"

namespace e2e {
namespace {

// Lengths grow in steps of 14 characters until the limit is reached: parts 1 gives 28, parts 2
// gives 182 (limit 173) and parts 3 gives 336 (limit 326). The short prefixes the callers add do
// not push a text into one more part.
std::string Filler(int parts) {
    std::string text;
    while (text.size() < static_cast<size_t>(parts - 1) * 153 + 20) text += "stress filler ";
    return text;
}

// Five host threads run against 120 arrivals fed in by the test's own thread. Failures inside the
// threads are only counted, and the totals are asserted after the join; the contents of the stores
// and the sent box are compared at the end.
TEST_F(E2eTest, StressHostThreadsAgainstABurstOfArrivalsAndResults) {
    Modem().SetCapacity(SMS_MEM_ME, 500);
    Modem().SetCapacity(SMS_MEM_SM, 200);
    // Results come a little later, from the modem's own thread, amid the arrivals.
    Modem().SetDefaultSend(smssim::SendPlan::Sent(milliseconds(3)));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());

    std::atomic<bool> stop{false};
    // Atomic because the two senders share a counter and the test thread reads them all; the two
    // bad counters must still be 0 at the end.
    std::atomic<int> sends{0}, counts{0}, walks{0}, changes{0}, badCounts{0}, badChanges{0};
    std::vector<std::thread> threads;

    // Two host threads send at once; a text is taken (0) or refused (-1) while another
    // send runs.
    std::mutex acceptedMutex;
    std::vector<std::string> accepted, refused;
    // The sender is captured by value since the loop variable is gone before the thread ends.
    // Everything else is captured by reference, so these locals have to outlive the threads.
    for (const char* sender : {"a", "b"}) {
        threads.emplace_back([&, sender] {
            const std::vector<unsigned short> to = smshost::ToUcs2("+4911,+4922");
            for (int k = 0; !stop; ++k) {
                // The sender and k make each text unique, as in "a-send 7 ", so it can be found
                // again later by content alone. The filler cycles through one, two and three
                // parts.
                const std::string text =
                    std::string(sender) + "-send " + std::to_string(k) + " " + Filler(k % 3 + 1);
                const std::vector<unsigned short> body = smshost::ToUcs2(text);
                // Counted before the send, so that a save arriving before the wait begins still
                // ends the wait.
                const size_t saved = Events().Count(Notice::SentSaved);
                const int answer = Service().SendMsg(to.data(), body.data());
                {
                    // Both senders append to the same two vectors. After the join the test thread
                    // reads them without the lock.
                    std::lock_guard<std::mutex> lock(acceptedMutex);
                    (answer == 0 ? accepted : refused).push_back(text);
                }
                ++sends;
                // Paced by the end of a send, as a host waits for its sent box.
                Events().WaitFor(
                    [saved](const std::vector<Notice>& n) {
                        // A save from the other sender ends the wait too. With none within 100 ms
                        // the loop goes on, so a refused send cannot block the thread.
                        size_t c = 0;
                        for (const Notice& x : n) c += x.kind == Notice::SentSaved;
                        return c > saved;
                    },
                    milliseconds(100));
            }
        });
    }
    threads.emplace_back([&] {  // counting
        const std::vector<std::vector<unsigned short>> texts = {
            smshost::ToUcs2("short"), smshost::ToUcs2(Filler(2)), smshost::ToUcs2(Filler(3)),
            smshost::ToUcs2("Grüße, 你好")};
        while (!stop) {
            for (const auto& t : texts) {
                int parts = 0;
                bool ucs2 = false;
                // The vector ends with a terminating zero that is not part of the text: "Grüße,
                // 你好" has 10 elements and n is 9.
                const int n = static_cast<int>(t.size()) - 1;
                if (Service().GetMsgCount(t.data(), &parts) != 0 || parts < 1) ++badCounts;
                if (Service().GetTextLength(t.data(), n, true, &ucs2) < n) ++badCounts;
                // The result is not checked; the call only adds load beside the other threads.
                Service().GetEncodedLength(t.data(), n, false, true);
            }
            ++counts;
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] {  // walking
        while (!stop) {
            for (int store : {SMS_STORE_LOCAL, SMS_STORE_SIM, SMS_STORE_ME}) {
                // What the walk and the capacity query return is ignored, because the stores
                // change under them and no fixed answer can be expected here.
                smshost::ReadStore(Service(), store);
                int total = 0, used = 0;
                Service().GetCapacity(&total, &used, store);
            }
            ++walks;
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] {  // changing, a bounded number of rounds of database writes
        const std::vector<unsigned short> to = smshost::ToUcs2("+4933");
        // Stops after 100 rounds even if the test runs on, while the other threads loop until stop
        // is set.
        for (int k = 0; k < 100 && !stop; ++k) {
            ISMSRecord* r = nullptr;
            if (Service().CreateRecord(&r, -1) != 0 || r == nullptr) {
                ++badChanges;
                continue;
            }
            const std::vector<unsigned short> body =
                smshost::ToUcs2("draft " + std::to_string(k));
            r->SetNumber(to.data());
            r->SetContent(body.data());
            // Rounds 3, 7, 11 and so on use the SIM, 25 of a full 100; the others go to the local
            // store and are edited as well.
            const bool onSim = k % 4 == 3;
            r->SetPosition(onSim ? 6 : 2);
            r->SetInitialPosition(onSim ? 6 : 2);
            // On the way in count is the room in ids; on the way out it is checked as the number
            // of ids filled, so ids[0] is used only when count is at least 1.
            int ids[2] = {-1, -1};
            int count = 2;
            if (Service().AddRecord(r, ids, &count) != 0 || count < 1) {
                ++badChanges;
            } else if (onSim) {
                if (Service().DeleteRecord(ids[0], SMS_STORE_SIM) != 0) ++badChanges;
            } else {
                // The update works on this record object, so it must first carry the id that
                // AddRecord gave out.
                r->SetID(ids[0]);
                const std::vector<unsigned short> edited =
                    smshost::ToUcs2("edited draft " + std::to_string(k));
                r->SetContent(edited.data());
                if (Service().UpdateRecord(r) != 0) ++badChanges;
                // Each call has to give 0, so DeleteRecord must still accept an id that
                // RemoveRecord has just handled.
                if (Service().RemoveRecord(ids[0], SMS_STORE_LOCAL) != 0) ++badChanges;
                if (Service().DeleteRecord(ids[0], SMS_STORE_LOCAL) != 0) ++badChanges;
            }
            // Reached after a failed add as well, so a record that was created is released once
            // per round.
            r->Release();
            ++changes;
        }
    });

    std::vector<std::string> expected;
    // Of every six arrivals three are plain texts and one each is a two-part message, a status
    // report and a broadcast. If all are received, 120 arrivals give 140 expected contents, as
    // each part counts by itself.
    for (int i = 0; i < 120; ++i) {
        const std::string number = "+49100" + std::to_string(i);
        const std::string tag = std::to_string(i);
        switch (i % 6) {
            case 3:
                Modem().ReceiveConcatenated(number, {"cat-" + tag + "-a ", "cat-" + tag + "-b"}, i,
                                            {2, 1});
                // The two parts are looked for as separate contents, the space at the end of the
                // first included.
                expected.push_back("cat-" + tag + "-a ");
                expected.push_back("cat-" + tag + "-b");
                break;
            case 4:
                Modem().DeliverStatusReport(smssim::StatusReportRecord(number, "report-" + tag));
                expected.push_back("report-" + tag);
                break;
            case 5:
                Modem().DeliverBroadcast(i, 50, 1, 1, "cbs-" + tag);
                expected.push_back("cbs-" + tag);
                break;
            default:
                // A text counts as expected only if Receive gives no negative answer; one that was
                // not taken in cannot be called lost.
                if (Modem().Receive(smssim::IncomingRecord(number, "burst-" + tag)) >= 0)
                    expected.push_back("burst-" + tag);
        }
        // True for i = 10, 30, 50, 70, 90 and 110, so the server status changes back and forth six
        // times amid the burst.
        if (i % 20 == 10) {
            Modem().ChangeServerStatus(0);
            Modem().ChangeServerStatus(2);
        }
    }
    ASSERT_TRUE(Modem().WaitIdle());
    // An idle modem does not mean that the service has finished storing, so the check is repeated
    // until it holds or kWait is over.
    EXPECT_TRUE(smstest::WaitUntil([&] { return AllKept(expected); }, kWait))
        << "a received message was lost";
    // The host threads go on until several whole sends have come through.
    EXPECT_TRUE(Events().WaitFor(
        [](const std::vector<Notice>& n) {
            size_t c = 0;
            for (const Notice& x : n) c += x.kind == Notice::SentSaved;
            return c >= 8;
        },
        kWait));

    // Must come before the joins, since most of the loops end only on this flag.
    stop = true;
    for (std::thread& t : threads) t.join();
    // Without these four, a thread that never got to work would leave the bad counters at 0 and
    // pass unnoticed.
    EXPECT_GT(sends.load(), 0);
    EXPECT_GT(counts.load(), 0);
    EXPECT_GT(walks.load(), 0);
    EXPECT_GT(changes.load(), 0);
    EXPECT_EQ(badCounts.load(), 0);
    EXPECT_EQ(badChanges.load(), 0);

    // A last send, accepted once the running one is over, closes the send thread's work.
    const std::string marker = "the last one";
    const std::vector<unsigned short> to = smshost::ToUcs2("+4944");
    const std::vector<unsigned short> body = smshost::ToUcs2(marker);
    ASSERT_TRUE(smstest::WaitUntil(
        [&] {
            // Looking before sending keeps the marker from being sent again once the device has
            // it. While an older send still runs, SendMsg refuses and the next poll tries again.
            for (const auto& p : TakenParts(Modem()))
                if (p.second == marker) return true;
            Service().SendMsg(to.data(), body.data());
            return false;
        },
        kWait));
    ASSERT_TRUE(WaitNotice(
        [&](const Notice& n) { return n.kind == Notice::SentSaved && n.record.content == marker; }));
    // Compared only after the marker is saved; earlier, a part could be taken by the modem with
    // its report still to come.
    EXPECT_EQ(ReportedParts(Events()), TakenParts(Modem())) << "a sent part reported not once";
    // Every text taken ended in the sent box; no refused text reached the device.
    std::set<std::string> savedTexts;
    // A set folds repeated saves of one text together, so a count of 1 below shows that the text
    // was saved, not how often.
    for (const Notice& n : Events().Of(Notice::SentSaved)) savedTexts.insert(n.record.content);
    EXPECT_FALSE(accepted.empty());
    for (const std::string& text : accepted) EXPECT_EQ(savedTexts.count(text), 1u) << text;
    const std::vector<std::pair<std::string, std::string>> taken = TakenParts(Modem());
    for (const std::string& text : refused) {
        // Cuts after the second space: "a-send 7 stress filler " gives "a-send 7 ". The final
        // space keeps it from matching "a-send 70 ". A device part may hold just a piece of a long
        // text, so only its beginning is compared.
        const std::string head = text.substr(0, text.find(' ', text.find(' ') + 1) + 1);
        for (const auto& part : taken) EXPECT_NE(part.second.rfind(head, 0), 0u) << text;
    }
    EXPECT_EQ(Events().Overlaps(), 0);
}

// Takes the list as an argument, so it serves both a snapshot from Notices() and the list handed
// to a WaitFor condition.
size_t CountStatus(const std::vector<Notice>& notices, int code) {
    size_t n = 0;
    for (const Notice& x : notices) n += x.kind == Notice::Status && x.code == code;
    return n;
}

// In each of eight rounds messages arrive, then the device is lost and restored while one thread
// sends and another walks the stores. Each step waits for its status notice, so the rounds do not
// run into each other.
TEST_F(E2eTest, StressDeviceComingAndGoingUnderHostLoad) {
    Modem().SetCapacity(SMS_MEM_ME, 500);
    Modem().SetDefaultSend(smssim::SendPlan::Sent(milliseconds(2)));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());

    std::atomic<bool> stop{false};
    std::atomic<int> sends{0}, walks{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // sending
        // Separated by a semicolon here and by a comma in the test above, so both forms of
        // recipient list are used.
        const std::vector<unsigned short> to = smshost::ToUcs2("+4955;+4966");
        for (int k = 0; !stop; ++k) {
            const std::vector<unsigned short> body =
                smshost::ToUcs2("chaos " + std::to_string(k) + " " + Filler(k % 3 + 1));
            const size_t saved = Events().Count(Notice::SentSaved);
            // A send that is not taken is no failure here, as the device may be away at that
            // moment; only taken ones are counted.
            if (Service().SendMsg(to.data(), body.data()) == 0) ++sends;
            Events().WaitFor(
                [saved](const std::vector<Notice>& n) {
                    size_t c = 0;
                    for (const Notice& x : n) c += x.kind == Notice::SentSaved;
                    return c > saved;
                },
                milliseconds(100));
        }
    });
    threads.emplace_back([&] {  // walking
        while (!stop) {
            for (int store : {SMS_STORE_LOCAL, SMS_STORE_SIM, SMS_STORE_ME})
                smshost::ReadStore(Service(), store);
            ++walks;
            std::this_thread::yield();
        }
    });

    std::vector<std::string> expected;
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 6; ++i) {
            // The hyphen keeps these arrivals apart from the sent texts, which begin with "chaos"
            // and a space.
            const std::string text = "chaos-" + std::to_string(round) + "-" + std::to_string(i);
            if (Modem().Receive(smssim::IncomingRecord("+4977", text)) >= 0)
                expected.push_back(text);
        }
        Modem().DeliverStatusReport(
            smssim::StatusReportRecord("+4955", "chaos-report-" + std::to_string(round)));
        expected.push_back("chaos-report-" + std::to_string(round));
        // Both counts are taken before the loss, so the waits below need a new notice and are not
        // satisfied by one from an earlier round.
        const size_t lost = CountStatus(Events().Notices(), ISMSEvent::DEVICE_NOT_AVAILABLE);
        const size_t back = CountStatus(Events().Notices(), ISMSEvent::DEVICE_AVAILABLE);
        // Even rounds lose the device with 9 and odd rounds with 6601, four times each.
        Modem().LoseDevice(round % 2 == 0 ? 9 : 6601);
        ASSERT_TRUE(Events().WaitFor(
            [&](const std::vector<Notice>& n) {
                return CountStatus(n, ISMSEvent::DEVICE_NOT_AVAILABLE) > lost;
            },
            kWait));
        // Restored only after the loss was announced, so that each round shows the host a full
        // loss and return.
        Modem().RestoreDevice();
        ASSERT_TRUE(Events().WaitFor(
            [&](const std::vector<Notice>& n) {
                return CountStatus(n, ISMSEvent::DEVICE_AVAILABLE) > back;
            },
            kWait));
    }
    ASSERT_TRUE(Modem().WaitIdle());
    EXPECT_TRUE(smstest::WaitUntil([&] { return AllKept(expected); }, kWait))
        << "a received message was lost";
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_GT(walks.load(), 0);

    const std::string marker = "after the chaos";
    // Sent after the join, so no other host thread competes with it, and it shows that sending
    // still works after the last return of the device.
    ASSERT_TRUE(SendAndWait("+4988", marker));
    EXPECT_GT(sends.load(), 0);
    EXPECT_TRUE(EachPartReportedOnce(Events(), Modem()));
    EXPECT_EQ(Events().Overlaps(), 0);
}

}  // namespace
}  // namespace e2e
