#pragma once
// One service with a local test store and a host callback that keeps what the send path
// tells it, driven through ISMSService against the simulated modem.
#include <mutex>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "common/StringFunctions.h"
#include "service/ISMSEvent.h"

namespace sendtest {

// What one OnSendResult or OnSentMessageSaved carried.
struct RecordSeen {
    std::string number;
    std::string content;
    std::string time;
    int sendResult = -1;
    int position = -1;
    int initialPosition = -1;
    int priority = -1;
};

class SendCallback : public ISMSEvent {
public:
    void OnSendResult(ISMSRecord* part) override;
    void OnNewMessage(ISMSRecord*) override {}
    void OnStatus(int code) override;
    void OnSentMessageSaved(ISMSRecord* record) override;
    void OnListReady(int) override {}
    void OnRecordEvent(ISMSRecord*, int) override {}

    std::vector<RecordSeen> Parts() const;
    std::vector<RecordSeen> Saved() const;
    std::vector<int> Statuses() const;

private:
    mutable std::mutex m_mutex;
    std::vector<RecordSeen> m_parts;
    std::vector<RecordSeen> m_saved;
    std::vector<int> m_statuses;
};

// Host, modem, local store and callback. The settings file is written before the service
// starts; Start registers the callback.
class SendRig {
public:
    explicit SendRig(unsigned services = smssim::kAllServices, bool withLocalStore = true);
    ~SendRig();
    SendRig(const SendRig&) = delete;
    SendRig& operator=(const SendRig&) = delete;

    CSMSServiceImpl* Start();
    int Send(const std::string& recipients, const std::string& text);
    int Cancel(int* notSent);
    // Waits until the send body has returned.
    bool WaitSendEnd();

    // Numbers and texts of the parts the device took, in order.
    std::vector<std::string> SentNumbers() const;
    std::vector<std::string> SentTexts() const;

    // Declared before the host: the service goes first.
    SendCallback callback;
    svctest::FakeStore local{"local"};
    smstest::TraceCapture trace;
    svctest::ServiceHost host;
    smssim::SimModem& modem;
    CSMSServiceImpl* service = nullptr;

private:
    bool m_bWithLocal;
};

// Shortens the wait for one part's result while it lives.
class ScopedPartWait {
public:
    explicit ScopedPartWait(unsigned long ms);
    ~ScopedPartWait();
    ScopedPartWait(const ScopedPartWait&) = delete;
    ScopedPartWait& operator=(const ScopedPartWait&) = delete;

private:
    unsigned long m_old;
};

// True when the texts of expected are logged in this order (other lines between them).
bool LoggedInOrder(const std::vector<std::string>& lines,
                   const std::vector<std::string>& expected);

std::string Utf8(const unsigned short* text);

}  // namespace sendtest
