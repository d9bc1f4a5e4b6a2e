// The cleared and fresh host records, checked byte by byte: the device reads the reserved
// fields, so a stray byte there would reach the host.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "model/DeviceRecords.h"
#include "model/SMSSettingRecord.h"

namespace {

template <typename T>
void FillWithJunk(T* value)
{
    std::memset(value, 0xA5, sizeof(T));
}

// Offsets of bytes that differ from zero.
template <typename T>
std::vector<size_t> NonZeroBytes(const T& value)
{
    std::vector<size_t> out;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (bytes[i] != 0)
            out.push_back(i);
    return out;
}

}  // namespace

TEST(HostRecords, ClearedReadRecordIsZeroExceptClassNone)
{
    SMReadRecord record;
    FillWithJunk(&record);
    ClearReadRecord(&record);
    EXPECT_EQ(record.msgClass, 4);
    EXPECT_EQ(NonZeroBytes(record), (std::vector<size_t>{732}));  // little-endian 4 at 732

    SMReadRecord made = MakeClearedReadRecord();
    EXPECT_EQ(std::memcmp(&made, &record, sizeof(record)), 0);
}

TEST(HostRecords, FreshPartIsZeroExceptStatusSent)
{
    SMS_PARAM part;
    FillWithJunk(&part);
    ClearSmsParam(&part);
    EXPECT_EQ(part.status, 3);
    EXPECT_EQ(NonZeroBytes(part), (std::vector<size_t>{4}));

    SMS_PARAM made = MakeFreshSmsParam();
    EXPECT_EQ(std::memcmp(&made, &part, sizeof(part)), 0);
}

TEST(HostRecords, SettingBeforeReadIsKindFourOnly)
{
    SMS_SETTING setting;
    FillWithJunk(&setting);
    ClearSettingForRead(&setting);
    EXPECT_EQ(setting.kind, 4);
    EXPECT_EQ(NonZeroBytes(setting), (std::vector<size_t>{0}));
}
