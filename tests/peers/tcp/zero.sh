#!/bin/sh
# Answers every request with a frame of length 0.
. "$(dirname "$0")/frame.sh"
read_frame >/dev/null
printf '\000\000\000\000'
