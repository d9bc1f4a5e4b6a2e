/*
 * Runs the commands of a small host program, demo, count, send and list, against the SMS plug-in
 * with a simulated modem in place of a real one. RunCommandLine checks the arguments and hands
 * over to one function per command, which builds a Run, starts its session and then talks to the
 * library through ISMSService. Answers that come later arrive as notices in the run's HostEvents,
 * so a command starts an action, waits with a time limit for the notices that prove it done, and
 * only then prints its verdict. The exit code follows from these notices, not from the return
 * value of the request alone.
 */
#include "Commands.h"

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>

#include "HostSession.h"
#include "HostText.h"
#include "common/StringFunctions.h"
#include "TestPlatform.h"
#include "model/ISMSSetting.h"
#include "sim/SimRecords.h"

namespace smshost {

namespace {

using std::chrono::milliseconds;
// Limit of a single wait, not of a whole command: a demo in which several steps time out takes a
// multiple of it.
constexpr milliseconds kWait(10000);

// The modem, the callback and the session of one command, destroyed in the right order:
// the plug-in first, the modem last.
struct Run {
    // Members are initialised in the order they are declared, whatever the order written here, so
    // session finds modem and events complete. SeedModem fills the modem before StartRun is
    // called, and the plug-in meets the stored messages when it first reads them. The printer may
    // be null, as in RunCount and RunList.
    explicit Run(Printer* out) : events(out), session(modem, events) { SeedModem(modem); }
    smssim::SimModem modem;
    HostEvents events;
    HostSession session;
};

// Errors go to the printer given here, because the run's own may be null. After false the session
// is not usable, and the callers leave with kExitFailed before they touch Service().
bool StartRun(Run& run, Printer& out) {
    std::string error;
    if (run.session.Start(&error)) return true;
    out.Line("smshost: " + error);
    return false;
}

std::string Quoted(const std::string& text, size_t maxChars = 60) {
    return "\"" + OneLine(text, maxChars) + "\"";
}

// What the library answers about a text before it is sent.
struct TextCount {
    // The initial 0 matters: GetMsgCount does not write its output for an empty text, so that text
    // reports 0 parts.
    int parts = 0;
    int coded = 0;  // characters in the coding, GSM 7-bit septets or UCS2 units
    bool ucs2 = false;
    // The library counts no part for a text its split refuses, one that needs more than
    // 255 parts (an empty text counts none either, but is sent as one empty part).
    bool tooLong = false;
};

const char* const kTooLong = "too long for one message (more than 255 parts)";

// Asks the library twice, for the parts and for the coded length, and sends nothing. The callers
// need the result before the send, to tell how many part results a complete send has to give.
TextCount CountText(ISMSService& service, const std::string& text) {
    const std::vector<unsigned short> units = ToUcs2(text);
    // The units end with the zero that GetMsgCount stops at; the length given to GetTextLength
    // leaves it out. An empty text therefore has length 0, which keeps it from being taken for one
    // that is too long.
    const int length = static_cast<int>(units.size()) - 1;
    TextCount count;
    service.GetMsgCount(units.data(), &count.parts);
    count.coded = service.GetTextLength(units.data(), length, true, &count.ucs2);
    count.tooLong = length > 0 && count.parts < 1;
    return count;
}

// Counted(1, "part", "parts") gives "1 part"; 0 takes the plural, like 2.
std::string Counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Parts and length of a text, as the host shows them before sending.
std::string CountLine(const std::string& text, const TextCount& count) {
    // "Hello from the demo", for instance, gives its quoted text followed by ": 1 part, 19 GSM
    // 7-bit characters". A text that is too long still shows its length, with kTooLong where the
    // part count would be.
    std::string line = Quoted(text, 40) + ": ";
    line += count.tooLong ? std::string(kTooLong)
                          : Counted(static_cast<size_t>(count.parts), "part", "parts");
    line += ", " + std::to_string(count.coded);
    line += count.ucs2 ? " UCS2 characters" : " GSM 7-bit characters";
    return line;
}

// For callers that only print the line. DemoSend and RunSend keep the TextCount, since they
// compare the results with it later.
std::string CountLine(ISMSService& service, const std::string& text) {
    return CountLine(text, CountText(service, text));
}

// The part results of a send, against what a whole send gives: every part to every
// recipient. A recipient whose part fails gets none of its later parts.
struct SendTally {
    size_t sent = 0;
    size_t failed = 0;
};

// The conditional picks the field itself, so each result adds one to exactly one of the two. Three
// parts to two recipients that all succeed give sent 6, failed 0.
SendTally Tally(const std::vector<Notice>& results) {
    SendTally tally;
    for (const Notice& n : results) (n.record.sendResult == 0 ? tally.sent : tally.failed) += 1;
    return tally;
}

// "2 part results (1 part x 2 recipients): 2 sent, 0 failed"
std::string ResultsLine(const SendTally& tally, int parts, size_t recipients) {
    // With 3 parts and 2 recipients the whole is 6. If the first recipient gets all parts and the
    // second fails at its first one, the tally is 3 sent and 1 failed, and the line ends with "2
    // not tried".
    const size_t whole = static_cast<size_t>(parts) * recipients;
    std::string line = Counted(tally.sent + tally.failed, "part result", "part results") + " (" +
                       Counted(static_cast<size_t>(parts), "part", "parts") + " x " +
                       Counted(recipients, "recipient", "recipients") +
                       "): " + std::to_string(tally.sent) + " sent, " +
                       std::to_string(tally.failed) + " failed";
    // The comparison also protects the unsigned subtraction below. An empty text counts 0 parts
    // but is sent as one, so the results can exceed the whole, and the difference would wrap to a
    // huge number.
    if (tally.sent + tally.failed < whole)
        line += ", " + std::to_string(whole - tally.sent - tally.failed) + " not tried";
    return line;
}

// The numbers that saved sent records name, split as the send path joins them; with
// sentOnly, only those of records marked sent.
std::set<std::string> SavedNumbers(const std::vector<Notice>& notices, bool sentOnly) {
    // A set, because several records may name the same number and the callers only ask whether a
    // number occurs.
    std::set<std::string> numbers;
    for (const Notice& n : notices) {
        if (n.kind != Notice::SentSaved || !n.hasRecord) continue;
        if (sentOnly && n.record.sendResult != 0) continue;
        // One record can carry several recipients in its number field, so it is split again before
        // the lookup by single number.
        for (const std::string& number : SplitNumbers(n.record.number)) numbers.insert(number);
    }
    return numbers;
}

// The end condition of a send. It ignores the send result, so a failed send that was saved also
// ends the wait instead of running into the time limit. Numbers are compared as text, exactly as
// the user typed them. An empty recipient list is true at once, which is why RunCommandLine
// refuses one.
bool AllSaved(const std::vector<Notice>& notices, const std::vector<std::string>& recipients) {
    const std::set<std::string> saved = SavedNumbers(notices, false);
    for (const std::string& r : recipients)
        if (saved.count(r) == 0) return false;
    return true;
}

// The send path answers no error of its own when the message cannot be stored; the store
// shows it first: its capacity needs the rows of its table, which a database that could
// not be opened (the data directory a file, not writable, ...) does not give.
bool LocalStoreUsable(ISMSService& service) {
    int total = -1, used = -1;
    return service.GetCapacity(&total, &used, SMS_STORE_LOCAL) == 0;
}

std::string NoLocalDatabase() {
    return "smshost: cannot open the local database in " +
           WideToMultiByte(GetUserDataPath(), CP_UTF8_PAGE);
}

// Exact, case-sensitive names; -1 for any other. RunCommandLine relies on the -1 to reject a name
// before RunList uses the kind as a shift count.
int StoreKind(const std::string& name) {
    if (name == "local") return SMS_STORE_LOCAL;
    if (name == "sim") return SMS_STORE_SIM;
    if (name == "me") return SMS_STORE_ME;
    return -1;
}

// Capacity and list are asked for separately, and either may fail alone: without a capacity the
// "used" figures are left out, and without a list the line says so rather than claiming 0
// messages.
void PrintStore(Printer& out, ISMSService& service, int store) {
    int total = -1, used = -1;
    const bool capacity = service.GetCapacity(&total, &used, store) == 0;
    const StoreList list = ReadStore(service, store);
    std::string head = std::string(StoreName(store));
    if (capacity) head += " (" + std::to_string(used) + " of " + std::to_string(total) + " used)";
    if (!list.available) {
        out.Line("  " + head + ": no list (not loaded, or no such memory)");
        return;
    }
    out.Line("  " + head + ": " + std::to_string(list.records.size()) +
             (list.records.size() == 1 ? " message" : " messages"));
    for (const RecordView& v : list.records) out.Line("    " + Describe(v, 70));
}

// The demo's data directory: always a fresh one, with settings that switch broadcasts on,
// removed at the end, so that a run never writes into the user's messages nor depends on
// their settings. A trace file named by $SMS_PLUGIN_TRACE is kept.
class DemoDataDir {
public:
    // Has to run before the library starts, since the two environment variables set here name the
    // data directory and the settings. On failure m_path stays empty, the variables are not set,
    // and Ok() tells RunDemo to stop.
    DemoDataDir() {
        m_path = smstest::MakeTempDir("smshost-demo");
        if (m_path.empty()) return;
        std::ofstream ini(m_path + "settings.ini");
        // The AutoCleanup entry is what RunDemo later queries to decide whether the broadcast step
        // can run.
        ini << "[SMSSERVICE]\nReceviceMode=1\n[CBSSettingPlugin]\nAutoCleanup=30\n";
        m_data.Set(m_path);
        m_settings.Set(m_path + "settings.ini");
    }
    ~DemoDataDir() {
        if (m_path.empty()) return;
        smstest::CloseOpenFiles();  // the trace file in it, which the plug-in keeps open
        smstest::RemoveTree(m_path);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // directory under the other.
    DemoDataDir(const DemoDataDir&) = delete;
    DemoDataDir& operator=(const DemoDataDir&) = delete;
    bool Ok() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    smstest::ScopedEnv m_data{"SMS_PLUGIN_DATA_DIR"};
    smstest::ScopedEnv m_settings{"SMS_PLUGIN_SETTINGS"};
};

// Narrates the demo and remembers whether every step came through.
class Demo {
public:
    explicit Demo(Printer& out) : m_out(out) {}
    void Step(const std::string& title) { m_out.Line("== " + title); }
    void Say(const std::string& text) { m_out.Line("  " + text); }
    // A failure is noted but does not end the demo, so the later steps still run and show what
    // works. The result is handed back for steps that need the awaited data, as DemoReceive does.
    bool Check(bool ok, const std::string& what) {
        if (!ok) {
            m_out.Line("  !! timed out: " + what);
            m_failed = true;
        }
        return ok;
    }
    // For a result already known to be wrong, as opposed to a wait that ran out.
    void Fail(const std::string& what) {
        m_out.Line("  !! FAILED: " + what);
        m_failed = true;
    }
    bool Failed() const { return m_failed; }

private:
    Printer& m_out;
    // Never set back to false, so one failed step decides the final line and the exit code.
    bool m_failed = false;
};

const char* const kFirst = "+4915112345678";
const char* const kSecond = "+4917698765432";
const char* const kSender = "+4916099887766";

// The sentence has 45 characters with its space; eight copies make 360, cut to 350. All are single
// septets, and a concatenated part holds 153, so the text splits into 153, 153 and 44. Changing
// the length or adding characters outside the GSM alphabet can change the part count that the demo
// announces.
std::string ThreePartText() {
    std::string text;
    const char* sentence = "The quick brown fox jumps over the lazy dog. ";
    while (text.size() < 350) text += sentence;
    return text.substr(0, 350);
}

void DemoSend(Demo& demo, Run& run) {
    ISMSService& service = run.session.Service();
    const std::string text = ThreePartText();
    demo.Step("send a three-part message to two recipients");
    const TextCount count = CountText(service, text);
    demo.Say(CountLine(text, count));
    const std::string numbers = std::string(kFirst) + ";" + kSecond;
    const std::vector<unsigned short> to = ToUcs2(numbers);
    const std::vector<unsigned short> content = ToUcs2(text);
    // Notices are kept for the whole run, so the results already present are counted now and cut
    // off again after the wait.
    const size_t before = run.events.Count(Notice::SendResult);
    if (service.SendMsg(to.data(), content.data()) != 0) {
        demo.Fail("SendMsg refused the request");
        return;
    }
    const std::vector<std::string> recipients = SplitNumbers(numbers);
    // The wait is for the saved record, not for a number of part results, because a failing send
    // gives fewer of them. Reading the tally afterwards relies on the part results being notified
    // before the record is saved.
    demo.Check(run.events.WaitFor([&](const std::vector<Notice>& n) { return AllSaved(n, recipients); },
                                  kWait),
               "the sent message in the sent box");
    std::vector<Notice> results = run.events.Of(Notice::SendResult);
    results.erase(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(before));
    const SendTally tally = Tally(results);
    demo.Say(ResultsLine(tally, count.parts, recipients.size()) + "; the modem took " +
             std::to_string(run.modem.SentCount()) + " parts");
    // Stricter than looking for failures: for three parts and two recipients only 6 sent will do,
    // so parts never tried also fail the step.
    if (tally.sent != static_cast<size_t>(count.parts) * recipients.size())
        demo.Fail("not every part was sent");
}

void DemoReceive(Demo& demo, Run& run) {
    demo.Step("receive a concatenated message whose parts arrive 3, 1, 2");
    const std::vector<std::string> texts = {
        "Part one of a long message: the meeting moves to Thursday, ",
        "part two: ten o'clock in the small room on the third floor, ",
        "part three: please bring the slides. See you there!"};
    const std::string whole = texts[0] + texts[1] + texts[2];
    // The parts share the reference 0x2A and arrive out of order, so the joined text matches only
    // if the library sorts them by part number instead of by arrival.
    run.modem.ReceiveConcatenated(kSender, texts, 0x2A, {3, 1, 2});
    RecordView joined;
    const bool ok = run.events.WaitFor(
        [&](const std::vector<Notice>& notices) {
            // A record counts as the joined message only when its total is below 2 and its content
            // is the full text; a notice for one single part meets neither condition.
            for (const Notice& n : notices) {
                if (n.kind == Notice::NewMessage && n.record.number == kSender &&
                    n.record.total < 2 && n.record.content == whole) {
                    // Copied out because the text is printed after the wait; it is filled only
                    // when the wait succeeds.
                    joined = n.record;
                    return true;
                }
            }
            return false;
        },
        kWait);
    if (demo.Check(ok, "the joined message"))
        demo.Say("joined message #" + std::to_string(joined.id) + " from " + joined.number + ": " +
                 Quoted(joined.content, 0));
}

void DemoReportAndBroadcast(Demo& demo, Run& run, bool broadcasts) {
    demo.Step("receive a status report");
    run.modem.DeliverStatusReport(smssim::StatusReportRecord(kFirst, "Message delivered"));
    demo.Check(run.events.WaitFor(
                   [](const std::vector<Notice>& notices) {
                       // The type alone identifies the report: 1 here, 4 for the broadcast below.
                       for (const Notice& n : notices)
                           if (n.kind == Notice::NewMessage && n.record.msgType == 1) return true;
                       return false;
                   },
                   kWait),
               "the status report");

    demo.Step("receive a cell broadcast");
    // Skipped with a remark and not as a failure: with broadcasts off the notice would not come,
    // and the step would use up the full time limit.
    if (!broadcasts) {
        demo.Say("broadcasts are off: no \"AutoCleanup\" in section \"CBSSettingPlugin\" of the "
                 "settings");
        return;
    }
    run.modem.DeliverBroadcast(7, 50, 1, 1, "Weather warning: storm expected tonight");
    demo.Check(run.events.WaitFor(
                   [](const std::vector<Notice>& notices) {
                       for (const Notice& n : notices)
                           if (n.kind == Notice::NewMessage && n.record.msgType == 4) return true;
                       return false;
                   },
                   kWait),
               "the broadcast");
}

}  // namespace

// Gives the SIM card two messages and the device memory one, so that both lists have something to
// show. The two incoming messages are marked as read.
void SeedModem(smssim::SimModem& modem) {
    SMReadRecord welcome = smssim::IncomingRecord("+4930123456", "Welcome to your SIM card");
    welcome.status = SMS_STATUS_RECEIVED_READ;
    modem.Store(SMS_MEM_SM, welcome);
    modem.Store(SMS_MEM_SM, smssim::OutgoingRecord("+4930123456", "See you at eight"));
    SMReadRecord plan = smssim::IncomingRecord("+4940555666", "Your data plan renews on Monday");
    plan.status = SMS_STATUS_RECEIVED_READ;
    modem.Store(SMS_MEM_ME, plan);
}

// Empty entries vanish: ";a,,b;" gives "a" and "b". Blanks are kept, so "a, b" gives "a" and " b",
// and a number given twice stays twice and counts as two recipients in ResultsLine.
std::vector<std::string> SplitNumbers(const std::string& list) {
    std::vector<std::string> out;
    std::string token;
    for (char c : list) {
        if (c == ',' || c == ';') {
            if (!token.empty()) out.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) out.push_back(token);
    return out;
}

int RunDemo(Printer& out) {
    // Declared before run and so destroyed after it: the plug-in is gone before its data directory
    // is removed, on the early returns as well.
    DemoDataDir dir;
    if (!dir.Ok()) {
        out.Line("smshost: cannot make a data directory");
        return kExitFailed;
    }
    Demo demo(out);
    out.Line("smshost demo: the SMS plug-in against a simulated modem");
    demo.Say("library: " + PluginLibrary::DefaultPath());
    demo.Say("data directory: " + dir.Path() + " (fresh, removed at the end)");

    Run run(&out);
    demo.Step("start: load the library, create the plug-in, hand it the simulated modem, "
              "register the callback");
    if (!StartRun(run, out)) return kExitFailed;
    // The lists load in the background, so the demo waits for them before it adds messages of its
    // own.
    demo.Check(run.session.WaitListsReady(kAllLists, kWait), "every store's list");
    int days = 0;
    ISMSSetting* setting = run.session.Setting();
    // Only success or failure of the query counts; the number of days is not used. A plug-in
    // without a settings interface is treated as having broadcasts off.
    const bool broadcasts = setting != nullptr && setting->GetAutoCleanup(&days) == 0;

    ISMSService& service = run.session.Service();
    demo.Step("count the parts of a text");
    demo.Say(CountLine(service, "Hello from the demo"));
    // The two Chinese characters are outside the GSM alphabet, which turns the whole text into
    // UCS2: 18 characters, still one part.
    demo.Say(CountLine(service, "Grüße aus Köln, 你好"));
    demo.Say(CountLine(service, ThreePartText()));

    DemoSend(demo, run);
    DemoReceive(demo, run);
    DemoReportAndBroadcast(demo, run, broadcasts);

    demo.Step("list every store");
    for (int store : {SMS_STORE_LOCAL, SMS_STORE_SIM, SMS_STORE_ME}) PrintStore(out, service, store);

    demo.Step("shut down: destroy event, ReleasePlugin, dlclose");
    const size_t notices = run.events.Notices().size();
    // Stopped by hand and not left to the destructor, so that the notices can be compared before
    // and after. The service reference must not be used from here on, as the library behind it is
    // unloaded.
    run.session.Stop();
    demo.Say(run.events.Notices().size() == notices ? "done; no notification after the destroy event"
                                                    : "done; notifications came after the destroy event");
    // Asked after the stop, so that callbacks during the shutdown are covered too.
    if (run.events.Overlaps() != 0) demo.Check(false, "callbacks overlapped");
    out.Line(demo.Failed() ? "smshost demo: FAILED" : "smshost demo: OK");
    return demo.Failed() ? kExitFailed : kExitOk;
}

int RunCount(Printer& out, const std::string& text) {
    // No printer for the events: the output is the count line alone.
    Run run(nullptr);
    if (!StartRun(run, out)) return kExitFailed;
    const TextCount count = CountText(run.session.Service(), text);
    out.Line(CountLine(text, count));
    return count.tooLong ? kExitFailed : kExitOk;
}

int RunSend(Printer& out, const std::string& numbers, const std::string& text) {
    const std::vector<std::string> recipients = SplitNumbers(numbers);
    Run run(&out);
    run.events.SetPrinting(false);  // only the send's own notifications
    if (!StartRun(run, out)) return kExitFailed;
    ISMSService& service = run.session.Service();
    // Without the local store the send would go out and never be saved.
    if (!LocalStoreUsable(service)) {
        out.Line(NoLocalDatabase());
        return kExitFailed;
    }
    // Drops the notices of the start, so that the tally and the saved numbers below come from this
    // send.
    run.events.Clear();
    run.events.SetPrinting(true);
    const TextCount count = CountText(service, text);
    out.Line(CountLine(text, count));
    // The library gets the list as typed and splits it itself; recipients serves only to check the
    // outcome.
    const std::vector<unsigned short> to = ToUcs2(numbers);
    const std::vector<unsigned short> content = ToUcs2(text);
    if (service.SendMsg(to.data(), content.data()) != 0) {
        out.Line("smshost: the plug-in refused the send request");
        return kExitFailed;
    }
    // Also waited for when the text is too long, because the library still has to save it;
    // returning earlier could end the session before that.
    const bool done = run.events.WaitFor(
        [&](const std::vector<Notice>& n) { return AllSaved(n, recipients); }, kWait);
    const SendTally tally = Tally(run.events.Of(Notice::SendResult));
    // Comes before the results line, whose part count would be 0 for such a text.
    if (count.tooLong) {
        // The library still keeps the text in the sent box, marked not sent.
        out.Line(std::string("smshost: nothing was sent: the text is ") + kTooLong);
        return kExitFailed;
    }
    out.Line(ResultsLine(tally, count.parts, recipients.size()));
    if (!done) {
        out.Line("smshost: the send did not finish with a saved message");
        return kExitFailed;
    }
    // Success only when the saved records say so for every recipient: nothing failed is
    // not enough when nothing was tried.
    const std::set<std::string> sent = SavedNumbers(run.events.Notices(), true);
    // Lists the recipients without a saved record marked sent: for "a;b" with only a sent, the
    // line reads "not sent to b".
    std::string unsent;
    for (const std::string& r : recipients)
        if (sent.count(r) == 0) unsent += (unsent.empty() ? "" : ", ") + r;
    if (!unsent.empty()) {
        out.Line("smshost: not sent to " + unsent);
        return kExitFailed;
    }
    // A single failed part result is enough for failure, even if the saved records name every
    // recipient as sent.
    return tally.failed == 0 ? kExitOk : kExitFailed;
}

int RunList(Printer& out, const std::string& store) {
    const int kind = StoreKind(store);
    Run run(nullptr);
    if (!StartRun(run, out)) return kExitFailed;
    // An unusable database still loads, as an empty list.
    if (kind == SMS_STORE_LOCAL && !LocalStoreUsable(run.session.Service())) {
        out.Line(NoLocalDatabase());
        return kExitFailed;
    }
    // The mask has one bit per store, so the wait covers the requested list and does not depend on
    // the other two.
    if (!run.session.WaitListsReady(1u << kind, kWait)) {
        out.Line(std::string("smshost: the ") + StoreName(kind) + " did not load");
        return kExitFailed;
    }
    PrintStore(out, run.session.Service(), kind);
    return kExitOk;
}

namespace {

// The caller picks the printer: help asked for goes to the normal output, help after a mistake to
// the error output.
void Usage(Printer& to) {
    to.Line("usage: smshost demo\n"
            "       smshost count TEXT\n"
            "       smshost send --to NUMBERS TEXT\n"
            "       smshost list local|sim|me\n"
            "\n"
            "  demo   a scripted session against the simulated modem, in a fresh data\n"
            "         directory of its own, removed at the end\n"
            "  count  the number of parts TEXT needs\n"
            "  send   sends TEXT to NUMBERS (separated by ',' or ';') through the simulated\n"
            "         modem and keeps it in the sent box of the local database\n"
            "  list   the messages of the local database, the SIM card or the device memory\n"
            "\n"
            "The local database is SmsDBConnection in $SMS_PLUGIN_DATA_DIR, else in\n"
            "$XDG_DATA_HOME/smsplugin/ (~/.local/share/smsplugin/). The plug-in library is\n"
            "$SMS_PLUGIN_LIBRARY, else " +
            PluginLibrary::DefaultPath() + ".");
}

// Returns the exit code so that a check can report and leave in one statement.
int Bad(Printer& err, const std::string& why) {
    err.Line("smshost: " + why);
    Usage(err);
    return kExitUsage;
}

// Puts back together a text that the shell split into words, with one space between them: count
// Hello there counts "Hello there". Runs of blanks survive only inside quotes.
std::string Join(int first, int argc, char** argv) {
    std::string text;
    for (int i = first; i < argc; ++i) {
        if (i > first) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace

// Argument mistakes are reported to err with kExitUsage before the library is loaded; failures of
// a running command go to out with kExitFailed.
int RunCommandLine(int argc, char** argv, Printer& out, Printer& err) {
    if (argc < 2) return Bad(err, "no command given");
    const std::string command = argv[1];
    if (command == "help" || command == "--help" || command == "-h") {
        Usage(out);
        return kExitOk;
    }
    if (command == "demo") {
        if (argc != 2) return Bad(err, "demo takes no arguments");
        return RunDemo(out);
    }
    if (command == "count") {
        if (argc < 3) return Bad(err, "count needs a TEXT");
        return RunCount(out, Join(2, argc, argv));
    }
    if (command == "send") {
        std::string numbers;
        int next = 2;
        // Both "--to=NUMBERS" and "--to NUMBERS" are accepted; next is the index where TEXT
        // begins, 3 or 4. A "--to" with nothing after it matches neither form and ends in the
        // usage message.
        if (argc > 2 && std::strncmp(argv[2], "--to=", 5) == 0) {
            numbers = argv[2] + 5;
            next = 3;
        } else if (argc > 3 && std::strcmp(argv[2], "--to") == 0) {
            numbers = argv[3];
            next = 4;
        } else {
            return Bad(err, "send needs --to NUMBERS");
        }
        // A list such as ";," is not empty as a string but names nobody, hence the test on the
        // split result.
        if (SplitNumbers(numbers).empty()) return Bad(err, "send needs at least one number");
        // Only a missing argument is refused; an explicit "" passes and is sent as an empty
        // message.
        if (next >= argc) return Bad(err, "send needs a TEXT");
        return RunSend(out, numbers, Join(next, argc, argv));
    }
    if (command == "list") {
        // The count is tested first, since argv[2] may be read only when it is there.
        if (argc != 3 || StoreKind(argv[2]) < 0) return Bad(err, "list needs one of local, sim, me");
        return RunList(out, argv[2]);
    }
    return Bad(err, "unknown command '" + command + "'");
}

}  // namespace smshost
