// The send path: SendMsg, CancelSendMsg, the send thread and the recipient split.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/AutoLocker.h"
#include "common/StringFunctions.h"
#include "model/HostRecords.h"
#include "model/RecordValues.h"
#include "model/SMSRecordImpl.h"
#include "platform/HostLookup.h"
#include "platform/JThread.h"
#include "platform/Trace.h"
#include "service/SMSServiceImpl.h"
#include "text/CharMapPath.h"
#include "text/RecipientSplitter.h"
#include "text/SplitSettings.h"

namespace {

void Log(const char* text) { TraceSrv_Trace(2, "SMSSERVICE", text); }

// Serialises the making of the send thread object and the hand-over of a request, so that
// two host threads can neither both make it nor both start a send (the loser's request
// would be lost while the host heard that it was taken).
std::mutex& SendThreadMutex() {
    static std::mutex mutex;
    return mutex;
}

// The part as the device gets it: its number field holds the first 32 bytes of the 8-bit
// number and a zero; the records keep the whole number.
SMS_PARAM DeviceCopy(const SMS_PARAM& part, const std::string& number) {
    SMS_PARAM copy = part;
    std::memset(copy.number, 0, sizeof(copy.number));
    std::memcpy(copy.number, number.data(),
                std::min(number.size(), static_cast<size_t>(SMS_NUMBER_BYTES - 1)));
    return copy;
}

// The part's text up to its first zero, never past the content field.
WString PartText(const SMS_PARAM& part) {
    size_t n = 0;
    while (n < static_cast<size_t>(SMS_CONTENT_UNITS) && part.content[n] != 0) ++n;
    return WString(part.content, part.content + n);
}

// The operator build tells the device how to send, by the registered network.
void ApplyOperatorSendOption() {
    IQuenloService* quenlo = GetQuenloService();
    INetService* net = GetNetService();
    if (!IsOperatorSplitBuild()) return;
    // The host writes its whole record, which is longer than the fields read here.
    struct {
        NETWORK_INFO info;
        unsigned char spare[kNetworkInfoRoom - sizeof(NETWORK_INFO)];
    } room;
    static_assert(sizeof(room) == kNetworkInfoRoom, "the host's record follows on");
    std::memset(&room, 0, sizeof(room));
    room.info.flag136 = 1;
    int first = 0;
    int err = 0;
    if (net == nullptr || !net->GetNetworkInfo(&first, &room.info, &err)) return;
    const NETWORK_INFO& info = room.info;
    const std::string code(info.numericCode, strnlen(info.numericCode, sizeof(info.numericCode)));
    const int value = code == "00101" || code == "00102" ? 2 : 3;
    if (quenlo != nullptr) quenlo->SMSSetSendOption(value, &err);
}

// Maps the content through the process's character map, when the kept setting names one.
void MapContent(WString& content) {
    CCharMapPath& map = SendCharMapPath();
    if (map.Path().empty()) return;
    std::vector<unsigned short> buffer(content.begin(), content.end());
    buffer.push_back(0);
    map.Apply(buffer.data(), static_cast<int>(content.size()));
    content = WString(buffer.data());
}

}  // namespace

// What one step of the recipient loop leads to.
enum class CSMSServiceImpl::SendStep : int {
    NextPart,         // the part is done; on with the recipient's next part
    RecipientFailed,  // the recipient fails; its remaining parts are not sent
    NextRecipient,    // the recipient is done (its failure, if any, already noted)
    Stop,             // a cancel was acted on: the send ends here
};

struct CSMSServiceImpl::STSendRun {
    std::vector<SMS_PARAM> parts;
    std::vector<WString> numbers;
    std::vector<bool> failed;  // by recipient index
    WString content;           // as the host gave it, for the stored records
    size_t i = 0;              // recipient
    size_t p = 0;              // part in flight within the recipient's parts
    bool canceled = false;     // cleared at each recipient
};

