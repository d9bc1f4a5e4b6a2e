#pragma once

// The compressed UCS2 alpha-field forms of the SIM (GSM 11.11 Annex B). In both forms a
// character is one octet: a default-alphabet character as its code below 0x80, any other
// as 0x80 plus its offset from a base, so every such character must lie in the window of
// 128 characters that begins at the base.

// The form with first octet 0x81: the base is one octet times 128 (below 0x8000).
class CEncode81 {
public:
    // True when one base serves the whole text; base gets it (0 when every character is
    // in the default alphabet). False for a null text or a length below 1.
    bool is_encode81(const unsigned short* text, int length, unsigned short& base);
};

// The form with first octet 0x82: the base is any 16-bit value.
class CEncode82 {
public:
    // As is_encode81, with a free base.
    bool is_encode82(const unsigned short* text, int length, unsigned short& base);
};
