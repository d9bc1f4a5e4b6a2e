#pragma once

// The length of a text in octets in the SIM's alpha-field coding. Stateless.
class CTextLengthCounter {
public:
    // One octet per septet or 8-bit character; a UCS2 text 2n + 1 octets (the 0x80 form),
    // or with gsm and compress n + 3 in the 0x81 form, else n + 4 in the 0x82 form, where
    // one window of 128 characters holds every character outside the default alphabet.
    int GetEncodedLength(const unsigned short* text, int length, bool gsm, bool compress);
};
