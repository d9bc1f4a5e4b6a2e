#pragma once
// The host's side of the end-to-end tests: a data directory with settings, the simulated
// modem, the host's callback and a session that loads libsmsplugin.so through its exports.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HostEvents.h"
#include "HostSession.h"
#include "HostText.h"
#include "RecordView.h"
#include "TestPlatform.h"
#include "TestSupport.h"
#include "model/ISMSRecord.h"
#include "model/ISMSRecordSet.h"
#include "model/ISMSSetting.h"
#include "service/ISMSEvent.h"
#include "service/ISMSService.h"
#include "sim/SimModem.h"
#include "sim/SimRecords.h"

namespace e2e {

using smshost::Notice;
using smshost::RecordView;
using std::chrono::milliseconds;

// Long enough for a sanitizer build under load; conditions end the waits much sooner.
constexpr milliseconds kWait(20000);

// Receive mode local (the default), broadcasts on.
extern const char* const kSettings;

// Lines the plug-in wrote to its trace file since the object was made.
class TraceTail {
public:
    TraceTail();
    std::vector<std::string> Texts() const;  // the text of each line (after "SMSSERVICE: ")
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;

private:
    std::string m_file;
    long m_offset = 0;
};

using smstest::ThreadCount;

class E2eTest : public ::testing::Test {
protected:
    E2eTest();
    ~E2eTest() override;

    // Loads the plug-in, takes the service and registers the host's callback.
    void Start(bool registerCallback = true);
    // Waits until the stores in `stores` (smshost::kLocalList ...) announced their lists.
    void StartAndWaitLists(unsigned stores = smshost::kAllLists);
    void Stop();
    // A second run in the same data directory, with a fresh callback and a fresh modem
    // (or the same one, with what it holds).
    void Restart(bool keepModem = false);

    ISMSService& Service() { return m_session->Service(); }
    smssim::SimModem& Modem() { return *m_modem; }
    smshost::HostEvents& Events() { return *m_events; }
    const std::string& DataDir() const { return m_dir.path(); }
    std::string DatabaseFile() const { return m_dir.path() + "SmsDBConnection"; }

    // Sends (again while another send refuses it) and waits until the sent box records
    // for every recipient were announced.
    bool SendAndWait(const std::string& numbers, const std::string& text);
    bool WaitNotice(const std::function<bool(const Notice&)>& pred,
                    milliseconds timeout = kWait);
    // The first notice of that kind whose record matches, after waiting for it.
    bool WaitMessage(const std::function<bool(const RecordView&)>& pred, RecordView* out = nullptr,
                     milliseconds timeout = kWait);

    std::vector<RecordView> Local() { return smshost::ReadStore(Service(), SMS_STORE_LOCAL).records; }
    smshost::StoreList List(int store) { return smshost::ReadStore(Service(), store); }

    // The texts of everything on the device and in the local store.
    std::vector<std::string> KeptTexts();
    // True when every text is part of some message kept on the device or in the local store.
    bool AllKept(const std::vector<std::string>& texts);

    smstest::ScopedDataDir m_dir;
    std::unique_ptr<smssim::SimModem> m_modem;
    std::unique_ptr<smshost::HostEvents> m_events;
    std::unique_ptr<smshost::HostSession> m_session;
};

// (number, content) of every part reported by OnSendResult, and of every part the modem took.
std::vector<std::pair<std::string, std::string>> ReportedParts(const smshost::HostEvents& events);
std::vector<std::pair<std::string, std::string>> TakenParts(const smssim::SimModem& modem);
// Every part handed to the device was reported once: each part the modem took, and each
// hand-over it refused (as failed).
::testing::AssertionResult EachPartReportedOnce(const smshost::HostEvents& events,
                                                smssim::SimModem& modem);

}  // namespace e2e
