/*
 * Messages live in a list with one shared cursor and two indexes of list iterators: by id, and by
 * concatenation reference plus part count. Records handed out are the list's own entries, and a
 * change to their keys merely raises m_bKeysChanged; the next lookup through RefreshIndex then
 * rebuilds both indexes. Operations that search or change the list hold m_Mutex, and because they
 * call one another while holding it, the mutex must let its owner lock it again. A push that
 * stores, an erase, a clear or a parts search also moves the cursor, so a walk in progress does
 * not survive them.
 */
#include "model/SMSRecordSetImpl.h"

#include <algorithm>
#include <iterator>

#include "common/AutoLocker.h"
#include "common/StringFunctions.h"
#include "model/RecordValues.h"
#include "model/TimeText.h"
#include "platform/HostLookup.h"

namespace {

// The count and the notifications share this test, so a flag of 2 counts as read for both.
bool IsUnread(const ISMSRecord& record) { return record.GetUnread() == 1; }

// The parts index knows messages of two parts or more.
bool IsPart(int total) { return total >= 2; }

// The reference fills the upper 32 bits and the total the lower: 5 and 3 give 5 * 2^32 + 3 =
// 21474836483. Going through unsigned keeps a negative total from spreading its sign into the
// upper half.
long long PartsKey(int longId, int total)
{
    return static_cast<long long>(static_cast<unsigned long long>(static_cast<unsigned>(longId))
                                  << 32 |
                                  static_cast<unsigned>(total));
}

// Hands back the total as well, because callers need it for IsPart. The part number is not in the
// key, so all parts of one message share a bucket.
long long PartsKeyOf(const ISMSRecord& record, int* total)
{
    int longId = 0, part = 0;
    record.GetLongMsgInfo(&longId, total, &part);
    return PartsKey(longId, *total);
}

}  // namespace

// Raises a flag and touches no index, so a holder of the record can call it without the set's
// lock.
void CSMSRecordSetImpl::Entry::SetID(int id)
{
    const int before = GetID();
    CSMSRecordImpl::SetID(id);
    if (id != before)
        m_pKeysChanged->store(true);
}

// A change of the part number alone does not alter the key and marks nothing.
void CSMSRecordSetImpl::Entry::SetLongMsgInfo(int longId, int total, int part)
{
    int beforeTotal = 0;
    const long long before = PartsKeyOf(*this, &beforeTotal);
    CSMSRecordImpl::SetLongMsgInfo(longId, total, part);
    if (PartsKey(longId, total) != before)
        m_pKeysChanged->store(true);
}

void CSMSRecordSetImpl::Entry::CopyFrom(const ISMSRecord* source)
{
    // The base class writes the id without calling SetID, so the change has to be detected here.
    const int before = GetID();
    // Its concatenation values go through SetLongMsgInfo above.
    CSMSRecordImpl::CopyFrom(source);
    if (GetID() != before)
        m_pKeysChanged->store(true);
}

// The cursor is taken from the list's end(), so the list must be constructed before it. The mutex
// has to be initialised before the first operation locks it.
CSMSRecordSetImpl::CSMSRecordSetImpl() : m_itCursor(m_listRecord.end()), m_bKeysChanged(false)
{
    m_Mutex.Init();
}

CSMSRecordSetImpl::~CSMSRecordSetImpl()
{
    m_Mutex.Lock();
    // The indexes hold iterators into the list and go before it.
    m_mapIndex.clear();
    m_mapParts.clear();
    m_listRecord.clear();
    m_itCursor = m_listRecord.end();
    m_Mutex.Unlock();
}

void CSMSRecordSetImpl::Release()
{
    try {
        delete this;
    } catch (...) {
    }
}

int CSMSRecordSetImpl::GetLastErrorCode() { return 0; }

int CSMSRecordSetImpl::MoveFirst()
{
    CAutoLocker lock(&m_Mutex);
    m_itCursor = m_listRecord.begin();
    return m_itCursor == m_listRecord.end() ? -1 : 0;
}

