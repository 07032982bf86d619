#!/usr/bin/env bash
# The PDBs beside the shipped binaries are what a Windows debugger needs: the
# binary carries no debug information of its own and names its PDB without a
# folder, with the PDB's own signature; the PDB holds the exports among its
# public functions; and an address inside a routine resolves to the
# routine's name and to a line of its source through the PDB alone (with
# the PDB taken away it resolves to nothing).
set -uo pipefail
source=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }

# binary, routine, source file of the routine, where its address comes from
# (the export table, or the PDB's public symbols).
routines=(
  "Orvisto.dll OrvistoGetInterface DLL/ExportsWin.cpp exports"
  "Orvisto.dll SplitUrl proxy/SplitUrl.cpp publics"
  "orvisto.exe EvaluatePacScript Common/JSInterpreter/PacEvaluator.cpp publics"
)

# rva BINARY ROUTINE WHERE: the routine's address relative to the image.
rva() {
  local binary=$1 routine=$2 where=$3 mangled section offset start
  if [ "$where" = exports ]; then
    llvm-readobj --coff-exports "$binary" |
      awk -v name="$routine" '$1 == "Name:" { hit = ($2 == name) } hit && $1 == "RVA:" { print $2; exit }'
    return
  fi
  # A C++ routine's public symbol is its mangled name: _Z, the length, the name.
  mangled="_Z${#routine}${routine}"
  read -r section offset < <(llvm-pdbutil dump -publics "$binary.pdb" |
    awk -v a="\`$routine\`" -v b="\`$mangled" '
      index($0, a) || index($0, b) { hit = 1; next }
      hit && /addr = / { sub(/.*addr = /, ""); split($0, p, ":"); print p[1] + 0, p[2] + 0; exit }')
  [ -n "${section:-}" ] || return
  start=$(llvm-readobj --sections "$binary" |
    awk -v want="$section" '/Number:/ { n = $2 } /VirtualAddress:/ && n == want { print $2; exit }')
  printf '0x%x\n' $((start + offset))
}

for row in "${routines[@]}"; do
  read -r binary routine file where <<<"$row"
  dir=$work/$binary
  mkdir -p "$dir"
  cp "$build/bin/$binary" "$build/bin/$binary.pdb" "$dir/"
  cd "$dir" || exit 1
  base=$(llvm-readobj --file-headers "$binary" | awk '/ImageBase:/ { print $2 }')
  at=$(rva "$binary" "$routine" "$where")
  if [ -z "$at" ]; then
    echo "FAILED: $routine has no address in $binary ($where)"; fail=1; continue
  fi
  # A few bytes into the routine, past its first instruction.
  address=$(printf '0x%x' $((base + at + 4)))
  answer=$(llvm-symbolizer --obj="$binary" "$address" | tr -d '\r')
  name=$(sed -n 1p <<<"$answer") place=$(sed -n 2p <<<"$answer")
  echo "$binary $address: $name at $place"
  line=$(sed -n 's/^.*:\([0-9][0-9]*\):[0-9]*$/\1/p' <<<"$place")
  first=$(grep -n -E "^[A-Za-z].*[ *]$routine\(" "$source/$file" | head -1 | cut -d: -f1)
  last=$(awk -v from="${first:-0}" 'NR > from && /^}/ { print NR; exit }' "$source/$file")
  check "$binary: $routine at $address is named by the PDB" '[[ "$name" == "$routine"* ]]'
  check "$binary: its line is within $routine in $file (lines ${first:-?} to ${last:-?})" \
    '[[ "$place" == *"${file//\//\\}":* ]] && [ -n "$line" ] && [ -n "$first" ] &&
     [ "$line" -ge "$first" ] && [ "$line" -le "$last" ]'
  mv "$binary.pdb" away.pdb
  check "$binary: without its PDB the address resolves to nothing" \
    '[ "$(llvm-symbolizer --obj="$binary" "$address" 2>/dev/null | head -1)" = "??" ]'
  mv away.pdb "$binary.pdb"
  cd "$work" || exit 1
done

for binary in Orvisto.dll orvisto.exe; do
  image=$build/bin/$binary pdb=$build/bin/$binary.pdb
  record=$(llvm-readobj --coff-debug-directory "$image")
  check "$binary carries no debug sections" 'h=$(llvm-objdump -h "$image") && ! grep -q " \.debug_" <<<"$h"'
  check "$binary names its PDB without a folder" \
    'grep -q -x "  *PDBFileName: $binary\.pdb" <<<"$record"'
  # The binary's record spells the GUID's bytes in order; the PDB groups them
  # as a GUID is written, the first three fields little-endian.
  guid=$(llvm-pdbutil dump -summary "$pdb" | sed -n 's/^ *GUID: {\(.*\)}$/\1/p' | tr -d '-')
  bytes=$(sed -n 's/^ *PDBGUID: (\(.*\))$/\1/p' <<<"$record" | tr -d ' ')
  swapped=${bytes:6:2}${bytes:4:2}${bytes:2:2}${bytes:0:2}${bytes:10:2}${bytes:8:2}${bytes:14:2}${bytes:12:2}${bytes:16}
  check "$binary and its PDB carry one signature ($guid)" '[ -n "$guid" ] && [ "$swapped" = "$guid" ]'
done

publics=$(llvm-pdbutil dump -publics "$build/bin/Orvisto.dll.pdb")
for export in OrvistoGetInterface OrvistoGetVersion OrvistoSetThreadMessageID; do
  check "the DLL's PDB lists $export among its public functions" \
    'grep -q -F "\`$export\`" <<<"$publics"'
done
exit $fail
