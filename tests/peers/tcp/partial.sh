#!/bin/sh
# Announces 10 bytes, sends 3 and closes.
. "$(dirname "$0")/frame.sh"
read_frame >/dev/null
printf '\012\000\000\000abc'
