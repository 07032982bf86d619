#!/usr/bin/python3
"""HTTP peers that quote the request back, as error pages and misbehaving
proxies do: each listens on one loopback port and answers every request
(several per connection, as long as the client keeps it) by its mode:

  ok         200 with the quote as the body
  status407  407 demanding Basic, Negotiate and NTLM, with the quote as the
             body
  basic407   407 demanding Basic only, with the quote as the body
  status502  502 with the quote as the body
  pac=PORT   200 with a PAC script that sends everything to 127.0.0.1:PORT
  cut        an answer that ends inside the quoted credentials (see cut)
  heads      407 whose head quotes the credentials in its fields

The quote is the request byte for byte (head and body), then, for every
authorization field it held, the value behind the scheme word and that value
decoded from base64 ("credentials: ", "decoded: "), then those credentials
in every encoding of ENCODINGS, one line "NAME: ..." each. A request whose
head names one encoding ("quote=NAME" in its URL, or as the X-Request-ID of
a service request) has that line first, so that the start of an answer that
a report shows holds it; an encoding of the whole request (REQUEST_ENCODINGS,
which would also carry what only looks like credentials in a body) is quoted
only when it is named. Every quoting answer has a Content-Length.

A request to the cut peer names "cut=FRAMING:NAME:OFFSET" in its URL: the
answer is a 502 (200 for the FRAMING 200-chunked) whose body is "quote: "
and the credentials in encoding NAME, closed after OFFSET bytes of that
encoding have gone out on the wire. FRAMING: length (a Content-Length for
the whole body), close (none: the close ends the body), chunked and
200-chunked (the encoding split over two chunks at its middle, the framing
between them counted in OFFSET, so that an answer is also cut inside it).

Usage: echo_peer.py PORT:MODE ...
"""
import base64
import binascii
import re
import socket
import sys
import threading
import urllib.parse

# A request head larger than this is not one the library sends.
HEAD_LIMIT = 65536
# No test request body comes near this.
BODY_LIMIT = 1 << 20
# A kept connection with no next request is closed after this many seconds.
READ_TIMEOUT = 10

PAC_SCRIPT = b'function FindProxyForURL(url, host) { return "PROXY 127.0.0.1:%d"; }\n'


def percent(data, lower=False):
    text = urllib.parse.quote_from_bytes(data, safe="")
    return (re.sub(r"%[0-9A-F]{2}", lambda m: m.group(0).lower(), text) if lower else text).encode()


def utf16(data, order):
    return data.decode("latin-1").encode("utf-16-" + order)


def wrapped(data, width, line_end):
    return line_end.join(data[at:at + width] for at in range(0, len(data), width))


def password_of(decoded):
    return decoded.partition(b":")[2]


