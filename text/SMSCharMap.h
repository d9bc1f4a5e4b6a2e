#pragma once

// The process's character map: up to 128 entries, each a 16-bit character and the 8-bit
// code that replaces it. The first construction in the process loads it from the file
// (whether or not that succeeds); later constructions use what was loaded, whatever their
// path. Loading completes before any constructor returns, so no thread maps with a
// half-loaded map.
//
// File: any bytes; each entry is "{" code "," replacement "}", both hexadecimal ("%hx" and
// "%hhx"), spaces inside an entry ignored, bytes outside entries ignored. A field that does
// not parse gives 0; an entry whose replacement is 0 is ignored. Without its "," an entry
// runs to the end of the file.
class CSMSCharMap {
public:
    explicit CSMSCharMap(const char* path);
    ~CSMSCharMap() {}

    // Replaces each unit that has an entry (the first in file order) by its code.
    void MapChars(unsigned short* text, int length);

    // Test only: empties the map and lets the next construction load again. Not to be
    // called while another thread maps.
    static void ResetForTest();
};
