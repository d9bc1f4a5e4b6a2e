#include "Commands.h"

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>

#include "HostSession.h"
#include "HostText.h"
#include "TestPlatform.h"
#include "model/ISMSSetting.h"
#include "sim/SimRecords.h"

namespace smshost {

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);

// The modem, the callback and the session of one command, destroyed in the right order:
// the plug-in first, the modem last.
struct Run {
    explicit Run(Printer* out) : events(out), session(modem, events) { SeedModem(modem); }
    smssim::SimModem modem;
    HostEvents events;
    HostSession session;
};

bool StartRun(Run& run, Printer& out) {
    std::string error;
    if (run.session.Start(&error)) return true;
    out.Line("smshost: " + error);
    return false;
}

std::string Quoted(const std::string& text, size_t maxChars = 60) {
    return "\"" + OneLine(text, maxChars) + "\"";
}

// Parts and length of a text, as the host shows them before sending.
std::string CountLine(ISMSService& service, const std::string& text) {
    const std::vector<unsigned short> units = ToUcs2(text);
    const int length = static_cast<int>(units.size()) - 1;
    int parts = 0;
    service.GetMsgCount(units.data(), &parts);
    bool ucs2 = false;
    const int coded = service.GetTextLength(units.data(), length, true, &ucs2);
    std::string line = Quoted(text, 40) + ": " + std::to_string(parts) +
                       (parts == 1 ? " part, " : " parts, ") + std::to_string(coded);
    line += ucs2 ? " UCS2 characters" : " GSM 7-bit characters";
    return line;
}

// The numbers a saved sent record names, split as the send path joins them.
std::set<std::string> SavedNumbers(const std::vector<Notice>& notices) {
    std::set<std::string> numbers;
    for (const Notice& n : notices) {
        if (n.kind != Notice::SentSaved || !n.hasRecord) continue;
        for (const std::string& number : SplitNumbers(n.record.number)) numbers.insert(number);
    }
    return numbers;
}

bool AllSaved(const std::vector<Notice>& notices, const std::vector<std::string>& recipients) {
    const std::set<std::string> saved = SavedNumbers(notices);
    for (const std::string& r : recipients)
        if (saved.count(r) == 0) return false;
    return true;
}

int StoreKind(const std::string& name) {
    if (name == "local") return SMS_STORE_LOCAL;
    if (name == "sim") return SMS_STORE_SIM;
    if (name == "me") return SMS_STORE_ME;
    return -1;
}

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

// The demo's data directory: $SMS_PLUGIN_DATA_DIR when set, else a fresh directory with
// settings that switch broadcasts on, removed at the end.
class DemoDataDir {
public:
    DemoDataDir() {
        const char* set = getenv("SMS_PLUGIN_DATA_DIR");
        if (set != nullptr && *set != 0) {
            m_path = set;
            return;
        }
        m_path = smstest::MakeTempDir("smshost-demo");
        if (m_path.empty()) return;
        m_temp = true;
        smstest::SetEnv("SMS_PLUGIN_DATA_DIR", m_path);
        const char* settings = getenv("SMS_PLUGIN_SETTINGS");
        if (settings == nullptr || *settings == 0) {
            std::ofstream ini(m_path + "settings.ini");
            ini << "[SMSSERVICE]\nReceviceMode=1\n[CBSSettingPlugin]\nAutoCleanup=30\n";
        }
    }
    ~DemoDataDir() {
        if (!m_temp) return;
        smstest::UnsetEnv("SMS_PLUGIN_DATA_DIR");
        smstest::CloseOpenFiles();  // the trace file in it, which the plug-in keeps open
        smstest::RemoveTree(m_path);
    }
    DemoDataDir(const DemoDataDir&) = delete;
    DemoDataDir& operator=(const DemoDataDir&) = delete;
    bool Ok() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    bool Temporary() const { return m_temp; }

private:
    std::string m_path;
    bool m_temp = false;
};

// Narrates the demo and remembers whether every step came through.
class Demo {
public:
    explicit Demo(Printer& out) : m_out(out) {}
    void Step(const std::string& title) { m_out.Line("== " + title); }
    void Say(const std::string& text) { m_out.Line("  " + text); }
    bool Check(bool ok, const std::string& what) {
        if (!ok) {
            m_out.Line("  !! timed out: " + what);
            m_failed = true;
        }
        return ok;
    }
    bool Failed() const { return m_failed; }

private:
    Printer& m_out;
    bool m_failed = false;
};

