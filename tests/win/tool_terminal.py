#!/usr/bin/env python3
"""The host tool's behaviours that need a terminal, on a Unix pty that Wine
turns into a console: the progress line on standard error, the refusal to
write a body that is not text to the terminal without "-o -", the notice
when a request body is read from the terminal (and none from the NUL
device), its lines shown as the characters they are, and a proxy password
asked on the console without echo. The answers come from a small HTTP
server of this script's own on loopback, which is also the proxy that asks
for the password."""
import base64
import http.server
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import threading
import time

BIN_DIR, WINE_RUN = sys.argv[1], sys.argv[2]
RUN_LIMIT_S = 60  # a run that has not ended by then is a failure
# Wine's console makes the terminal raw only once the read has begun and
# drops what was typed before; a person types later than this after a
# question shows.
TYPING_DELAY_S = 0.5
TEXT_BODY = b"line of text\n" * 80000  # about 1 MiB, for the progress line
BINARY_BODY = bytes(range(256)) * 16
PROXY_USER, PROXY_PASSWORD = "tool-user", "s3cret-Pass"


class Answers(http.server.BaseHTTPRequestHandler):
    # The library sends the absolute form: the path is the whole URL.
    def do_GET(self):
        if self.path.endswith("/via-proxy"):
            return self.Proxied()
        body = BINARY_BODY if self.path.endswith("/binary") else TEXT_BODY
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(200)
        self.send_header("Content-Length", "3")
        self.end_headers()
        self.wfile.write(b"ok\n")

    def Proxied(self):
        """As a proxy that wants Basic credentials: 407 until they come."""
        wanted = "Basic " + base64.b64encode(
            ("%s:%s" % (PROXY_USER, PROXY_PASSWORD)).encode()).decode()
        if self.headers.get("Proxy-Authorization") == wanted:
            self.send_response(200)
            self.send_header("Content-Length", "8")
            self.end_headers()
            self.wfile.write(b"proxied\n")
            return
        self.send_response(407)
        self.send_header("Proxy-Authenticate", 'Basic realm="tool"')
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def Screen(raw):
    """What a person would read: the console's escape sequences taken out,
    a cursor step forward read as a space."""
    text = raw.decode("utf-8", "replace")
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07", "", text)
    return text


def Run(args, terminal, stop_when=None, answer=None):
    """Runs orvisto.exe with the streams named in terminal ("0", "1", "2")
    on one pty and the others on files (standard input: the NUL device).
    answer (question, keys) types keys a moment after the question shows. Returns
    (exit code, what the pty showed, standard output, standard error) with
    the file streams read back."""
    master, slave = pty.openpty()
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    streams = {
        "stdin": slave if "0" in terminal else subprocess.DEVNULL,
        "stdout": slave if "1" in terminal else out,
        "stderr": slave if "2" in terminal else err,
    }
    process = subprocess.Popen([WINE_RUN, "./orvisto.exe"] + args, cwd=BIN_DIR, **streams)
    os.close(slave)
    shown = b""
    deadline = time.time() + RUN_LIMIT_S
    asked = None
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data and process.poll() is not None:
                break
            shown += data
        elif process.poll() is not None:
            break
        if stop_when and stop_when in Screen(shown):
            process.kill()
            break
        if answer and asked is None and answer[0] in Screen(shown):
            asked = time.time()
        if answer and asked is not None and time.time() - asked >= TYPING_DELAY_S:
            os.write(master, answer[1])
            answer = None
    if process.poll() is None:
        process.kill()
    code = process.wait()
    os.close(master)
    out.seek(0)
    err.seek(0)
    return code, Screen(shown), out.read(), err.read().decode("utf-8", "replace")


failures = []


def Check(what, condition, detail):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        print("  " + detail.replace("\n", "\n  ")[:3000])
        failures.append(what)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answers)
threading.Thread(target=server.serve_forever, daemon=True).start()
base = "http://127.0.0.1:%d" % server.server_address[1]

# Progress on a terminal's standard error; the body goes whole to the file.
code, shown, out, err = Run([base + "/text"], "2")
Check("progress line on a terminal", code == 0 and "MiB" in shown and "%" in shown, shown)
Check("body whole on a redirected standard output", out == TEXT_BODY, "%d bytes" % len(out))
# No progress line when standard error is a file.
code, shown, out, err = Run([base + "/text"], "")
Check("no progress line in a file", code == 0 and "MiB" not in err.split("\n")[0], err)

# A body that is not text is not written to a terminal...
code, shown, out, err = Run([base + "/binary"], "12")
Check("binary body refused on a terminal",
      code == 0 and "is not text and is not written to the terminal" in shown, shown)
# ...unless asked with -o -, and it is written to a file as it is.
code, shown, out, err = Run(["-o", "-", base + "/binary"], "12")
Check("binary body written with -o -", code == 0 and "is not text" not in shown, shown)
code, shown, out, err = Run([base + "/binary"], "2")
Check("binary body written to a file", code == 0 and out == BINARY_BODY,
      "%d bytes; %s" % (len(out), shown))

# A body read from the terminal is announced before the tool waits for it.
notice = "reading the request body from the terminal"
code, shown, out, err = Run(["-d", "@-", base + "/text"], "02", stop_when=notice)
Check("notice when the body comes from a terminal", notice in shown, shown)
# The NUL device is a character device but no terminal: no notice, and the
# empty body is sent.
code, shown, out, err = Run(["-s", "-d", "@-", base + "/text"], "")
Check("no notice when the body comes from the NUL device", code == 0 and notice not in err, err)

# The tool's lines reach the console as characters, not as UTF-8 bytes each
# shown as a letter of its own: the library's reason of a refused proxy.
code, shown, out, err = Run(["-x", "127.0.0.1:1", base + "/text"], "2")
Check("Ukrainian reason readable on a terminal",
      code == 3 and "\u0412\u0438\u043d\u0438\u043a\u043b\u0430 \u043f\u043e\u043c\u0438\u043b\u043a\u0430" in shown,
      shown)

# -U without a password asks on the console, and what is typed is not shown.
question = "proxy password for '%s': " % PROXY_USER
code, shown, out, err = Run(["-x", base[len("http://"):], "-U", PROXY_USER, base + "/via-proxy"],
                            "02", answer=(question, PROXY_PASSWORD.encode() + b"\r"))
Check("proxy password asked on the console", question in shown, shown)
Check("the typed password reaches the proxy", code == 0 and out == b"proxied\n",
      "exit %d, %r; %s" % (code, out, shown))
Check("the typed password is not shown", PROXY_PASSWORD not in shown, shown)

server.shutdown()
sys.exit(1 if failures else 0)
