#!/usr/bin/env bash
# What the built DLL shows to the loader: imports from system DLLs only,
# exactly the three exports, a version resource; and an install that lays
# out bin/, lib/ and include/.
set -uo pipefail
build=$1
objdump=x86_64-w64-mingw32-objdump
dll=$build/bin/Orvisto.dll
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }

imports=$($objdump -p "$dll" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
echo "imports: $imports"
check "only system DLLs are imported" \
  '[ -z "$(tr " " "\n" <<<"$imports" | grep -v -x -E "kernel32.dll|ws2_32.dll|advapi32.dll|secur32.dll|msvcrt.dll|api-ms-win-crt-.*|ucrtbase.dll|^$")" ]'

exports=$($objdump -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /\[ *[0-9]+\]/{print $NF} on && /^$/{on=0}' | sort | tr '\n' ' ')
echo "exports: $exports"
check "exactly the three exports" \
  '[ "$exports" = "OrvistoGetInterface OrvistoGetVersion OrvistoSetThreadMessageID " ]'

check "a version resource" '$objdump -h "$dll" | grep -q "\.rsrc"'
check "the message table has no imports" \
  '[ -z "$($objdump -p "$build/bin/KesvarMessages.dll" | grep "DLL Name")" ]'

stage=$(mktemp -d)
cmake --install "$build" --prefix "$stage" >/dev/null
for f in bin/Orvisto.dll bin/KesvarMessages.dll lib/libOrvisto.dll.a lib/Orvisto.lib include/Orvisto.h; do
  check "install lays out $f" '[ -f "$stage/$f" ]'
done
check "the MSVC import library names the three exports" \
  '[ "$(x86_64-w64-mingw32-nm "$stage/lib/Orvisto.lib" 2>/dev/null | grep -c -E "__imp_Orvisto(GetInterface|GetVersion|SetThreadMessageID)$")" = 3 ]'
rm -rf "$stage"
exit $fail