int CSMSServiceImpl::SendMsg(const unsigned short* recipients, const unsigned short* content) {
    if (recipients == nullptr || content == nullptr) {
        Log("Number UnValid");
        return -1;
    }
    if (GetQuenloService() == nullptr) return -1;
    try {
        std::unique_ptr<STSendThreadData> request(new STSendThreadData);
        request->m_strContent = MakeWString(content);
        request->m_strRecipients = MakeWString(recipients);

        std::lock_guard<std::mutex> lock(SendThreadMutex());
        if (m_pSendThread == nullptr)
            m_pSendThread = new JThreadTP<CSMSServiceImpl, STSendThreadData*, void>();
        request->m_pThread = m_pSendThread;
        // The host must learn that this text was not taken.
        if (m_pSendThread->IsRunning()) {
            Log("CSMSServiceImpl::SendMsg() a send is running, the message is not taken");
            return -1;
        }
        // Set up before the host hears of the send: a cancel made as soon as SendMsg has
        // answered must find the events of this send, not those the last one left.
        ResetSendEvents();
        if (m_pSendThread->BindAndStart(this, &CSMSServiceImpl::Send, request.get()) != 0) {
            m_hEventCanceled.SetEvent();
            Log("CSMSServiceImpl::SendMsg() the send thread does not start");
            return -1;
        }
        request.release();  // the send thread frees it
        return 0;
    } JTHREAD_CATCH_ALL {
        Log("CSMSServiceImpl::SendMsg() exception");
        return -1;
    }
}

int CSMSServiceImpl::CancelSendMsg(int* notSent) {
    if (notSent == nullptr) return -1;
    if (GetQuenloService() == nullptr) return -1;
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(SendThreadMutex());
        running = m_pSendThread != nullptr && m_pSendThread->IsRunning();
    }
    if (running) {
        m_hEventCancelSend.SetEvent();
        Log("Enter CancelSendMsg(), WaitForSingleObject");
        // Not waited for: a send still waiting for its part's result answers -1 and keeps
        // the count for a later call.
        const int r = JEvent::WaitForSingleObject(&m_hEventCanceled, 0);
        Log("leave CancelSendMsg(), WaitForSingleObject");
        if (r != 0) return -1;
    }
    *notSent = m_nUnsentCount.exchange(0);
    return 0;
}

void CSMSServiceImpl::SplitRecipients(const unsigned short* text, std::vector<WString>& out) {
    ::SplitRecipients(text, out);
}

void CSMSServiceImpl::Send(STSendThreadData* request) {
    CAutoLocker sendLock(&m_MutexSend);
    // Freed on every path, also when the thread is killed at one of its waits.
    std::unique_ptr<STSendThreadData> owned(request);
    // The events were set up by SendMsg; resetting them here would drop a cancel that
    // came before this thread got going.
    if (!owned) {
        m_hEventCanceled.SetEvent();
        return;
    }

    try {
        ApplyOperatorSendOption();
        STSendRun run;
        run.content = owned->m_strContent;
        MapContent(owned->m_strContent);

        SplitContent(owned->m_strContent.c_str(), run.parts);
        for (SMS_PARAM& part : run.parts) part.status = SMS_STATUS_STORED_SENT;
        SplitRecipients(owned->m_strRecipients.c_str(), run.numbers);
        run.failed.assign(run.numbers.size(), false);

        SendToRecipients(run);
        if (run.parts.empty()) {
            // Nothing could be sent (too many parts): no recipient was served.
            if (!run.numbers.empty()) Log("CSMSServiceImpl::Send() the text gives no part");
            run.failed.assign(run.numbers.size(), true);
        }
        SaveSentRecords(run);
    } JTHREAD_CATCH_ALL {
        Log("CSMSServiceImpl::Send() exception");
    }

    owned->m_pThread = nullptr;
    owned.reset();
    m_hEventCanceled.SetEvent();
    Log("send end");
}

void CSMSServiceImpl::ResetSendEvents() {
    m_hEventSendOK.ResetEvent();
    m_hEventSendFail.ResetEvent();
    m_hEventCancelSend.ResetEvent();
    m_hEventCanceled.ResetEvent();
    m_nUnsentCount = 0;
}

