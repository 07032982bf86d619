"""Scripted HTTP peers for the PAC road: each listens on one loopback port,
appends every request it reads (head and body, byte for byte) to
DIR/NAME.requests before it answers, and answers by its mode:

  ok         200 with the body "NAME", then close
  status500  500 with a short body, then close
  close      close without sending a byte
  file=PATH  200 with the bytes of PATH as a PAC script, then close

Usage: pacroad_peer.py DIR PORT:NAME:MODE ...
"""
import os
import socket
import sys
import threading

# A request head larger than this is not one the library sends.
HEAD_LIMIT = 65536
# No test request body comes near this.
BODY_LIMIT = 1 << 20
# A client that stops sending is dropped after this many seconds.
READ_TIMEOUT = 10


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        if len(data) > HEAD_LIMIT:
            return data
        chunk = conn.recv(4096)
        if not chunk:
            return data
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = min(int(value.strip() or 0), BODY_LIMIT)
    while len(rest) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        rest += chunk
    return head + b"\r\n\r\n" + rest


def answer(name, mode):
    if mode == "ok":
        body = name.encode()
        status = b"200 OK"
        kind = b"text/plain"
    elif mode == "status500":
        body = b"proxy failure"
        status = b"500 Internal Server Error"
        kind = b"text/plain"
    elif mode.startswith("file="):
        with open(mode[5:], "rb") as f:
            body = f.read()
        status = b"200 OK"
        kind = b"application/x-ns-proxy-autoconfig"
    else:
        return None
    return (b"HTTP/1.1 " + status + b"\r\nContent-Type: " + kind +
            b"\r\nContent-Length: " + str(len(body)).encode() +
            b"\r\nConnection: close\r\n\r\n" + body)


def serve_one(conn, record, name, mode, lock):
    with conn:
        conn.settimeout(READ_TIMEOUT)
        try:
            request = read_request(conn)
        except OSError:
            return
        if not request:
            return
        with lock:
            with open(record, "ab") as f:
                f.write(request)
        reply = answer(name, mode)
        if reply is not None:
            try:
                conn.sendall(reply)
            except OSError:
                pass


def listen(directory, listener):
    port, name, mode = listener.split(":", 2)
    record = os.path.join(directory, name + ".requests")
    open(record, "wb").close()
    lock = threading.Lock()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(port)))
    server.listen(16)

    def loop():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=serve_one, args=(conn, record, name, mode, lock),
                             daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()


def main():
    directory = sys.argv[1]
    for listener in sys.argv[2:]:
        listen(directory, listener)
    threading.Event().wait()


if __name__ == "__main__":
    main()
