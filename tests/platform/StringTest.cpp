/*
 * Checks the text helpers: conversion between UTF-16 and a code page, comparison, quotes, ASCII
 * case, and the QOVA number and copy functions. Wide text is held in 16-bit units, so most samples
 * are written as UTF-8 bytes and widened by W. Malformed, null and out-of-range input is covered
 * too, since it must give a defined result.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"
#include "common/StringFunctions.h"
#include "platform/GlobalFunction.h"
#include "platform/QovaString.h"

namespace {

TEST(CodePage, Utf16RoundTripsThroughUtf8) {
    const WString samples[] = {
        W(""), W("plain ascii"), W("h\xc3\xa9llo \xe2\x82\xac"),
        WString{0xD83D, 0xDE00, 'x'},  // a surrogate pair
    };
    for (const WString& s : samples)
        EXPECT_EQ(MultiByteToWide(WideToMultiByte(s, 65001), 65001), s);
    // Code page 0 is the system's: UTF-8 on Linux; on Windows the ANSI code page, which
    // holds the euro sign too (0x80 in 1252, Wine's).
    const WString euro = W("\xe2\x82\xac");
    if (smstest::SystemCodePageIsUtf8()) {
        EXPECT_EQ(WideToMultiByte(euro, 0), "\xe2\x82\xac");
    }
    EXPECT_EQ(MultiByteToWide(WideToMultiByte(euro, 0), 0), euro);
}

TEST(CodePage, LoneSurrogatesAndMalformedBytesBecomeReplacementCharacters) {
    // U+FFFD is EF BF BD in UTF-8. The literal is split because b is a hex digit and would
    // otherwise be read as part of the escape before it.
    EXPECT_EQ(WideToMultiByte(WString{'a', 0xD800, 'b'}, 65001), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(WideToMultiByte(WString{0xDC00}, 65001), "\xef\xbf\xbd");
    EXPECT_EQ(MultiByteToWide("a\xff" "b", 65001), (WString{'a', 0xFFFD, 'b'}));
    // The first two bytes of a three-byte sequence give one replacement character, not one for
    // each byte.
    EXPECT_EQ(MultiByteToWide("\xe2\x82", 65001), (WString{0xFFFD}));
}

TEST(CodePage, SizeQueryMatchesTheConversion) {
    WString s = W("\xe2\x82\xac\xe2\x82\xac");
    EXPECT_EQ(CGlobalFunction::WideCharToMultiByte(s.c_str(), nullptr, 0, 65001), 6);
    char small[4] = {1, 1, 1, 1};
    // Two euro signs need 6 bytes; a size of 3 holds one whole character, and the answer is the 3
    // bytes that fit.
    EXPECT_EQ(CGlobalFunction::WideCharToMultiByte(s.c_str(), small, 3, 65001), 3);
}

TEST(StringFunctions, NullAndEmptyGiveEmptyStrings) {
    EXPECT_TRUE(MakeWString(nullptr).empty());
    const unsigned short empty[] = {0};
    EXPECT_TRUE(MakeWString(empty).empty());
    EXPECT_TRUE(WideToMultiByte(static_cast<const unsigned short*>(nullptr), 65001).empty());
    EXPECT_TRUE(MultiByteToWide(static_cast<const char*>(nullptr), 65001).empty());
}

TEST(StringFunctions, Comparisons) {
    EXPECT_TRUE(WStringEqual(W("abc"), W("abc")));
    EXPECT_FALSE(WStringEqual(W("abc"), W("abd")));
    EXPECT_TRUE(WStringEqualNoCase(W("AbC"), W("aBc")));
    EXPECT_FALSE(WStringEqualNoCase(W("abc"), W("abcd")));
    // At most count units are compared, and an end reached in both texts ends the comparison as
    // equal. So abcd and abce match for 3, while ab and abcd differ at the third unit.
    struct Row {
        const char* a;
        const char* b;
        size_t count;
        bool expected;
    } rows[] = {
        {"ab", "ab", 3, true},   {"ab", "ac", 3, false},  {"abcd", "abce", 3, true},
        {"abcd", "abde", 3, false}, {"ab", "abcd", 3, false}, {"abc", "abc", 3, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(WStringEqualPrefix(W(r.a), W(r.b), r.count), r.expected) << r.a << " " << r.b;
}

TEST(StringFunctions, QuotesAndCase) {
    EXPECT_EQ(RemoveQuotes("\"x\""), "x");
    EXPECT_EQ(RemoveQuotes("\"\""), "");
    EXPECT_EQ(RemoveQuotes("\"x"), "\"x");
    // A lone quote is both the first and the last character, yet it is no pair and stays.
    EXPECT_EQ(RemoveQuotes("\""), "\"");
    EXPECT_EQ(AddQuotes("x"), "\"x\"");
    std::string s = "aZ\xc3\xa9!";
    EXPECT_TRUE(ToUpperAscii(s));
    EXPECT_EQ(s, "AZ\xc3\xa9!");
    EXPECT_TRUE(ToLowerAscii(s));
    EXPECT_EQ(s, "az\xc3\xa9!");
}

TEST(Qova, NumbersAndCopies) {
    // Leading blanks are skipped, parsing stops at the first non-digit, text without digits gives
    // 0, and values beyond the int range are held at its limits.
    struct Row {
        const char* text;
        int expected;
    } rows[] = {{"", 0},       {"42", 42},         {"-7", -7},
                {"  12x", 12}, {"2147483647", 2147483647}, {"99999999999", 2147483647},
                {"-99999999999", -2147483647 - 1}, {"abc", 0}};
    for (const Row& r : rows) EXPECT_EQ(QOVA_wtoi(W(r.text).c_str()), r.expected) << r.text;
    EXPECT_EQ(QOVA_wtoi(nullptr), 0);
    EXPECT_EQ(QOVA_wtol(W("-123456").c_str()), -123456L);

    unsigned short buf[16];
    EXPECT_EQ(WString(QOVA_itow(-305, buf, 10)), W("-305"));
    EXPECT_EQ(WString(QOVA_itow(0, buf, 10)), W("0"));
    // The smallest int has no positive counterpart, so it cannot be converted by negating it
    // first.
    EXPECT_EQ(WString(QOVA_itow(-2147483647 - 1, buf, 10)), W("-2147483648"));
    EXPECT_EQ(QOVA_wcslen(W("abc").c_str()), 3u);
    unsigned short pad[5] = {9, 9, 9, 9, 9};
    // A count of 4 copies a and b and fills units 2 and 3 with zeros; the 9 in unit 4 shows that
    // nothing is written past the count.
    QOVA_wcsncpy(pad, W("ab").c_str(), 4);
    EXPECT_EQ(pad[1], 'b');
    EXPECT_EQ(pad[3], 0);
    EXPECT_EQ(pad[4], 9);
}

}  // namespace