void CSMSServiceImpl::SendToRecipients(STSendRun& run) {
    const size_t nR = run.numbers.size();
    const size_t nP = run.parts.size();
    // The send ends early: every recipient after the current one counts as failed.
    auto endEarly = [&run, nR]() {
        Log("CSMSServiceImpl::Send() m_hEventCanceled.SetEvent()1");
        for (size_t j = run.i + 1; j < nR; ++j) run.failed[j] = true;
    };
    for (run.i = 0; run.i < nR; ++run.i) {
        run.canceled = false;
        SendStep step = SendStep::NextPart;
        try {
            for (run.p = 0; run.p < nP; ++run.p) {
                step = SendPart(run);
                if (step != SendStep::NextPart) break;
            }
        } JTHREAD_CATCH_ALL {
            run.failed[run.i] = true;
            Log("sendMsg exception! ");
            step = run.canceled ? SendStep::Stop : SendStep::NextRecipient;
        }
        if (step == SendStep::RecipientFailed) {
            run.failed[run.i] = true;
            step = run.canceled ? SendStep::Stop : SendStep::NextRecipient;
        }
        if (step == SendStep::Stop) {
            m_hEventCanceled.SetEvent();
            endEarly();
            return;
        }
        if (!m_bDeviceReady) {
            endEarly();
            return;
        }
    }
}

CSMSServiceImpl::SendStep CSMSServiceImpl::SendPart(STSendRun& run) {
    const SMS_PARAM& part = run.parts[run.p];
    const WString& number = run.numbers[run.i];
    SMS_PARAM copy = DeviceCopy(part, WideToMultiByte(number, 0));

    std::unique_ptr<CSMSRecordImpl> record(new CSMSRecordImpl());
    record->SetContent(PartText(part).c_str());
    record->SetNumber(number.c_str());
    {
        // Shared with the event handler, which reports and deletes it under the same lock.
        CAutoLocker lock(&m_MutexCallBack);
        delete m_pSendingPart;
        m_pSendingPart = record.release();
        // A result or a lost device that came while no part waited is not this part's.
        m_hEventSendOK.ResetEvent();
        m_hEventSendFail.ResetEvent();
    }

    IQuenloService* quenlo = GetQuenloService();
    if (quenlo == nullptr || !m_bDeviceReady) return SendStep::RecipientFailed;
    // An empty part among several is not sent; a one-part empty text is.
    if (run.parts.size() > 1 && part.content[0] == 0) return SendStep::NextPart;

    int err = 0;
    if (!quenlo->SMSSendMsg(&copy, &err)) {
        ReportSendingPartFailed();
        Log("Get At's SMSSendMsg API Fails! ");
        return SendStep::RecipientFailed;
    }
    if (!m_bDeviceReady) {
        // Lost just after the device took the part: no result will come for it.
        ReportAndDropSendingPart();
        return SendStep::RecipientFailed;
    }
    return WaitPartResult(run);
}

CSMSServiceImpl::SendStep CSMSServiceImpl::WaitPartResult(STSendRun& run) {
    JEvent* events[3] = {&m_hEventCancelSend, &m_hEventSendOK, &m_hEventSendFail};
    for (;;) {
        const int r = JEvent::WaitForMultipleObjects(3, events, false,
                                                     TimingConfig().partResultWaitMs.load());
        switch (r) {
            case 0: {
                // The part in flight is not counted, whatever its result.
                const long long nR = static_cast<long long>(run.numbers.size());
                const long long nP = static_cast<long long>(run.parts.size());
                const long long left = (nR - static_cast<long long>(run.i)) * nP -
                                       static_cast<long long>(run.p) - 1;
                m_nUnsentCount = static_cast<int>(std::min(left, static_cast<long long>(INT_MAX)));
                m_hEventCancelSend.ResetEvent();
                run.canceled = true;
                Log("CSMSServiceImpl::Send() send cancel");
                continue;  // the part's own result is still awaited
            }
            case 1:
                // The event handler has reported the part and deleted its record.
                m_hEventSendFail.ResetEvent();
                m_hEventCancelSend.ResetEvent();
                Log("CSMSServiceImpl::Send() send success");
                if (run.canceled) return ActOnCancel();
                if (!m_bDeviceReady) return SendStep::RecipientFailed;
                return SendStep::NextPart;
            case 2:
                m_hEventSendOK.ResetEvent();
                m_hEventCancelSend.ResetEvent();
                // A lost device wakes the send without a result event: the part in flight
                // is then still here, unreported, and is reported once now.
                ReportAndDropSendingPart();
                run.failed[run.i] = true;
                Log("CSMSServiceImpl::Send() send failed");
                if (run.canceled) return ActOnCancel();
                return SendStep::NextRecipient;
            case -1:
                m_hEventSendOK.ResetEvent();
                m_hEventSendFail.ResetEvent();
                m_hEventCancelSend.ResetEvent();
                // The record stays in place; a late result event still finds it.
                ReportSendingPartFailed();
                run.failed[run.i] = true;
                Log("CSMSServiceImpl::Send() JEVENT_WAIT_TIME_OUT");
                if (run.canceled) return ActOnCancel();
                return SendStep::NextRecipient;
            default:
                run.failed[run.i] = true;
                run.canceled = true;
                Log("CSMSServiceImpl::Send() send ???");
                return ActOnCancel();
        }
    }
}

