/*
 * Checks two length measures of a text: GetTextLength, which counts units and reports whether the
 * text needs UCS2, and CTextLengthCounter, which gives the octets of an encoded alpha field. Both
 * take a flag that allows the GSM alphabet, and the tables show how the result changes with it.
 */
#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "text/TextLength.h"
#include "text/TextLengthCounter.h"

namespace {

using texttest::Repeat;

TEST(TextLength, UnitsByCoding) {
    struct Row {
        const char* name;
        WString text;
        bool gsm;
        int length;
        bool ucs2;
    };
    // With gsm set an extension character counts 2, so ten letters, a euro and a caret make 14.
    // Once the text turns UCS2, units count singly: the row with two braces is 4, not 6.
    const Row rows[] = {
        {"abc", W("abc"), true, 3, false},
        {"10 + 2 ext", Repeat("a", 10) + W("\xe2\x82\xac") + W("^"), true, 14, false},
        {"GSM Latin", W("\xc3\xa9\xc3\xa0"), true, 2, false},
        {"UCS2 in GSM", W("a{\xe4\xb8\xad{"), true, 4, true},
        {"8-bit not GSM", W("\xc3\xa7"), true, 1, true},  // small c cedilla
        {"8-bit", W("\xc3\xa7\xc3\xa9{"), false, 3, false},
        {"ext plain", W("{}"), false, 2, false},
        {"above 0xFF", W("a\xe2\x82\xac"), false, 2, true},
    };
    for (const Row& r : rows) {
        // Starting from the opposite value proves that the function writes the flag.
        bool ucs2 = !r.ucs2;
        EXPECT_EQ(GetTextLength(r.text.c_str(), static_cast<int>(r.text.size()), r.gsm, &ucs2),
                  r.length)
            << r.name;
        EXPECT_EQ(ucs2, r.ucs2) << r.name;
    }
}

TEST(TextLength, EmptyLeavesTheFlagAlone) {
    bool ucs2 = true;
    const unsigned short text[] = {'a', 0};
    EXPECT_EQ(GetTextLength(text, 0, true, &ucs2), 0);
    EXPECT_TRUE(ucs2);
    EXPECT_EQ(GetTextLength(nullptr, 4, false, &ucs2), 0);
    EXPECT_TRUE(ucs2);
    EXPECT_EQ(GetTextLength(text, 1, true, nullptr), 1);
}

TEST(EncodedLength, OctetsOfEachAlphaFieldForm) {
    struct Row {
        const char* name;
        WString text;
        bool gsm, compress;
        int octets;
    };
    const WString far5 = W("\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe7\xac\xa6\xe4\xb8\xb2");
    const WString greek5 = W("\xce\xb1\xce\xb2\xce\xb3\xce\xb4\xce\xb5");
    const WString hangul5 = W("\xea\xb0\x80\xea\xb0\x81\xea\xb0\x82\xea\xb0\x83\xea\xb0\x84");
    // Five characters take 1 + 5 * 2 = 11 octets in the 0x80 form, 3 + 5 = 8 in the 0x81 form and
    // 4 + 5 = 9 in the 0x82 form.
    const Row rows[] = {
        {"0x80 form, far apart", far5, true, true, 11},
        {"0x81 form", greek5, true, true, 8},
        {"0x81 not asked", greek5, true, false, 11},
        {"0x81 not gsm", greek5, false, true, 11},
        {"0x82 form", hangul5, true, true, 9},
        {"septets", W("abc{"), true, true, 5},
        {"8-bit", W("abc{\xc3\xa7"), false, true, 5},
        {"empty", WString(), true, true, 0},
    };
    CTextLengthCounter counter;
    for (const Row& r : rows)
        EXPECT_EQ(counter.GetEncodedLength(r.text.c_str(), static_cast<int>(r.text.size()), r.gsm,
                                           r.compress),
                  r.octets)
            << r.name;
}

}  // namespace
