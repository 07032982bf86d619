#!/bin/sh
# A time-stamp authority as a CGI: the query is the request body, the reply
# is what "openssl ts -reply" makes of it. nginx names the config.
t=$(mktemp -d)
head -c "${CONTENT_LENGTH:-0}" >"$t/q"
if openssl ts -reply -config "$TSA_CONFIG" -queryfile "$t/q" -out "$t/r" 2>"$t/e"; then
  printf 'Content-Type: application/timestamp-reply\r\nContent-Length: %s\r\n\r\n' "$(stat -c %s "$t/r")"
  cat "$t/r"
else
  printf 'Status: 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\n'
  cat "$t/e"
fi
rm -rf "$t"
