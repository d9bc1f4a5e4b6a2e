#pragma once

// Zero-terminated 16-bit string functions.
unsigned QOVA_wcslen(const unsigned short* text);
unsigned short* QOVA_wcscpy(unsigned short* target, const unsigned short* source);
// Copies at most n units; pads with zeros up to n like wcsncpy.
unsigned short* QOVA_wcsncpy(unsigned short* target, const unsigned short* source, unsigned n);
unsigned short* QOVA_itow(int value, unsigned short* target, unsigned radix);
// Decimal text to int and long: optional blanks and sign, digits up to the first other
// unit; an empty or NULL text gives 0.
int QOVA_wtoi(const unsigned short* text);
long QOVA_wtol(const unsigned short* text);
