#!/usr/bin/env bash
# Makes the test run's Wine prefix and keeps one wineserver up for it, so that
# each test program starts in a fraction of a second.
set -euo pipefail
action=$1 prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
# A wineserver without programs lingers 3 s; its services take a moment more.
SERVER_END_SECONDS=10
# A wineserver of this prefix may be up already: one that a program just
# left (it ends by itself within seconds) is waited for and replaced by a
# persistent one; one that does not end (another run keeps it) is used.
# The persistent server's own complaints go to a log in the prefix: a server
# that goes away in the middle of a run leaves its reason there.
server_log=$prefix/wineserver.log
start_server() {
  # A server that crashes leaves a core in its folder for the next look.
  ulimit -c unlimited 2>/dev/null || true
  "$server" -p </dev/null >>"$server_log" 2>&1 && return 0
  if ! timeout "$SERVER_END_SECONDS" "$server" -w </dev/null >/dev/null 2>&1; then
    echo "wine.sh: using the wineserver that runs for $prefix"
    return 0
  fi
  "$server" -p </dev/null >>"$server_log" 2>&1 && return 0
  echo "wine.sh: no wineserver could be started for $prefix" >&2
  return 1
}

case $action in
  start)
    if [ ! -f "$prefix/system.reg" ]; then
      mkdir -p "$prefix"
      "$wine" wineboot -i >/dev/null 2>&1 || true
      "$server" -w || true
    fi
    start_server
    # Start Wine's own services now, detached from the test runner's output:
    # they outlive the program that starts them and would hold its pipes.
    "$wine" wineboot -u </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    ;;
esac
