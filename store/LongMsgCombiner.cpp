#include "store/LongMsgCombiner.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/AutoLocker.h"
#include "common/StringFunctions.h"
#include "model/SMSRecordImpl.h"
#include "model/TimeText.h"
#include "platform/Trace.h"
#include "store/FileSMSImpl.h"
#include "store/SMSStoreHost.h"

namespace {

void Log(const char* text) { TraceSrv_Trace(2, "SMSSERVICE", text); }

// Ends a record copy handed out by a set.
struct RecordReleaser {
    void operator()(ISMSRecord* record) const { record->Release(); }
};
typedef std::unique_ptr<ISMSRecord, RecordReleaser> RecordCopy;

}  // namespace

int PartNumberOf(const ISMSRecord& record)
{
    int longId = 0, total = 0, part = 0;
    record.GetLongMsgInfo(&longId, &total, &part);
    return part;
}

bool LessPack(const ISMSRecord& a, const ISMSRecord& b)
{
    return PartNumberOf(a) < PartNumberOf(b);
}

int CFileSMSImpl::CombinationLongMsg(ISMSRecord* record)
{
    std::vector<int> absorbed;
    int result = -1;
    {
        CAutoLocker lock(&m_MutexLoad);
        result = JoinLocked(record, absorbed);
    }
    if (result == 0)
        FinishJoin(absorbed);
    return result;
}

int CFileSMSImpl::JoinLocked(ISMSRecord* record, std::vector<int>& absorbed)
{
    if (record == nullptr)
        return -1;
    int longId = 0, total = 0, part = 0;
    record->GetLongMsgInfo(&longId, &total, &part);
    // A part numbered outside 1..total would be missing from, or misplaced in, the text.
    if (total < 2 || part < 1 || part > total) {
        Log("long msg error");
        return -1;
    }
    const WString number = MakeWString(record->GetNumber());
    int t0 = 0;
    if (!TimeTextToSeconds(record->GetTime(), &t0))
        return -1;

    std::vector<CSMSRecordImpl> candidates;
    CSMSRecordSetImpl* set = GetReocrdList();
    if (set != nullptr)
        set->FindLongMsgParts(longId, total, number, &t0, candidates);
    // Parts of a join that is still deleting them belong to that join.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [this](const CSMSRecordImpl& c) {
                                        return m_setAbsorbing.count(c.GetID()) != 0;
                                    }),
                     candidates.end());
    if (candidates.size() < static_cast<size_t>(total - 1))
        return -1;

    CSMSRecordImpl joined(record);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CSMSRecordImpl& a, const CSMSRecordImpl& b) {
                         return LessPack(a, b);
                     });
    // One part per number 1..total: the new part for its own number, else the stored copy
    // nearest in time (the first of equals).
    std::vector<const CSMSRecordImpl*> chosen;
    for (int k = 1; k <= total; ++k) {
        if (k == part) {
            chosen.push_back(&joined);
            continue;
        }
        const CSMSRecordImpl* choice = nullptr;
        unsigned best = 0;
        for (const CSMSRecordImpl& candidate : candidates) {
            if (PartNumberOf(candidate) != k)
                continue;
            int t = 0;
            TimeTextToSeconds(candidate.GetTime(), &t);
            const unsigned distance = TimeDistanceSeconds(t, t0);
            if (choice == nullptr || distance < best) {
                choice = &candidate;
                best = distance;
            }
        }
        if (choice == nullptr)
            return -1;
        chosen.push_back(choice);
    }

    WString text;
    std::vector<int> ids;
    for (const CSMSRecordImpl* piece : chosen) {
        text += MakeWString(piece->GetContent());
        if (piece != &joined)
            ids.push_back(piece->GetID());
    }

    joined.SetContent(text.c_str());
    joined.UpdateTime();
    joined.SetLongMsgInfo(0, 0, 0);
    std::vector<STFieldValue> row;
    RecordToFields(&joined, row);
    int newId = 0;
    if (row.empty() || m_DatabaseMgr.AddRecord(kLocalTableName, row, &newId) != DB_OK) {
        Log("CombinationLongMsg() CreateNewRecord Error");
        return -1;
    }
    joined.SetID(newId);
    if (m_pRecordSet != nullptr)
        m_pRecordSet->PushSMSRecord(&joined);
    m_setAbsorbing.insert(ids.begin(), ids.end());
    absorbed = ids;

    record->SetContent(text.c_str());
    record->SetID(newId);
    record->SetLongMsgInfo(0, 0, 0);
    return 0;
}

void CFileSMSImpl::FinishJoin(const std::vector<int>& absorbed)
{
    // However the loop ends, the ids are given back, so a part left behind can join again.
    struct Unreserve {
        CFileSMSImpl* store;
        const std::vector<int>& ids;
        ~Unreserve()
        {
            CAutoLocker lock(&store->m_MutexLoad);
            for (int id : ids)
                store->m_setAbsorbing.erase(id);
        }
    } unreserve{this, absorbed};

    for (int id : absorbed) {
        // The host gets a copy of the cached entry: the store's lock is not held while its
        // callbacks run, so the entry itself could go under them.
        RecordCopy entry;
        {
            CAutoLocker lock(&m_MutexLoad);
            if (m_pRecordSet != nullptr)
                entry.reset(m_pRecordSet->GetRecordCopy(id));
        }
        if (m_pService != nullptr)
            m_pService->NotifyEvent(entry.get(), kLongSmsPartDeleted);
        DeleteRecord(id);
    }
}
