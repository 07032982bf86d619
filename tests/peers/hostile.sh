#!/usr/bin/env bash
# The hostile peer of the hostile-input table, on loopback:
#   23350  HTTP, on 127.0.0.1 and ::1: broken answers under /case/NAME (as
#          origin and as proxy) and PAC scripts under /pac/NAME
#          (hostile_peer.py names them)
#   23351  raw TCP frames: the request payload names the broken answer
#   23399  nothing listens: the destination named through the proxy, never
#          reached; 23398 likewise, the refused entries of a PAC answer
# DIR/connections.log gets one line per accepted connection.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
peer_args "$@"

HTTP_PORT=23350
FRAME_PORT=23351
REFUSED_PORTS="23398 23399"
PYTHON=/usr/bin/python3

start() {
  stop_started
  mkdir -p "$DIR"
  require_free_ports "it must be free before the peer starts" $HTTP_PORT $FRAME_PORT
  require_free_ports "it must stay free for the refused-connection cases" $REFUSED_PORTS
  run_bg hostile "$DIR" "$PYTHON" "$here/hostile_peer.py" "$DIR" $HTTP_PORT $FRAME_PORT
  wait_port $HTTP_PORT
  wait_port $FRAME_PORT
}

run_action start stop_started
