#!/usr/bin/env bash
# The peers of the HTTP transport tests, on loopback:
#   23200  scripted_http.py: the request path chooses the canned answer
#   23201  nginx: /static/ files with Content-Length, /echo/ (the request
#          body back), /json/, and /stream/ (the scripted peer's
#          close-delimited stream, which nginx passes on chunked),
#          /chunked/ and /close/ (the static files without their length:
#          nginx's addition filter drops it, and sends the body chunked, or
#          ends it with the close)
#   23209  nothing listens: connections are refused
# DIR/www/static/ holds hello.txt, big.bin (100 MiB of random bytes) and
# held.bin (its first 70,000 bytes); the
# tests compare downloads with these files.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
peer_args "$@"

SCRIPTED_PORT=23200
NGINX_PORT=23201
REFUSED_PORT=23209
BIG_FILE_BYTES=104857600
PYTHON=/usr/bin/python3
ECHO_SO=/usr/lib/nginx/modules/ngx_http_echo_module.so

write_nginx_conf() {
  nginx_conf "$DIR/ngx" "load_module $ECHO_SO;" <<EOF
  access_log off;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    location /static/ { root $DIR/www; }
    location /echo/ { echo_read_request_body; echo_request_body; }
    location /json/ { default_type application/json; return 200 '{"status":"ok"}'; }
    location /stream/ { proxy_pass http://127.0.0.1:$SCRIPTED_PORT; }
    location /chunked/ {
      alias $DIR/www/static/;
      add_after_body /static/empty;
      addition_types *;
    }
    location /close/ {
      alias $DIR/www/static/;
      add_after_body /static/empty;
      addition_types *;
      chunked_transfer_encoding off;
    }
  }
EOF
}

write_files() {
  mkdir -p "$DIR/www/static"
  printf 'static body\n' >"$DIR/www/static/hello.txt"
  : >"$DIR/www/static/empty"
  if [ "$(stat -c %s "$DIR/www/static/big.bin" 2>/dev/null || echo 0)" != $BIG_FILE_BYTES ]; then
    openssl rand -out "$DIR/www/static/big.bin" $BIG_FILE_BYTES
  fi
  # A body a little over the size a small answer is kept in.
  head -c 70000 "$DIR/www/static/big.bin" >"$DIR/www/static/held.bin"
}

start() {
  stop_started
  mkdir -p "$DIR"
  require_free_ports "it must be free before the peers start" \
    $SCRIPTED_PORT $NGINX_PORT $REFUSED_PORT
  write_nginx_conf
  write_files
  run_bg scripted "$DIR" "$PYTHON" "$here/scripted_http.py" $SCRIPTED_PORT
  run_nginx "$DIR/ngx"
  wait_port $SCRIPTED_PORT
  wait_port $NGINX_PORT
}

run_action start stop_started