int CSMSRecordSetImpl::MoveNext()
{
    CAutoLocker lock(&m_Mutex);
    // An end iterator must not be advanced. The cursor stays there until MoveFirst or an operation
    // that resets it.
    if (m_itCursor == m_listRecord.end())
        return -1;
    ++m_itCursor;
    return m_itCursor == m_listRecord.end() ? -1 : 0;
}

// The lock taken here ends on return, so callers that go on using the record hold their own lock
// around the call.
CSMSRecordImpl* CSMSRecordSetImpl::Current()
{
    CAutoLocker lock(&m_Mutex);
    return m_itCursor == m_listRecord.end() ? nullptr : &*m_itCursor;
}

// The text belongs to the record, not to the lock: the pointer outlives this call but not an erase
// of the record.
const unsigned short* CSMSRecordSetImpl::GetNumber()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetNumber() : nullptr;
}

const unsigned short* CSMSRecordSetImpl::GetContent()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetContent() : nullptr;
}

const unsigned short* CSMSRecordSetImpl::GetTime()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetTime() : nullptr;
}

int CSMSRecordSetImpl::GetUnread()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetUnread() : 0;
}

// At the end the answer 0 equals SMS_POS_SENT, so a walker recognises the end by the results of
// MoveFirst and MoveNext.
int CSMSRecordSetImpl::GetPosition()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetPosition() : 0;
}

// Here too the 0 given at the end is a real value, SMS_SEND_OK.
int CSMSRecordSetImpl::GetSendResult()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetSendResult() : 0;
}

int CSMSRecordSetImpl::GetMsgClass()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetMsgClass() : 0;
}

int CSMSRecordSetImpl::GetMsgType()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetMsgType() : 0;
}

int CSMSRecordSetImpl::GetID()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetID() : 0;
}

void CSMSRecordSetImpl::GetLongMsgInfo(int* longId, int* total, int* part)
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    // One null pointer is enough for none of the three values to be written.
    if (record != nullptr && longId != nullptr && total != nullptr && part != nullptr)
        record->GetLongMsgInfo(longId, total, part);
}

int CSMSRecordSetImpl::GetPriority()
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = Current();
    return record ? record->GetPriority() : 0;
}

ISMSRecord* CSMSRecordSetImpl::GetCurrentRecord()
{
    CAutoLocker lock(&m_Mutex);
    // This is the live entry: writing a new id or concatenation through it makes the next lookup
    // rebuild the indexes.
    return Current();
}

int CSMSRecordSetImpl::GetCount()
{
    CAutoLocker lock(&m_Mutex);
    return static_cast<int>(m_listRecord.size());
}

int CSMSRecordSetImpl::GetUnreadCount()
{
    CAutoLocker lock(&m_Mutex);
    int count = 0;
    for (const CSMSRecordImpl& record : m_listRecord)
        if (IsUnread(record))
            ++count;
    return count;
}

ISMSRecord* CSMSRecordSetImpl::FindRecord(int id)
{
    CAutoLocker lock(&m_Mutex);
    return FindByID(id);
}

ISMSRecord* CSMSRecordSetImpl::GetRecordCopy(int id)
{
    CAutoLocker lock(&m_Mutex);
    CSMSRecordImpl* record = FindByID(id);
    if (record == nullptr)
        return nullptr;
    try {
        // Makes a plain record instead of an Entry, so later changes do not mark this set's
        // indexes and the caller may delete it through Release. A failed allocation answers null,
        // just like an unknown id.
        return new CSMSRecordImpl(static_cast<const ISMSRecord*>(record));
    } catch (...) {
        return nullptr;
    }
}

