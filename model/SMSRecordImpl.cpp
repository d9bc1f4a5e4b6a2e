/*
 * A message is kept as three owned texts and a set of plain integers, read and written through the
 * ISMSRecord operations. The other constructors start from the default one, so a field they do not
 * touch has its default value. CopyFrom reads the source through its interface and therefore
 * accepts any implementation. Nothing here locks; a record shared between threads needs its
 * holder's lock.
 */
#include "model/SMSRecordImpl.h"

#include <ctime>

#include "common/StringFunctions.h"
#include "model/RecordValues.h"
#include "model/TimeText.h"

CSMSRecordImpl::CSMSRecordImpl()
    : m_nUnread(0),
      m_nInitialPosition(SMS_POS_DRAFT),
      m_nPosition(SMS_POS_DRAFT),
      m_nSendResult(SMS_SEND_FAILED),
      m_nMsgType(0),
      m_nMsgClass(SMS_RECORD_DEFAULT_CLASS),
      m_nID(0),
      m_nLongSmsID(0),
      m_nTotalPack(0),
      m_nPack(0),
      m_nPriority(SMS_PRIORITY_NONE)
{
}

// The initial position stays at drafts from the default constructor; the current position alone
// says recycle bin.
CSMSRecordImpl::CSMSRecordImpl(int id) : CSMSRecordImpl()
{
    m_nPosition = SMS_POS_RECYCLE;
    m_nID = id;
}

// A null source is ignored by CopyFrom, which leaves the defaults. During construction the call
// reaches this class's CopyFrom, not an override.
CSMSRecordImpl::CSMSRecordImpl(const ISMSRecord* source) : CSMSRecordImpl()
{
    CopyFrom(source);
}

CSMSRecordImpl::~CSMSRecordImpl() {}

// The object is gone when this returns. A record inside a set is an element of its list and is not
// ended this way.
void CSMSRecordImpl::Release()
{
    try {
        delete this;
    } catch (...) {
    }
}

int CSMSRecordImpl::GetLastErrorCode() { return 0; }

const unsigned short* CSMSRecordImpl::GetNumber() const { return m_strNumber.c_str(); }

// Since null is ignored, clearing the field takes an empty text; the content and time setters
// follow the same rule.
void CSMSRecordImpl::SetNumber(const unsigned short* number)
{
    if (number != nullptr)
        m_strNumber = MakeWString(number);
}

const unsigned short* CSMSRecordImpl::GetContent() const { return m_strContent.c_str(); }

void CSMSRecordImpl::SetContent(const unsigned short* content)
{
    if (content != nullptr)
        m_strContent = MakeWString(content);
}

const unsigned short* CSMSRecordImpl::GetTime() const { return m_strTime.c_str(); }

void CSMSRecordImpl::SetTime(const unsigned short* time)
{
    if (time != nullptr)
        m_strTime = MakeWString(time);
}

int CSMSRecordImpl::GetUnread() const { return m_nUnread; }
void CSMSRecordImpl::SetUnread(int unread) { m_nUnread = unread; }
int CSMSRecordImpl::GetInitialPosition() const { return m_nInitialPosition; }
void CSMSRecordImpl::SetInitialPosition(int position) { m_nInitialPosition = position; }
int CSMSRecordImpl::GetPosition() const { return m_nPosition; }
void CSMSRecordImpl::SetPosition(int position) { m_nPosition = position; }
int CSMSRecordImpl::GetSendResult() const { return m_nSendResult; }
void CSMSRecordImpl::SetSendResult(int result) { m_nSendResult = result; }
int CSMSRecordImpl::GetMsgType() const { return m_nMsgType; }
void CSMSRecordImpl::SetMsgType(int type) { m_nMsgType = type; }
int CSMSRecordImpl::GetID() const { return m_nID; }
// Entries of a record set override this to mark their id index as outdated, so code holding an
// entry should change the id through here.
void CSMSRecordImpl::SetID(int id) { m_nID = id; }
int CSMSRecordImpl::GetPriority() const { return m_nPriority; }
void CSMSRecordImpl::SetPriority(int priority) { m_nPriority = priority; }
int CSMSRecordImpl::GetMsgClass() const { return m_nMsgClass; }
void CSMSRecordImpl::SetMsgClass(int msgClass) { m_nMsgClass = msgClass; }

void CSMSRecordImpl::GetLongMsgInfo(int* longId, int* total, int* part) const
{
    *longId = m_nLongSmsID;
    *total = m_nTotalPack;
    *part = m_nPack;
}

void CSMSRecordImpl::SetLongMsgInfo(int longId, int total, int part)
{
    m_nLongSmsID = longId;
    m_nTotalPack = total;
    m_nPack = part;
}

void CSMSRecordImpl::UpdateTime()
{
    const int position = GetPosition();
    // Received messages and status reports keep the time they arrived with.
    if (position == SMS_POS_INBOX || position == SMS_POS_REPORT ||
        position == SMS_POS_SIM_RECEIVED || position == SMS_POS_ME_RECEIVED)
        return;
    // An empty time, or one of 21 units or more, falls through and is replaced by the current
    // time.
    if (position == SMS_POS_HOST && m_strTime.size() >= 1 && m_strTime.size() <= 20)
        return;
    try {
        const time_t now = time(nullptr);
        // localtime_r fills this local struct, so threads do not share a result buffer.
        tm local{};
        if (localtime_r(&now, &local) == nullptr) {
            m_strTime.clear();
            return;
        }
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3.
        m_strTime = FormatTimeTextW(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec);
    } catch (...) {
        // Building the text can throw; clearing it cannot, which keeps the promise not to throw.
        m_strTime.clear();
    }
}

void CSMSRecordImpl::CopyFrom(const ISMSRecord* source)
{
    if (source == nullptr)
        return;
    // A source that answers null for a text leaves this record's own text in place.
    SetNumber(source->GetNumber());
    SetContent(source->GetContent());
    SetTime(source->GetTime());
    m_nUnread = source->GetUnread();
    m_nInitialPosition = source->GetInitialPosition();
    m_nPosition = source->GetPosition();
    m_nSendResult = source->GetSendResult();
    m_nMsgType = source->GetMsgType();
    m_nMsgClass = source->GetMsgClass();
    // Written directly, not through SetID, which is why the override in a set's entry compares the
    // id before and after.
    m_nID = source->GetID();
    m_nPriority = source->GetPriority();
    int longId = 0, total = 0, part = 0;
    source->GetLongMsgInfo(&longId, &total, &part);
    // A virtual call: in a set's entry it reaches the override that watches the concatenation
    // values.
    SetLongMsgInfo(longId, total, part);
}
