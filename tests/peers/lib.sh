# Shared by the peer scripts: starting programs in the background with a pid
# file, waiting for their port, and stopping them.

# run_bg NAME DIR COMMAND...: starts COMMAND in DIR, logs to NAME.log.
run_bg() {
  local name=$1 dir=$2; shift 2
  (cd "$dir" && exec "$@" </dev/null >"$PEER_DIR/$name.log" 2>&1) &
  echo $! >"$PEER_DIR/$name.pid"
}

# wait_port PORT [SECONDS]: waits until something listens on 127.0.0.1:PORT.
# Never connects: some peers misbehave after an empty connection.
wait_port() {
  local port=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 100; i++)); do
    ss -Hltn "sport = :$port" | grep -q LISTEN && return 0
    sleep 0.01
  done
  echo "nothing listens on port $port" >&2
  return 1
}

# stop_all: stops every program that has a pid file in PEER_DIR.
stop_all() {
  local f pid
  for f in "$PEER_DIR"/*.pid; do
    [ -f "$f" ] || continue
    pid=$(cat "$f")
    kill "$pid" 2>/dev/null || true
  done
  for f in "$PEER_DIR"/*.pid; do
    [ -f "$f" ] || continue
    pid=$(cat "$f")
    for _ in $(seq 1 500); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$f"
  done
}

# open_dir DIR: makes DIR and its parent enterable by every user, so that
# Squid and its helpers, which run as an unprivileged user, reach their files
# whatever the umask.
open_dir() {
  mkdir -p "$1"
  chmod 755 "$1" "$(dirname "$1")"
}
