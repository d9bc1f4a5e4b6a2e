#!/usr/bin/env bash
# Runs the Windows DLL for real under Wine, driven by a host whose calls into the plug-in are
# compiled for Microsoft's 32-bit ABI (clang --target=i686-pc-windows-msvc) and linked into a
# MinGW program, with sqlite3.dll beside smsplugin.dll and the plug-in's data in a fresh
# %APPDATA%.
#
#   bash tests/win/host-check.sh BUILD_DIR [CACHE_DIR]
#
# BUILD_DIR is the Windows build (cmake/mingw-i686.cmake) with plugin/smsplugin.dll;
# CACHE_DIR (default BUILD_DIR/wine-cache) keeps sqlite3.dll between runs. The Wine prefix
# lies outside the tree (tests/win/wine-setup.sh); its wineserver is stopped at the end.
set -euo pipefail

build=${1:?usage: host-check.sh BUILD_DIR [CACHE_DIR]}
build=$(cd "$build" && pwd)
cache=${2:-$build/wine-cache}
root=$(cd "$(dirname "$0")/../.." && pwd)
src=$root/tests/win/msvc-host
out=$build/msvc-host
dll=$build/plugin/smsplugin.dll
[ -f "$dll" ] || { echo "host check: no $dll; build the Windows DLL first"; exit 1; }

# shellcheck source=tests/win/wine-setup.sh
source "$root/tests/win/wine-setup.sh" "$cache"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

mkdir -p "$out"
warn="-Wall -Wextra -Wpedantic -Wshadow -Werror"
# The host's half: Microsoft's ABI, no C or C++ library, only the interface headers.
${SMS_CLANGXX:-clang++} --target=i686-pc-windows-msvc -std=c++17 -O1 $warn \
  -ffreestanding -nostdinc++ -nostdlibinc -fno-rtti -fno-exceptions -fno-threadsafe-statics \
  -I"$root/tests/win/freestanding" -I"$root" -I"$src" \
  -c "$src/HostChecks.cpp" -o "$out/HostChecks.obj"
i686-w64-mingw32-g++-posix -std=c++17 -O1 $warn -I"$src" "$src/main.cpp" "$out/HostChecks.obj" \
  -static -o "$out/msvc-host.exe"

run=$out/run
rm -rf "$run" && mkdir -p "$run/appdata"
cp "$dll" "$SMS_WIN_SQLITE_DIR/sqlite3.dll" "$out/msvc-host.exe" "$run/"
echo "=== msvc-host.exe under Wine ($WINEPREFIX) ==="
status=0
(cd "$run" && timeout 300 wine msvc-host.exe "$(winepath -w "$run/appdata")" smsplugin.dll) ||
  status=$?
if [ "$status" != 0 ]; then
  echo "host check failed (exit status $status); the plug-in's trace:"
  tail -n 40 "$run/appdata/smsplugin/trace.log" 2>/dev/null || true
fi
exit "$status"
