#pragma once
// The host's ISMSEvent callback: prints every notification in one line and keeps a copy of
// each, so that the host (and the tests) can wait for what they expect.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RecordView.h"
#include "service/ISMSEvent.h"

namespace smshost {

// Lines from several threads, each written whole.
class Printer {
public:
    explicit Printer(FILE* out) : m_out(out) {}
    void Line(const std::string& text);
    FILE* File() const { return m_out; }

private:
    std::mutex m_mutex;
    FILE* m_out;
};

struct Notice {
    enum Kind { SendResult, NewMessage, Status, SentSaved, ListReady, RecordEvent };
    Kind kind;
    int code = 0;            // Status: the code; ListReady: the store; RecordEvent: the code
    bool hasRecord = false;  // a record came with it
    RecordView record;
};

// "send result: ..." and the like.
std::string DescribeNotice(const Notice& notice);

class HostEvents final : public ISMSEvent {
public:
    // printer may be null: nothing printed.
    explicit HostEvents(Printer* printer, std::string prefix = "  event: ");

    void OnSendResult(ISMSRecord* part) override;
    void OnNewMessage(ISMSRecord* record) override;
    void OnStatus(int code) override;
    void OnSentMessageSaved(ISMSRecord* record) override;
    void OnListReady(int store) override;
    void OnRecordEvent(ISMSRecord* record, int code) override;

    std::vector<Notice> Notices() const;
    std::vector<Notice> Of(Notice::Kind kind) const;
    size_t Count(Notice::Kind kind) const;
    // Calls made while a callback of this object was already running on another thread.
    int Overlaps() const;
    void Clear();
    // Waits until pred holds for the notices so far; never call it from a callback.
    bool WaitFor(const std::function<bool(const std::vector<Notice>&)>& pred,
                 std::chrono::milliseconds timeout);
    void SetPrinting(bool on);

private:
    void Add(Notice notice);

    Printer* m_printer;
    std::string m_prefix;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
    bool m_printing = true;
    int m_inside = 0;
    int m_overlaps = 0;
};

}  // namespace smshost
