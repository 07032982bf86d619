# Sourced by the scripted frame peers. Standard input and output are the
# connection (socat EXEC).

# read_frame: reads one request frame whole and prints its payload length.
# head -c reads exactly what it is asked for, so nothing beyond the frame
# is taken from the connection.
read_frame() {
  n=$(head -c 4 | od -An -tu4 | tr -d ' ')
  [ -n "$n" ] || n=0
  if [ "$n" -gt 0 ]; then head -c "$n" >/dev/null; fi
  echo "$n"
}

# write_frame TEXT: answers TEXT (shorter than 256 bytes) as one frame.
write_frame() {
  printf "\\$(printf %03o ${#1})\\000\\000\\000%s" "$1"
}
