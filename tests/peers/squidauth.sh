#!/usr/bin/env bash
# Squid proxies that demand authentication, and what they need, on loopback:
#   23210  nginx origin serving hello.txt
#   23211  Squid, Basic only (basic_ncsa_auth; user bob, password "right")
#   23212  Squid, NTLM only (Samba's ntlm_auth checks against "secret")
#   23213  Squid, Negotiate only (negotiate_kerberos_auth, HTTP/localhost)
#   23214  Squid, Negotiate, NTLM and Basic in three challenges
#   23215  MIT KDC of TEST.REALM (TCP only)
# plus a standalone winbindd holding the NTLM client's cached password.
#
# The client side under Wine needs KRB5_CONFIG=DIR/krb5.conf and
# KRB5CCNAME=FILE:DIR/ccache in its Unix environment (the test environment
# of cmake/WineTests.cmake sets both).
# Every access log line carries the client's address and port, so a test can
# tell how many connections one request used.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
peer_args "$@"

ORIGIN_PORT=23210
BASIC_PORT=23211
NTLM_PORT=23212
NEGOTIATE_PORT=23213
ALL_PORT=23214
KDC_PORT=23215

REALM=TEST.REALM
BASIC_USER=bob
BASIC_PASSWORD=right
NTLM_PASSWORD=secret
KERBEROS_USER=alice
KERBEROS_PASSWORD=userpw
SQUID_HELPERS=/usr/lib/squid
NTLM_AUTH=$(command -v ntlm_auth || echo /usr/bin/ntlm_auth)
# The clients (wbinfo, and the ntlm_auth that Wine starts) look for winbindd
# here whatever configuration file winbindd itself was given.
WINBINDD_SOCKET_DIR=$(testparm -s --parameter-name='winbindd socket directory' 2>/dev/null ||
  echo /run/samba/winbindd)
# Wine's NTLM client speaks as $USER, else the login name.
CLIENT_USERS=$(printf '%s\n' "${USER:-}" "$(id -un)" | sed '/^$/d' | sort -u)

write_kerberos_files() {
  cat >"$DIR/krb5.conf" <<EOF
[libdefaults]
    default_realm = $REALM
    dns_lookup_kdc = false
    dns_lookup_realm = false
    dns_canonicalize_hostname = false
    rdns = false
    udp_preference_limit = 1
[realms]
    $REALM = {
        kdc = 127.0.0.1:$KDC_PORT
    }
[domain_realm]
    localhost = $REALM
EOF
  mkdir -p "$DIR/kdc"
  cat >"$DIR/kdc.conf" <<EOF
[kdcdefaults]
    kdc_listen = ""
    kdc_tcp_listen = 127.0.0.1:$KDC_PORT
[realms]
    $REALM = {
        database_name = $DIR/kdc/principal
        key_stash_file = $DIR/kdc/stash
        acl_file = $DIR/kdc/kadm5.acl
        supported_enctypes = aes256-cts-hmac-sha1-96:normal aes128-cts-hmac-sha1-96:normal
    }
EOF
  : >"$DIR/kdc/kadm5.acl"
}

start_kdc() {
  export KRB5_CONFIG=$DIR/krb5.conf KRB5_KDC_PROFILE=$DIR/kdc.conf
  kdb5_util create -s -r "$REALM" -P masterpw >"$DIR/kdb5_util.log" 2>&1
  kadmin.local -q "addprinc -pw $KERBEROS_PASSWORD $KERBEROS_USER" >"$DIR/kadmin.log" 2>&1
  kadmin.local -q "addprinc -randkey HTTP/localhost" >>"$DIR/kadmin.log" 2>&1
  kadmin.local -q "ktadd -k $DIR/common/http.keytab HTTP/localhost" >>"$DIR/kadmin.log" 2>&1
  run_bg kdc "$DIR" krb5kdc -n -P "$DIR/kdc/krb5kdc.pid"
  wait_port $KDC_PORT
  echo "$KERBEROS_PASSWORD" | KRB5CCNAME=FILE:$DIR/ccache kinit "$KERBEROS_USER" >"$DIR/kinit.log" 2>&1
}

start_winbindd() {
  mkdir -p "$DIR/samba"/{lock,state,cache,pid,private,ncalrpc}
  cat >"$DIR/samba/smb.conf" <<EOF
[global]
    workgroup = WORKGROUP
    netbios name = VM
    server role = standalone server
    lock directory = $DIR/samba/lock
    state directory = $DIR/samba/state
    cache directory = $DIR/samba/cache
    pid directory = $DIR/samba/pid
    private dir = $DIR/samba/private
    ncalrpc dir = $DIR/samba/ncalrpc
    log file = $DIR/samba/winbindd.log
EOF
  run_bg winbindd "$DIR" winbindd -F --no-process-group --debug-stdout \
    --configfile="$DIR/samba/smb.conf"
  local i
  for ((i = 0; i < 200; i++)); do
    wbinfo -p >/dev/null 2>&1 && break
    sleep 0.05
  done
  wbinfo -p >/dev/null
  local user
  for user in $CLIENT_USERS; do
    wbinfo --ccache-save="WORKGROUP\\$user%$NTLM_PASSWORD" >>"$DIR/wbinfo.log" 2>&1
  done
}

