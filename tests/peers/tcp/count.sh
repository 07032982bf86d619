#!/bin/sh
# Answers "got N extra E": N is the payload length the request frame
# announced (its payload read whole), E the bytes that followed the frame
# within 0.3 s (0 or 1). Shows what a client sent and that it then waited.
. "$(dirname "$0")/frame.sh"
n=$(read_frame)
extra=$(timeout 0.3 head -c 1 | wc -c)
write_frame "got $n extra $extra"
