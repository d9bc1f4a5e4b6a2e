/*
 * Gives send tests a running service on a simulated modem, plus a callback that copies what it is
 * told. Records are turned into plain strings and numbers under a mutex, so a test can read its
 * copies from its own thread while sending goes on. Start has to succeed before Send, Cancel or
 * WaitSendEnd, since these go through the service pointer it sets.
 */
#include "SendTestSupport.h"

#include "model/ISMSRecord.h"
#include "sim/SimRecords.h"

namespace sendtest {

namespace {

RecordSeen See(ISMSRecord* record) {
    RecordSeen seen;
    // A null record is still stored as one entry, with empty strings and -1 in the numbers, so the
    // count of calls stays right.
    if (record == nullptr) return seen;
    seen.number = Utf8(record->GetNumber());
    seen.content = Utf8(record->GetContent());
    seen.time = Utf8(record->GetTime());
    seen.sendResult = record->GetSendResult();
    seen.position = record->GetPosition();
    seen.initialPosition = record->GetInitialPosition();
    seen.priority = record->GetPriority();
    return seen;
}

}  // namespace

std::string Utf8(const unsigned short* text) { return WideToMultiByte(text, CP_UTF8_PAGE); }

void SendCallback::OnSendResult(ISMSRecord* part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_parts.push_back(See(part));
}

void SendCallback::OnStatus(int code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statuses.push_back(code);
}

void SendCallback::OnSentMessageSaved(ISMSRecord* record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_saved.push_back(See(record));
}

std::vector<RecordSeen> SendCallback::Parts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_parts;
}

std::vector<RecordSeen> SendCallback::Saved() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_saved;
}

std::vector<int> SendCallback::Statuses() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statuses;
}

SendRig::SendRig(unsigned services, bool withLocalStore)
    : host(services), modem(host.modem), m_bWithLocal(withLocalStore) {}

// Members are destroyed after this body, so the callback and the local store are still alive while
// the service stops.
SendRig::~SendRig() { host.Stop(); }

CSMSServiceImpl* SendRig::Start() {
    svctest::StoreSet stores;
    if (m_bWithLocal) stores.local = &local;
    service = host.Start(stores);
    if (service != nullptr) service->RegCallBack(&callback);
    return service;
}

int SendRig::Send(const std::string& recipients, const std::string& text) {
    const WString r = W(recipients.c_str());
    const WString t = W(text.c_str());
    return service->SendMsg(r.c_str(), t.c_str());
}

int SendRig::Cancel(int* notSent) { return service->CancelSendMsg(notSent); }

bool SendRig::WaitSendEnd() {
    return smstest::WaitUntil([this] { return !CSMSServiceTestAccess::SendRunning(service); });
}

std::vector<std::string> SendRig::SentNumbers() const {
    std::vector<std::string> out;
    for (const SMS_PARAM& part : modem.SentParts()) out.push_back(smssim::NumberOf(part));
    return out;
}

std::vector<std::string> SendRig::SentTexts() const {
    std::vector<std::string> out;
    for (const SMS_PARAM& part : modem.SentParts()) out.push_back(smssim::TextOf(part));
    return out;
}

ScopedPartWait::ScopedPartWait(unsigned long ms)
    : m_old(CSMSServiceImpl::TimingConfig().partResultWaitMs.load()) {
    // The setting is shared by the whole process, hence the old value kept for the destructor.
    CSMSServiceImpl::TimingConfig().partResultWaitMs = ms;
}

ScopedPartWait::~ScopedPartWait() { CSMSServiceImpl::TimingConfig().partResultWaitMs = m_old; }

bool LoggedInOrder(const std::vector<std::string>& lines,
                   const std::vector<std::string>& expected) {
    // The position moves forward only, so each expected text needs a line of its own. With lines
    // {a, b} and expected {a, a}, the first a leaves it at 1 and the second search runs to 2, the
    // end, and fails.
    size_t at = 0;
    for (const std::string& text : expected) {
        while (at < lines.size() && lines[at] != text) ++at;
        if (at == lines.size()) return false;
        ++at;
    }
    return true;
}

}  // namespace sendtest
