#!/usr/bin/env bash
# The IPv6 roads end to end: Ipv6RoadTest.exe under Wine against real peers on
# ::1, in a network and mount namespace of the test's own, so that the
# names it needs come from a hosts file of its own and a black-holed address
# drops SYNs by a firewall rule of its own, without touching the machine's.
#
# Wine makes its sockets in the wineserver, so the test's wineserver runs in
# the namespace too, with a prefix of its own beside the build's.
#
# In the namespace:
#   hosts   v6only.test     ::1 only (the C library gives an IPv4 look-up of
#                           it 127.0.0.1, where nothing listens: refused)
#           v6strict.test   fd00::5 only, an address of loopback's here, so
#                           that no IPv4 look-up finds the name at all
#           twofour.test    127.0.0.2 (black hole), 127.0.0.3
#           mixed.test      127.0.0.2 (black hole), ::1
#   23480   nginx on [::1] and [fd00::5] (and 127.0.0.3): /hello, /post,
#           /pac/*.pac
#   23481   Squid on [::1], open
#   23482   socat echo of raw frames on IPv6 only
#   nft     drops every SYN to 127.0.0.2:23480
#
#   usage: ipv6_road.sh BIN_DIR PREFIX        (exit 77: skipped, with why)
set -euo pipefail
bin=$1 prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
SKIPPED=77

if [ -z "${ORVISTO_IPV6_INSIDE:-}" ]; then
  if ! unshare --net --mount true 2>/dev/null; then
    echo "skipped: no network namespace can be made here (it takes root)"
    exit $SKIPPED
  fi
  if ! unshare --net sh -c 'ip link set lo up && ip -6 addr show dev lo | grep -q "inet6 ::1/128"'; then
    echo "skipped: this machine has no IPv6 on loopback"
    exit $SKIPPED
  fi
  exec unshare --net --mount env ORVISTO_IPV6_INSIDE=1 bash "$0" "$@"
fi

HTTP_PORT=23480
SQUID_PORT=23481
ECHO_PORT=23482
BLACK_HOLE=127.0.0.2
SECOND=127.0.0.3
OWN_V6=fd00::5

ip link set lo up
ip -6 addr add $OWN_V6/128 dev lo
work=$(mktemp -d /tmp/orvisto-ipv6.XXXXXX)
chmod 755 "$work"
export WINEPREFIX=$prefix WINEDEBUG=-all
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

cleanup() {
  local f
  "$server" -k 2>/dev/null || true
  for f in "$work"/*.pid; do
    [ -f "$f" ] || continue
    pkill -TERM -P "$(cat "$f")" 2>/dev/null || true
    kill "$(cat "$f")" 2>/dev/null || true
  done
  sleep 0.5
  rm -rf "$work"
}
trap cleanup EXIT

# The names, from a hosts file that only this namespace sees.
cat >"$work/hosts" <<EOF
127.0.0.1 localhost
::1 v6only.test
$OWN_V6 v6strict.test
$BLACK_HOLE twofour.test
$SECOND twofour.test
$BLACK_HOLE mixed.test
::1 mixed.test
EOF
mount --bind "$work/hosts" /etc/hosts

# The black hole: SYNs to it vanish, as behind a dead router.
nft add table inet orvisto
nft add chain inet orvisto out '{ type filter hook output priority 0; }'
nft add rule inet orvisto out ip daddr $BLACK_HOLE tcp dport $HTTP_PORT drop

bg() {
  local name=$1; shift
  ("$@" </dev/null >"$work/$name.log" 2>&1) &
  echo $! >"$work/$name.pid"
}

mkdir -p "$work/ngx/tmp" "$work/www/pac"
printf 'hello over IPv6\n' >"$work/www/hello"
# A literal proxy, and one chosen by helpers that see IPv6: the classic
# ones must not find the IPv6-only name.
cat >"$work/www/pac/literal.pac" <<EOF
function FindProxyForURL(url, host) { return "PROXY [::1]:$SQUID_PORT"; }
EOF
cat >"$work/www/pac/helpers.pac" <<EOF
function FindProxyForURL(url, host) {
  if (!isResolvable("v6strict.test") && isResolvableEx("v6strict.test"))
    return "PROXY [::1]:$SQUID_PORT";
  return "PROXY 127.0.0.1:1";
}
EOF
cat >"$work/ngx/nginx.conf" <<EOF
user root;
worker_processes 1;
daemon off;
pid $work/ngx/nginx.pid;
error_log $work/ngx/error.log;
events { worker_connections 64; }
http {
  client_body_temp_path $work/ngx/tmp/body;
  proxy_temp_path $work/ngx/tmp/proxy;
  fastcgi_temp_path $work/ngx/tmp/fcgi;
  uwsgi_temp_path $work/ngx/tmp/uwsgi;
  scgi_temp_path $work/ngx/tmp/scgi;
  access_log $work/ngx/access.log;
  default_type text/plain;
  server {
    listen [::1]:$HTTP_PORT;
    listen [$OWN_V6]:$HTTP_PORT;
    listen $SECOND:$HTTP_PORT;
    root $work/www;
    location = /post { return 200 "posted over IPv6\n"; }
  }
}
EOF
bg nginx nginx -p "$work/ngx" -c "$work/ngx/nginx.conf" -e "$work/ngx/error.log"

mkdir -p "$work/squid"
cat >"$work/squid/squid.conf" <<EOF
http_port [::1]:$SQUID_PORT
visible_hostname localhost
pid_filename $work/squid/squid.pid
cache_log $work/squid/cache.log
access_log stdio:$work/squid/access.log
coredump_dir $work/squid
netdb_filename none
cache_effective_user proxy
cache deny all
cache_mem 8 MB
pinger_enable off
shutdown_lifetime 0 seconds
dns_nameservers ::1
http_access allow all
EOF
chown -R proxy:proxy "$work/squid"
bg squid squid -N -n "orvistoipv6$$" -f "$work/squid/squid.conf"

bg echo socat "TCP6-LISTEN:$ECHO_PORT,ipv6only=1,reuseaddr,fork" EXEC:cat

for port in $HTTP_PORT $SQUID_PORT $ECHO_PORT; do
  for _ in $(seq 1 500); do
    ss -Hltn "sport = :$port" | grep -q LISTEN && break
    sleep 0.02
  done
  ss -Hltn "sport = :$port" | grep -q LISTEN || { echo "nothing listens on $port" >&2; cat "$work"/*.log "$work"/squid/cache.log >&2 || true; exit 1; }
done

# The test's own prefix: made once (a few seconds), its wineserver kept up
# while the program runs.
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
  "$server" -w </dev/null >/dev/null 2>&1 || true
fi
"$server" -p </dev/null >>"$work/wineserver.log" 2>&1
# Wine's services outlive the program that starts them and would hold its
# output: they are started now, detached.
"$wine" wineboot -u </dev/null >/dev/null 2>&1 || true

cd "$bin"
status=0
"$here/gtest-run.sh" "$bin/Ipv6RoadTest.exe" --gtest_brief=1 || status=$?
if [ $status != 0 ]; then
  echo "--- squid access log"; cat "$work/squid/access.log" 2>/dev/null || true
  echo "--- nginx access log"; cat "$work/ngx/access.log" 2>/dev/null || true
fi
exit $status
