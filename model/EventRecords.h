#pragma once
// Payloads of the device events that carry a message (little-endian).
#include <cstddef>
#include <cstdint>

// Where a newly arrived message is stored: 8 bytes.
struct SMS_MSG_LOCATION {
    int32_t memory;          // SMS_MEM_SM or SMS_MEM_ME
    int32_t index;           // storage index in that memory
};

static_assert(sizeof(SMS_MSG_LOCATION) == 8, "SMS_MSG_LOCATION size");
static_assert(offsetof(SMS_MSG_LOCATION, memory) == 0, "SMS_MSG_LOCATION layout");
static_assert(offsetof(SMS_MSG_LOCATION, index) == 4, "SMS_MSG_LOCATION layout");

// One cell-broadcast page. The host's record is as long as its page text: the zero-
// terminated text starts at `text` and may run on past the end of this struct, so read it
// through CbsContentText and stop at its zero.
struct CBS_CONTENT {
    uint32_t reference;      // only the low byte (offset 0) is the concatenation reference
    int32_t number;          // filed under this number, as decimal text
    uint8_t totalPages;
    uint8_t page;
    unsigned short text[1];
};

static_assert(offsetof(CBS_CONTENT, reference) == 0, "CBS_CONTENT layout");
static_assert(offsetof(CBS_CONTENT, number) == 4, "CBS_CONTENT layout");
static_assert(offsetof(CBS_CONTENT, totalPages) == 8, "CBS_CONTENT layout");
static_assert(offsetof(CBS_CONTENT, page) == 9, "CBS_CONTENT layout");
static_assert(offsetof(CBS_CONTENT, text) == 10, "CBS_CONTENT layout");

// The byte at offset 0, whatever the host put in the other three.
inline uint8_t CbsContentReference(const CBS_CONTENT* content)
{
    return *reinterpret_cast<const uint8_t*>(content);
}

inline const unsigned short* CbsContentText(const CBS_CONTENT* content)
{
    return reinterpret_cast<const unsigned short*>(
        reinterpret_cast<const unsigned char*>(content) + offsetof(CBS_CONTENT, text));
}
