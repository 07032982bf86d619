#!/usr/bin/python3
"""A hostile peer: answers that break the rules of HTTP and of the frame
format, and PAC scripts that try to outlast or outgrow their evaluation.

HTTP port (origin, proxy and PAC server at once; absolute and origin form;
on 127.0.0.1 and on ::1):
  /case/NAME   the answer named NAME (CASES below)
  /pac/NAME    the PAC script named NAME (SCRIPTS below), with its length
Frame port: the request frame's payload names the answer (FRAMES below).

Every accepted connection adds one line (the port) to DIR/connections.log
as it is accepted, before anything is read, so that a test can tell that a
request never reached the wire.

Usage: hostile_peer.py DIR HTTP_PORT FRAME_PORT
"""
import os
import socket
import struct
import sys
import threading
import time

HEAD_LIMIT = 1 << 20
# A client that stops talking is dropped after this many seconds.
READ_TIMEOUT = 30
# How long a connection that is "held open" stays open.
HOLD_SECONDS = 30
MiB = 1 << 20

log_lock = threading.Lock()
log_path = None


def log_connection(port):
    with log_lock:
        with open(log_path, "a") as log:
            log.write("%d\n" % port)


def read_head(sock, pending):
    while b"\r\n\r\n" not in pending:
        if len(pending) > HEAD_LIMIT:
            return None, pending
        data = sock.recv(65536)
        if not data:
            return None, pending
        pending += data
    end = pending.index(b"\r\n\r\n") + 4
    return pending[:end], pending[end:]


def request_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            try:
                return max(0, int(value.strip()))
            except ValueError:
                return 0
    return 0


def read_request(sock, pending):
    """(request bytes, what follows) or (None, ...) when the client is gone."""
    head, pending = read_head(sock, pending)
    if head is None:
        return None, pending
    want = request_length(head)
    while len(pending) < want:
        data = sock.recv(65536)
        if not data:
            break
        pending += data
    return head + pending[:want], pending[want:]


def target_of(request):
    line = request.split(b"\r\n", 1)[0].split(b" ")
    target = line[1] if len(line) > 1 else b"/"
    if target.lower().startswith(b"http://"):
        slash = target.find(b"/", 7)
        target = target[slash:] if slash >= 0 else b"/"
    return target.split(b"?", 1)[0].decode("ascii", "replace")


def answer(status, body, extra=b""):
    return (b"HTTP/1.1 " + status + b"\r\nContent-Length: %d\r\n" % len(body) + extra +
            b"\r\n" + body)


# Answers: each writes to the socket and returns what happens next:
# KEEP (read another request), CLOSE (FIN after draining), RESET (RST),
# HOLD (keep the connection open, silent, until the client goes).
KEEP, CLOSE, RESET, HOLD = range(4)


def fixed(data, after=CLOSE):
    def send(sock, request):
        sock.sendall(data)
        return after
    return send


def echo(status, extra=b""):
    def send(sock, request):
        sock.sendall(answer(status, request, extra))
        return KEEP
    return send


def pieces(*parts, after=CLOSE):
    """Sends parts one after another, pausing between them, so that the
    client sees them in separate receives."""
    def send(sock, request):
        for part in parts:
            sock.sendall(part)
            time.sleep(0.05)
        return after
    return send


def ntlm_challenge(token):
    return fixed(answer(b"407 Proxy Authentication Required", b"denied",
                        b"Proxy-Authenticate: NTLM " + token + b"\r\n"), KEEP)


def many_challenges(count):
    fields = b"".join(b"Proxy-Authenticate: Scheme%d token%d\r\n" % (i, i)
                      for i in range(count - 2))
    fields += b"Proxy-Authenticate: Basic realm=\"hostile\"\r\n"
    fields += b"Proxy-Authenticate: NTLM\r\n"
    return fixed(answer(b"407 Proxy Authentication Required", b"denied", fields), KEEP)


STATUS_200 = b"HTTP/1.1 200 OK\r\n"
TEN = b"0123456789"
LONG_LINE = b"X-Long: " + b"h" * (10 * MiB)
NUL_FIELD = b"X-Nul: a\0b\0\0c\r\n"


