#!/usr/bin/python3
"""A scripted HTTP peer for the exchange tests, on one loopback port.

The request path names what the peer answers, so that a test states its
canned response in the request it sends (absolute or origin form alike):

  /raw?data=BYTES[&split=O1,O2..][&keep=1]
      sends BYTES (percent-encoded, any bytes) exactly, pausing briefly at
      the given offsets so that they reach the client in separate pieces;
      then closes, or reads the next request when keep=1
  /echo[?linger=MS]
      answers 200 with the request bytes as received (head, body and
      whatever else arrives within MS milliseconds) as the body
  /conn
      answers 200 "CONNECTION/REQUEST": the connection's ordinal since the
      peer started and the request's ordinal on that connection; keeps open
  /close
      closes without sending a byte
  /hold?body=TEXT
      answers 200 TEXT with no length and keeps the connection open
      (closes after 30 s)
  /slow?ms=N
      waits N milliseconds, then answers 200 "slow"
  /big?size=N[&chunked=1][&piece=P][&status=S]
      answers S (200) "Pattern" with N pattern bytes (byte i is pattern_byte(i % 65521)),
      with Content-Length or chunked in chunks of irregular sizes, written to
      the socket in pieces of irregular sizes near P
  /stream?size=N
      HTTP/1.0 200 with N pattern bytes, no length, then close
  /cut?size=N[&announce=M][&chunked=1][&status=S][&bad=1]
      a large answer cut short: S (200) with a Content-Length of M (or
      chunked), N pattern bytes (in chunks), with bad=1 then a chunk-size
      line that is no size; then closes

Usage: scripted_http.py PORT
"""
import socket
import sys
import threading
import time
import urllib.parse

PATTERN_PERIOD = 65521  # a prime, so it never lines up with buffer sizes
HEAD_LIMIT = 1 << 20
HOLD_SECONDS = 30
PIECE_PAUSE = 0.02
DRAIN_SECONDS = 2


def pattern_byte(k):
    return (k * 131 + ((k * k) >> 7) + 17) & 0xFF


PATTERN = bytes(pattern_byte(k) for k in range(PATTERN_PERIOD))


def pattern(size):
    whole, rest = divmod(size, PATTERN_PERIOD)
    return PATTERN * whole + PATTERN[:rest]


counter_lock = threading.Lock()
connections = 0


def next_connection():
    global connections
    with counter_lock:
        connections += 1
        return connections


def parse_query(query):
    params = {}
    for item in query.split(b"&"):
        if not item:
            continue
        name, _, value = item.partition(b"=")
        params[name.decode("ascii", "replace")] = urllib.parse.unquote_to_bytes(value)
    return params


def split_target(target):
    if target.lower().startswith(b"http://"):
        rest = target[7:]
        slash = rest.find(b"/")
        target = rest[slash:] if slash >= 0 else b"/"
    path, _, query = target.partition(b"?")
    # "/stream/" (as nginx passes it on) names the same case as "/stream".
    path = path.rstrip(b"/") or b"/"
    return path.decode("ascii", "replace"), parse_query(query)


def content_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            try:
                return max(0, int(value.strip()))
            except ValueError:
                return 0
    return 0


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.pending = b""
        self.ordinal = next_connection()
        self.requests = 0

    def read_request(self):
        """(head, body) of the next request, or None when the client is gone."""
        while b"\r\n\r\n" not in self.pending:
            if len(self.pending) > HEAD_LIMIT:
                return None
            data = self.sock.recv(65536)
            if not data:
                return None
            self.pending += data
        end = self.pending.index(b"\r\n\r\n") + 4
        head, self.pending = self.pending[:end], self.pending[end:]
        want = content_length(head)
        while len(self.pending) < want:
            data = self.sock.recv(65536)
            if not data:
                break
            self.pending += data
        body, self.pending = self.pending[:want], self.pending[want:]
        return head, body

    def linger(self, seconds):
        """Whatever else the client sends within seconds."""
        deadline = time.monotonic() + seconds
        extra = self.pending
        self.pending = b""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return extra
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return extra
            finally:
                self.sock.settimeout(None)
            if not data:
                return extra
            extra += data

    def send_pieces(self, data, offsets):
        start = 0
        for offset in sorted(o for o in offsets if 0 < o < len(data)):
            self.sock.sendall(data[start:offset])
            time.sleep(PIECE_PAUSE)
            start = offset
        self.sock.sendall(data[start:])


def answer(body, status=b"200 OK", extra=b""):
    return (b"HTTP/1.1 " + status + b"\r\nContent-Length: " + str(len(body)).encode() +
            b"\r\n" + extra + b"\r\n" + body)


