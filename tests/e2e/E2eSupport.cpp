/*
 * Runs the plug-in in a host session against a simulated modem and gives the end-to-end tests
 * their waiting and checking helpers. The fixture owns modem, events and session; the session
 * works on references to the other two, so it is built last and destroyed first, also on a
 * restart. Tests start the session, act through the service or the modem, and then wait on the
 * recorded notices until a condition holds or the time runs out. Separate helpers read the trace
 * file from a remembered offset and compare the parts the modem took with the results reported to
 * the host.
 */
#include "E2eSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Commands.h"

namespace e2e {

const char* const kSettings =
    "[SMSSERVICE]\nReceviceMode=1\n[CBSSettingPlugin]\nAutoCleanup=30\n";

namespace {

// Without the environment variable the name is empty. No file opens under it, so the size is 0 and
// Texts() returns nothing instead of failing.
std::string TraceFile() {
    const char* file = getenv("SMS_PLUGIN_TRACE");
    return file != nullptr ? file : "";
}

long FileSize(const std::string& file) {
    // Opened at its end, so the read position is the size in bytes. A file that does not exist yet
    // counts as 0, and everything written to it later is seen.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : 0;
}

}  // namespace

// Remembers where the trace ends now, so only later lines are returned. The offset is computed
// from m_file, which therefore has to be declared before m_offset.
TraceTail::TraceTail() : m_file(TraceFile()), m_offset(FileSize(m_file)) {}

// Opens the file anew on each call and reads from the remembered offset, so repeated calls see a
// growing trace. The offset does not move, and earlier lines are returned again.
std::vector<std::string> TraceTail::Texts() const {
    std::vector<std::string> out;
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return out;
    in.seekg(m_offset);
    std::string line;
    const std::string marker = "SMSSERVICE: ";
    while (std::getline(in, line)) {
        // The plug-in writes its trace in text mode: on Windows each line ends in CRLF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find(marker);
        // Keeps only what follows the marker; lines without it are skipped.
        if (at != std::string::npos) out.push_back(line.substr(at + marker.size()));
    }
    return out;
}

// Matches a whole trace text, not a part of one, because Count() compares for equality.
bool TraceTail::Contains(const std::string& text) const { return Count(text) > 0; }

size_t TraceTail::Count(const std::string& text) const {
    const std::vector<std::string> texts = Texts();
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

E2eTest::E2eTest()
    : m_modem(std::make_unique<smssim::SimModem>()),
      m_events(std::make_unique<smshost::HostEvents>(nullptr)) {
    // The settings have to be on disk before a session starts and reads them, so they are written
    // ahead of creating it.
    m_dir.WriteSettings(kSettings);
    m_session = std::make_unique<smshost::HostSession>(*m_modem, *m_events);
}

E2eTest::~E2eTest() {
    m_session.reset();  // the plug-in goes first, the modem last
    m_events.reset();
    m_modem.reset();
}

void E2eTest::Start(bool registerCallback) {
    std::string error;
    // The fatal check only leaves this method, so callers that need a running session wrap the
    // call, as StartAndWaitLists does.
    ASSERT_TRUE(m_session->Start(&error, std::string(), registerCallback)) << error;
}

void E2eTest::StartAndWaitLists(unsigned stores) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(m_session->WaitListsReady(stores, kWait)) << "store lists not announced";
}

void E2eTest::Stop() { m_session->Stop(); }

// Sets up a second session in the same directory, so it finds the files of the first. The notices
// start empty again, and keepModem decides whether the messages held by the modem survive too. The
// caller still has to start the new session.
void E2eTest::Restart(bool keepModem) {
    // The old session refers to the events and the modem, so it must be gone before either is
    // replaced.
    m_session.reset();
    m_events = std::make_unique<smshost::HostEvents>(nullptr);
    if (!keepModem) m_modem = std::make_unique<smssim::SimModem>();
    m_session = std::make_unique<smshost::HostSession>(*m_modem, *m_events);
}

bool E2eTest::SendAndWait(const std::string& numbers, const std::string& text) {
    const std::vector<unsigned short> to = smshost::ToUcs2(numbers);
    const std::vector<unsigned short> content = smshost::ToUcs2(text);
    const std::vector<std::string> recipients = smshost::SplitNumbers(numbers);
    // A send still finishing after its sent box record refuses the next text; the host
    // tries again.
    if (!smstest::WaitUntil([&] { return Service().SendMsg(to.data(), content.data()) == 0; },
                            kWait))
        return false;
    // Waits until every recipient appears in a sent record with this text. The numbers of each
    // record are split as well, so one record for "+1;+2" serves as well as two separate ones. An
    // earlier record with the same text and number would also match, so repeated sends need
    // different texts.
    return m_events->WaitFor(
        [&](const std::vector<Notice>& notices) {
            for (const std::string& r : recipients) {
                bool saved = false;
                for (const Notice& n : notices) {
                    // Other kinds of notice and records of other texts say nothing about this
                    // send.
                    if (n.kind != Notice::SentSaved || n.record.content != text) continue;
                    for (const std::string& s : smshost::SplitNumbers(n.record.number))
                        saved = saved || s == r;
                }
                if (!saved) return false;
            }
            return true;
        },
        kWait);
}

bool E2eTest::WaitNotice(const std::function<bool(const Notice&)>& pred, milliseconds timeout) {
    return m_events->WaitFor(
        [&](const std::vector<Notice>& notices) {
            // Looks at the whole list of notices, so one that came before the call also satisfies
            // the wait.
            return std::any_of(notices.begin(), notices.end(), pred);
        },
        timeout);
}

bool E2eTest::WaitMessage(const std::function<bool(const RecordView&)>& pred, RecordView* out,
                          milliseconds timeout) {
    return m_events->WaitFor(
        [&](const std::vector<Notice>& notices) {
            for (const Notice& n : notices) {
                if (n.kind == Notice::NewMessage && pred(n.record)) {
                    // The first match is copied out. On a timeout out keeps its old content, so
                    // the return value has to be checked first.
                    if (out != nullptr) *out = n.record;
                    return true;
                }
            }
            return false;
        },
        timeout);
}

// Gathers the text of every message from the local store and from both modem memories, wherever it
// ended up. A message held in two places is listed twice.
std::vector<std::string> E2eTest::KeptTexts() {
    std::vector<std::string> texts;
    for (const RecordView& v : Local()) texts.push_back(v.content);
    for (int memory : {SMS_MEM_SM, SMS_MEM_ME}) {
        for (int index : m_modem->Indexes(memory)) {
            SMReadRecord r;
            // An index whose message can no longer be read is passed over.
            if (m_modem->Message(memory, index, &r)) texts.push_back(smssim::TextOf(r));
        }
    }
    return texts;
}

bool E2eTest::AllKept(const std::vector<std::string>& wanted) {
    const std::vector<std::string> kept = KeptTexts();
    for (const std::string& w : wanted) {
        const bool found = std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
            // A part of a kept text is enough, so a piece of a long message is found whether it is
            // stored alone or already joined. One kept text can satisfy several wanted ones.
            return k.find(w) != std::string::npos;
        });
        if (!found) return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> ReportedParts(const smshost::HostEvents& events) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Notice& n : events.Of(Notice::SendResult))
        out.emplace_back(n.record.number, n.record.content);
    // Sorted, since results may arrive in another order than the parts were sent; TakenParts sorts
    // in the same way.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<std::string, std::string>> TakenParts(const smssim::SimModem& modem) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const SMS_PARAM& p : modem.SentParts())
        out.emplace_back(smssim::NumberOf(p), smssim::TextOf(p));
    std::sort(out.begin(), out.end());
    return out;
}

::testing::AssertionResult EachPartReportedOnce(const smshost::HostEvents& events,
                                                smssim::SimModem& modem) {
    const auto reported = ReportedParts(events);
    const auto taken = TakenParts(modem);
    const size_t calls = static_cast<size_t>(modem.Log().Count("SMSSendMsg"));
    // First the totals: each call of SMSSendMsg must have led to exactly one report, whether or
    // not the modem took the part.
    if (reported.size() != calls)
        return ::testing::AssertionFailure()
               << reported.size() << " parts reported for " << calls << " hand-overs";
    for (const auto& part : taken) {
        const auto inTaken = std::count(taken.begin(), taken.end(), part);
        const auto inReported = std::count(reported.begin(), reported.end(), part);
        // Then each part by number and text. More reports than taken parts are allowed here, as a
        // part handed over twice and taken once has two reports; the total above already rules out
        // surplus ones.
        if (inReported < inTaken)
            return ::testing::AssertionFailure() << "taken " << inTaken << " times, reported "
                                                 << inReported << ": " << part.first << " "
                                                 << part.second;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace e2e
