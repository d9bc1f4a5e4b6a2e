#pragma once

// The GSM 7-bit alphabets of 3GPP TS 23.038 as 16-bit characters. Stateless apart from
// the customised-alphabet flag; safe on any thread.
class CGsm7bit {
public:
    // The character has a code of its own in the default alphabet (127 characters: the
    // 128 codes less the escape 0x1B).
    static bool GSM_7DefaultAlphabet(unsigned short ch);
    // The character is in the extension table, sent as the escape and a second code.
    bool GSM_7ExtAlphabet(unsigned short ch) const;

    // A customised 7-bit alphabet is in use. False unless set; set before splits run,
    // never while they run.
    static bool m_bHaveCustomize;
};
