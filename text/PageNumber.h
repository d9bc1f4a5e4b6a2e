#pragma once
// The page-number prefix of the page-numbered split: "[", the page number, "/", the page
// count, "]", both numbers in (width - 3) / 2 digits with leading zeros ([3/7], [03/12]).

// From startWidth upward (by 2), the first width whose digits hold the page count of a
// text of length characters cut into pages of limit - width characters; fills the counts.
// -1 when no width leaves a page at least one character (the counts are then unset).
int CalcPageNumberWidth(int startWidth, int length, int limit, int* pageCount, int* fullParts,
                        int* remainder, int* perPart);
// Writes the whole prefix with the page count; the page number is written separately.
void WritePageNumberTotal(int width, int pageCount, unsigned short* content);
// Writes the 1-based page number into a prefix of that width.
void WritePageNumberIndex(int width, int zeroBasedIndex, unsigned short* content);
