// The device store's own operations against the simulated modem: saving, the single read,
// marking read, deleting, capacity and the full state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DeviceStoreSupport.h"
#include "common/StringFunctions.h"
#include "model/RecordValues.h"
#include "platform/HostLookup.h"
#include "sim/SimRecords.h"

using devtest::DeviceStoreTest;
using devtest::Message;
using devtest::Narrow;
using smssim::SavedPart;

namespace {

// A record to save: number text, content and box; the other fields their defaults.
CSMSRecordImpl ToSave(const std::string& numbers, const std::string& text,
                      int position = SMS_POS_ME_SENT)
{
    // The number text may name several recipients, separated by semicolons or commas; the store
    // splits it when it saves.
    CSMSRecordImpl record;
    record.SetNumber(W(numbers.c_str()).c_str());
    record.SetContent(W(text.c_str()).c_str());
    record.SetPosition(position);
    return record;
}

std::vector<int> IndexesOf(const std::vector<SavedPart>& parts)
{
    std::vector<int> out;
    for (const SavedPart& part : parts) out.push_back(part.index);
    return out;
}

}  // namespace

using DeviceStoreSave = DeviceStoreTest;
using DeviceStoreRead = DeviceStoreTest;
using DeviceStoreDelete = DeviceStoreTest;
using DeviceStoreCapacity = DeviceStoreTest;

// Two recipients and a text of three parts make six saves, ordered by recipient and then by part.
// The count argument carries the room in the id array on the way in and the number of ids written
// on the way out.
TEST_F(DeviceStoreSave, EveryRecipientGetsEveryPartNumberedWithItsOwnReference)
{
    struct Row {
        int room;
        int countAfter;
        size_t idsWritten;
    };
    // With room for 4, all six parts are still saved but four ids come back and the count stays 4.
    // With room for 10, the count drops to 6.
    const Row rows[] = {{4, 4, 4}, {10, 6, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.room);
        Make(SMS_MEM_ME);
        modem.ClearMemory(SMS_MEM_ME);
        // The modem's record of saved parts carries over from the row before, so the old size
        // marks where this row's parts begin.
        const size_t before = modem.SavedParts().size();
        CSMSRecordImpl record = ToSave("+111;+222", std::string(400, 'a'));
        std::vector<int> ids(row.room, -1);
        int count = row.room;
        EXPECT_EQ(store->AddRecord(&record, ids.data(), &count), 0);

        std::vector<SavedPart> saved = modem.SavedParts();
        saved.erase(saved.begin(), saved.begin() + before);
        ASSERT_EQ(saved.size(), 6u);
        for (size_t n = 0; n < saved.size(); ++n) {
            const SMS_PARAM& part = saved[n].part;
            EXPECT_EQ(saved[n].memory, SMS_MEM_ME);
            EXPECT_EQ(smssim::NumberOf(part), n < 3 ? "+111" : "+222");
            // The reference is shared by the three parts of one recipient and differs between
            // recipients: parts 0 to 2 carry 0, parts 3 to 5 carry 1.
            EXPECT_EQ(part.MR, n < 3 ? 0 : 1);
            EXPECT_EQ(part.Pack, static_cast<int>(n % 3) + 1);
            EXPECT_EQ(part.TotalPack, 3);
            EXPECT_EQ(part.concatenated, 1);
            EXPECT_EQ(part.enType, SMS_IDENTIFYER_ORDINARILY);
        }
        EXPECT_EQ(count, row.countAfter);
        const std::vector<int> indexes = IndexesOf(saved);
        // The ids are compared with the storage indexes in save order, as far as the array had
        // room.
        EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + row.idsWritten),
                  std::vector<int>(indexes.begin(), indexes.begin() + row.idsWritten));
    }
}

