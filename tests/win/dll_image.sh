#!/usr/bin/env bash
# What the built DLL shows to the loader: imports from system DLLs only,
# exactly the three exports; the project's one version in the resource of
# every shipped binary; import libraries that name no folder of the build;
# and the install tree, file for file. (The debug information beside the
# binaries: pdb_symbols.sh.)
set -uo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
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

check "the message table has no imports" \
  '[ -z "$($objdump -p "$build/bin/KesvarMessages.dll" | grep "DLL Name")" ]'

version=$(sed -n 's/^#define ORVISTO_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/OrvistoVersion.h")
echo "version: $version"
fixed="$(sed 's/\./, /g' <<<"$version"), 0"
for f in Orvisto.dll KesvarMessages.dll orvisto.exe; do
  resource=$(x86_64-w64-mingw32-windres -i "$build/bin/$f" -O rc 2>&1)
  check "$f carries version $version" \
    'grep -q -x " FILEVERSION $fixed" <<<"$resource" &&
     grep -q -x " PRODUCTVERSION $fixed" <<<"$resource" &&
     grep -q -F "VALUE \"FileVersion\", \"$version\"" <<<"$resource" &&
     grep -q -F "VALUE \"OriginalFilename\", \"$f\"" <<<"$resource"'
done

# A folder of the build machine inside a shipped file makes it differ from
# one build folder to the next; dlltool writes it with '_' for every other
# character.
mangled() { sed 's/[^A-Za-z0-9]/_/g' <<<"$1"; }
for f in lib/libOrvisto.dll.a lib/Orvisto.lib bin/Orvisto.dll bin/KesvarMessages.dll bin/orvisto.exe; do
  check "$f names no folder of the build" \
    '! strings -a "$build/$f" | grep -F -e "$build" -e "$source/" -e "$(mangled "$source")_" >/dev/null'
done
check "the MSVC import library names the three exports" \
  '[ "$(x86_64-w64-mingw32-nm "$build/lib/Orvisto.lib" 2>/dev/null | grep -c -E "__imp_Orvisto(GetInterface|GetVersion|SetThreadMessageID)$")" = 3 ]'

stage=$(mktemp -d)
cmake --install "$build" --prefix "$stage" >/dev/null
listing=$(cd "$stage" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
echo "installed: $listing"
check "install lays out exactly the package" \
  '[ "$listing" = "bin/KesvarMessages.dll bin/Orvisto.dll bin/Orvisto.dll.pdb bin/orvisto.exe bin/orvisto.exe.pdb include/Orvisto.h lib/Orvisto.lib lib/cmake/Orvisto/OrvistoConfig.cmake lib/cmake/Orvisto/OrvistoConfigVersion.cmake lib/libOrvisto.dll.a lib/pkgconfig/orvisto.pc " ]'
check "the installed tree names no install folder" '! grep -r -q -F "$stage" "$stage"'
rm -rf "$stage"
exit $fail
