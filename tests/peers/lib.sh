# Shared by the peer scripts: their arguments, starting programs in the
# background with a pid file, waiting for their port, stopping them, and
# nginx in the foreground under a folder of its own.

# The folder of the peer scripts and their files.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# peer_args ACTION DIR: what every peer script is given; DIR is the scratch
# folder it owns, and PEER_DIR (of the routines below) is that folder.
peer_args() {
  action=$1
  DIR=$2
  PEER_DIR=$DIR
}

# run_action START STOP: calls the routine that action names.
run_action() {
  case $action in
    start) "$1" ;;
    stop) "$2" ;;
    *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
  esac
}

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

# stop_started: stop_all, where a start made DIR (a stop without one is fine).
stop_started() {
  [ -d "$DIR" ] || return 0
  stop_all
}

# require_free_ports WHY PORT...: fails when something listens on a PORT:
# a leftover of another run would answer in place of ours.
require_free_ports() {
  local why=$1 port; shift
  for port in "$@"; do
    if ss -Hltn "sport = :$port" | grep -q LISTEN; then
      echo "port $port is taken ($why): $(ss -Hltnp "sport = :$port")" >&2
      return 1
    fi
  done
}

# nginx_conf NGX [LINE...]: writes NGX/nginx.conf for one nginx worker in the
# foreground, with its pid, error log and temporary files under NGX, the main
# LINEs (load_module ...) first, and stdin as the rest of the http block.
nginx_conf() {
  local ngx=$1; shift
  mkdir -p "$ngx/tmp"
  {
    [ $# -eq 0 ] || printf '%s\n' "$@"
    cat <<EOF
user root;
worker_processes 1;
daemon off;
pid $ngx/nginx.pid;
error_log $ngx/error.log;
events { worker_connections 64; }
http {
  client_body_temp_path $ngx/tmp/body;
  proxy_temp_path $ngx/tmp/proxy;
  fastcgi_temp_path $ngx/tmp/fcgi;
  uwsgi_temp_path $ngx/tmp/uwsgi;
  scgi_temp_path $ngx/tmp/scgi;
EOF
    cat
    echo "}"
  } >"$ngx/nginx.conf"
}

# run_nginx NGX: starts nginx with NGX/nginx.conf (its pid file is PEER_DIR's
# nginx.pid).
run_nginx() {
  run_bg nginx "$1" nginx -p "$1" -c "$1/nginx.conf" -e "$1/error.log"
}

# squid_instance NAME: a name for one Squid instance (its -n). Squid names its
# shared-memory segments after it, and two instances under the default name
# refuse each other at start ("shm_open ... File exists"). Letters and digits
# only; unique per peer folder and NAME.
squid_instance() {
  printf 'orvisto%s%s' "$(printf '%s' "$PEER_DIR" | md5sum | cut -c1-8)" "${1//[^a-zA-Z0-9]/}"
}