// A text that fits in one part gets no numbering of its own. It is saved with the reference, total
// and place already set in the record, so one piece of a longer message can be stored without
// losing its position.
TEST_F(DeviceStoreSave, SinglePartKeepsTheRecordsConcatenationPlace)
{
    Make(SMS_MEM_SM);
    CSMSRecordImpl record = ToSave("+111", "short", SMS_POS_SIM_SENT);
    // The arguments are reference, total and place, in that order: 5, 3 and 2 reappear below as
    // MR, TotalPack and Pack.
    record.SetLongMsgInfo(5, 3, 2);
    int id = -1, count = 1;
    EXPECT_EQ(store->AddRecord(&record, &id, &count), 0);
    const std::vector<SavedPart> saved = modem.SavedParts();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].memory, SMS_MEM_SM);
    EXPECT_EQ(saved[0].part.MR, 5);
    EXPECT_EQ(saved[0].part.TotalPack, 3);
    EXPECT_EQ(saved[0].part.Pack, 2);
    EXPECT_EQ(saved[0].part.concatenated, 1);
    EXPECT_EQ(id, saved[0].index);
    EXPECT_EQ(count, 1);
}

// In a received box the unread flag decides the status and the send result is ignored, as the
// third row shows. In a sent box it is the other way round: send result 1 gives unsent and 0 gives
// sent, whatever the unread flag says. The draft and inbox positions give 4.
TEST_F(DeviceStoreSave, StatusFollowsTheBox)
{
    struct Row {
        int position;
        int unread;
        int sendResult;
        int status;
    };
    const Row rows[] = {
        {SMS_POS_SIM_RECEIVED, 1, 0, SMS_STATUS_RECEIVED_UNREAD},
        {SMS_POS_SIM_RECEIVED, 0, 0, SMS_STATUS_RECEIVED_READ},
        {SMS_POS_ME_RECEIVED, 1, 1, SMS_STATUS_RECEIVED_UNREAD},
        {SMS_POS_SIM_SENT, 0, 1, SMS_STATUS_STORED_UNSENT},
        {SMS_POS_SIM_SENT, 0, 0, SMS_STATUS_STORED_SENT},
        {SMS_POS_ME_SENT, 1, 0, SMS_STATUS_STORED_SENT},
        {SMS_POS_DRAFT, 1, 0, 4},
        {SMS_POS_INBOX, 1, 0, 4},
    };
    Make(SMS_MEM_ME);
    for (const Row& row : rows) {
        // The trace number packs the row's inputs: its last two digits are unread and send result,
        // so a number ending in 10 means unread with result 0.
        SCOPED_TRACE(row.position * 100 + row.unread * 10 + row.sendResult);
        CSMSRecordImpl record = ToSave("+111", "x", row.position);
        record.SetUnread(row.unread);
        record.SetSendResult(row.sendResult);
        int id = -1, count = 1;
        ASSERT_EQ(store->AddRecord(&record, &id, &count), 0);
        EXPECT_EQ(modem.SavedParts().back().part.status, row.status);
    }
}

// A value outside its limits is saved as zero and does not fail the save. Each field is judged
// alone: a bad time leaves a good priority and type in place, and a good time survives a bad
// priority.
TEST_F(DeviceStoreSave, TimePriorityAndTypeAreTakenOnlyWithinTheirLimits)
{
    struct Row {
        const char* time;
        int priority, msgType;
        int year, month, day, hour, minute, second;
        int savedPriority, savedType;
    };
    // The first time has the full 14 digits and is taken apart into its fields. The second lacks
    // one digit and gives zeros throughout, not a partial date. Priority 3 and type 4 are still
    // kept, while 7, 9 and -1 become 0.
    const Row rows[] = {
        {"20120104153045", 2, 1, 2012, 1, 4, 15, 30, 45, 2, 1},
        {"2012010415304", 3, 4, 0, 0, 0, 0, 0, 0, 3, 4},
        {"", 7, 9, 0, 0, 0, 0, 0, 0, 0, 0},
        {"19991231235959", -1, -1, 1999, 12, 31, 23, 59, 59, 0, 0},
    };
    Make(SMS_MEM_ME);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time);
        CSMSRecordImpl record = ToSave("+111", "x");
        record.SetTime(W(row.time).c_str());
        record.SetPriority(row.priority);
        record.SetMsgType(row.msgType);
        int id = -1, count = 1;
        ASSERT_EQ(store->AddRecord(&record, &id, &count), 0);
        const SMS_PARAM part = modem.SavedParts().back().part;
        EXPECT_EQ(part.year, row.year);
        EXPECT_EQ(part.month, row.month);
        EXPECT_EQ(part.day, row.day);
        EXPECT_EQ(part.hour, row.hour);
        EXPECT_EQ(part.minute, row.minute);
        EXPECT_EQ(part.second, row.second);
        EXPECT_EQ(part.priority, row.savedPriority);
        EXPECT_EQ(part.enType, row.savedType);
    }
}