// The caller must hold the lock. Without a key change this costs one flag test; otherwise both
// indexes are rebuilt from the list.
void CSMSRecordSetImpl::RefreshIndex()
{
    if (!m_bKeysChanged.load())
        return;
    // Cleared before the walk: a change made meanwhile marks the indexes again.
    m_bKeysChanged.store(false);
    try {
        m_mapIndex.clear();
        m_mapParts.clear();
        m_mapIndex.reserve(m_listRecord.size());
        for (RecordList::iterator it = m_listRecord.begin(); it != m_listRecord.end(); ++it) {
            // The first record in list order owns the slot. Others with the same id, possible
            // after a holder changed an id, wait in later.
            auto placed = m_mapIndex.emplace(it->GetID(), IdSlot{it, {}});
            if (!placed.second)
                placed.first->second.later.push_back(it);
            int total = 0;
            const long long key = PartsKeyOf(*it, &total);
            if (IsPart(total))
                m_mapParts[key].push_back(it);
        }
        // Erasing takes the successor from the back. With A, B and C under one id, later is B, C
        // and becomes C, B, so B follows A.
        for (auto& entry : m_mapIndex)
            std::reverse(entry.second.later.begin(), entry.second.later.end());
    } catch (...) {
        // The indexes may be half built, so they are marked again and the next lookup starts over.
        m_bKeysChanged.store(true);
        throw;
    }
}

// Expects the new record at the list's end and its id absent from the index, which PushSMSRecord
// ensures by calling Locate first.
void CSMSRecordSetImpl::IndexAppended()
{
    const RecordList::iterator appended = std::prev(m_listRecord.end());
    bool inIdIndex = false;
    try {
        m_mapIndex.emplace(appended->GetID(), IdSlot{appended, {}});
        inIdIndex = true;
        int total = 0;
        const long long key = PartsKeyOf(*appended, &total);
        if (IsPart(total))
            m_mapParts[key].push_back(appended);
    } catch (...) {
        // Undoes the append, so a failure leaves no record in the list that the id index does not
        // know.
        if (inIdIndex)
            m_mapIndex.erase(appended->GetID());
        m_listRecord.pop_back();
        throw;
    }
}

// Must run while the record is still in the list, since it reads the key from it and compares
// iterators. The remaining parts keep their order.
void CSMSRecordSetImpl::UnindexPart(RecordList::iterator record)
{
    int total = 0;
    const long long key = PartsKeyOf(*record, &total);
    if (!IsPart(total))
        return;
    const PartsIndex::iterator bucket = m_mapParts.find(key);
    if (bucket == m_mapParts.end())
        return;
    std::vector<RecordList::iterator>& parts = bucket->second;
    parts.erase(std::remove(parts.begin(), parts.end(), record), parts.end());
    if (parts.empty())
        m_mapParts.erase(bucket);
}

// Answers the first record in list order with that id, or end(). Refreshing first ensures that no
// iterator from an outdated index is used.
CSMSRecordSetImpl::RecordList::iterator CSMSRecordSetImpl::Locate(int id)
{
    RefreshIndex();
    const auto found = m_mapIndex.find(id);
    return found == m_mapIndex.end() ? m_listRecord.end() : found->second.first;
}

CSMSRecordImpl* CSMSRecordSetImpl::FindByID(int id)
{
    CAutoLocker lock(&m_Mutex);
    const RecordList::iterator found = Locate(id);
    return found == m_listRecord.end() ? nullptr : &*found;
}

// Stores a copy, replacing the record with the same id or appending a new one. Null and the id -1
// are refused with -1 and leave the cursor alone.
int CSMSRecordSetImpl::PushSMSRecord(const CSMSRecordImpl* record)
{
    if (record == nullptr)
        return -1;
    CAutoLocker lock(&m_Mutex);
    const int id = record->GetID();
    if (id == SMS_ID_NONE)
        return -1;
    const bool pushedUnread = IsUnread(*record);
    const RecordList::iterator stored = Locate(id);
    bool signal = pushedUnread;
    if (stored != m_listRecord.end()) {
        // Replacing an unread record by a read one also changes the unread count, so the old state
        // counts too.
        signal = signal || IsUnread(*stored);
        // Built aside first, so a failed copy leaves the stored record whole. The id stays.
        CSMSRecordImpl updated(static_cast<const ISMSRecord*>(record));
        int totalBefore = 0, totalAfter = 0;
        // The assignment below bypasses Entry::SetLongMsgInfo, so a changed key must be marked by
        // hand.
        if (PartsKeyOf(*stored, &totalBefore) != PartsKeyOf(updated, &totalAfter))
            m_bKeysChanged.store(true);  // rare: the parts index is rebuilt when next used
        // Assigning through the base class replaces the message fields and leaves the entry's
        // pointer to the flag untouched. The move cannot throw.
        static_cast<CSMSRecordImpl&>(*stored) = std::move(updated);
    } else {
        // The entry keeps a pointer to this set's flag and so must not outlive the set.
        m_listRecord.emplace_back(*record, &m_bKeysChanged);
        IndexAppended();
    }
    // Runs with the lock still held.
    if (signal)
        NotifyMessagePlugin();
    m_itCursor = m_listRecord.begin();
    return 0;
}

