#!/bin/sh
# What OpenSSL says about an answer of the CA peers.
# usage: check.sh KIND ANSWER CA_DIR, KIND one of
#   ocsp       the certificate status of the leaf ("...: good")
#   cmp-genm, cmp-ir, cmp-p10cr   the answer's type ("received GENP", ...)
#   tsp        the time-stamp token against the query ("Verification: OK")
set -u
kind=$1 answer=$(realpath "$2") ca=$3
cd "$ca" || exit 2
cmp_check() {
  cmd=$1
  shift
  openssl cmp -cmd "$cmd" -reqin "$cmd.der" -rspin "$answer" -ref 1234 -secret pass:test \
    -recipient "/CN=Test CA" "$@" 2>&1
}
case $kind in
  ocsp)
    openssl ocsp -reqin ocsp.req -respin "$answer" -CAfile ca.crt 2>&1
    openssl ocsp -respin "$answer" -CAfile ca.crt -issuer ca.crt -cert leaf.crt -no_nonce 2>&1 ;;
  cmp-genm) cmp_check genm ;;
  cmp-ir) cmp_check ir -newkey leaf.key -subject "/CN=Test leaf" -certout "$answer.crt"; rm -f "$answer.crt" ;;
  cmp-p10cr) cmp_check p10cr -csr leaf.csr.der -certout "$answer.crt"; rm -f "$answer.crt" ;;
  tsp) openssl ts -verify -queryfile query.tsq -in "$answer" -CAfile ca.crt 2>&1 ;;
  *) echo "unknown kind $kind"; exit 2 ;;
esac
