"""An HTTP/1.0 backend that streams a file with no length and then closes.

GET /stream/NAME sends DIR/NAME in pieces of irregular sizes, so that nginx
in front of it answers HTTP/1.1 clients in chunks of irregular sizes.

usage: stream.py PORT DIR
"""
import http.server
import os
import sys

PIECE_SIZES = (1, 4093, 65536, 17, 8191, 300000, 512, 99999)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = os.path.basename(self.path.split("?", 1)[0])
        path = os.path.join(self.server.folder, name)
        if not name or not os.path.isfile(path):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        with open(path, "rb") as source:
            turn = 0
            while True:
                piece = source.read(PIECE_SIZES[turn % len(PIECE_SIZES)])
                if not piece:
                    break
                self.wfile.write(piece)
                self.wfile.flush()
                turn += 1

    def log_message(self, format, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    server.daemon_threads = True
    server.folder = sys.argv[2]
    server.serve_forever()


if __name__ == "__main__":
    main()
