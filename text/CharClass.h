#pragma once

// The four classes of a text's characters and what each costs in a part.
enum : int {
    SMS_CHAR_GSM = 0,      // GSM 7-bit default alphabet
    SMS_CHAR_GSM_EXT = 1,  // GSM 7-bit extension table: escape + character
    SMS_CHAR_8BIT = 2,
    SMS_CHAR_UCS2 = 3,
};

// Data coding values written into a part.
enum : unsigned char {
    SMS_CODING_GSM7 = 0,
    SMS_CODING_8BIT = 4,
    SMS_CODING_UCS2 = 8,
    SMS_CODING_OPERATOR = 12,
};

struct STCharClassInfo {
    unsigned char coding;
    int escapeUnits;  // added to the running escape count per character
    int multiplier;   // applied to the running escape count
    int bits;         // per unit
};

// The row of a class (0..3).
const STCharClassInfo& CharClassInfo(int charClass);

// The class of text[index] given the class so far: UCS2 is sticky; otherwise the GSM
// tables decide, and a character in neither is UCS2. Callers start each text or part at
// SMS_CHAR_GSM and feed each result back.
int GetCharClass(const unsigned short* text, int index, int previousClass);

// The class by code range, for the page-numbered split: 0x00-0x7F GSM, 0x81-0xFE 8-bit,
// 0x80 and 0xFF upward UCS2; 8-bit turns UCS2 above 0xFF; UCS2 is sticky.
int GetCharClassByCode(const unsigned short* text, int index, int previousClass);

// A whole text classified from SMS_CHAR_GSM with GetCharClass: the final class and the
// number of escape units.
struct STTextClass {
    int finalClass;
    int escapes;
};
STTextClass ClassifyText(const unsigned short* text, int length);