// The save does not stop at the first refusal. The result is -1, yet the count and ids describe
// what did reach the device, so a caller must not take -1 to mean that nothing was stored.
TEST_F(DeviceStoreSave, ARefusedPartFailsTheSaveButTheOthersAreStillSaved)
{
    smstest::TraceCapture trace;
    Make(SMS_MEM_ME);
    // The reader is run first so that a list exists for the saved parts to be entered in.
    ASSERT_TRUE(LoadAndWait());
    // One refusal hits the first of the six parts, which leaves five.
    modem.Refuse("SMSSaveMsg", 1);
    CSMSRecordImpl record = ToSave("+111,+222", std::string(400, 'b'));
    std::vector<int> ids(10, -1);
    int count = 10;
    EXPECT_EQ(store->AddRecord(&record, ids.data(), &count), -1);
    const std::vector<SavedPart> saved = modem.SavedParts();
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(count, 5);
    // The ids are packed from the front: the refused part leaves no gap and no -1 among the first
    // five.
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 5), IndexesOf(saved));
    EXPECT_EQ(trace.Count("SMSSaveMsg Fail"), 1u);
    // The saved parts are in the list under their storage indexes, in the sent box.
    EXPECT_EQ(ListIds(), IndexesOf(saved));
    for (const CSMSRecordImpl& listed : ListRecords())
        EXPECT_EQ(listed.GetPosition(), SMS_POS_ME_SENT);
}

