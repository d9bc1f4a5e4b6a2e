# SQLite for the Windows DLL: the target SQLite::SQLite3 links against sqlite3.dll through an
# import library that dlltool makes from sqlite3.def at build time; the declarations come
# from the build machine's sqlite3.h. No SQLite source is built.
find_program(SMS_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool dlltool REQUIRED)
find_file(SMS_SQLITE3_HEADER sqlite3.h PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT SMS_SQLITE3_HEADER)
  message(FATAL_ERROR "sqlite3.h not found (Debian package libsqlite3-dev)")
endif()

# Only sqlite3.h is copied, so the host's other headers never reach the cross compiler.
set(SMS_SQLITE3_DIR ${CMAKE_BINARY_DIR}/sqlite3)
configure_file(${SMS_SQLITE3_HEADER} ${SMS_SQLITE3_DIR}/include/sqlite3.h COPYONLY)

set(SMS_SQLITE3_DEF ${CMAKE_CURRENT_LIST_DIR}/sqlite3.def)
set(SMS_SQLITE3_IMPLIB ${SMS_SQLITE3_DIR}/libsqlite3.dll.a)
add_custom_command(
  OUTPUT ${SMS_SQLITE3_IMPLIB}
  COMMAND ${SMS_DLLTOOL} --input-def ${SMS_SQLITE3_DEF} --dllname sqlite3.dll
          --output-lib ${SMS_SQLITE3_IMPLIB}
  DEPENDS ${SMS_SQLITE3_DEF}
  COMMENT "Import library for sqlite3.dll"
  VERBATIM)
add_custom_target(sms_sqlite3_implib DEPENDS ${SMS_SQLITE3_IMPLIB})

add_library(SQLite::SQLite3 UNKNOWN IMPORTED GLOBAL)
set_target_properties(SQLite::SQLite3 PROPERTIES
  IMPORTED_LOCATION ${SMS_SQLITE3_IMPLIB}
  INTERFACE_INCLUDE_DIRECTORIES ${SMS_SQLITE3_DIR}/include)
add_dependencies(SQLite::SQLite3 sms_sqlite3_implib)