start_origin() {
  mkdir -p "$DIR/origin/www" "$DIR/origin/tmp"
  printf 'hello through the proxy\n' >"$DIR/origin/www/hello.txt"
  cat >"$DIR/origin/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $DIR/origin/nginx.pid;
error_log $DIR/origin/error.log;
events { worker_connections 64; }
http {
    access_log $DIR/origin/access.log;
    client_body_temp_path $DIR/origin/tmp;
    proxy_temp_path $DIR/origin/tmp;
    fastcgi_temp_path $DIR/origin/tmp;
    uwsgi_temp_path $DIR/origin/tmp;
    scgi_temp_path $DIR/origin/tmp;
    server {
        listen 127.0.0.1:$ORIGIN_PORT;
        root $DIR/origin/www;
    }
}
EOF
  run_bg origin "$DIR/origin" nginx -e "$DIR/origin/error.log" -c "$DIR/origin/nginx.conf"
}

# auth_lines SCHEME...: the auth_param lines, in the order given (Squid sends
# its challenges in that order).
auth_lines() {
  local scheme
  for scheme in "$@"; do
    case $scheme in
      negotiate)
        echo "auth_param negotiate program $SQUID_HELPERS/negotiate_kerberos_auth -s GSS_C_NO_NAME -k $DIR/common/http.keytab"
        echo "auth_param negotiate children 2 startup=1"
        echo "auth_param negotiate keep_alive on" ;;
      ntlm)
        echo "auth_param ntlm program $NTLM_AUTH --helper-protocol=squid-2.5-ntlmssp --password=$NTLM_PASSWORD"
        echo "auth_param ntlm children 2 startup=1"
        echo "auth_param ntlm keep_alive on" ;;
      basic)
        echo "auth_param basic program $SQUID_HELPERS/basic_ncsa_auth $DIR/common/passwd"
        echo "auth_param basic children 2 startup=1"
        echo "auth_param basic realm test" ;;
    esac
  done
}

# start_squid NAME PORT SCHEME...
start_squid() {
  local name=$1 port=$2; shift 2
  local dir=$DIR/$name
  mkdir -p "$dir"
  {
    cat <<EOF
http_port 127.0.0.1:$port
visible_hostname localhost
strip_query_terms off
pid_filename $dir/squid.pid
cache_log $dir/cache.log
logformat conn %>a:%>p %Ss/%03>Hs %rm %ru %un
access_log stdio:$dir/access.log logformat=conn
cache_effective_user proxy
coredump_dir $dir
cache deny all
cache_mem 8 MB
pinger_enable off
shutdown_lifetime 1 seconds
dns_nameservers 127.0.0.1
EOF
    auth_lines "$@"
    cat <<EOF
acl authed proxy_auth REQUIRED
http_access allow authed
http_access deny all
EOF
  } >"$dir/squid.conf"
  chown -R proxy:proxy "$dir"
  KRB5_CONFIG=$DIR/krb5.conf KRB5RCACHETYPE=none \
    run_bg "$name" "$dir" squid -N -n "$(squid_instance "$name")" -f "$dir/squid.conf"
}

# winbindd starts samba-dcerpcd on demand, which outlives it, and that starts
# its rpcd_* workers: stop those by their ids along with the rest.
adopt_dcerpcd() {
  local pidfile=$DIR/samba/pid/samba-dcerpcd.pid pid child
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  kill -0 "$pid" 2>/dev/null || return 0
  for child in $(pgrep -P "$pid" || true); do
    echo "$child" >"$PEER_DIR/rpcd-$child.pid"
  done
  echo "$pid" >"$PEER_DIR/dcerpcd.pid"
}

stop_peers() {
  [ -d "$DIR" ] || return 0
  adopt_dcerpcd
  stop_all
  if [ -f "$DIR/winbindd-socket-ours" ]; then
    rm -rf "$WINBINDD_SOCKET_DIR"
    rm -f "$DIR/winbindd-socket-ours"
  fi
  if [ -f "$DIR/winbindd-run-dir-ours" ]; then
    rmdir "$(cat "$DIR/winbindd-run-dir-ours")" 2>/dev/null || true
    rm -f "$DIR/winbindd-run-dir-ours"
  fi
}

case $action in
  start)
    stop_peers
    rm -rf "$DIR"
    mkdir -p "$DIR/common"
    open_dir "$DIR"
    if pgrep -x winbindd >/dev/null; then
      echo "squidauth: another winbindd is running; its socket folder is in use" >&2
      exit 1
    fi
    [ -e "$WINBINDD_SOCKET_DIR" ] || touch "$DIR/winbindd-socket-ours"
    run_dir=$(dirname "$WINBINDD_SOCKET_DIR")
    if [ ! -d "$run_dir" ]; then
      mkdir -p "$run_dir"
      echo "$run_dir" >"$DIR/winbindd-run-dir-ours"
    fi
    trap 'stop_peers' ERR

    printf '%s:%s\n' "$BASIC_USER" "$(openssl passwd -apr1 "$BASIC_PASSWORD")" >"$DIR/common/passwd"
    write_kerberos_files
    start_origin
    start_kdc
    start_winbindd
    chown -R proxy:proxy "$DIR/common"
    start_squid squid-basic $BASIC_PORT basic
    start_squid squid-ntlm $NTLM_PORT ntlm
    start_squid squid-negotiate $NEGOTIATE_PORT negotiate
    start_squid squid-all $ALL_PORT negotiate ntlm basic
    for port in $ORIGIN_PORT $BASIC_PORT $NTLM_PORT $NEGOTIATE_PORT $ALL_PORT; do
      wait_port "$port"
    done
    ;;
  stop)
    stop_peers
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
