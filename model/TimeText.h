#pragma once
// The record time text: fourteen decimal digits, year to second, local time. One home for
// writing it and for reading it back, shared by every reader.
#include <string>

#include "platform/WString.h"

struct TimeTextFields {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// Written with "%04d%02d%02d%02d%02d%02d" (8-bit and as a 16-bit string in code page 0).
std::string FormatTimeText(int year, int month, int day, int hour, int minute, int second);
WString FormatTimeTextW(int year, int month, int day, int hour, int minute, int second);

// Splits a text of at least 14 units 4-2-2-2-2-2, each piece read as a decimal integer.
// False for null or a shorter text; nothing is checked beyond the length.
bool SplitTimeText(const unsigned short* text, TimeTextFields* out);
// The date test of the readers that compare times: year >= 1900, month 1-12, day 1-31
// (hour, minute and second are not tested).
bool IsValidTimeTextDate(const TimeTextFields& fields);
// Split, date test and conversion of the local time to seconds since the epoch (32-bit,
// as the common library's time gives it). False when the text is short or the date fails.
bool TimeTextToSeconds(const unsigned short* text, int* seconds);

// |a - b| of two 32-bit second counts, the difference taken modulo 2^32 as a signed value
// so that counts on either side of a 32-bit wrap stay near each other. Never overflows.
unsigned TimeDistanceSeconds(int a, int b);

enum : int { kSecondsPerDay = 86400 };
