"""A server that answers every request with the request's own bytes.

The answer's body is the request exactly as it arrived: the head up to and
including its blank line, then the body that Content-Length announced. A
test thus sees the exact head on the wire in its response buffer. The
request target chooses variations (absolute or origin form alike):
  .../status/NNN/...  answer with that status (and the same echo)
  .../slow/MS/...     wait MS milliseconds first
Every answer closes its connection.

usage: recorder.py PORT
"""
import re
import socket
import socketserver
import sys
import time
import urllib.parse

HEAD_LIMIT = 64 * 1024          # no head the library sends comes near it
BODY_LIMIT = 64 * 1024 * 1024   # bodies of the tests are far smaller
IDLE_SECONDS = 30               # a silent client is dropped


def read_request(stream):
    data = b""
    while b"\r\n\r\n" not in data:
        if len(data) > HEAD_LIMIT:
            return None
        chunk = stream.recv(65536)
        if not chunk:
            return None
        data += chunk
    end = data.index(b"\r\n\r\n") + 4
    head, rest = data[:end], data[end:]
    match = re.search(rb"\r\ncontent-length:[ \t]*(\d+)", head, re.IGNORECASE)
    length = min(int(match.group(1)), BODY_LIMIT) if match else 0
    while len(rest) < length:
        chunk = stream.recv(65536)
        if not chunk:
            break
        rest += chunk
    return head + rest[:length]


def answer_for(request):
    line = request.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    target = parts[1] if len(parts) > 1 else "/"
    path = urllib.parse.urlsplit(target).path if "://" in target else target
    status = 200
    found = re.search(r"/status/(\d{3})(/|$)", path)
    if found:
        status = int(found.group(1))
    found = re.search(r"/slow/(\d+)(/|$)", path)
    if found:
        time.sleep(min(int(found.group(1)), 60000) / 1000.0)
    return status


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(IDLE_SECONDS)
        try:
            request = read_request(self.request)
            if request is None:
                return
            status = answer_for(request)
            head = ("HTTP/1.1 %d Recorded\r\n"
                    "Content-Type: application/octet-stream\r\n"
                    "Content-Length: %d\r\n"
                    "Connection: close\r\n\r\n" % (status, len(request)))
            self.request.sendall(head.encode("ascii") + request)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True
    request_queue_size = 256    # many threads of one test connect at once


def main():
    port = int(sys.argv[1])
    with Server(("127.0.0.1", port), Handler) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
