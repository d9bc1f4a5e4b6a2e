#pragma once
// The three ways of splitting a text into parts. Every operation hands its N parts out by
// one rule: maxParts of N or more copies them into out[0..N-1] and answers N; maxParts 0
// writes nothing and answers N (a count); any other maxParts writes nothing and answers 0.
// Stateless; safe on several threads at once.
#include "model/DeviceRecords.h"

class CSMSSplitter {
public:
    // Concatenated parts by the GSM coding rules; 0 when the text is empty or needs more
    // than 255 parts.
    int SplitStandard(const unsigned short* text, int length, SMS_PARAM* out, unsigned maxParts,
                      bool concatenated);
    // Independent parts of at most limit characters (7-bit; 7/16 of it for UCS2, twice that
    // for 8-bit), each but a lone one beginning with its page number, [2/5]. A limit whose
    // parts would outgrow one message of their coding (160 septets, 140 octets, 70 UCS2
    // characters), or leave no room for the prefix and one character, counts as 160. 0 for
    // a text needing more than 999 pages.
    int SplitWithPageNumber(const unsigned short* text, int length, SMS_PARAM* out,
                            unsigned maxParts, int limit);
    // Independent parts for the operator build: up to septetLimit septets in one 7-bit part,
    // else 7-bit parts of at most 102 septets; a text with a UCS2 character or more than 64
    // extension characters goes in parts of 45 characters with the operator coding.
    int SplitForOperator(const unsigned short* text, int length, SMS_PARAM* out,
                         unsigned maxParts, int septetLimit, bool concatenated);
};
