#pragma once

// The number of parts that a zero-terminated text will be sent in, into *parts, after the
// character map (if any) is applied to a copy. An empty (or null) text leaves *parts
// untouched, and so does a failure to allocate. Always 0. A count advances the concatenation reference like a send's split.
int GetMsgCount(const unsigned short* text, int* parts);
