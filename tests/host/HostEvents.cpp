/*
 * Turns each plug-in callback into a self-contained Notice, which Add stores, prints and announces
 * to waiters. One mutex guards the notice list, the printing flag and the overlap counters, since
 * callbacks may come from several threads. Readers get copies taken under that mutex, while
 * WaitFor sleeps on the condition variable that Add signals.
 */
#include "HostEvents.h"

#include "HostText.h"
#include "model/ISMSRecord.h"

namespace smshost {

void Printer::Line(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    fprintf(m_out, "%s\n", text.c_str());
    fflush(m_out);
}

std::string DescribeNotice(const Notice& n) {
    const std::string record = n.hasRecord ? Describe(n.record, 50) : std::string("(no record)");
    switch (n.kind) {
        case Notice::SendResult:
            return std::string("send result: ") + (n.record.sendResult == 0 ? "SENT" : "FAILED") +
                   ", to " + n.record.number + ": \"" + OneLine(n.record.content, 40) + "\"";
        case Notice::NewMessage:
            return "new message: " + record;
        case Notice::Status:
            return "status " + std::to_string(n.code) + " " + StatusName(n.code);
        case Notice::SentSaved:
            return "sent message saved: " + record;
        case Notice::ListReady:
            return "list ready: " + std::string(StoreName(n.code));
        case Notice::RecordEvent:
            return "record event " + std::to_string(n.code) +
                   (n.code == ISMSEvent::LONG_SMS_PART_DELETED ? " (part joined, row goes): "
                                                               : ": ") +
                   record;
    }
    return "unknown notice";
}

HostEvents::HostEvents(Printer* printer, std::string prefix)
    : m_printer(printer), m_prefix(std::move(prefix)) {}

// The lock is dropped while printing, so a second callback can get in and be counted. Thread A
// raises m_inside from 0 to 1; if B enters while A prints, it finds 1, raises it to 2 and
// m_overlaps goes up by one. With the mutex held throughout, B would block and the overlap would
// never show.
void HostEvents::Add(Notice notice) {
    bool print;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_inside++ > 0) ++m_overlaps;
        m_notices.push_back(notice);
        print = m_printing && m_printer != nullptr;
    }
    if (print) m_printer->Line(m_prefix + DescribeNotice(notice));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_inside;
    }
    m_changed.notify_all();
}

namespace {

// ViewOf copies the fields now, so the notice holds no pointer to the record and stays readable
// after the callback returns. A null record leaves hasRecord false.
Notice WithRecord(Notice::Kind kind, const ISMSRecord* record, int code = 0) {
    Notice n;
    n.kind = kind;
    n.code = code;
    if (record != nullptr) {
        n.hasRecord = true;
        n.record = ViewOf(*record);
    }
    return n;
}

}  // namespace

void HostEvents::OnSendResult(ISMSRecord* part) { Add(WithRecord(Notice::SendResult, part)); }

void HostEvents::OnNewMessage(ISMSRecord* record) { Add(WithRecord(Notice::NewMessage, record)); }

void HostEvents::OnStatus(int code) { Add(WithRecord(Notice::Status, nullptr, code)); }

void HostEvents::OnSentMessageSaved(ISMSRecord* record) {
    Add(WithRecord(Notice::SentSaved, record));
}

void HostEvents::OnListReady(int store) { Add(WithRecord(Notice::ListReady, nullptr, store)); }

void HostEvents::OnRecordEvent(ISMSRecord* record, int code) {
    Add(WithRecord(Notice::RecordEvent, record, code));
}

std::vector<Notice> HostEvents::Notices() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notices;
}

std::vector<Notice> HostEvents::Of(Notice::Kind kind) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Notice> out;
    for (const Notice& n : m_notices)
        if (n.kind == kind) out.push_back(n);
    return out;
}

// Takes no lock here: Of locks the same non-recursive mutex.
size_t HostEvents::Count(Notice::Kind kind) const { return Of(kind).size(); }

int HostEvents::Overlaps() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overlaps;
}

void HostEvents::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notices.clear();
}

// pred runs with m_mutex held, so it must look only at the list it is given; calling Notices or
// Count from it would lock the mutex twice. It is tested before the first sleep, so earlier
// notices count unless Clear dropped them.
bool HostEvents::WaitFor(const std::function<bool(const std::vector<Notice>&)>& pred,
                         std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_notices); });
}

void HostEvents::SetPrinting(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_printing = on;
}

}  // namespace smshost
