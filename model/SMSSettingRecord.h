#pragma once
// The device's SMS settings record, exchanged whole with the device communication service:
// 35 bytes of fields in a 36-byte block (little-endian). Fields at natural alignment.
#include <cstddef>
#include <cstdint>

enum {
    SMS_SETTING_READ_KIND = 4,      // kind preset before every read
    SMS_SETTING_CENTER_BYTES = 21,  // 8-bit text, at most 20 characters and the zero
};

struct SMS_SETTING {
    int32_t kind;            // preset to 4 before a read; written back as read
    int32_t sendPriority;
    int32_t configValue;
    uint8_t configFlag;      // 0 or 1
    uint8_t reserved13;      // written back as read
    char center[SMS_SETTING_CENTER_BYTES];
    uint8_t padding35;
};

// The state every read starts from: kind 4, every other byte zero.
void ClearSettingForRead(SMS_SETTING* setting);

static_assert(sizeof(SMS_SETTING) == 36, "SMS_SETTING size");
static_assert(offsetof(SMS_SETTING, kind) == 0, "SMS_SETTING layout");
static_assert(offsetof(SMS_SETTING, sendPriority) == 4, "SMS_SETTING layout");
static_assert(offsetof(SMS_SETTING, configValue) == 8, "SMS_SETTING layout");
static_assert(offsetof(SMS_SETTING, configFlag) == 12, "SMS_SETTING layout");
static_assert(offsetof(SMS_SETTING, reserved13) == 13, "SMS_SETTING layout");
static_assert(offsetof(SMS_SETTING, center) == 14, "SMS_SETTING layout");
static_assert(offsetof(SMS_SETTING, padding35) == 35, "SMS_SETTING layout");