const char* const kFirst = "+4915112345678";
const char* const kSecond = "+4917698765432";
const char* const kSender = "+4916099887766";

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
    demo.Say(CountLine(service, text));
    const std::string numbers = std::string(kFirst) + ";" + kSecond;
    const std::vector<unsigned short> to = ToUcs2(numbers);
    const std::vector<unsigned short> content = ToUcs2(text);
    const size_t before = run.events.Count(Notice::SendResult);
    if (service.SendMsg(to.data(), content.data()) != 0) {
        demo.Check(false, "SendMsg refused the request");
        return;
    }
    const std::vector<std::string> recipients = SplitNumbers(numbers);
    demo.Check(run.events.WaitFor([&](const std::vector<Notice>& n) { return AllSaved(n, recipients); },
                                  kWait),
               "the sent message in the sent box");
    size_t sent = 0, failed = 0;
    const std::vector<Notice> results = run.events.Of(Notice::SendResult);
    for (size_t i = before; i < results.size(); ++i)
        (results[i].record.sendResult == 0 ? sent : failed) += 1;
    demo.Say(std::to_string(sent + failed) + " part results: " + std::to_string(sent) + " sent, " +
             std::to_string(failed) + " failed; the modem took " +
             std::to_string(run.modem.SentCount()) + " parts");
}

