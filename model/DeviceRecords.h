#pragma once
// The device communication service's message records, byte for byte as the host lays them
// out (little-endian). Every field sits at its natural alignment and the gaps are explicit
// members, so the layout needs no packing pragma and pointers to fields are safe to take;
// the asserts below pin every offset.
#include <cstddef>
#include <cstdint>

// Message types (`enType`), shared by both records.
enum {
    SMS_IDENTIFYER_ORDINARILY = 0,
    SMS_IDENTIFYER_REPORT = 1,
    SMS_IDENTIFYER_MMS_NOTIFY = 2,
    SMS_IDENTIFYER_VOICE_MAIL = 3,
    SMS_IDENTIFYER_CBS = 4,
};

// Message status codes of both records.
enum {
    SMS_STATUS_RECEIVED_UNREAD = 0,
    SMS_STATUS_RECEIVED_READ = 1,
    SMS_STATUS_STORED_UNSENT = 2,
    SMS_STATUS_STORED_SENT = 3,
};

// Message class meaning "no class".
enum { SMS_CLASS_NONE = 4 };

enum {
    SMS_NUMBER_BYTES = 33,     // 8-bit text, at most 32 characters and the zero
    SMS_CONTENT_UNITS = 161,   // 16-bit text, at most 160 units and the zero
};

// One message read from the device or delivered with a device event: 740 bytes.
struct SMReadRecord {
    int32_t reserved0;
    uint16_t year;             // four digits
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t padding11;
    int32_t enType;            // SMS_IDENTIFYER_*
    int32_t status;            // SMS_STATUS_*
    uint8_t MR;                // concatenation reference
    uint8_t TotalPack;
    uint8_t Pack;
    char number[SMS_NUMBER_BYTES];
    uint8_t reserved56[21];
    uint8_t padding77;
    unsigned short content[SMS_CONTENT_UNITS];
    int32_t reserved400;
    int32_t reserved404;
    uint8_t reserved408[160];
    uint8_t reserved568[160];
    int32_t priority;          // 1, 2 or 3; any other value counts as 0
    int32_t msgClass;          // 0-4; 4 = no class
    int32_t reserved736;
};

// One message part handed to the device to be sent or saved: 408 bytes.
struct SMS_PARAM {
    uint32_t unitCount;        // 16-bit units in content
    int32_t status;            // SMS_STATUS_*; 4 for a part saved from another box
    char number[SMS_NUMBER_BYTES];
    uint8_t MR;                // concatenation reference
    uint8_t TotalPack;
    uint8_t Pack;
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t padding51;
    unsigned short content[SMS_CONTENT_UNITS];
    uint8_t reserved374[21];   // always zero
    uint8_t padding395;
    int32_t priority;          // 0-3
    int32_t enType;            // SMS_IDENTIFYER_*
    uint8_t dataCoding;        // 0, 4, 8 or 12
    uint8_t concatenated;      // 1 when part of a concatenated message
    uint8_t padding406[2];
};

// Every field zero, then the class "no class", so a device that leaves the class unset
// does not make the message class 0. Every record handed to the device to be filled
// starts like this.
void ClearReadRecord(SMReadRecord* record);
SMReadRecord MakeClearedReadRecord();

// A fresh part: every byte zero except the status, "stored and sent".
void ClearSmsParam(SMS_PARAM* part);
SMS_PARAM MakeFreshSmsParam();

static_assert(sizeof(SMReadRecord) == 740, "SMReadRecord size");
static_assert(offsetof(SMReadRecord, reserved0) == 0, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, year) == 4, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, month) == 6, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, day) == 7, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, hour) == 8, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, minute) == 9, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, second) == 10, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, padding11) == 11, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, enType) == 12, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, status) == 16, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, MR) == 20, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, TotalPack) == 21, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, Pack) == 22, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, number) == 23, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, reserved56) == 56, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, padding77) == 77, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, content) == 78, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, reserved400) == 400, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, reserved404) == 404, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, reserved408) == 408, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, reserved568) == 568, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, priority) == 728, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, msgClass) == 732, "SMReadRecord layout");
static_assert(offsetof(SMReadRecord, reserved736) == 736, "SMReadRecord layout");

static_assert(sizeof(SMS_PARAM) == 408, "SMS_PARAM size");
static_assert(offsetof(SMS_PARAM, unitCount) == 0, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, status) == 4, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, number) == 8, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, MR) == 41, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, TotalPack) == 42, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, Pack) == 43, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, year) == 44, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, month) == 46, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, day) == 47, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, hour) == 48, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, minute) == 49, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, second) == 50, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, padding51) == 51, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, content) == 52, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, reserved374) == 374, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, padding395) == 395, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, priority) == 396, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, enType) == 400, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, dataCoding) == 404, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, concatenated) == 405, "SMS_PARAM layout");
static_assert(offsetof(SMS_PARAM, padding406) == 406, "SMS_PARAM layout");
