#!/usr/bin/env bash
# Raw TCP frame peers on loopback (a frame is a 4-byte little-endian length,
# then the payload, in both directions):
#   23264  echo (socat + cat): the request frame comes back, a valid answer
#   23270  answers a frame of length 0
#   23271  announces 10 bytes, sends 3, closes
#   23272  answers "abcde" in three pieces, the length field split
#   23273  reads and never answers
#   23274  announces 4 GiB - 1 bytes, sends 3, closes
#   23275  reads the request and closes without an answer
#   23276  answers "got N extra E" (what the request frame held)
# Nothing may listen on 23279: it is the refused port of the tests.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
peer_args "$@"

ECHO_PORT=23264
declare -A SCRIPTED=(
  [zero]=23270 [partial]=23271 [split]=23272 [silent]=23273
  [hangup]=23275 [count]=23276 [huge]=23274
)

listen() {
  local name=$1 port=$2 target=$3
  run_bg "$name" "$DIR" socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "$target"
}

# Stops the listeners and any connection child they forked.
stop_peers() {
  local f pid
  for f in "$PEER_DIR"/*.pid; do
    [ -f "$f" ] || continue
    pid=$(cat "$f")
    pkill -TERM -P "$pid" 2>/dev/null || true
  done
  stop_all
}

case $action in
  start)
    mkdir -p "$DIR"
    stop_peers
    require_free_ports "the tests count on it being refused" 23279
    listen echo "$ECHO_PORT" EXEC:cat
    for name in "${!SCRIPTED[@]}"; do
      listen "$name" "${SCRIPTED[$name]}" "EXEC:$here/tcp/$name.sh"
    done
    wait_port "$ECHO_PORT"
    for name in "${!SCRIPTED[@]}"; do wait_port "${SCRIPTED[$name]}"; done
    {
      echo "TCP_ECHO_PORT=$ECHO_PORT"
      for name in "${!SCRIPTED[@]}"; do echo "TCP_${name^^}_PORT=${SCRIPTED[$name]}"; done
      echo "TCP_REFUSED_PORT=23279"
    } >"$DIR/peers.env"
    ;;
  stop)
    [ -d "$DIR" ] || exit 0
    stop_peers
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
