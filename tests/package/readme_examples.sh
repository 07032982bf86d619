#!/usr/bin/env bash
# The host examples of the documentation compile without a warning: every
# ```cpp and ```c block of the README's section "Using it from a host" and of
# the whole of docs/API.md is cut out and compiled and linked with the cross
# compiler, against the public header and the build's import library.
#   usage: readme_examples.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes the blocks of FILE to $work/NAME<n>.<lang>; with SECTION, only those
# under that level-2 heading.
cut_examples() {
  local file=$1 name=$2 section=${3:-}
  awk -v dir="$work" -v name="$name" -v section="$section" '
    BEGIN { inside = (section == "") }
    section != "" && /^## / { inside = ($0 == "## " section) }
    inside && /^```(cpp|c)$/ { n++; lang = substr($0, 4); out = dir "/" name n "." lang; next }
    out && /^```$/ { close(out); out = ""; next }
    out { print > out }
  ' "$file"
}

cut_examples "$source/README.md" readme "Using it from a host"
cut_examples "$source/docs/API.md" api

fail=0
for origin in readme api; do
  found=0
  for f in "$work/$origin"*; do
    [ -f "$f" ] || continue
    found=$((found + 1))
    case $f in
      *.cpp) cc=(x86_64-w64-mingw32-g++-posix -std=c++17) ;;
      *.c) cc=(x86_64-w64-mingw32-gcc-posix -std=c11 -pedantic) ;;
    esac
    if "${cc[@]}" -Wall -Wextra -Werror -I "$source/include" -o "${f%.*}.exe" "$f" \
         "$build/lib/libOrvisto.dll.a" 2>"$f.log"; then
      echo "ok: $origin example $(basename "$f") compiles and links without warnings"
    else
      echo "FAILED: $origin example $(basename "$f")"; cat "$f.log"; fail=1
    fi
  done
  [ "$found" -gt 0 ] || { echo "FAILED: no $origin example found"; fail=1; }
done
exit $fail