def irregular(size_near):
    """An endless walk of sizes around size_near, never a power of two."""
    steps = (1, 3, 7, 2, 5, 11, 4, 13)
    i = 0
    while True:
        yield max(1, size_near // steps[i % len(steps)] + steps[(i + 3) % len(steps)])
        i += 1


def send_big(conn, size, chunked, piece, status):
    body = memoryview(pattern(size))
    head = b"HTTP/1.1 %d Pattern\r\n" % status
    head += b"Transfer-Encoding: chunked\r\n\r\n" if chunked else (
        b"Content-Length: " + str(size).encode() + b"\r\n\r\n")
    conn.sock.sendall(head)
    pieces = irregular(piece)
    if not chunked:
        at = 0
        while at < size:
            n = next(pieces)
            conn.sock.sendall(body[at:at + n])
            at += n
        return
    sizes = irregular(piece * 3)
    at = 0
    while at < size:
        n = min(next(sizes), size - at)
        frame = b"%x\r\n" % n + bytes(body[at:at + n]) + b"\r\n"
        # Frames are cut at irregular places too: inside the size line, the
        # data or the line end.
        cut = next(pieces) % len(frame)
        conn.sock.sendall(frame[:cut])
        conn.sock.sendall(frame[cut:])
        at += n
    conn.sock.sendall(b"0\r\n\r\n")


def send_cut(conn, size, announce, chunked, status, bad):
    body = pattern(size)
    head = b"HTTP/1.1 %d Cut\r\n" % status
    head += b"Transfer-Encoding: chunked\r\n\r\n" if chunked else (
        b"Content-Length: %d\r\n\r\n" % announce)
    conn.sock.sendall(head)
    if not chunked:
        conn.sock.sendall(body)
        return
    for at in range(0, size, 100000):
        piece = body[at:at + 100000]
        conn.sock.sendall(b"%x\r\n" % len(piece) + piece + b"\r\n")
    if bad:
        conn.sock.sendall(b"zz\r\n")


def number(params, name, default):
    try:
        return int(params.get(name, str(default).encode()))
    except ValueError:
        return default


def serve_one(conn, head, body):
    """Answers one request; True to read another on the same connection."""
    target = head.split(b"\r\n", 1)[0].split(b" ")
    path, params = split_target(target[1] if len(target) > 1 else b"/")
    conn.requests += 1
    if path == "/raw":
        offsets = [int(o) for o in params.get("split", b"").split(b",") if o.strip()]
        conn.send_pieces(params.get("data", b""), offsets)
        return params.get("keep") == b"1"
    if path == "/echo":
        received = head + body + conn.linger(number(params, "linger", 200) / 1000.0)
        conn.sock.sendall(answer(received))
        return False
    if path == "/conn":
        conn.sock.sendall(answer(b"%d/%d" % (conn.ordinal, conn.requests)))
        return True
    if path == "/close":
        return False
    if path == "/hold":
        conn.sock.sendall(b"HTTP/1.1 200 OK\r\n\r\n" + params.get("body", b"held"))
        conn.sock.settimeout(HOLD_SECONDS)
        try:
            while conn.sock.recv(65536):
                pass
        except (socket.timeout, OSError):
            pass
        return False
    if path == "/slow":
        time.sleep(number(params, "ms", 0) / 1000.0)
        conn.sock.sendall(answer(b"slow"))
        return False
    if path == "/big":
        send_big(conn, number(params, "size", 0), params.get("chunked") == b"1",
                 number(params, "piece", 4000), number(params, "status", 200))
        return True
    if path == "/cut":
        size = number(params, "size", 0)
        send_cut(conn, size, number(params, "announce", size * 2),
                 params.get("chunked") == b"1", number(params, "status", 200),
                 params.get("bad") == b"1")
        return False
    if path == "/stream":
        conn.sock.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
        body = memoryview(pattern(number(params, "size", 0)))
        for at in range(0, len(body), 65536):
            conn.sock.sendall(body[at:at + 65536])
        return False
    conn.sock.sendall(answer(b"no such case: " + path.encode(), b"404 Not Found"))
    return False


def close_gently(sock):
    """FIN first, then drain: closing with unread bytes (the CR LF behind a
    direct post's body, say) would send a reset that can cost the client the
    answer it has not read yet."""
    try:
        sock.shutdown(socket.SHUT_WR)
        sock.settimeout(DRAIN_SECONDS)
        while sock.recv(65536):
            pass
    except OSError:
        pass
    sock.close()


def handle(sock):
    conn = Connection(sock)
    try:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while True:
            request = conn.read_request()
            if request is None or not serve_one(conn, *request):
                break
    except OSError:
        pass
    finally:
        close_gently(sock)


def main():
    port = int(sys.argv[1])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(64)
    while True:
        sock, _ = listener.accept()
        threading.Thread(target=handle, args=(sock,), daemon=True).start()


if __name__ == "__main__":
    main()