// Separators with nothing between them yield no recipient. That counts as success with nothing to
// do, and the count is set to 0 so the caller does not read stale ids.
TEST_F(DeviceStoreSave, NoRecipientSavesNothing)
{
    Make(SMS_MEM_ME);
    CSMSRecordImpl record = ToSave(";,;", "text");
    int ids[2] = {-1, -1};
    int count = 2;
    EXPECT_EQ(store->AddRecord(&record, ids, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(modem.SavedParts().empty());
}

// Unlike a missing recipient, a text that splits into no part is an error. The count is still
// cleared from 2 to 0.
TEST_F(DeviceStoreSave, TextWithoutPartsIsAFailure)
{
    Make(SMS_MEM_ME);
    host.splitFails = true;
    CSMSRecordImpl record = ToSave("+111", "text");
    int ids[2] = {-1, -1};
    int count = 2;
    EXPECT_EQ(store->AddRecord(&record, ids, &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(modem.SavedParts().empty());
}

TEST_F(DeviceStoreSave, PageNumberedTextOfMoreThan255PartsIsRefusedWithNothingSaved)
{
    // System mode 1 splits into pages of 151 characters after a nine-unit prefix, up to
    // 999 pages; a saved part's numbers hold one byte.
    struct Row {
        size_t length;
        int result;
        size_t saved;
    };
    // 255 * 151 is 38505 characters and fills exactly 255 pages. One character more needs a 256th,
    // and 46500 need 308; both stay under the 999-page limit of the split, so it is the store that
    // refuses them, before the first part is saved.
    const Row rows[] = {{255 * 151, 0, 255}, {255 * 151 + 1, -1, 0}, {46500, -1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        Make(SMS_MEM_ME);
        modem.SetSystemMode(1);
        // Room for 1000 messages keeps a full memory from being the reason a save fails.
        modem.SetCapacity(SMS_MEM_ME, 1000);
        modem.ClearMemory(SMS_MEM_ME);
        const size_t before = modem.SavedParts().size();
        CSMSRecordImpl record = ToSave("+111", std::string(row.length, 'a'));
        int ids[2] = {-1, -1};
        int count = 2;
        EXPECT_EQ(store->AddRecord(&record, ids, &count), row.result);
        std::vector<SavedPart> saved = modem.SavedParts();
        saved.erase(saved.begin(), saved.begin() + before);
        ASSERT_EQ(saved.size(), row.saved);
        for (size_t n = 0; n < saved.size(); ++n) {
            EXPECT_EQ(saved[n].part.TotalPack, 255);
            EXPECT_EQ(saved[n].part.Pack, static_cast<int>(n) + 1);
        }
        // All 255 parts are saved, but the id array has room for two, so the count stays 2.
        EXPECT_EQ(count, row.saved == 0 ? 0 : 2);
        if (row.saved == 0) {
            EXPECT_EQ(ids[0], -1);
        }
    }
}

// Three separate causes give the same -1, and none of them may leave a part on the device.
TEST_F(DeviceStoreSave, FailsWithoutDeviceServiceOwnerOrRecord)
{
    smstest::TraceCapture trace;
    Make(SMS_MEM_ME, smssim::kAllServices & ~smssim::kQuenloService);
    CSMSRecordImpl record = ToSave("+111", "x");
    int id = -1, count = 1;
    EXPECT_EQ(store->AddRecord(&record, &id, &count), -1);
    EXPECT_TRUE(trace.Contains("GetQuenloService fail"));

    // The device service is installed again before the orphan store is tried, so its failure comes
    // from the missing owner.
    modem.Install(mgr, smssim::kQuenloService);
    CDeviceSMSImpl orphan(SMS_MEM_ME, nullptr);
    EXPECT_EQ(orphan.AddRecord(&record, &id, &count), -1);
    EXPECT_EQ(store->AddRecord(nullptr, &id, &count), -1);
    EXPECT_TRUE(modem.SavedParts().empty());
}

TEST_F(DeviceStoreRead, KeptMessageIsReadIntoTheRecordAndTheList)
{
    Make(SMS_MEM_SM);
    ASSERT_TRUE(LoadAndWait());
    // The message is stored after the reader has ended, so it can enter the list only through
    // GetRecord.
    const int index = modem.Store(SMS_MEM_SM, Message("+49", "hello", SMS_STATUS_RECEIVED_UNREAD));
    CSMSRecordImpl record(index);
    ASSERT_EQ(store->GetRecord(&record), 0);
    EXPECT_EQ(record.GetID(), index);
    EXPECT_EQ(Narrow(record.GetContent()), "hello");
    EXPECT_EQ(record.GetPosition(), SMS_POS_SIM_RECEIVED);
    EXPECT_EQ(record.GetUnread(), 1);
    EXPECT_EQ(ListIds(), std::vector<int>{index});
    EXPECT_EQ(modem.Count(SMS_MEM_SM), 1);
    // Read mode 1 is asked before the read, and the message stays unread on the device.
    EXPECT_EQ(modem.ReadMode(), 1);
    SMReadRecord onDevice;
    ASSERT_TRUE(modem.Message(SMS_MEM_SM, index, &onDevice));
    EXPECT_EQ(onDevice.status, SMS_STATUS_RECEIVED_UNREAD);
}

// A single read also sorts the message. Reports, broadcasts and class 0 go to the owner even in
// keep mode; an ordinary message goes there when it is unread and the mode is local. In each row
// GetRecord returns 0, moved or not.
TEST_F(DeviceStoreRead, ReportsBroadcastsAndClassZeroMoveToTheLocalStore)
{
    struct Row {
        const char* name;
        SMReadRecord message;
        bool local;
        bool moved;
    };
    const Row rows[] = {
        {"report", Message("+1", "r", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT), false,
         true},
        {"broadcast", Message("+1", "b", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_CBS), false,
         true},
        {"class 0", Message("+1", "c", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_ORDINARILY, 0),
         false, true},
        {"unread, keep mode", Message("+1", "u", SMS_STATUS_RECEIVED_UNREAD), false, false},
        {"unread, local mode", Message("+1", "u", SMS_STATUS_RECEIVED_UNREAD), true, true},
        {"read, local mode", Message("+1", "r", SMS_STATUS_RECEIVED_READ), true, false},
        {"class 1", Message("+1", "c", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_ORDINARILY, 1),
         false, false},
    };
    Make(SMS_MEM_ME);
    ASSERT_TRUE(LoadAndWait());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The settings change while the same store is running, and the next GetRecord has to
        // follow them.
        if (row.local)
            SetLocalMode();
        else
            SetKeepMode();
        // One store and one owner serve all rows, so moves and list entries add up; the checks use
        // a difference and a search for this row's index.
        const size_t movedBefore = host.Moved().size();
        const int index = modem.Store(SMS_MEM_ME, row.message);
        CSMSRecordImpl record(index);
        ASSERT_EQ(store->GetRecord(&record), 0);
        EXPECT_EQ(host.Moved().size(), movedBefore + (row.moved ? 1 : 0));
        const std::vector<int> onDevice = modem.Indexes(SMS_MEM_ME);
        const bool stillThere =
            std::find(onDevice.begin(), onDevice.end(), index) != onDevice.end();
        EXPECT_EQ(stillThere, !row.moved);
        const std::vector<int> listed = ListIds();
        // The list must agree with the device: a moved message is gone from both, a kept one is in
        // both.
        EXPECT_EQ(std::find(listed.begin(), listed.end(), index) != listed.end(), !row.moved);
    }
}

// A message leaves the list only once it is gone from the device, and GetRecord still returns 0
// when the move or the delete did not work out.
TEST_F(DeviceStoreRead, MovedButNotDeletedStaysInTheList)
{
    Make(SMS_MEM_ME);
    ASSERT_TRUE(LoadAndWait());
    const int index =
        modem.Store(SMS_MEM_ME, Message("+1", "r", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT));
    // The owner takes the message but the delete is refused, so it now exists in both places and
    // stays listed.
    modem.Refuse("SMSDeleteMsg", 1);
    CSMSRecordImpl record(index);
    ASSERT_EQ(store->GetRecord(&record), 0);
    EXPECT_EQ(host.Moved().size(), 1u);
    EXPECT_EQ(ListIds(), std::vector<int>{index});

    host.acceptMoves = false;
    const int other =
        modem.Store(SMS_MEM_ME, Message("+1", "r", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_CBS));
    CSMSRecordImpl refused(other);
    ASSERT_EQ(store->GetRecord(&refused), 0);
    EXPECT_EQ(ListIds(), (std::vector<int>{index, other}));
    // The one logged delete is the refused one from the first half. When the owner does not accept
    // a message, no delete may be tried, or the message would be lost.
    EXPECT_EQ(modem.Log().Count("SMSDeleteMsg"), 1);
}

TEST_F(DeviceStoreRead, TheRecordTakesTheIndexTheDeviceReports)
{
    Make(SMS_MEM_ME);
    ASSERT_TRUE(LoadAndWait());
    const int index =
        modem.Store(SMS_MEM_ME, Message("+1", "r", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_REPORT));
    // Asking for 17 now reads the message stored at index, so the number requested and the number
    // reported differ.
    modem.AliasIndex(SMS_MEM_ME, index, 17);
    CSMSRecordImpl record(17);
    ASSERT_EQ(store->GetRecord(&record), 0);
    EXPECT_EQ(record.GetID(), index);
    // The moved message is deleted under its own index.
    const std::vector<smssim::SimCall> deletes = modem.Log().Calls("SMSDeleteMsg");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].args, (std::vector<int>{SMS_MEM_ME, index}));
    EXPECT_EQ(modem.Count(SMS_MEM_ME), 0);
}

TEST_F(DeviceStoreRead, RefusedReadLeavesTheRecordAlone)
{
    smstest::TraceCapture trace;
    Make(SMS_MEM_ME);
    ASSERT_TRUE(LoadAndWait());
    // Nothing was stored, so reading index 3 fails. The record keeps its content and id and no
    // empty entry is added to the list.
    CSMSRecordImpl record(3);
    record.SetContent(W("mine").c_str());
    EXPECT_EQ(store->GetRecord(&record), -1);
    EXPECT_TRUE(trace.Contains("SMSReadMsg Fail"));
    EXPECT_EQ(Narrow(record.GetContent()), "mine");
    EXPECT_EQ(record.GetID(), 3);
    EXPECT_TRUE(ListIds().empty());
}

// The owner is told once through NotifyMMS, but the message is not handed to MoveToLocal and stays
// listed like an ordinary one.
TEST_F(DeviceStoreRead, MmsNotificationIsSignalledAndKept)
{
    Make(SMS_MEM_ME);
    ASSERT_TRUE(LoadAndWait());
    const int index = modem.Store(
        SMS_MEM_ME, Message("+1", "mms", SMS_STATUS_RECEIVED_READ, SMS_IDENTIFYER_MMS_NOTIFY));
    CSMSRecordImpl record(index);
    ASSERT_EQ(store->GetRecord(&record), 0);
    EXPECT_EQ(host.MmsSignals(), 1);
    EXPECT_TRUE(host.Moved().empty());
    EXPECT_EQ(ListIds(), std::vector<int>{index});
}

TEST_F(DeviceStoreRead, MarkReadReadsWithModeZeroAndUpdatesTheList)
{
    Make(SMS_MEM_SM);
    // Stored before the load this time, so the reader enters it in the list as unread and the
    // update has an entry to change.
    const int index = modem.Store(SMS_MEM_SM, Message("+49", "new", SMS_STATUS_RECEIVED_UNREAD));
    ASSERT_TRUE(LoadAndWait());
    ASSERT_TRUE(store->IsLoaded());
    ASSERT_EQ(ListRecords().size(), 1u);
    EXPECT_EQ(ListRecords()[0].GetUnread(), 1);

    CSMSRecordImpl record(index);
    record.SetUnread(1);
    record.SetContent(W("new").c_str());
    // Marking read is done by reading: in mode 0 the read itself changes the status on the device,
    // whereas GetRecord uses mode 1 to leave it unread.
    EXPECT_EQ(store->UpdateRecord(&record), 0);
    EXPECT_EQ(record.GetUnread(), 0);
    EXPECT_EQ(modem.ReadMode(), 0);
    SMReadRecord onDevice;
    ASSERT_TRUE(modem.Message(SMS_MEM_SM, index, &onDevice));
    EXPECT_EQ(onDevice.status, SMS_STATUS_RECEIVED_READ);
    const std::vector<CSMSRecordImpl> listed = ListRecords();
    // Still one entry: the update replaces the listed record and does not add a second.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].GetID(), index);
    EXPECT_EQ(listed[0].GetUnread(), 0);
}

// The record's unread flag may change only after the device has done its part, so both failures
// leave it at 1.
TEST_F(DeviceStoreRead, MarkReadFailsWhenTheDeviceCannotRead)
{
    Make(SMS_MEM_ME);
    ASSERT_TRUE(LoadAndWait());
    CSMSRecordImpl missing(9);
    missing.SetUnread(1);
    EXPECT_EQ(store->UpdateRecord(&missing), -1);
    EXPECT_EQ(missing.GetUnread(), 1);
    EXPECT_TRUE(ListIds().empty());

    // A plug-in manager with no services registered, so this store finds no device service.
    smssim::FakePluginMgr bare;
    StorePluginManager(&bare);
    CDeviceSMSImpl noService(SMS_MEM_ME, &host);
    CSMSRecordImpl record(0);
    record.SetUnread(1);
    EXPECT_EQ(noService.UpdateRecord(&record), -1);
    EXPECT_EQ(record.GetUnread(), 1);
    // The bare manager is a local and dies with this test body, before TearDown destroys the
    // fixture's store, so the pointer must go back to mgr here.
    StorePluginManager(&mgr);
}

// RemoveRecord and DeleteRecord have the same effect: one delete on the device under the given
// index, then the entry leaves the list. The untouched third message shows that neither takes more
// than it was asked for.
TEST_F(DeviceStoreDelete, RemoveIsDelete)
{
    Make(SMS_MEM_ME);
    const int first = modem.Store(SMS_MEM_ME, Message("+1", "a", SMS_STATUS_RECEIVED_READ));
    const int second = modem.Store(SMS_MEM_ME, Message("+1", "b", SMS_STATUS_RECEIVED_READ));
    const int third = modem.Store(SMS_MEM_ME, Message("+1", "c", SMS_STATUS_RECEIVED_READ));
    ASSERT_TRUE(LoadAndWait());
    ASSERT_EQ(ListIds(), (std::vector<int>{first, second, third}));

    EXPECT_EQ(store->RemoveRecord(first), 0);
    EXPECT_EQ(store->DeleteRecord(second), 0);
    EXPECT_EQ(modem.Indexes(SMS_MEM_ME), std::vector<int>{third});
    EXPECT_EQ(ListIds(), std::vector<int>{third});
    const std::vector<smssim::SimCall> deletes = modem.Log().Calls("SMSDeleteMsg");
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].args, (std::vector<int>{SMS_MEM_ME, first}));
    EXPECT_EQ(deletes[1].args, (std::vector<int>{SMS_MEM_ME, second}));
}

