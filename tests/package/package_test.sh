#!/usr/bin/env bash
# The install tree as a host project elsewhere takes it: installed, moved to
# another folder, found there by find_package(Orvisto) and by pkg-config,
# linked with its import library and run under Wine; the installed tool
# reports the project's version.
set -uo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=$source/scripts/wine-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }

version=$(sed -n 's/^#define ORVISTO_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/OrvistoVersion.h")
echo "version: $version"

cmake --install "$build" --prefix "$work/installed" >/dev/null || { echo "FAILED: install"; exit 1; }
# Nothing in the tree may depend on where it was installed.
mv "$work/installed" "$work/moved"
tree=$work/moved

# find_package from a project of its own, cross-built like the library.
host_build=$work/host-build
if cmake -S "$source/tests/package" -B "$host_build" -G Ninja \
     -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
     -DCMAKE_PREFIX_PATH="$tree" >"$work/configure.log" 2>&1 &&
   cmake --build "$host_build" >"$work/build.log" 2>&1; then
  echo "ok: a host project builds with find_package(Orvisto)"
  check "the host found the installed DLL and runs with it" \
    '"$wine_run" "$host_build/package_host.exe" | tr -d "\r" | grep -q "^package host: interface 8, SetCodePage 0 1$"'
else
  echo "FAILED: a host project builds with find_package(Orvisto)"
  cat "$work/configure.log" "$work/build.log" 2>/dev/null | tail -30
  fail=1
fi
check "find_package refuses another major version" \
  '! cmake -S "$source/tests/package" -B "$work/other-major" -G Ninja \
     -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.cmake" -DCMAKE_PREFIX_PATH="$tree" \
     -DORVISTO_WANTED_VERSION=9 >/dev/null 2>&1'

# pkg-config: the flags it gives build the same host.
export PKG_CONFIG_PATH=$tree/lib/pkgconfig PKG_CONFIG_LIBDIR=$tree/lib/pkgconfig
check "pkg-config names the version" '[ "$(pkg-config --modversion orvisto)" = "$version" ]'
mkdir -p "$work/pc"
# shellcheck disable=SC2046
if x86_64-w64-mingw32-g++-posix -Wall -Wextra -Werror $(pkg-config --cflags orvisto) \
     -o "$work/pc/host.exe" "$source/tests/package/package_host.cpp" -static \
     $(pkg-config --libs orvisto) 2>"$work/pc.log"; then
  cp "$tree/bin/Orvisto.dll" "$work/pc/"
  check "a host built with pkg-config's flags runs" \
    '"$wine_run" "$work/pc/host.exe" | tr -d "\r" | grep -q "^package host: interface 8"'
else
  echo "FAILED: a host builds with pkg-config's flags"; cat "$work/pc.log"; fail=1
fi

# The installed tool finds the DLL beside it and reports its version.
tool_out=$("$wine_run" "$tree/bin/orvisto.exe" version 2>&1 | tr -d '\r')
echo "$tool_out" | sed 's/^/  orvisto version: /'
check "orvisto version reports $version" 'grep -q -F "$version" <<<"$tool_out"'
exit $fail