def large_base64(size):
    unit = b"TlRMTVNTUAACAAAA"
    return unit * (size // len(unit))


CASES = {
    "ok": fixed(answer(b"200 OK", b"hostile ok")),
    # Lengths.
    "cl-zeros": fixed(STATUS_200 + b"Content-Length: 000000001000\r\n\r\n" + b"z" * 1000, KEEP),
    "cl-11-digits": fixed(STATUS_200 + b"Content-Length: 99999999999\r\n\r\n" + TEN),
    "cl-20-digits": fixed(STATUS_200 + b"Content-Length: 18446744073709551616\r\n\r\n" + TEN),
    "cl-2gib": fixed(STATUS_200 + b"Content-Length: 2147483648\r\n\r\n" + TEN),
    "cl-max": fixed(STATUS_200 + b"Content-Length: 2147483647\r\n\r\n" + TEN),
    "cl-256m": fixed(STATUS_200 + b"Content-Length: 268435000\r\n\r\n" + b"m" * (70 * 1024)),
    "cl-negative": fixed(STATUS_200 + b"Content-Length: -5\r\n\r\nhello"),
    "cl-text": fixed(STATUS_200 + b"Content-Length: abc\r\n\r\nhello"),
    # Chunk sizes.
    "chunk-9-digits": fixed(STATUS_200 + b"Transfer-Encoding: chunked\r\n\r\n"
                            b"000000010\r\n" + b"c" * 16 + b"\r\n0\r\n\r\n", KEEP),
    "chunk-100-zeros": fixed(STATUS_200 + b"Transfer-Encoding: chunked\r\n\r\n" +
                             b"0" * 100 + b"5\r\nfives\r\n0\r\n\r\n", KEEP),
    "chunk-16-f": fixed(STATUS_200 + b"Transfer-Encoding: chunked\r\n\r\n"
                        b"ffffffffffffffff\r\n" + TEN),
    "chunk-8-f": fixed(STATUS_200 + b"Transfer-Encoding: chunked\r\n\r\n"
                       b"ffffffff\r\n" + b"f" * (70 * 1024)),
    # Heads.
    "head-10mb-closed": fixed(STATUS_200 + LONG_LINE),
    "head-10mb-held": fixed(STATUS_200 + LONG_LINE + b"\r\nContent-Length: 2\r\n\r\nok", HOLD),
    "head-100k-lines": fixed(STATUS_200 + b"".join(b"X-Line-%d: v\r\n" % i
                                                   for i in range(100000)) +
                             b"Content-Length: 2\r\n\r\nok", KEEP),
    "head-nul-field": fixed(STATUS_200 + NUL_FIELD + b"Content-Length: 2\r\n\r\nok", KEEP),
    "head-nul-status": fixed(b"HTTP/1.1\0200 OK\r\nContent-Length: 2\r\n\r\nok"),
    "http09": fixed(b"<html>an answer without a status line</html>\n"),
    "lf-only": fixed(b"HTTP/1.1 200 OK\nContent-Length: 2\n\nok"),
    "status-only": fixed(STATUS_200),
    "reset-mid-body": pieces(STATUS_200 + b"Content-Length: 100000\r\n\r\n", b"r" * 30000,
                             after=RESET),
    # Authentication demands.
    "401": fixed(answer(b"401 Unauthorized", b"who",
                        b"WWW-Authenticate: Basic realm=\"hostile\"\r\n"), KEEP),
    "407-none": fixed(answer(b"407 Proxy Authentication Required", b"who"), KEEP),
    "407-ntlm-broken": ntlm_challenge(b"TlRMTVNTUAACAAAAAAAAAAAA"),
    "407-ntlm-not-base64": ntlm_challenge(b"!!**%%\x01\x7f\xff&&not base64 at all"),
    "407-ntlm-4mb": ntlm_challenge(large_base64(4 * MiB)),
    "407-1000-fields": many_challenges(1000),
    "407-256m": fixed(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                      b"Proxy-Authenticate: Basic realm=\"hostile\"\r\n"
                      b"Content-Length: 268435000\r\n\r\n" + b"p" * (70 * 1024)),
    # A proxy or server quoting the request back, credentials and all.
    "echo-200": echo(b"200 OK"),
    "echo-407": echo(b"407 Proxy Authentication Required",
                     b"Proxy-Authenticate: Basic realm=\"hostile\"\r\n"),
    "echo-502": echo(b"502 Bad Gateway"),
}


def script(body):
    return b"function FindProxyForURL(url, host) {\n" + body + b"\n}\n"


HTTP_PORT = 0


def proxies(count):
    refused = b"PROXY 127.0.0.1:23398; " * (count - 1)
    return b"return \"" + refused + b"PROXY 127.0.0.1:%d\";" % HTTP_PORT


def make_scripts():
    # A syntax error on the first line, then 50 MB the compiler never reaches.
    broken = b"var = ;\n/*" + b"c" * (50 * MiB) + b"*/\n"
    return {
        "direct": script(b"return \"DIRECT\";"),
        "shexp": script(b"var s = 'a'; while (s.length < 4194304) s += s;\n"
                        b"var p = 'a'; while (p.length < 40960) p += p;\n"
                        b"return shExpMatch(s, '*' + p + 'b') ? 'DIRECT' : 'DIRECT';"),
        "loop": script(b"for (;;) {}"),
        "loop-top": b"while (true) {}\n" + script(b"return \"DIRECT\";"),
        "alloc": script(b"var all = []; for (;;) all.push(new Array(100000).join('x') + all.length);"),
        "join-huge": script(b"return new Array(1 << 28).join('ab');"),
        "regex": script(b"var a = 'a'; while (a.length < 64) a += 'a';\n"
                        b"return /^(a+)+$/.test(a + 'b') ? 'DIRECT' : 'DIRECT';"),
        "tostring-throws": script(b"return { toString: function () { throw new Error('no'); } };"),
        "proxies-10000": script(proxies(10000)),
        "empty-answer": script(b"return '';"),
        # This peer again, on ::1, by its literal; and literals that are
        # not whole, which must never reach a connection.
        "proxy-v6": script(b"return \"PROXY [::1]:%d\";" % HTTP_PORT),
        "proxy-v6-unclosed": script(b"return \"PROXY [::1:%d\";" % HTTP_PORT),
        "proxy-v6-zone": script(b"return \"PROXY [::1%%1]:%d; DIRECT\";" % HTTP_PORT),
        "compile-50mb": broken,
    }


# Scripts that recurse deep on the native stack, shared with the unit tests.
STACK_FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pac", "evaluator")
STACK_SCRIPTS = ["stack_regexp_groups", "stack_regexp_5000", "stack_regexp_loop",
                 "stack_helper_tostring", "stack_nested_functions"]


def stack_scripts():
    scripts = {}
    for name in STACK_SCRIPTS:
        with open(os.path.join(STACK_FIXTURES, name + ".js"), "rb") as fixture:
            scripts[name.replace("_", "-")] = fixture.read()
    return scripts


SCRIPTS = {}


def serve_script(sock, name):
    body = SCRIPTS.get(name)
    if body is None:
        sock.sendall(answer(b"404 Not Found", b"no such script"))
        return CLOSE
    sock.sendall(answer(b"200 OK", body, b"Content-Type: application/x-ns-proxy-autoconfig\r\n"))
    return CLOSE


def close_gently(sock):
    try:
        sock.shutdown(socket.SHUT_WR)
        sock.settimeout(2)
        while sock.recv(65536):
            pass
    except OSError:
        pass
    sock.close()


def finish(sock, how):
    if how == RESET:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
        return
    if how == HOLD:
        sock.settimeout(HOLD_SECONDS)
        try:
            while sock.recv(65536):
                pass
        except OSError:
            pass
    close_gently(sock)


def first_bytes(sock):
    sock.settimeout(READ_TIMEOUT)
    try:
        return sock.recv(65536)
    except OSError:
        return b""


def handle_http(sock, port):
    pending = first_bytes(sock)
    how = CLOSE
    try:
        while True:
            request, pending = read_request(sock, pending)
            if request is None:
                how = CLOSE
                break
            target = target_of(request)
            if target.startswith("/pac/"):
                how = serve_script(sock, target[5:])
            elif target.startswith("/case/") and target[6:] in CASES:
                how = CASES[target[6:]](sock, request)
            else:
                sock.sendall(answer(b"404 Not Found", b"no such case: " + target.encode()))
                how = CLOSE
            if how != KEEP:
                break
    except OSError:
        how = CLOSE
    finish(sock, how)


def frame(length, payload=b""):
    return struct.pack("<I", length) + payload


FRAMES = {
    "tcp-ok": (frame(4, b"pong"), CLOSE),
    "tcp-4gib": (frame(0xFFFFFFFF, b"g" * (70 * 1024)), CLOSE),
    "tcp-4gib-reset": (frame(0xFFFFFFFF, b"g" * MiB), RESET),
    "tcp-256m": (frame(268435000, b"m" * (70 * 1024)), CLOSE),
    "tcp-zero": (frame(0), CLOSE),
    "tcp-short-length": (b"\x05\x00", CLOSE),
}


def read_exact(sock, pending, count):
    while len(pending) < count:
        data = sock.recv(65536)
        if not data:
            return None
        pending += data
    return pending


def handle_frame(sock, port):
    pending = first_bytes(sock)
    how = CLOSE
    try:
        pending = read_exact(sock, pending, 4)
        if pending is not None:
            length = struct.unpack("<I", pending[:4])[0]
            pending = read_exact(sock, pending, 4 + min(length, HEAD_LIMIT))
            if pending is not None:
                name = pending[4:4 + length].decode("ascii", "replace")
                data, how = FRAMES.get(name, (frame(7, b"unknown"), CLOSE))
                sock.sendall(data)
    except OSError:
        how = CLOSE
    finish(sock, how)


def listen(port, handler, family=socket.AF_INET, address="127.0.0.1"):
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(128)

    def accept_loop():
        while True:
            sock, _ = listener.accept()
            log_connection(port)
            threading.Thread(target=handler, args=(sock, port), daemon=True).start()
    thread = threading.Thread(target=accept_loop, daemon=True)
    thread.start()
    return thread


def main():
    global log_path, HTTP_PORT
    folder, HTTP_PORT, frame_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    log_path = os.path.join(folder, "connections.log")
    open(log_path, "w").close()
    SCRIPTS.update(make_scripts())
    SCRIPTS.update(stack_scripts())
    threads = [listen(HTTP_PORT, handle_http), listen(frame_port, handle_frame),
               listen(HTTP_PORT, handle_http, socket.AF_INET6, "::1")]
    for thread in threads:
        thread.join()


if __name__ == "__main__":
    main()