TEST_F(DeviceStoreDelete, RefusedDeleteKeepsTheList)
{
    smstest::TraceCapture trace;
    Make(SMS_MEM_ME);
    const int index = modem.Store(SMS_MEM_ME, Message("+1", "a", SMS_STATUS_RECEIVED_READ));
    ASSERT_TRUE(LoadAndWait());
    // Two refusals, one for each of the calls below.
    modem.Refuse("SMSDeleteMsg", 2);
    EXPECT_EQ(store->DeleteRecord(index), -1);
    EXPECT_EQ(store->RemoveRecord(index), -1);
    EXPECT_EQ(trace.Count("SMSDeleteMsg fail"), 2u);
    EXPECT_EQ(ListIds(), std::vector<int>{index});
}

TEST_F(DeviceStoreCapacity, ReportsTheMemorysStorageInformation)
{
    Make(SMS_MEM_SM);
    modem.SetCapacity(SMS_MEM_SM, 30);
    modem.Store(SMS_MEM_SM, Message("+1", "a", SMS_STATUS_RECEIVED_READ));
    int total = -1, used = -1;
    EXPECT_EQ(store->GetCapacity(&total, &used), 0);
    EXPECT_EQ(total, 30);
    EXPECT_EQ(used, 1);

    modem.Refuse("SMSGetStorageInfo", 1);
    // The -5 marks both outputs so that a failed query can be seen to leave them unwritten.
    total = used = -5;
    EXPECT_EQ(store->GetCapacity(&total, &used), -1);
    EXPECT_EQ(total, -5);
    EXPECT_EQ(used, -5);
}

