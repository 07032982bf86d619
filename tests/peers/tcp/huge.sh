#!/bin/sh
# Announces 4 GiB - 1 bytes, sends 3 and closes.
. "$(dirname "$0")/frame.sh"
read_frame >/dev/null
printf '\377\377\377\377abc'
