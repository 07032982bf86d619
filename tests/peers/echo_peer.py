#!/usr/bin/python3
"""HTTP peers that quote the request back, as error pages and misbehaving
proxies do: each listens on one loopback port and answers every request
(several per connection, as long as the client keeps it) by its mode:

  ok         200 with the request as the body
  status407  407 demanding Basic, Negotiate and NTLM, with the request as
             the body
  basic407   407 demanding Basic only, with the request as the body
  status502  502 with the request as the body
  pac=PORT   200 with a PAC script that sends everything to 127.0.0.1:PORT

The quoting body is the request byte for byte (head and body), then, for
every authorization field it held, the value behind the scheme word and
that value decoded from base64: what a page quoting credentials could show.
Every answer has a Content-Length, so the client knows its end.

Usage: echo_peer.py PORT:MODE ...
"""
import base64
import binascii
import socket
import sys
import threading

# A request head larger than this is not one the library sends.
HEAD_LIMIT = 65536
# No test request body comes near this.
BODY_LIMIT = 1 << 20
# A kept connection with no next request is closed after this many seconds.
READ_TIMEOUT = 10

PAC_SCRIPT = b'function FindProxyForURL(url, host) { return "PROXY 127.0.0.1:%d"; }\n'


def read_request(conn, pending):
    """One request from conn; pending holds bytes already read. Returns
    (request, rest) or (None, b"") at the end of the connection."""
    data = pending
    while b"\r\n\r\n" not in data:
        if len(data) > HEAD_LIMIT:
            return data, b""
        chunk = conn.recv(4096)
        if not chunk:
            return (data or None), b""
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
    return head + b"\r\n\r\n" + rest[:length], rest[length:]


def quoted_credentials(request):
    lines = []
    head = request.partition(b"\r\n\r\n")[0]
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if not name.strip().lower().endswith(b"authorization"):
            continue
        token = value.strip().split(b" ", 1)[-1]
        lines.append(b"credentials: " + token)
        try:
            lines.append(b"decoded: " + base64.b64decode(token, validate=True))
        except (binascii.Error, ValueError):
            pass
    return b"".join(line + b"\r\n" for line in lines)


def answer(mode, request):
    extra = b""
    kind = b"text/plain"
    if mode == "ok":
        status = b"200 OK"
    elif mode == "status407":
        status = b"407 Proxy Authentication Required"
        extra = (b"Proxy-Authenticate: Basic realm=\"echo\"\r\n"
                 b"Proxy-Authenticate: Negotiate\r\n"
                 b"Proxy-Authenticate: NTLM\r\n")
    elif mode == "basic407":
        status = b"407 Proxy Authentication Required"
        extra = b"Proxy-Authenticate: Basic realm=\"echo\"\r\n"
    elif mode == "status502":
        status = b"502 Bad Gateway"
    elif mode.startswith("pac="):
        body = PAC_SCRIPT % int(mode[4:])
        return (b"HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig"
                b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
    else:
        return None
    body = request + quoted_credentials(request)
    return (b"HTTP/1.1 " + status + b"\r\n" + extra + b"Content-Type: " + kind +
            b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def serve(conn, mode):
    with conn:
        conn.settimeout(READ_TIMEOUT)
        pending = b""
        while True:
            try:
                request, pending = read_request(conn, pending)
            except OSError:
                return
            if request is None:
                return
            reply = answer(mode, request)
            if reply is None:
                return
            try:
                conn.sendall(reply)
            except OSError:
                return


def listen(listener):
    port, mode = listener.split(":", 1)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(port)))
    server.listen(16)

    def loop():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=serve, args=(conn, mode), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()


def main():
    for listener in sys.argv[1:]:
        listen(listener)
    threading.Event().wait()


if __name__ == "__main__":
    main()
