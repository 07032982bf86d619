#!/usr/bin/env bash
# Certificate-authority peers on loopback, for service requests, GET and POST:
#   23260  nginx front: services/ocsp/, services/cmp/, services/tsp/, json/,
#          echo/, static/ (downloads), pac/ (PAC scripts), stream/, fail/ (500),
#          id/ (the X-Request-ID back)
#   23261  OpenSSL's OCSP responder     23262  OpenSSL's CMP mock server
#   23263  Squid                        23265  Squid demanding Basic credentials
#   23266  recording peer: answers with the request's own bytes (recorder.py)
#   23267  streaming backend behind nginx's stream/ (stream.py)
#   23268  checker: OpenSSL's verdict on an answer (check.py, check.sh)
#   23269  nothing listens: connections are refused
# The time-stamp authority is a CGI (tsa.cgi) behind nginx and fcgiwrap.
# "start DIR" makes a throwaway CA, the request files and the downloads in
# DIR, starts everything and writes DIR/peers.env (shell variables naming
# what it made); "stop DIR" stops everything it started.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
peer_args "$@"

FRONT_PORT=23260
OCSP_PORT=23261
CMP_PORT=23262
SQUID_PORT=23263
SQUID_AUTH_PORT=23265
RECORDER_PORT=23266
STREAM_PORT=23267
CHECK_PORT=23268
REFUSED_PORT=23269

SQUID_USER=caclient
SQUID_PASSWORD='s3cret-Pass'
# Shared secret and reference of the CMP mock server (password-based MAC).
CMP_REF=1234
CMP_SECRET=pass:test
CRL_SIZE=$((40 * 1024 * 1024))
BIG_SIZE=$((256 * 1024 * 1024))

PYTHON=/usr/bin/python3
FILES=$here/ca
PAC_SCRIPTS=$here/../pac/road
CA=$DIR/ca

# fill TEMPLATE OUT: writes TEMPLATE with every @NAME@ replaced by $NAME.
fill() {
  local name script=()
  for name in DIR FRONT_PORT OCSP_PORT CMP_PORT SQUID_PORT SQUID_AUTH_PORT STREAM_PORT \
              ECHO_SO FCGI_PARAMS SQUID_HELPERS EFFECTIVE_USER; do
    script+=(-e "s|@$name@|${!name}|g")
  done
  sed "${script[@]}" "$1" >"$2"
}

make_ca() {
  mkdir -p "$CA"
  cd "$CA"
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
  openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.crt -days 3650 \
    -config "$FILES/ca.cnf" -extensions ca_ext 2>/dev/null
  local n
  for n in leaf ocsp tsa; do
    openssl req -new "${ec[@]}" -keyout $n.key -out $n.csr -subj "/CN=Test $n" 2>/dev/null
    openssl x509 -req -in $n.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 3650 \
      -extfile "$FILES/ca.cnf" -extensions ${n}_ext -out $n.crt 2>/dev/null
  done
  openssl req -in leaf.csr -outform DER -out leaf.csr.der
  # The responder's database: one TAB-separated line per certificate.
  for n in leaf ocsp; do
    printf 'V\t%s\t\t%s\tunknown\t%s\n' \
      "$(date -u -d "$(openssl x509 -in $n.crt -noout -enddate | cut -d= -f2)" +%y%m%d%H%M%SZ)" \
      "$(openssl x509 -in $n.crt -noout -serial | cut -d= -f2)" \
      "$(openssl x509 -in $n.crt -noout -subject -nameopt compat | sed 's/^subject=//')"
  done >index.txt
  cd - >/dev/null
}

