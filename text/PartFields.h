#pragma once
// The fields of a part that the splitting writes, in one place.
#include <vector>

#include "model/DeviceRecords.h"

enum : int { SMS_PART_TEXT_UNITS = 160 };  // text units of a part's content, before its zero

// Content := count units of units, the rest zero; unit count := unitCount. count is at
// most SMS_PART_TEXT_UNITS.
void SetPartText(SMS_PARAM& part, const unsigned short* units, int count, int unitCount);
void SetPartCoding(SMS_PARAM& part, unsigned char coding);
void SetPartConcat(SMS_PARAM& part, unsigned char reference, unsigned char total,
                   unsigned char number, unsigned char concatenated);
void SetPartNumbering(SMS_PARAM& part, unsigned char total, unsigned char number,
                      unsigned char concatenated);
// Appends text[0..length-1] in parts of per characters (the last holds the rest), each
// with the coding. per is at most SMS_PART_TEXT_UNITS.
void AppendEvenParts(const unsigned short* text, int length, int per, unsigned char coding,
                     std::vector<SMS_PARAM>& parts);
// A part with every byte zero.
SMS_PARAM ZeroPart();

// Hands parts out: maxParts of at least their number copies them into out and answers the
// number; maxParts 0 writes nothing and answers the number; any other maxParts (or no out
// to write to) writes nothing and answers 0.
int HandOutParts(const std::vector<SMS_PARAM>& parts, SMS_PARAM* out, unsigned maxParts);
