#pragma once

// Status codes of the table manager, signed 32-bit. Callers treat every value but DB_OK as
// failure; 3 is not used.
enum : int {
    DB_OK = 0,
    DB_ERROR = 1,          // no connection, or the database refused the statement
    DB_INVALID_PARAM = 2,  // an argument the operation needs is empty or 0
    DB_NOT_OPENED = 4      // no connection has ever been opened
};
