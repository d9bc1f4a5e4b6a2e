# The tests of the Windows build, run under Wine (tests/win/run.sh sets it all up): every
# test program runs through the emulator with sqlite3.dll on its path, and links an import
# library for the SQLite functions the tests call beyond the product's own.
set(SMS_WIN_SQLITE_DIR "$ENV{SMS_WIN_SQLITE_DIR}" CACHE PATH
    "Folder with sqlite3.dll and sqlite3.exe for the tests (tests/win/wine-setup.sh makes it)")
if(NOT EXISTS "${SMS_WIN_SQLITE_DIR}/sqlite3.dll")
  message(FATAL_ERROR "SMS_WIN_SQLITE_DIR (${SMS_WIN_SQLITE_DIR}) holds no sqlite3.dll; "
                      "tests/win/run.sh makes one")
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "the Windows tests need Wine (CMAKE_CROSSCOMPILING_EMULATOR)")
endif()

# Wine maps the drive Z: to the root of the file system.
function(sms_wine_path out path)
  string(REPLACE "/" "\\" windows "${path}")
  set(${out} "Z:${windows}" PARENT_SCOPE)
endfunction()

sms_wine_path(SMS_WIN_SQLITE_WINDIR "${SMS_WIN_SQLITE_DIR}")
# The prefix of the configure run (tests/win/wine-setup.sh's), so that CTest in this build
# folder needs no set-up of its own; Wine's own messages would mix into the output the tests
# read.
set(SMS_WINE_ENV "WINEPATH=${SMS_WIN_SQLITE_WINDIR}" WINEDEBUG=-all)
foreach(var WINEPREFIX WINEARCH)
  if(DEFINED ENV{${var}})
    list(APPEND SMS_WINE_ENV "${var}=$ENV{${var}}")
  endif()
endforeach()
# Targets made from here on take it, the tests' discovery at build time included.
set(CMAKE_CROSSCOMPILING_EMULATOR env ${SMS_WINE_ENV} ${CMAKE_CROSSCOMPILING_EMULATOR})
if(EXISTS "${SMS_WIN_SQLITE_DIR}/sqlite3.exe")
  sms_wine_path(SMS_TEST_SQLITE3_TOOL "${SMS_WIN_SQLITE_DIR}/sqlite3.exe")
endif()

set(SMS_TEST_SQLITE3_IMPLIB ${CMAKE_BINARY_DIR}/sqlite3/libsqlite3-tests.dll.a)
add_custom_command(
  OUTPUT ${SMS_TEST_SQLITE3_IMPLIB}
  COMMAND ${SMS_DLLTOOL} --input-def ${CMAKE_CURRENT_LIST_DIR}/sqlite3-tests.def
          --dllname sqlite3.dll --output-lib ${SMS_TEST_SQLITE3_IMPLIB}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sqlite3-tests.def
  COMMENT "Import library for the tests' SQLite functions"
  VERBATIM)
add_custom_target(sms_test_sqlite3_implib DEPENDS ${SMS_TEST_SQLITE3_IMPLIB})
add_library(sms_test_sqlite3 UNKNOWN IMPORTED GLOBAL)
set_target_properties(sms_test_sqlite3 PROPERTIES IMPORTED_LOCATION ${SMS_TEST_SQLITE3_IMPLIB})
add_dependencies(sms_test_sqlite3 sms_test_sqlite3_implib)
