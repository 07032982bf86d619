#!/usr/bin/env bash
# Makes the test run's Wine prefix and keeps one wineserver up for it, so that
# each test program starts in a fraction of a second.
set -euo pipefail
action=$1 prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
case $action in
  start)
    if [ ! -f "$prefix/system.reg" ]; then
      mkdir -p "$prefix"
      "$wine" wineboot -i >/dev/null 2>&1 || true
      "$server" -w || true
    fi
    "$server" -p </dev/null >/dev/null 2>&1
    # Start Wine's own services now, detached from the test runner's output:
    # they outlive the program that starts them and would hold its pipes.
    "$wine" wineboot -u </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    ;;
esac
