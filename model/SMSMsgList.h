#pragma once
// The storage indexes of one device memory, filled by the device communication service.
// The index array is the service's; it takes it back through SMSFreeMsgList.
#include <cstddef>
#include <cstdint>

struct SMS_MSGLIST {
    uint32_t count;          // entries in indexes
    int32_t* indexes;        // count storage indexes, in the device's order
    uint32_t reserved;       // zero before the call, never read
};

#if UINTPTR_MAX == 0xFFFFFFFF
// The host's own 32-bit layout: three little-endian words.
static_assert(sizeof(SMS_MSGLIST) == 12, "SMS_MSGLIST size");
static_assert(offsetof(SMS_MSGLIST, count) == 0, "SMS_MSGLIST layout");
static_assert(offsetof(SMS_MSGLIST, indexes) == 4, "SMS_MSGLIST layout");
static_assert(offsetof(SMS_MSGLIST, reserved) == 8, "SMS_MSGLIST layout");
#else
// A native 64-bit pointer: the same fields in order, each at its natural alignment.
static_assert(sizeof(SMS_MSGLIST) == 24, "SMS_MSGLIST size");
static_assert(offsetof(SMS_MSGLIST, count) == 0, "SMS_MSGLIST layout");
static_assert(offsetof(SMS_MSGLIST, indexes) == 8, "SMS_MSGLIST layout");
static_assert(offsetof(SMS_MSGLIST, reserved) == 16, "SMS_MSGLIST layout");
#endif