make_requests() {
  cd "$CA"
  openssl ocsp -issuer ca.crt -cert leaf.crt -reqout ocsp.req >/dev/null
  # CMP messages, made against OpenSSL's in-process mock server.
  local cmp=(-use_mock_srv -srv_ref $CMP_REF -srv_secret $CMP_SECRET -rsp_cert leaf.crt
             -grant_implicitconf -ref $CMP_REF -secret $CMP_SECRET -recipient "/CN=Test CA")
  openssl cmp -cmd genm "${cmp[@]}" -reqout genm.der >/dev/null 2>&1
  openssl cmp -cmd ir "${cmp[@]}" -newkey leaf.key -subject "/CN=Test leaf" -implicit_confirm \
    -reqout ir.der -certout made-ir.crt >/dev/null 2>&1
  openssl cmp -cmd p10cr "${cmp[@]}" -csr leaf.csr.der -implicit_confirm \
    -reqout p10cr.der -certout made-p10cr.crt >/dev/null 2>&1
  printf 'A document to be stamped by the test authority.\n' >query.txt
  openssl ts -query -data query.txt -cert -sha256 -out query.tsq 2>/dev/null
  printf '{"subject":"Test leaf","action":"status"}' >request.json
  cd - >/dev/null
}

make_downloads() {
  mkdir -p "$DIR/www/static" "$DIR/www/pac"
  openssl rand -out "$DIR/www/static/crl.bin" $CRL_SIZE
  openssl rand -out "$DIR/www/static/big.bin" $BIG_SIZE
  cp "$PAC_SCRIPTS/proxy.pac" "$PAC_SCRIPTS/auth.pac" "$DIR/www/pac/"
}

start_ocsp_and_cmp() {
  # -ignore_err: without it the responder exits after its first bad request.
  run_bg ocsp "$CA" openssl ocsp -index index.txt -port $OCSP_PORT -rsigner ocsp.crt \
    -rkey ocsp.key -CA ca.crt -ignore_err
  run_bg cmp "$CA" openssl cmp -port $CMP_PORT -srv_ref $CMP_REF -srv_secret $CMP_SECRET \
    -rsp_cert leaf.crt -grant_implicitconf
}

start_tsa() {
  mkdir -p "$DIR/tsa"
  cp "$CA/tsa.crt" "$CA/tsa.key" "$CA/ca.crt" "$DIR/tsa/"
  echo 01 >"$DIR/tsa/tsaserial"
  fill "$FILES/tsa.cnf" "$DIR/tsa/tsa.cnf"
  cp "$FILES/tsa.cgi" "$DIR/tsa/tsa.cgi"
  chmod +x "$DIR/tsa/tsa.cgi"
  rm -f "$DIR/fcgiwrap.sock"
  run_bg fcgiwrap "$DIR" fcgiwrap -s "unix:$DIR/fcgiwrap.sock"
}

start_nginx() {
  mkdir -p "$DIR/ngx/tmp"
  fill "$FILES/nginx.conf" "$DIR/ngx/nginx.conf"
  run_nginx "$DIR/ngx"
}

start_squid() {
  mkdir -p "$DIR/squid"
  printf '%s:%s\n' "$SQUID_USER" "$(openssl passwd -apr1 "$SQUID_PASSWORD")" >"$DIR/squid/passwd"
  fill "$FILES/squid.conf" "$DIR/squid/squid.conf"
  # Started as root, Squid drops to the user proxy, which must own its files.
  [ "$(id -u)" != 0 ] || chown -R proxy:proxy "$DIR/squid"
  run_bg squid "$DIR/squid" squid -N -n "$(squid_instance ca)" -f "$DIR/squid/squid.conf"
}

start_scripted() {
  run_bg recorder "$DIR" "$PYTHON" "$FILES/recorder.py" $RECORDER_PORT
  run_bg stream "$DIR" "$PYTHON" "$FILES/stream.py" $STREAM_PORT "$DIR/www/static"
  run_bg check "$DIR" "$PYTHON" "$FILES/check.py" $CHECK_PORT "$FILES/check.sh" "$CA"
}

