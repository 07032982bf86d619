#!/usr/bin/env bash
# The README's host examples compile without a warning: every ```cpp and
# ```c block of its section "Using it from a host" is cut out and compiled
# and linked with the cross compiler, against the public header and the
# build's import library.
set -uo pipefail
source=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v dir="$work" '
  /^## / { inside = ($0 == "## Using it from a host") }
  inside && /^```(cpp|c)$/ { n++; lang = substr($0, 4); file = dir "/example" n "." lang; next }
  file && /^```$/ { close(file); file = ""; next }
  file { print > file }
' "$source/README.md"
fail=0 found=0
for f in "$work"/example*; do
  [ -f "$f" ] || continue
  found=$((found + 1))
  case $f in
    *.cpp) cc=(x86_64-w64-mingw32-g++-posix -std=c++17) ;;
    *.c) cc=(x86_64-w64-mingw32-gcc-posix -std=c11 -pedantic) ;;
  esac
  if "${cc[@]}" -Wall -Wextra -Werror -I "$source/include" -o "${f%.*}.exe" "$f" \
       "$build/lib/libOrvisto.dll.a" 2>"$f.log"; then
    echo "ok: README example $(basename "$f") compiles and links without warnings"
  else
    echo "FAILED: README example $(basename "$f")"; cat "$f.log"; fail=1
  fi
done
[ "$found" -gt 0 ] || { echo "FAILED: no example found in the README"; fail=1; }
exit $fail
