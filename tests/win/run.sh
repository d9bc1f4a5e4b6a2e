#!/usr/bin/env bash
# The whole test suite of the 32-bit Windows build, under Wine:
#   bash tests/win/run.sh BUILD_DIR
# Prepares Wine and sqlite3.dll (tests/win/wine-setup.sh; its cache is BUILD_DIR/wine-cache,
# or $SMS_WIN_CACHE), cross-builds GoogleTest from Debian's source once into BUILD_DIR,
# configures and builds the project with its tests, and runs them with CTest, whose summary
# ends the output. $SMS_JOBS limits the parallel jobs (default: all processors).
set -euo pipefail
[ -n "${1:-}" ] || { echo "usage: bash tests/win/run.sh BUILD_DIR" >&2; exit 2; }
src=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
jobs=${SMS_JOBS:-$(nproc)}
toolchain=$src/cmake/mingw-i686.cmake

# shellcheck source=tests/win/wine-setup.sh
source "$src/tests/win/wine-setup.sh" "${SMS_WIN_CACHE:-$build/wine-cache}"

# GoogleTest and GoogleMock, static, with the project's toolchain; once per source version.
gtest_src=/usr/src/googletest
[ -f "$gtest_src/CMakeLists.txt" ] || { echo "run.sh: $gtest_src is missing (googletest)" >&2; exit 1; }
gtest_ver=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo local)
gtest=$build/googletest-${gtest_ver//[^A-Za-z0-9.+-]/_}
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "=== GoogleTest $gtest_ver for i686 ==="
  rm -rf "$gtest.build"
  cmake -S "$gtest_src" -B "$gtest.build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$gtest.build" -j"$jobs" >/dev/null
  cmake --install "$gtest.build" >/dev/null
  rm -rf "$gtest.build"
fi

# Wine's background processes (the server, its services) inherit the output of the wine
# call that starts them and keep it open until the server ends: a test that reads a child's
# output would wait for the whole run. They start here, with their output discarded, and
# end with the run. The tests' discovery at build time runs the programs too.
wineserver -k >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true

echo "=== $build (i686 Windows, tests under Wine) ==="
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSMS_BUILD_TESTS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" \
  -DSMS_WIN_SQLITE_DIR="$SMS_WIN_SQLITE_DIR" >/dev/null
log=$(cmake --build "$build" -j"$jobs" 2>&1) || { echo "$log"; echo "Windows test build failed"; exit 1; }
if grep -E 'warning|error' <<<"$log"; then echo "Windows test build warnings"; exit 1; fi

ctest --test-dir "$build" -j"$jobs" --output-on-failure
