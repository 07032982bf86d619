"""Runs check.sh over an answer that a test sends, and sends back its output.

A Windows test under Wine cannot run OpenSSL and read its output reliably, so
it connects here and sends one line "KIND LENGTH\n" followed by LENGTH bytes
of the answer it received. The reply is what check.sh printed (stdout and
stderr), then the connection closes.

usage: check.py PORT CHECK_SH CA_DIR
"""
import os
import socketserver
import subprocess
import sys
import tempfile

LINE_LIMIT = 256
ANSWER_LIMIT = 16 * 1024 * 1024
CHECK_SECONDS = 30


def read_exactly(stream, count):
    data = b""
    while len(data) < count:
        chunk = stream.read(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.request.settimeout(CHECK_SECONDS)
        try:
            words = self.rfile.readline(LINE_LIMIT).decode("ascii").split()
            if len(words) != 2 or int(words[1]) > ANSWER_LIMIT:
                self.wfile.write(b"bad check line\n")
                return
            answer = read_exactly(self.rfile, int(words[1]))
            with tempfile.NamedTemporaryFile(delete=False) as f:
                f.write(answer)
            try:
                done = subprocess.run(["/bin/sh", self.server.check, words[0], f.name, self.server.ca],
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                      timeout=CHECK_SECONDS)
                self.wfile.write(done.stdout)
            finally:
                os.unlink(f.name)
        except (OSError, ValueError, subprocess.TimeoutExpired) as error:
            self.wfile.write(("check failed: %s\n" % error).encode())


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True
    request_queue_size = 64


def main():
    with Server(("127.0.0.1", int(sys.argv[1])), Handler) as server:
        server.check = sys.argv[2]
        server.ca = sys.argv[3]
        server.serve_forever()


if __name__ == "__main__":
    main()
