#!/bin/sh
# Reads the request frame and closes without an answer.
. "$(dirname "$0")/frame.sh"
read_frame >/dev/null
