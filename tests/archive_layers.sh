#!/usr/bin/env bash
# The library's archives are layers: each needs only the archives below it.
# A symbol an archive leaves undefined may be defined by itself, by an
# archive below it or by the system, never only by an archive above it.
# The linker cannot tell: lld resolves symbols across archives in any order.
#   usage: archive_layers.sh NM ARCHIVE...   (the lowest layer first)
#          archive_layers.sh --self-test NM CC
set -uo pipefail

# The global symbols ARCHIVE defines, one a line.
defined() { "$nm" -g --defined-only -j "$1" 2>/dev/null | grep -v -e ':$' -e '^$' | sort -u; }
# The symbols ARCHIVE needs from outside the object that names them.
needed() { "$nm" -u -j "$1" 2>/dev/null | grep -v -e ':$' -e '^$' | sort -u; }

# check ARCHIVE...: prints every need that only a higher archive meets.
check() {
  local work i j bad=0
  work=$(mktemp -d)
  for ((i = 1; i <= $#; i++)); do
    # An archive nm cannot read would define and need nothing, and pass.
    "$nm" -g --defined-only -j "${!i}" >/dev/null 2>&1 || { echo "cannot read ${!i}"; bad=1; }
    defined "${!i}" >"$work/defined.$i"
    needed "${!i}" >"$work/needed.$i"
    [[ -s $work/defined.$i ]] || { echo "no symbols read from ${!i}"; bad=1; }
  done
  for ((i = 1; i <= $#; i++)); do
    # What this archive and those below it define.
    for ((j = 1; j <= i; j++)); do cat "$work/defined.$j"; done | sort -u >"$work/below"
    for ((j = i + 1; j <= $#; j++)); do
      while read -r symbol; do
        echo "$(basename "${!i}") needs $symbol from $(basename "${!j}") above it"
        bad=1
      done < <(comm -23 "$work/needed.$i" "$work/below" | comm -12 - "$work/defined.$j")
    done
  done
  rm -rf "$work"
  return $bad
}

# Two small archives in each order: the checker passes the layered pair and
# names the symbol when the lower one calls up.
self_test() {
  local work ok=1
  work=$(mktemp -d)
  printf 'int Low(void) { return 1; }\n' >"$work/low.c"
  printf 'int Low(void);\nint High(void) { return Low(); }\n' >"$work/high.c"
  printf 'int High(void);\nint Up(void) { return High(); }\n' >"$work/up.c"
  for f in low high up; do
    "$cc" -c "$work/$f.c" -o "$work/$f.o" && ar rcs "$work/lib$f.a" "$work/$f.o" || return 2
  done
  ar rcs "$work/libmixed.a" "$work/low.o" "$work/up.o"
  if ! out=$(check "$work/liblow.a" "$work/libhigh.a"); then
    echo "layered archives refused: $out"
    ok=0
  fi
  if out=$(check "$work/libmixed.a" "$work/libhigh.a"); then
    echo "a lower archive calling up was not seen"
    ok=0
  elif [[ $out != "libmixed.a needs High from libhigh.a above it" ]]; then
    echo "unexpected report: $out"
    ok=0
  fi
  rm -rf "$work"
  ((ok)) && echo "the checker tells layered archives from a call upwards"
  ((ok))
}

if [[ ${1:-} == --self-test ]]; then
  nm=$2 cc=$3
  self_test
  exit
fi
nm=$1
shift
if check "$@"; then
  echo "$# archives in layer order"
else
  exit 1
fi