# What each encoding makes of the credentials: token is the Basic value as
# sent, decoded the "user:password" it carries.
ENCODINGS = {
    "token": lambda token, decoded: token,
    "plain": lambda token, decoded: decoded,
    "password": lambda token, decoded: password_of(decoded),
    "percent": lambda token, decoded: percent(b"Basic " + token),
    "percent-lower": lambda token, decoded: percent(b"Basic " + token, lower=True),
    "percent-password": lambda token, decoded:
        decoded.partition(b":")[0] + b":" + percent(password_of(decoded)),
    "unpadded": lambda token, decoded: token.rstrip(b"="),
    "url": lambda token, decoded: base64.urlsafe_b64encode(decoded),
    "url-unpadded": lambda token, decoded: base64.urlsafe_b64encode(decoded).rstrip(b"="),
    "lines4": lambda token, decoded: wrapped(token, 4, b"\r\n"),
    "folded": lambda token, decoded: token[:len(token) // 2] + b"\r\n " + token[len(token) // 2:],
    "utf16le": lambda token, decoded: utf16(token, "le"),
    "utf16be": lambda token, decoded: utf16(decoded, "be"),
    "utf16-percent": lambda token, decoded: utf16(percent(b"Basic " + token), "le"),
    "utf16-password": lambda token, decoded: utf16(password_of(decoded), "be"),
}

# What each encoding makes of the whole request, credentials and all.
REQUEST_ENCODINGS = {
    "request-base64": lambda request: base64.b64encode(request),
    "request-mime": lambda request: wrapped(base64.b64encode(request), 76, b"\r\n"),
    "request-url": lambda request: base64.urlsafe_b64encode(request).rstrip(b"="),
    "request-percent": lambda request: percent(request),
    "request-utf16be": lambda request: utf16(request, "be"),
}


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


def authorization_values(request):
    """(token, decoded) for every authorization field of the head; decoded
    is None for a value that is no base64."""
    values = []
    head = request.partition(b"\r\n\r\n")[0]
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if not name.strip().lower().endswith(b"authorization"):
            continue
        token = value.strip().split(b" ", 1)[-1]
        try:
            values.append((token, base64.b64decode(token, validate=True)))
        except (binascii.Error, ValueError):
            values.append((token, None))
    return values


def named(request, key):
    found = re.search(key + rb"=([A-Za-z0-9:_-]+)", request.partition(b"\r\n\r\n")[0])
    return found.group(1).decode() if found else ""


def quote(request):
    lines = []  # (encoding name or None, line)
    for token, decoded in authorization_values(request):
        lines.append((None, b"credentials: " + token + b"\r\n"))
        if decoded is None:
            continue
        lines.append((None, b"decoded: " + decoded + b"\r\n"))
        lines += [(name, name.encode() + b": " + encode(token, decoded) + b"\r\n")
                  for name, encode in ENCODINGS.items()]
    first = named(request, b"quote")
    if first in REQUEST_ENCODINGS:
        lines.append((first, first.encode() + b": " + REQUEST_ENCODINGS[first](request) + b"\r\n"))
    chosen = b"".join(line for name, line in lines if name == first)
    rest = b"".join(line for name, line in lines if name != first)
    return chosen + request + rest if first else request + rest


def with_length(status, extra, body, kind=b"text/plain"):
    return (b"HTTP/1.1 " + status + b"\r\n" + extra + b"Content-Type: " + kind +
            b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def cut_answer(request):
    """The answer and the number of its bytes to send before closing."""
    framing, _, rest = named(request, b"cut").partition(":")
    name, _, offset = rest.partition(":")
    values = [v for v in authorization_values(request) if v[1] is not None]
    if name not in ENCODINGS or not values or not offset.isdigit():
        return with_length(b"400 Bad Request", b"", b"no cut named"), None
    form = ENCODINGS[name](*values[0])
    lead = b"quote: "
    status = b"200 OK" if framing.startswith("200") else b"502 Bad Gateway"
    head = b"HTTP/1.1 " + status + b"\r\nContent-Type: text/plain\r\n"
    if framing.endswith("chunked"):
        half = len(form) // 2
        first = lead + form[:half]
        second = form[half:] + b"\r\n"
        answer = (head + b"Transfer-Encoding: chunked\r\n\r\n" + b"%x\r\n" % len(first) + first +
                  b"\r\n%x\r\n" % len(second) + second + b"\r\n0\r\n\r\n")
    elif framing == "length":
        body = lead + form + b"\r\n"
        answer = head + b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body
    else:
        answer = head + b"\r\n" + lead + form + b"\r\n"
    return answer, answer.index(lead) + len(lead) + int(offset)


def heads_answer(request):
    values = [v for v in authorization_values(request) if v[1] is not None]
    demand = b"Proxy-Authenticate: Basic realm=\"echo\"\r\n"
    if not values:
        return with_length(b"407 Proxy Authentication Required", demand, b"")
    token, decoded = values[0]
    half = len(token) // 2
    return (b"HTTP/1.1 407 Proxy Authentication Required\r\n" +
            b"Proxy-Authenticate: Basic realm=\"echo\" " + token + b"\r\n" +
            b"Proxy-Authenticate: " + base64.urlsafe_b64encode(decoded).rstrip(b"=") + b"\r\n" +
            b"Connection: " + token + b"\r\n" +
            b"Proxy-Connection: " + token.rstrip(b"=") + b"\r\n" +
            b"X-Folded: " + token[:half] + b"\r\n " + token[half:] + b"\r\n" +
            b"X-Percent: " + percent(b"Basic " + token) + b"\r\n" +
            b"X-Wide: " + utf16(token, "le") + b"\r\n" +
            b"Content-Length: " + token + b"\r\n\r\n")


def answer(mode, request):
    """The reply, and how many of its bytes to send (None: all)."""
    if mode == "ok":
        return with_length(b"200 OK", b"", quote(request)), None
    if mode == "status407":
        return with_length(b"407 Proxy Authentication Required",
                           b"Proxy-Authenticate: Basic realm=\"echo\"\r\n"
                           b"Proxy-Authenticate: Negotiate\r\n"
                           b"Proxy-Authenticate: NTLM\r\n", quote(request)), None
    if mode == "basic407":
        return with_length(b"407 Proxy Authentication Required",
                           b"Proxy-Authenticate: Basic realm=\"echo\"\r\n", quote(request)), None
    if mode == "status502":
        return with_length(b"502 Bad Gateway", b"", quote(request)), None
    if mode.startswith("pac="):
        body = PAC_SCRIPT % int(mode[4:])
        return with_length(b"200 OK", b"", body, b"application/x-ns-proxy-autoconfig"), None
    if mode == "cut":
        return cut_answer(request)
    if mode == "heads":
        return heads_answer(request), None
    return None, None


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
            reply, sent = answer(mode, request)
            if reply is None:
                return
            try:
                conn.sendall(reply[:sent])
            except OSError:
                return
            if sent is not None or mode == "heads":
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
