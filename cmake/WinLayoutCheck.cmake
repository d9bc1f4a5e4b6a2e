# Windows build: the interfaces and records the host sees, laid out by clang as Microsoft's
# compiler does and as MinGW does, must agree slot by slot and offset by offset. Runs as part
# of the build whenever one of those headers changes, and as a test when tests are built.
option(SMS_WIN_LAYOUT_CHECK "Compare the host-facing layout of Microsoft's compiler and MinGW" ON)
if(NOT SMS_WIN_LAYOUT_CHECK)
  return()
endif()
find_program(SMS_LAYOUT_CLANGXX NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16
             clang++-15 clang++-14)
find_program(SMS_LAYOUT_BASH NAMES bash REQUIRED)
if(NOT SMS_LAYOUT_CLANGXX)
  message(FATAL_ERROR "clang++ is needed for the interface layout check (Debian package clang), "
                      "or configure with -DSMS_WIN_LAYOUT_CHECK=OFF")
endif()

set(SMS_LAYOUT_SCRIPT ${CMAKE_SOURCE_DIR}/tests/win/layout-check.sh)
set(SMS_LAYOUT_DIR ${CMAKE_BINARY_DIR}/layout-check)
file(GLOB SMS_LAYOUT_INPUTS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/model/*.h
     ${CMAKE_SOURCE_DIR}/service/*.h ${CMAKE_SOURCE_DIR}/plugin/*.h
     ${CMAKE_SOURCE_DIR}/tests/win/freestanding/*)
add_custom_command(
  OUTPUT ${SMS_LAYOUT_DIR}/layout-check.stamp
  COMMAND ${SMS_LAYOUT_BASH} ${SMS_LAYOUT_SCRIPT} ${SMS_LAYOUT_DIR} ${SMS_LAYOUT_CLANGXX}
  COMMAND ${CMAKE_COMMAND} -E touch ${SMS_LAYOUT_DIR}/layout-check.stamp
  DEPENDS ${SMS_LAYOUT_SCRIPT} ${SMS_LAYOUT_INPUTS}
  COMMENT "Host interface layout: Microsoft's compiler against MinGW"
  VERBATIM)
add_custom_target(sms_layout_check ALL DEPENDS ${SMS_LAYOUT_DIR}/layout-check.stamp)

if(SMS_BUILD_TESTS)
  add_test(NAME win_interface_layout
           COMMAND ${SMS_LAYOUT_BASH} ${SMS_LAYOUT_SCRIPT} ${SMS_LAYOUT_DIR}/test ${SMS_LAYOUT_CLANGXX})
endif()
