#pragma once
// A test double of SQLite's documented contract on a column's type: after a value has been
// read through a conversion (sqlite3_column_int64, _int, _double or _text), the type that
// sqlite3_column_type reports for that column of that row is undefined. The real library
// happens to keep the stored type; while a ConvertInPlace lives, a converted column reports
// the type it was converted to instead, as a library that converts the value in place would,
// until the statement steps to its next row.
//
// The test program links with the linker's --wrap for these functions (tests/db/CMakeLists.txt),
// so the double stands between SQLite and every object of the program, sms_db's included.
// Without a ConvertInPlace every call goes straight through to SQLite.

namespace dbtest {

// Turns the double on while it lives; one at a time.
class ConvertInPlace {
public:
    ConvertInPlace();
    ~ConvertInPlace();
    ConvertInPlace(const ConvertInPlace&) = delete;
    ConvertInPlace& operator=(const ConvertInPlace&) = delete;

    // The conversions seen since this one began: none means the calls did not come through
    // the double.
    int Conversions() const;
};

}  // namespace dbtest
