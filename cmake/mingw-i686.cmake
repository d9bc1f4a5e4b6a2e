# Cross build of the plug-in as a 32-bit Windows DLL with Debian's mingw-w64 (posix threads):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SMS_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SMS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SMS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SMS_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${SMS_MINGW_TRIPLET}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${SMS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLL carries its own C++ runtime: libgcc, libstdc++ and winpthread are linked in
# statically, so it needs only system DLLs and sqlite3.dll beside it.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The tests need a GoogleTest built for this target and run under Wine: tests/win/run.sh
# builds one and turns them on. The benchmarks run on the build machine only.
set(SMS_BUILD_TESTS OFF CACHE BOOL "Build the tests")
set(SMS_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)
find_program(SMS_WINE wine)
if(SMS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SMS_WINE})
endif()

# localtime_r and gmtime_r, which the C runtime's time.h offers only on request.
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS=200112L")