TEST_F(DeviceStoreCapacity, FullOnlyWhenEveryPlaceIsTaken)
{
    struct Row {
        int total;
        int used;
        int full;
    };
    // A total of 0 is not full although used equals total, so equality alone does not decide. 19
    // of 20 is not full, and 1 of 1 is.
    const Row rows[] = {{0, 0, 0}, {20, 20, 1}, {20, 19, 0}, {1, 1, 1}, {20, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.used) + " of " + std::to_string(row.total));
        // Each row needs a new store, since the -1 below is the answer of one that has not been
        // read. The modem is shared between rows and has to be cleared.
        Make(SMS_MEM_ME);
        modem.ClearMemory(SMS_MEM_ME);
        modem.SetCapacity(SMS_MEM_ME, row.total);
        for (int n = 0; n < row.used; ++n)
            modem.Store(SMS_MEM_ME, Message("+1", "m", SMS_STATUS_RECEIVED_READ));
        EXPECT_EQ(store->IsStorageFull(), -1);  // not read yet
        ASSERT_TRUE(LoadAndWait());
        ASSERT_TRUE(store->IsLoaded());
        EXPECT_EQ(store->IsStorageFull(), row.full);
    }
}

// With SIM state 0 the reader still ends with the store marked as loaded, so the answer is 0 and
// not the -1 of an unread store.
TEST_F(DeviceStoreCapacity, UnusableSimCountsAsNotFull)
{
    Make(SMS_MEM_SM);
    modem.SetSimState(0);
    ASSERT_TRUE(LoadAndWait());
    ASSERT_TRUE(store->IsLoaded());
    EXPECT_EQ(store->IsStorageFull(), 0);
}