write_env() {
  {
    local name
    for name in FRONT_PORT OCSP_PORT CMP_PORT SQUID_PORT SQUID_AUTH_PORT RECORDER_PORT \
                STREAM_PORT CHECK_PORT REFUSED_PORT SQUID_USER SQUID_PASSWORD CMP_REF \
                CMP_SECRET CRL_SIZE BIG_SIZE; do
      printf 'CA_%s=%q\n' "$name" "${!name}"
    done
    printf 'CA_DIR=%q\n' "$CA"
    printf 'CA_CHECK=%q\n' "$FILES/check.sh"
    printf 'CA_CERT=%q\n' "$CA/ca.crt"
    printf 'CA_LEAF_CERT=%q\n' "$CA/leaf.crt"
    printf 'CA_OCSP_REQUEST=%q\n' "$CA/ocsp.req"
    printf 'CA_CMP_GENM=%q\n' "$CA/genm.der"
    printf 'CA_CMP_IR=%q\n' "$CA/ir.der"
    printf 'CA_CMP_P10CR=%q\n' "$CA/p10cr.der"
    printf 'CA_TSP_QUERY=%q\n' "$CA/query.tsq"
    printf 'CA_TSP_DATA=%q\n' "$CA/query.txt"
    printf 'CA_JSON_REQUEST=%q\n' "$CA/request.json"
    printf 'CA_SERVER=%q\n' "127.0.0.1:$FRONT_PORT"
    printf 'CA_REFUSED_SERVER=%q\n' "127.0.0.1:$REFUSED_PORT"
    printf 'CA_PAC_URL=%q\n' "http://127.0.0.1:$FRONT_PORT/pac/proxy.pac"
    printf 'CA_AUTH_PAC_URL=%q\n' "http://127.0.0.1:$FRONT_PORT/pac/auth.pac"
    printf 'CA_CRL_FILE=%q\n' "$DIR/www/static/crl.bin"
    printf 'CA_CRL_URL=%q\n' "http://127.0.0.1:$FRONT_PORT/static/crl.bin"
    printf 'CA_BIG_FILE=%q\n' "$DIR/www/static/big.bin"
    printf 'CA_BIG_URL=%q\n' "http://127.0.0.1:$FRONT_PORT/static/big.bin"
    printf 'CA_STREAM_URL=%q\n' "http://127.0.0.1:$FRONT_PORT/stream/crl.bin"
  } >"$DIR/peers.env.tmp"
  mv "$DIR/peers.env.tmp" "$DIR/peers.env"
}

stop_peers() {
  [ -d "$DIR" ] || return 0
  stop_all
  # The downloads are hundreds of MB: nothing needs them once the peers are gone.
  rm -rf "$DIR/fcgiwrap.sock" "$DIR/peers.env" "$DIR/www/static"
}

case $action in
  start)
    stop_peers
    rm -rf "$DIR"
    open_dir "$DIR"
    DIR=$(cd "$DIR" && pwd)
    PEER_DIR=$DIR
    CA=$DIR/ca
    trap 'stop_peers' ERR
    ECHO_SO=$(dpkg -L libnginx-mod-http-echo | grep '\.so$' | head -n1)
    FCGI_PARAMS=$(dpkg -L nginx-common | grep '/fastcgi_params$' | head -n1)
    SQUID_HELPERS=$(dirname "$(dpkg -L squid | grep '/basic_ncsa_auth$' | head -n1)")
    EFFECTIVE_USER=
    [ "$(id -u)" != 0 ] || EFFECTIVE_USER='cache_effective_user proxy'

    require_free_ports "ca" $FRONT_PORT $OCSP_PORT $CMP_PORT $SQUID_PORT $SQUID_AUTH_PORT \
      $RECORDER_PORT $STREAM_PORT $CHECK_PORT $REFUSED_PORT || exit 1

    make_ca
    make_requests &
    requests=$!
    make_downloads &
    downloads=$!
    start_ocsp_and_cmp
    start_tsa
    wait "$requests"
    wait "$downloads"
    start_nginx
    start_squid
    start_scripted
    for port in $FRONT_PORT $OCSP_PORT $CMP_PORT $SQUID_PORT $SQUID_AUTH_PORT \
                $RECORDER_PORT $STREAM_PORT $CHECK_PORT; do
      wait_port "$port"
    done
    write_env
    ;;
  stop)
    stop_peers
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
