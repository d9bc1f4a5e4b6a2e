#pragma once
// The network service's record of the registered network, as far as it is used:
// 137 bytes, byte-aligned. The host's own record is at least that long and writes all of
// itself, so callers hand it kNetworkInfoRoom zeroed bytes with these fields at the start.
#include <cstddef>
#include <cstdint>

struct NETWORK_INFO {
    char numericCode[8];     // country and network code, zero-terminated 8-bit text
    char reserved8[64];      // zeroed before the call, not read
    char reserved72[64];     // neither written nor read
    uint8_t flag136;         // set to 1 before the call, not read
};

const size_t kNetworkInfoRoom = 1024;

static_assert(sizeof(NETWORK_INFO) == 137, "NETWORK_INFO size");
static_assert(alignof(NETWORK_INFO) == 1, "NETWORK_INFO is byte-aligned");
static_assert(offsetof(NETWORK_INFO, numericCode) == 0, "NETWORK_INFO layout");
static_assert(offsetof(NETWORK_INFO, reserved8) == 8, "NETWORK_INFO layout");
static_assert(offsetof(NETWORK_INFO, reserved72) == 72, "NETWORK_INFO layout");
static_assert(offsetof(NETWORK_INFO, flag136) == 136, "NETWORK_INFO layout");
