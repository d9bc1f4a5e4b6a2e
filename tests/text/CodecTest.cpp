/*
 * Checks the tests that decide how compactly a text can be encoded: membership in the GSM
 * seven-bit tables, and whether a text fits one of the two compressed UCS-2 forms. Those forms
 * store GSM characters as they are and the others as offsets from one base, so the checks for them
 * build on the default table. Each form check returns its verdict and hands the base back through
 * its last argument.
 */
#include <gtest/gtest.h>

#include "common/StringFunctions.h"
#include "platform/Encode8x.h"
#include "platform/Gsm7bit.h"

namespace {

// The alphabet has 128 positions, and the one for the escape to the extension table isn't a
// character, which leaves 127.
TEST(Gsm7Alphabet, DefaultTableHoldsExactly127Characters) {
    int members = 0;
    // The counter is wider than 16 bits on purpose: an unsigned short would wrap to 0 after 0xFFFF
    // and the loop would never end.
    for (unsigned ch = 0; ch <= 0xFFFF; ++ch)
        if (CGsm7bit::GSM_7DefaultAlphabet(static_cast<unsigned short>(ch))) ++members;
    EXPECT_EQ(members, 127);
}

TEST(Gsm7Alphabet, MembershipOfBothTables) {
    struct Row {
        unsigned short ch;
        bool inDefault;
        bool inExtension;
    };
    // No character is in both tables; a member of the extension costs an escape as well as its own
    // code. Look-alikes and neighbours, such as Greek capital Alpha and small c cedilla, are in
    // neither.
    const Row rows[] = {
        {'@', true, false},    {'$', true, false},    {'A', true, false},
        {'z', true, false},    {'0', true, false},    {' ', true, false},
        {'\n', true, false},   {'\r', true, false},   {'_', true, false},
        {0x00A3, true, false},  // pound
        {0x00A5, true, false},  // yen
        {0x00C7, true, false},  // capital C cedilla
        {0x00E7, false, false}, // small c cedilla is not a member
        {0x00E9, true, false},  {0x00C9, true, false},  {0x00E0, true, false},
        {0x00DF, true, false},  {0x00A1, true, false},  {0x00BF, true, false},
        {0x00A4, true, false},  {0x00A7, true, false},  {0x00C6, true, false},
        {0x0394, true, false},  // Delta
        {0x03A9, true, false},  // Omega
        {0x03B1, false, false}, // small alpha
        {0x0391, false, false}, // capital Alpha, a look-alike of A
        {0x1B, false, false},   // the escape itself
        {'`', false, false},    {0x0C, false, true},    {'^', false, true},
        {'{', false, true},     {'}', false, true},     {'\\', false, true},
        {'[', false, true},     {'~', false, true},     {']', false, true},
        {'|', false, true},     {0x20AC, false, true},  // euro
        {0x4E2D, false, false}, {0x0000, false, false}, {0x00A0, false, false},
    };
    CGsm7bit gsm;
    for (const Row& r : rows) {
        EXPECT_EQ(CGsm7bit::GSM_7DefaultAlphabet(r.ch), r.inDefault) << std::hex << r.ch;
        EXPECT_EQ(gsm.GSM_7ExtAlphabet(r.ch), r.inExtension) << std::hex << r.ch;
    }
}

TEST(Gsm7Alphabet, CustomisedAlphabetIsOffUnlessSet) {
    EXPECT_FALSE(CGsm7bit::m_bHaveCustomize);
}

// Form 81 needs a base that is a multiple of 128 and below 0x8000; form 82 takes any base. 0x047F
// and 0x0481 fall in the aligned windows from 0x400 and 0x480, so only form 82 serves them. 0xAC00
// is aligned but too high for form 81.
TEST(CompressedUcs2, WindowFormsAcceptOnlyTextsThatOneBaseServes) {
    struct Row {
        const char* text;
        bool form81;
        bool form82;
    };
    const Row rows[] = {
        {"\xce\xb1\xce\xb2\xce\xb3", true, true},          // Greek, inside 0x380..0x3FF
        {"Hi \xd0\xbf\xd1\x80\xd0\xb8", true, true},       // GSM letters and Cyrillic
        {"\xd1\xbf\xd2\x81", false, true},                 // 0x047F and 0x0481: one 128 span
                                                           // across an aligned boundary
        {"\xea\xb0\x80\xea\xb0\x81", false, true},         // Hangul 0xAC00: base above 0x7FFF
        {"\xe4\xb8\xad\xe6\x96\x87", false, false},        // 0x4E2D and 0x6587, far apart
        {"\xce\xb1\xe2\x82\xac", false, false},            // euro is outside the Greek window
        {"\xef\xbf\xbf\xef\xbe\x80", false, true},         // at the top of the code space
    };
    for (const Row& r : rows) {
        const WString t = W(r.text);
        unsigned short base = 0;
        EXPECT_EQ(CEncode81().is_encode81(t.c_str(), static_cast<int>(t.size()), base), r.form81)
            << r.text;
        if (r.form81) {
            EXPECT_EQ(base % 128, 0) << r.text;
        }
        base = 0;
        EXPECT_EQ(CEncode82().is_encode82(t.c_str(), static_cast<int>(t.size()), base), r.form82)
            << r.text;
        if (r.form82) {
            for (unsigned short ch : t) {
                // GSM characters need no place in the window, so "Hi " doesn't pull the base away
                // from the Cyrillic letters.
                if (CGsm7bit::GSM_7DefaultAlphabet(ch)) continue;
                EXPECT_GE(ch, base) << r.text;
                // The sum is computed as int, so a base of 0xFF80 gives 0xFFFF and larger sums
                // don't wrap.
                EXPECT_LE(ch, base + 127) << r.text;
            }
        }
    }
}

// Either fault is enough: a null text with a positive length, or a valid text with length 0.
TEST(CompressedUcs2, NullOrEmptyTextIsRefused) {
    unsigned short base = 0;
    const unsigned short one[] = {'a', 0};
    EXPECT_FALSE(CEncode81().is_encode81(nullptr, 3, base));
    EXPECT_FALSE(CEncode82().is_encode82(one, 0, base));
}

}  // namespace