CSMSServiceImpl::SendStep CSMSServiceImpl::ActOnCancel() {
    m_hEventCanceled.SetEvent();
    Log("CSMSServiceImpl::Send() m_hEventCanceled.SetEvent()0");
    return SendStep::Stop;
}

void CSMSServiceImpl::ReportSendingPartFailed() {
    CAutoLocker lock(&m_MutexCallBack);
    CSMSRecordImpl* part = m_pSendingPart;
    if (part == nullptr) return;
    part->SetSendResult(SMS_SEND_FAILED);
    ForEachCallback([part](ISMSEvent* callback) { callback->OnSendResult(part); });
}

void CSMSServiceImpl::ReportAndDropSendingPart() {
    // A result event that came meanwhile has reported and deleted the part already.
    CAutoLocker lock(&m_MutexCallBack);
    if (m_pSendingPart == nullptr) return;
    ReportSendingPartFailed();
    delete m_pSendingPart;
    m_pSendingPart = nullptr;
}

void CSMSServiceImpl::SaveSentRecords(const STSendRun& run) {
    if (LocalStore() == nullptr) return;
    WString sent;
    WString failed;
    for (size_t j = 0; j < run.numbers.size(); ++j) {
        WString& text = run.failed[j] ? failed : sent;
        text += run.numbers[j];
        text += static_cast<unsigned short>(';');
    }
    if (!sent.empty()) sent.pop_back();
    if (!failed.empty()) failed.pop_back();

    // The record and its priority come before the texts are looked at, also when no
    // recipient is left: the device is asked for the priority in every send.
    CSMSRecordImpl base;
    base.SetContent(run.content.c_str());
    base.UpdateTime();
    base.SetInitialPosition(SMS_POS_SENT);
    base.SetPosition(SMS_POS_SENT);
    base.SetPriority(SentRecordPriority());
    if (!sent.empty()) SaveSentRecord(base, SMS_SEND_OK, sent);
    if (!failed.empty()) SaveSentRecord(base, SMS_SEND_FAILED, failed);
}

void CSMSServiceImpl::SaveSentRecord(const CSMSRecordImpl& base, int result,
                                     const WString& numbers) {
    CSMSRecordImpl record(base);
    record.SetSendResult(result);
    record.SetNumber(numbers.c_str());
    int ids = -1;
    int count = 1;
    if (AddRecord(&record, &ids, &count) != 0) {
        Log("SaveRecord Fail");
        return;
    }
    ForEachCallback([&record](ISMSEvent* callback) { callback->OnSentMessageSaved(&record); });
}

int CSMSServiceImpl::SentRecordPriority() {
    IDeviceInfo* info = GetDeviceInfo();
    if (info == nullptr) return SMS_PRIORITY_NONE;
    const int mode = info->GetSystemMode();
    if (mode == 0 || mode == 2) return SMS_PRIORITY_NONE;
    IQuenloService* quenlo = GetQuenloService();
    if (quenlo == nullptr || !m_bDeviceReady) return SMS_PRIORITY_NONE;
    SMS_SETTING setting;
    ClearSettingForRead(&setting);
    int err = 0;
    if (!quenlo->SMSGetSetting(&setting, &err)) return SMS_PRIORITY_NONE;
    if (setting.sendPriority == 2 || setting.sendPriority == 3) return setting.sendPriority;
    return 0;
}
