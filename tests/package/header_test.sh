#!/usr/bin/env bash
# What the public header lets a host compiler do, checked by compiling small
# hosts with the cross compiler and with clang for the MSVC target: it builds
# quietly under the strictest warnings, including -Wnon-virtual-dtor; it
# refuses every target but x86-64 Windows; a host that sees ByteBuffer with
# another layout stops at compile time (shown with a copy of the header whose
# own packing was taken out); a C++ host cannot delete a connector.
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

gcc_c=(x86_64-w64-mingw32-gcc-posix -x c)
gcc_cpp=(x86_64-w64-mingw32-g++-posix -x c++ -std=c++17)
msvc_c=(clang --target=x86_64-pc-windows-msvc -ffreestanding -x c)
msvc_cpp=(clang --target=x86_64-pc-windows-msvc -ffreestanding -x c++ -std=c++17)
strict=(-Wall -Wextra -pedantic -Werror -fsyntax-only)

# compiles NAME INCLUDE_DIR TEXT COMPILER...: compiles TEXT; the output is
# left in $work/NAME.log.
compiles() {
  local name=$1 dir=$2 text=$3
  shift 3
  printf '%s\n' "$text" >"$work/$name.src"
  "$@" "${strict[@]}" -I "$dir" "$work/$name.src" >"$work/$name.log" 2>&1
}

# expect NAME VERDICT MESSAGE INCLUDE_DIR TEXT COMPILER...: VERDICT is "builds",
# or "refused" with MESSAGE among the compiler's errors.
expect() {
  local name=$1 verdict=$2 message=$3 dir=$4 text=$5
  shift 5
  if compiles "$name" "$dir" "$text" "$@"; then
    [ "$verdict" = builds ] && { echo "ok: $name builds"; return; }
    echo "FAILED: $name was not refused"
  elif [ "$verdict" = refused ] && grep -q -F -- "$message" "$work/$name.log"; then
    echo "ok: $name is refused: $(grep -m1 -F -- "$message" "$work/$name.log" | sed 's/^.*error: //')"
    return
  else
    echo "FAILED: $name"
    sed 's/^/  /' "$work/$name.log" | head -20
  fi
  fail=1
}

include=$source/include
use_c='#include "Orvisto.h"
int Use(IOrvisto* o) { ByteBuffer b = {0, 0}; o->vtbl->FreeBuffer(o, &b); return OrvistoGetVersion(); }'
use_cpp='#include "Orvisto.h"
int Use(IOrvisto* o) { ByteBuffer b = {0, nullptr}; o->FreeBuffer(&b); return OrvistoGetVersion(); }'
packed4='#pragma pack(push, 4)
#include "Orvisto.h"
#pragma pack(pop)'

expect "C11 (cross compiler)" builds "" "$include" "$use_c" "${gcc_c[@]}" -std=c11
expect "C99 (cross compiler)" builds "" "$include" "$use_c" "${gcc_c[@]}" -std=c99
expect "C11 (MSVC target)" builds "" "$include" "$use_c" "${msvc_c[@]}" -std=c11
expect "C++ with -Wnon-virtual-dtor (cross compiler)" builds "" "$include" "$use_cpp" \
  "${gcc_cpp[@]}" -Wnon-virtual-dtor
expect "C++ with -Wnon-virtual-dtor (MSVC target)" builds "" "$include" "$use_cpp" \
  "${msvc_cpp[@]}" -Wnon-virtual-dtor

refusal="Orvisto.dll is x86-64 Windows code"
for target in i686-pc-windows-msvc aarch64-pc-windows-msvc i686-w64-windows-gnu x86_64-pc-linux-gnu; do
  expect "a host for $target" refused "$refusal" "$include" "$use_c" \
    clang --target=$target -ffreestanding -x c -std=c11
done

# The header's own packing taken out: the layout checks must stop a host
# that wraps the include in 4-byte packing, in each language mode.
mkdir -p "$work/unpinned"
grep -v '^#pragma pack' "$include/Orvisto.h" >"$work/unpinned/Orvisto.h"
expect "an unpinned header under 4-byte packing, C11" refused "ByteBuffer must be 16 bytes" \
  "$work/unpinned" "$packed4" "${msvc_c[@]}" -std=c11
expect "an unpinned header under 4-byte packing, C99" refused "OrvistoByteBufferMustBe16Bytes" \
  "$work/unpinned" "$packed4" "${gcc_c[@]}" -std=c99
expect "an unpinned header under 4-byte packing, C++" refused "ByteBuffer must be 16 bytes" \
  "$work/unpinned" "$packed4" "${gcc_cpp[@]}"
expect "the header as shipped under 4-byte packing" builds "" "$include" "$packed4" \
  "${msvc_cpp[@]}"
# /Zp4 of the MSVC driver is -fpack-struct=4; the header's packing holds there too.
expect "the header as shipped with -fpack-struct=4" builds "" "$include" "$use_c" \
  "${msvc_c[@]}" -std=c11 -fpack-struct=4
expect "an unpinned header with -fpack-struct=4" refused "ByteBuffer must be 16 bytes" \
  "$work/unpinned" "$use_c" "${msvc_c[@]}" -std=c11 -fpack-struct=4

# Release ends a connector; delete may not, whatever the warnings asked for.
delete='#include "Orvisto.h"
void End(IOrvisto* o) { delete o; }'
strict=(-fsyntax-only)
expect "delete of a connector (cross compiler)" refused "protected" "$include" "$delete" \
  "${gcc_cpp[@]}"
expect "delete of a connector (MSVC target)" refused "protected destructor" "$include" "$delete" \
  "${msvc_cpp[@]}"
exit $fail
