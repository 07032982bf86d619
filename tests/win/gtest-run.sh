#!/usr/bin/env bash
# Runs one Windows test program under Wine and passes only when it exits 0
# and its own summary says its tests passed. A Wine process that could not
# start properly can exit 0 without running a single test (seen when a
# wineserver went away under many programs starting at once); that must not
# count as a pass.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$here/../../scripts/wine-run" "$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
if [ "$status" != 0 ]; then
  exit "$status"
fi
if ! grep -q '^\[  PASSED  \] [0-9]* tests\?\.' "$output"; then
  echo "gtest-run: the program exited 0 without its test summary" >&2
  exit 1
fi
