#pragma once
// The values a record's fields take.

// Positions (boxes). The SIM card and device memory each have a sent and a received box.
enum : int {
    SMS_POS_SENT = 0,
    SMS_POS_INBOX = 1,
    SMS_POS_DRAFT = 2,
    SMS_POS_RECYCLE = 4,
    SMS_POS_REPORT = 5,
    SMS_POS_SIM_SENT = 6,
    SMS_POS_SIM_RECEIVED = 7,
    SMS_POS_ME_SENT = 8,
    SMS_POS_ME_RECEIVED = 9,
    SMS_POS_CBS = 10,
    SMS_POS_HOST = 11,  // given only by the host or by stored rows
};

// Send result.
enum : int { SMS_SEND_OK = 0, SMS_SEND_FAILED = 1 };

// Message class the constructors give, and priority "none".
enum : int { SMS_RECORD_DEFAULT_CLASS = 3, SMS_PRIORITY_NONE = 4 };

// Id of a record in no store.
enum : int { SMS_ID_NONE = -1 };
