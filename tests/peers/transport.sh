#!/usr/bin/env bash
# The peers of the HTTP transport tests, on loopback:
#   23200  scripted_http.py: the request path chooses the canned answer
#   23201  nginx: /static/ files with Content-Length, /echo/ (the request
#          body back), /json/, and /stream/ (the scripted peer's
#          close-delimited stream, which nginx passes on chunked)
#   23209  nothing listens: connections are refused
# DIR/www/static/ holds hello.txt and big.bin (100 MiB of random bytes); the
# tests compare downloads with these files.
set -euo pipefail
action=$1
DIR=$2
PEER_DIR=$DIR
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

SCRIPTED_PORT=23200
NGINX_PORT=23201
REFUSED_PORT=23209
BIG_FILE_BYTES=104857600
PYTHON=/usr/bin/python3
ECHO_SO=/usr/lib/nginx/modules/ngx_http_echo_module.so

write_nginx_conf() {
  mkdir -p "$DIR/ngx/tmp"
  cat >"$DIR/ngx/nginx.conf" <<EOF
load_module $ECHO_SO;
user root;
worker_processes 1;
daemon off;
pid $DIR/ngx/nginx.pid;
error_log $DIR/ngx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  default_type application/octet-stream;
  client_body_temp_path $DIR/ngx/tmp/body;
  proxy_temp_path $DIR/ngx/tmp/proxy;
  fastcgi_temp_path $DIR/ngx/tmp/fcgi;
  uwsgi_temp_path $DIR/ngx/tmp/uwsgi;
  scgi_temp_path $DIR/ngx/tmp/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    location /static/ { root $DIR/www; }
    location /echo/ { echo_read_request_body; echo_request_body; }
    location /json/ { default_type application/json; return 200 '{"status":"ok"}'; }
    location /stream/ { proxy_pass http://127.0.0.1:$SCRIPTED_PORT; }
  }
}
EOF
}

write_files() {
  mkdir -p "$DIR/www/static"
  printf 'static body\n' >"$DIR/www/static/hello.txt"
  if [ "$(stat -c %s "$DIR/www/static/big.bin" 2>/dev/null || echo 0)" != $BIG_FILE_BYTES ]; then
    openssl rand -out "$DIR/www/static/big.bin" $BIG_FILE_BYTES
  fi
}

start() {
  stop
  mkdir -p "$DIR"
  # A leftover listener of another run would answer in our place.
  local port
  for port in $SCRIPTED_PORT $NGINX_PORT $REFUSED_PORT; do
    if ss -Hltn "sport = :$port" | grep -q LISTEN; then
      echo "port $port is taken; it must be free before the peers start" >&2
      return 1
    fi
  done
  write_nginx_conf
  write_files
  run_bg scripted "$DIR" "$PYTHON" "$here/scripted_http.py" $SCRIPTED_PORT
  run_bg nginx "$DIR" nginx -p "$DIR/ngx" -c "$DIR/ngx/nginx.conf" -e "$DIR/ngx/error.log"
  wait_port $SCRIPTED_PORT
  wait_port $NGINX_PORT
}

stop() {
  [ -d "$DIR" ] || return 0
  stop_all
}

case $action in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
