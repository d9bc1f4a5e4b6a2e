#!/usr/bin/env bash
# Wine for the 32-bit Windows build: installs Wine from Debian when it is missing (as root),
# makes a 32-bit prefix outside the source tree, and builds sqlite3.dll and sqlite3.exe for
# i686 from Debian's own SQLite source, the version whose sqlite3.h the DLL is compiled against.
#
#   source tests/win/wine-setup.sh CACHE_DIR   # exports the variables below into the caller
#   bash tests/win/wine-setup.sh CACHE_DIR     # prepares everything and prints them
#
# Afterwards: WINEPREFIX (default ~/.cache/smsplugin-wine, or SMS_WINE_PREFIX), WINEARCH,
# WINEDEBUG, and SMS_WIN_SQLITE_DIR, the folder in CACHE_DIR with sqlite3.dll and sqlite3.exe.

sms_wine_fail() { echo "wine-setup: $*" >&2; return 1; }

sms_wine_install() {
  command -v wine >/dev/null 2>&1 && dpkg -s wine32:i386 >/dev/null 2>&1 && return 0
  [ "$(id -u)" = 0 ] || sms_wine_fail "Wine is missing; as root: dpkg --add-architecture i386 &&" \
    "apt-get install --no-install-recommends wine wine32:i386" || return 1
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture i386
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends wine wine32:i386 >/dev/null
}

# deb-src stanzas with the URIs of the machine's own Debian sources, once.
sms_wine_add_deb_src() {
  local list=/etc/apt/sources.list.d/smsplugin-deb-src.sources
  [ -f "$list" ] && return 0
  [ "$(id -u)" = 0 ] || sms_wine_fail "no deb-src entry for SQLite's source; run once as root" || return 1
  local f
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$list" ] || continue
      grep -q '^URIs:.*debian' "$f" || continue
      sed -e 's/^Types:.*/Types: deb-src/' "$f"
      echo
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb [^ ]*debian' /etc/apt/sources.list | while read -r _ uri suite comps; do
        printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n' "$uri" "$suite" "$comps"
      done
    fi
  } >"$list.tmp"
  mv "$list.tmp" "$list"
  apt-get update -qq || true
}

# sqlite3.dll and sqlite3.exe in $1, built from the source of the installed libsqlite3-dev.
sms_wine_sqlite() {
  local cache=$1 ver dir cc=i686-w64-mingw32-gcc-posix
  ver=$(dpkg-query -W -f='${Version}' libsqlite3-dev 2>/dev/null) ||
    sms_wine_fail "libsqlite3-dev is not installed" || return 1
  dir=$cache/sqlite3-${ver//[^A-Za-z0-9.+-]/_}
  SMS_WIN_SQLITE_DIR=$dir
  [ -f "$dir/sqlite3.dll" ] && [ -f "$dir/sqlite3.exe" ] && return 0
  command -v $cc >/dev/null 2>&1 || sms_wine_fail "$cc is missing (g++-mingw-w64-i686-posix)" || return 1
  command -v tclsh >/dev/null 2>&1 || sms_wine_fail "tclsh is missing (tcl), needed for sqlite3.c" || return 1
  # apt-get source downloads without it but cannot unpack.
  command -v dpkg-source >/dev/null 2>&1 ||
    sms_wine_fail "dpkg-source is missing (dpkg-dev), needed to unpack SQLite's source" || return 1
  sms_wine_add_deb_src || return 1
  rm -rf "$dir.src" && mkdir -p "$dir.src" "$dir"
  (cd "$dir.src" && apt-get source -qq "sqlite3=$ver" >/dev/null 2>&1) ||
    sms_wine_fail "apt-get source sqlite3=$ver failed" || return 1
  local src
  src=$(find "$dir.src" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  [ -n "$src" ] || sms_wine_fail "no SQLite source tree in $dir.src" || return 1
  mkdir -p "$src/amalgamation"
  (cd "$src/amalgamation" && ../configure --disable-tcl >/dev/null 2>&1 &&
     make -j"$(nproc)" sqlite3.c shell.c >/dev/null 2>&1) ||
    sms_wine_fail "making SQLite's amalgamation failed" || return 1
  local want got
  want=$(sed -n 's/^#define SQLITE_VERSION  *"\(.*\)"/\1/p' /usr/include/sqlite3.h)
  got=$(sed -n 's/^#define SQLITE_VERSION  *"\(.*\)"/\1/p' "$src/amalgamation/sqlite3.h")
  [ "$want" = "$got" ] || sms_wine_fail "SQLite source $got does not match sqlite3.h $want" || return 1
  local opts="-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA"
  # One object for both: compiling the amalgamation is most of the time.
  $cc $opts -c "$src/amalgamation/sqlite3.c" -o "$dir.src/sqlite3.o" &&
    $cc -shared -static-libgcc "$dir.src/sqlite3.o" -o "$dir/sqlite3.dll" &&
    $cc $opts -static "$src/amalgamation/shell.c" "$dir.src/sqlite3.o" -o "$dir/sqlite3.exe" ||
    sms_wine_fail "building sqlite3.dll and sqlite3.exe failed" || return 1
  cp "$src/amalgamation/sqlite3.c" "$src/amalgamation/sqlite3.h" "$dir/"
  rm -rf "$dir.src"
}

# A 32-bit prefix, made once; Mono and Gecko are not needed and not asked for.
sms_wine_prefix() {
  export WINEARCH=win32 WINEDEBUG=-all
  export WINEPREFIX=${SMS_WINE_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/smsplugin-wine}
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  mkdir -p "$WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1 ||
    sms_wine_fail "wineboot failed for $WINEPREFIX" || return 1
  wineserver -w
}

sms_wine_setup() {
  [ -n "${1:-}" ] || sms_wine_fail "usage: wine-setup.sh CACHE_DIR" || return 1
  mkdir -p "$1" && local cache
  cache=$(cd "$1" && pwd)
  sms_wine_install && sms_wine_sqlite "$cache" && sms_wine_prefix || return 1
  export SMS_WIN_SQLITE_DIR
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  sms_wine_setup "${1:-}"
  echo "WINEPREFIX=$WINEPREFIX WINEARCH=$WINEARCH WINEDEBUG=$WINEDEBUG"
  echo "SMS_WIN_SQLITE_DIR=$SMS_WIN_SQLITE_DIR"
else
  sms_wine_setup "${1:-}"
fi