void DemoReceive(Demo& demo, Run& run) {
    demo.Step("receive a concatenated message whose parts arrive 3, 1, 2");
    const std::vector<std::string> texts = {
        "Part one of a long message: the meeting moves to Thursday, ",
        "part two: ten o'clock in the small room on the third floor, ",
        "part three: please bring the slides. See you there!"};
    const std::string whole = texts[0] + texts[1] + texts[2];
    run.modem.ReceiveConcatenated(kSender, texts, 0x2A, {3, 1, 2});
    RecordView joined;
    const bool ok = run.events.WaitFor(
        [&](const std::vector<Notice>& notices) {
            for (const Notice& n : notices) {
                if (n.kind == Notice::NewMessage && n.record.number == kSender &&
                    n.record.total < 2 && n.record.content == whole) {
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
                       for (const Notice& n : notices)
                           if (n.kind == Notice::NewMessage && n.record.msgType == 1) return true;
                       return false;
                   },
                   kWait),
               "the status report");

    demo.Step("receive a cell broadcast");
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

void SeedModem(smssim::SimModem& modem) {
    SMReadRecord welcome = smssim::IncomingRecord("+4930123456", "Welcome to your SIM card");
    welcome.status = SMS_STATUS_RECEIVED_READ;
    modem.Store(SMS_MEM_SM, welcome);
    modem.Store(SMS_MEM_SM, smssim::OutgoingRecord("+4930123456", "See you at eight"));
    SMReadRecord plan = smssim::IncomingRecord("+4940555666", "Your data plan renews on Monday");
    plan.status = SMS_STATUS_RECEIVED_READ;
    modem.Store(SMS_MEM_ME, plan);
}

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
    DemoDataDir dir;
    if (!dir.Ok()) {
        out.Line("smshost: cannot make a data directory");
        return kExitFailed;
    }
    Demo demo(out);
    out.Line("smshost demo: the SMS plug-in against a simulated modem");
    demo.Say("library: " + PluginLibrary::DefaultPath());
    demo.Say("data directory: " + dir.Path() +
             (dir.Temporary() ? " (fresh, removed at the end)" : " (SMS_PLUGIN_DATA_DIR)"));

    Run run(&out);
    demo.Step("start: load the library, create the plug-in, hand it the simulated modem, "
              "register the callback");
    if (!StartRun(run, out)) return kExitFailed;
    demo.Check(run.session.WaitListsReady(kAllLists, kWait), "every store's list");
    int days = 0;
    ISMSSetting* setting = run.session.Setting();
    const bool broadcasts = setting != nullptr && setting->GetAutoCleanup(&days) == 0;

    ISMSService& service = run.session.Service();
    demo.Step("count the parts of a text");
    demo.Say(CountLine(service, "Hello from the demo"));
    demo.Say(CountLine(service, "Grüße aus Köln, 你好"));
    demo.Say(CountLine(service, ThreePartText()));

    DemoSend(demo, run);
    DemoReceive(demo, run);
    DemoReportAndBroadcast(demo, run, broadcasts);

    demo.Step("list every store");
    for (int store : {SMS_STORE_LOCAL, SMS_STORE_SIM, SMS_STORE_ME}) PrintStore(out, service, store);

    demo.Step("shut down: destroy event, ReleasePlugin, dlclose");
    const size_t notices = run.events.Notices().size();
    run.session.Stop();
    demo.Say(run.events.Notices().size() == notices ? "done; no notification after the destroy event"
                                                    : "done; notifications came after the destroy event");
    if (run.events.Overlaps() != 0) demo.Check(false, "callbacks overlapped");
    out.Line(demo.Failed() ? "smshost demo: FAILED" : "smshost demo: OK");
    return demo.Failed() ? kExitFailed : kExitOk;
}

int RunCount(Printer& out, const std::string& text) {
    Run run(nullptr);
    if (!StartRun(run, out)) return kExitFailed;
    out.Line(CountLine(run.session.Service(), text));
    return kExitOk;
}

int RunSend(Printer& out, const std::string& numbers, const std::string& text) {
    const std::vector<std::string> recipients = SplitNumbers(numbers);
    Run run(&out);
    run.events.SetPrinting(false);  // only the send's own notifications
    if (!StartRun(run, out)) return kExitFailed;
    run.events.Clear();
    run.events.SetPrinting(true);
    ISMSService& service = run.session.Service();
    out.Line(CountLine(service, text));
    const std::vector<unsigned short> to = ToUcs2(numbers);
    const std::vector<unsigned short> content = ToUcs2(text);
    if (service.SendMsg(to.data(), content.data()) != 0) {
        out.Line("smshost: the plug-in refused the send request");
        return kExitFailed;
    }
    const bool done = run.events.WaitFor(
        [&](const std::vector<Notice>& n) { return AllSaved(n, recipients); }, kWait);
    size_t sent = 0, failed = 0;
    for (const Notice& n : run.events.Of(Notice::SendResult))
        (n.record.sendResult == 0 ? sent : failed) += 1;
    out.Line(std::to_string(sent) + (sent == 1 ? " part" : " parts") + " sent, " +
             std::to_string(failed) + " failed");
    if (!done) {
        out.Line("smshost: the send did not finish with a saved message");
        return kExitFailed;
    }
    return failed == 0 ? kExitOk : kExitFailed;
}

int RunList(Printer& out, const std::string& store) {
    const int kind = StoreKind(store);
    Run run(nullptr);
    if (!StartRun(run, out)) return kExitFailed;
    if (!run.session.WaitListsReady(1u << kind, kWait)) {
        out.Line(std::string("smshost: the ") + StoreName(kind) + " did not load");
        return kExitFailed;
    }
    PrintStore(out, run.session.Service(), kind);
    return kExitOk;
}

namespace {

void Usage(Printer& to) {
    to.Line("usage: smshost demo\n"
            "       smshost count TEXT\n"
            "       smshost send --to NUMBERS TEXT\n"
            "       smshost list local|sim|me\n"
            "\n"
            "  demo   a scripted session against the simulated modem, in a fresh data\n"
            "         directory (or in $SMS_PLUGIN_DATA_DIR when that is set)\n"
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

int Bad(Printer& err, const std::string& why) {
    err.Line("smshost: " + why);
    Usage(err);
    return kExitUsage;
}

std::string Join(int first, int argc, char** argv) {
    std::string text;
    for (int i = first; i < argc; ++i) {
        if (i > first) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace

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
        if (argc > 2 && std::strncmp(argv[2], "--to=", 5) == 0) {
            numbers = argv[2] + 5;
            next = 3;
        } else if (argc > 3 && std::strcmp(argv[2], "--to") == 0) {
            numbers = argv[3];
            next = 4;
        } else {
            return Bad(err, "send needs --to NUMBERS");
        }
        if (SplitNumbers(numbers).empty()) return Bad(err, "send needs at least one number");
        if (next >= argc) return Bad(err, "send needs a TEXT");
        return RunSend(out, numbers, Join(next, argc, argv));
    }
    if (command == "list") {
        if (argc != 3 || StoreKind(argv[2]) < 0) return Bad(err, "list needs one of local, sim, me");
        return RunList(out, argv[2]);
    }
    return Bad(err, "unknown command '" + command + "'");
}

}  // namespace smshost