void CSMSRecordSetImpl::EraseRecord(int id)
{
    CAutoLocker lock(&m_Mutex);
    const RecordList::iterator found = Locate(id);
    if (found != m_listRecord.end()) {
        // Locate has just found this id, so the slot exists.
        IdSlot& slot = m_mapIndex.find(id)->second;
        if (slot.later.empty()) {
            m_mapIndex.erase(id);
        } else {
            // The next record in list order with the same id takes over the slot.
            slot.first = slot.later.back();
            slot.later.pop_back();
        }
        UnindexPart(found);
        // Read before the erase, which destroys the record.
        const bool wasUnread = IsUnread(*found);
        m_listRecord.erase(found);
        if (wasUnread)
            NotifyMessagePlugin();
    }
    // The cursor may have pointed at the erased record. It also returns to the start when the id
    // was not found.
    m_itCursor = m_listRecord.begin();
}

void CSMSRecordSetImpl::Clear()
{
    CAutoLocker lock(&m_Mutex);
    // Counted before the list is emptied; one notification covers all unread records.
    if (GetUnreadCount() > 0)
        NotifyMessagePlugin();
    m_mapIndex.clear();
    m_mapParts.clear();
    m_listRecord.clear();
    // Every record of the indexes is gone with the list.
    m_bKeysChanged.store(false);
    m_itCursor = m_listRecord.end();
}

// Appends copies to out without clearing it first. A null t0 finds nothing but still resets the
// cursor.
void CSMSRecordSetImpl::FindLongMsgParts(int longId, int total, const WString& number,
                                         const int* t0, std::vector<CSMSRecordImpl>& out)
{
    CAutoLocker lock(&m_Mutex);
    if (t0 != nullptr) {
        auto take = [&](const CSMSRecordImpl& record) {
            if (record.GetPosition() == SMS_POS_RECYCLE)
                return;
            int recordLongId = 0, recordTotal = 0, recordPart = 0;
            record.GetLongMsgInfo(&recordLongId, &recordTotal, &recordPart);
            // Reference and total are checked here as well because the full walk below passes in
            // unrelated records. The number must match too, since different senders can use the
            // same reference.
            if (recordLongId != longId || recordTotal != total || number != record.GetNumber())
                return;
            int seconds = 0;
            // A record whose time cannot be read has no distance to t0 and is left out.
            if (!TimeTextToSeconds(record.GetTime(), &seconds))
                return;
            // A gap of exactly kSecondsPerDay still counts. This separates a message from an older
            // one that reused its reference.
            if (TimeDistanceSeconds(*t0, seconds) <= static_cast<unsigned>(kSecondsPerDay))
                out.push_back(record);
        };
        RefreshIndex();
        // Totals below 2 are not in the parts index and need a walk over the whole list. Both ways
        // deliver matches in list order.
        if (IsPart(total)) {
            const PartsIndex::const_iterator bucket = m_mapParts.find(PartsKey(longId, total));
            if (bucket != m_mapParts.end())
                for (RecordList::iterator record : bucket->second)
                    take(*record);
        } else {
            for (const CSMSRecordImpl& record : m_listRecord)
                take(record);
        }
    }
    m_itCursor = m_listRecord.begin();
}
