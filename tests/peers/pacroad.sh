#!/usr/bin/env bash
# The peers of the PAC road, on loopback:
#   23220  nginx: PAC scripts from tests/pac/road/ under /pac/, and an
#          origin that answers every other path with "origin <uri>"
#   23221  Squid without authentication
#   23222  a proxy that answers 500
#   23223  a proxy that closes without answering
#   23224  a proxy that answers 200 "proxy-a"
#   23225  a proxy that answers 200 "proxy-b"
#   23226  a recording server of the PAC script DIR/recorded.js
#   23227, 23228, 23229  nothing listens: connections are refused
# The scripted peers append every request they read to DIR/NAME.requests;
# nginx logs "request|Via|Proxy-Authorization" lines to DIR/origin.log.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
peer_args "$@"

ORIGIN_PORT=23220
SQUID_PORT=23221
REFUSED_PORTS="23227 23228 23229"
SCRIPTS=$(cd "$here/../pac/road" && pwd)
PYTHON=/usr/bin/python3

write_nginx_conf() {
  nginx_conf "$DIR/ngx" <<EOF
  log_format road '\$request|\$http_via|\$http_proxy_authorization';
  access_log $DIR/origin.log road;
  server {
    listen 127.0.0.1:$ORIGIN_PORT;
    location /pac/ {
      alias $SCRIPTS/;
      default_type application/x-ns-proxy-autoconfig;
    }
    location / {
      default_type text/plain;
      return 200 'origin \$uri';
    }
  }
EOF
}

write_squid_conf() {
  mkdir -p "$DIR/squid"
  cat >"$DIR/squid/squid.conf" <<EOF
http_port 127.0.0.1:$SQUID_PORT
pinger_enable off
acl test_ports port 23200-23299
http_access deny !test_ports
http_access allow localhost
http_access deny all
cache deny all
pid_filename $DIR/squid/squid.pid
cache_log $DIR/squid/cache.log
access_log stdio:$DIR/squid/access.log
coredump_dir $DIR/squid
cache_effective_user proxy
shutdown_lifetime 0 seconds
dns_nameservers 127.0.0.1
EOF
  chown -R proxy:proxy "$DIR/squid"
}

# The script served by the recording peer sends everything to proxy-a.
write_recorded_script() {
  cat >"$DIR/recorded.js" <<'EOF'
function FindProxyForURL(url, host) { return "PROXY 127.0.0.1:23224"; }
EOF
}

start() {
  stop_started
  open_dir "$DIR"
  require_free_ports "it must stay free for the refused-connection cases" $REFUSED_PORTS
  write_nginx_conf
  write_squid_conf
  write_recorded_script
  : >"$DIR/origin.log"
  run_nginx "$DIR/ngx"
  run_bg squid "$DIR" squid -N -n "$(squid_instance pacroad)" -f "$DIR/squid/squid.conf"
  run_bg scripted "$DIR" "$PYTHON" "$here/pacroad_peer.py" "$DIR" \
    23222:failing:status500 23223:closing:close 23224:proxy-a:ok 23225:proxy-b:ok \
    "23226:pacserver:file=$DIR/recorded.js"
  local port
  for port in $ORIGIN_PORT $SQUID_PORT 23222 23223 23224 23225 23226; do
    wait_port "$port"
  done
}

run_action start stop_started
