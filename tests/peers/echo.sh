#!/usr/bin/env bash
# Peers that quote the request back in their answers, on loopback:
#   23300  200 with the request as the body
#   23301  407 demanding Basic, Negotiate and NTLM, quoting the request
#   23302  502 quoting the request
#   23303  a PAC script server: everything through 127.0.0.1:23301
#   23304  a PAC script server: everything through 127.0.0.1:23302
#   23305  407 demanding Basic only, quoting the request
#   23306  answers cut inside the quoted credentials, as the URL names them
#   23307  407 quoting the credentials in its head's fields
# The quoting answers also show every authorization value the request held,
# as sent, decoded and in every encoding the tests look for (echo_peer.py).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
peer_args "$@"

PORTS="23300 23301 23302 23303 23304 23305 23306 23307"
PYTHON=/usr/bin/python3

start() {
  stop_started
  mkdir -p "$DIR"
  require_free_ports "it must be free before the peers start" $PORTS
  run_bg echo "$DIR" "$PYTHON" "$here/echo_peer.py" \
    23300:ok 23301:status407 23302:status502 23303:pac=23301 23304:pac=23302 23305:basic407 \
    23306:cut 23307:heads
  local port
  for port in $PORTS; do
    wait_port "$port"
  done
}

run_action start stop_started
