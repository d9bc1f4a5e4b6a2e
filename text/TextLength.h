#pragma once

// The length of text[0..length-1] in coding units. gsm: the septets of GSM 7-bit coding
// (an extension character counts two), or the plain length with *isUcs2 set as soon as a
// character is in neither GSM table. Not gsm: the plain length, with *isUcs2 set when a
// unit is above 0xFF. A length below 1 (or a null text) gives 0 and leaves *isUcs2
// untouched; otherwise *isUcs2 is set to the answer. isUcs2 may be null.
int GetTextLength(const unsigned short* text, int length, bool gsm, bool* isUcs2);
