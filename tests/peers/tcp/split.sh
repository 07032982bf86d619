#!/bin/sh
# Answers "abcde" in three writes, the length field itself split, so that the
# client has to receive more than once.
. "$(dirname "$0")/frame.sh"
read_frame >/dev/null
printf '\005\000'; sleep 0.2
printf '\000\000ab'; sleep 0.2
printf 'cde'
