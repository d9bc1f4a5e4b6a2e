// The store interface's own answers, as a store that overrides only part of it sees them.
#include <gtest/gtest.h>

#include "model/SMSRecordImpl.h"
#include "store/SMSMgr.h"

namespace {

// Overrides one operation; the rest are the base's.
class PartialStore : public CSMSMgr {
public:
    int DeleteRecord(int id) override { return id == 1 ? 0 : -1; }
};

}  // namespace

TEST(StoreInterface, BaseAnswersLeaveArgumentsUntouched)
{
    PartialStore store;
    CSMSMgr& mgr = store;
    CSMSRecordImpl record(7);
    int ids[2] = {-5, -6};
    int count = 2;
    EXPECT_EQ(mgr.AddRecord(&record, ids, &count), 0);
    EXPECT_EQ(ids[0], -5);
    EXPECT_EQ(ids[1], -6);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mgr.GetRecord(&record), 0);
    EXPECT_EQ(mgr.UpdateRecord(&record), 0);
    EXPECT_EQ(record.GetID(), 7);
    EXPECT_EQ(record.GetPosition(), 4);
    EXPECT_EQ(mgr.RemoveRecord(3), 0);
    EXPECT_EQ(mgr.DeleteRecord(3), -1);  // the override
    int total = -1, used = -2;
    EXPECT_EQ(mgr.GetCapacity(&total, &used), 0);
    EXPECT_EQ(total, -1);
    EXPECT_EQ(used, -2);
    mgr.StartThread();
    mgr.ReleaseRecordList();
    EXPECT_EQ(mgr.IsStorageFull(), -1);
}

TEST(StoreInterface, BaseListIsANewEmptySetEachTime)
{
    CSMSMgr mgr;
    CSMSRecordSetImpl* a = mgr.GetReocrdList();
    CSMSRecordSetImpl* b = mgr.GetReocrdList();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetCount(), 0);
    EXPECT_EQ(b->GetCount(), 0);
    a->Release();
    b->Release();
}
