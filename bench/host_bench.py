"""The host benchmark's driver (run through scripts/bench).

Starts a loopback nginx of its own, runs every measurement of
win_host_bench.exe and win_pac_eval.exe under Wine in a child process of its
own, alternating the sides run by run, and prints for every row the medians
with their minimum and maximum, the ratios and their goals.

Runs with Debian's interpreter: python3-pacparser lives there.
"""
import argparse
import datetime
import hashlib
import os
import re
import statistics
import subprocess
import sys
import time
import zlib

import pacparser

PORT = 23400  # the benchmark's range is 23400-23449
HOST = "127.0.0.1"
MIB = 1 << 20
ECHO_MODULE = "/usr/lib/nginx/modules/ngx_http_echo_module.so"
POST_BYTES = 512
CHILD_TIMEOUT = 1800  # seconds; a 4 GiB download under Wine takes minutes


class Size:
    """The figures of one run: full or the short smoke form."""

    def __init__(self, smoke, pairs, big):
        self.smoke = smoke
        self.pairs = pairs if pairs else (1 if smoke else 7)
        self.body = (4 if smoke else 256) * MIB
        self.big = big
        self.huge = 4 << 30
        self.posts = 20 if smoke else 500
        self.thread_posts = 32 if smoke else 512
        self.pac_runs = 20 if smoke else 500
        self.pac_gets = 5 if smoke else 200


def say(text):
    print(text, flush=True)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def crc_of(path):
    crc = 0
    with open(path, "rb") as f:
        while True:
            piece = f.read(16 * MIB)
            if not piece:
                return crc & 0xFFFFFFFF
            crc = zlib.crc32(piece, crc)


# --- the server --------------------------------------------------------

RAND_PIECE = 1 << 30  # openssl rand takes at most a signed 32-bit count


def make_file(path, length):
    """Random bytes, made once and kept between runs."""
    if os.path.exists(path) and os.path.getsize(path) == length:
        return
    with open(path + ".part", "wb") as f:
        for at in range(0, length, RAND_PIECE):
            subprocess.run(["openssl", "rand", str(min(RAND_PIECE, length - at))], stdout=f,
                           check=True)
    os.replace(path + ".part", path)


def write_nginx_conf(dir_):
    www = os.path.join(dir_, "www")
    ngx = os.path.join(dir_, "ngx")
    os.makedirs(os.path.join(ngx, "tmp"), exist_ok=True)
    temp = "".join("  %s_temp_path %s/tmp/%s;\n" % (k, ngx, k)
                   for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    # /chunked/ sends the same files with the addition filter, which drops
    # the length: nginx itself streams them chunked, one chunk per output
    # buffer of 64 KiB, as a streaming server does.
    conf = """load_module %(echo)s;
user root;
worker_processes 4;
daemon off;
pid %(ngx)s/nginx.pid;
error_log %(ngx)s/error.log;
events { worker_connections 1024; }
http {
%(temp)s  access_log off;
  default_type application/octet-stream;
  sendfile on;
  server {
    listen %(host)s:%(port)d backlog=1024;
    location /files/ { root %(www)s; }
    location /pac/ { root %(www)s; }
    location /chunked/ {
      alias %(www)s/files/;
      sendfile off;
      output_buffers 2 64k;
      add_after_body /files/empty;
      addition_types *;
    }
    location /echo/ { echo_read_request_body; echo_request_body; }
  }
}
""" % {"echo": ECHO_MODULE, "ngx": ngx, "temp": temp, "host": HOST, "port": PORT, "www": www}
    with open(os.path.join(ngx, "nginx.conf"), "w") as f:
        f.write(conf)
    return ngx


def port_is_listening(port):
    out = subprocess.run(["ss", "-Hltn", "sport = :%d" % port], capture_output=True, text=True)
    return "LISTEN" in out.stdout


def start_nginx(dir_):
    if port_is_listening(PORT):
        sys.exit("port %d is taken: another benchmark or a leftover nginx" % PORT)
    ngx = write_nginx_conf(dir_)
    log = open(os.path.join(ngx, "nginx.log"), "w")
    server = subprocess.Popen(["nginx", "-p", ngx, "-c", os.path.join(ngx, "nginx.conf"),
                               "-e", os.path.join(ngx, "error.log")],
                              stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    for _ in range(2000):
        if port_is_listening(PORT):
            return server
        if server.poll() is not None:
            break
        time.sleep(0.01)
    sys.exit("nginx did not start; see %s/error.log" % ngx)


# --- the children --------------------------------------------------------

class Child:
    def __init__(self, build, wine):
        self.bin = os.path.join(build, "bin")
        self.wine = wine

    def run(self, program, args):
        command = [self.wine, os.path.join(self.bin, program)] + [str(a) for a in args]
        try:
            done = subprocess.run(command, capture_output=True, text=True,
                                  timeout=CHILD_TIMEOUT, cwd=self.bin)
        except subprocess.TimeoutExpired:
            return None, "timed out"
        return done.returncode, done.stdout + done.stderr


class Result:
    """One side's runs: seconds per run (or a figure per run) and peaks."""

    def __init__(self, name):
        self.name = name
        self.seconds = []
        self.peaks = []
        self.loads = []  # seconds of LoadLibraryA and the connector, untimed
        self.failure = None

    def add(self, code, out):
        m = re.search(r"^ok (\S+) (\d+)(?: (\S+))?", out, re.M)
        if code == 0 and m:
            self.seconds.append(float(m.group(1)))
            self.peaks.append(int(m.group(2)))
            self.loads.append(float(m.group(3) or 0))
        elif self.failure is None:
            self.failure = (out.strip().splitlines() or ["exit %s" % code])[-1]

    @property
    def ok(self):
        return self.failure is None and bool(self.seconds)


def alternate(pairs, sides, run_one):
    """Runs every side once per pair, the order reversed every other pair."""
    results = {s: Result(s) for s in sides}
    for i in range(pairs):
        for s in (sides if i % 2 == 0 else list(reversed(sides))):
            code, out = run_one(s)
            results[s].add(code, out)
    return results


# --- the table ----------------------------------------------------------

class Table:
    def __init__(self):
        self.misses = 0
        self.failures = 0

    def row(self, title):
        say("")
        say(title)

    def side(self, result, figure, unit, peaks=True):
        if not result.ok:
            self.failures += 1
            say("  %-22s FAILED: %s" % (result.name, result.failure))
            return
        values = [figure(s) for s in result.seconds]
        peak = ("%10.1f" % (statistics.median(result.peaks) / MIB)) if peaks else ""
        say("  %-22s %10.2f %10.2f %10.2f  %-8s%s" % (
            result.name, statistics.median(values), min(values), max(values), unit, peak))

    def goal(self, label, value, relation, bound, shown="%.2f"):
        if value is None:
            verdict, text = "MISS", "n/a (a side failed)"
        else:
            met = value >= bound if relation == ">=" else value <= bound
            verdict, text = ("PASS" if met else "MISS"), shown % value
        if verdict == "MISS":
            self.misses += 1
        say("  %-30s %-12s goal %s %s  %s" % (label, text, relation, shown % bound, verdict))

    def note(self, label, text):
        say("  %-30s %s" % (label, text))


def median_rate(result, amount):
    return amount / statistics.median(result.seconds) if result.ok else None


def ratio(a, b):
    return a / b if a is not None and b else None


def download_row(table, child, size, title, path, length, crc, to_file, sides, dir_, pairs):
    out_dir = os.path.join(dir_, "out")
    os.makedirs(out_dir, exist_ok=True)

    def run_one(side):
        target = windows_path(os.path.join(out_dir, side + ".bin")) if to_file else "-"
        return child.run("win_host_bench.exe", ["download", side, HOST, PORT, path, target,
                                                length, "%08x" % crc])

    results = alternate(pairs, sides, run_one)
    table.row("%s  (%d pairs; MB/s, peak MiB above the baseline)" % (title, pairs))
    for s in sides:
        table.side(results[s], lambda sec: length / sec / 1e6, "MB/s")
    return results


def peak_of(result):
    return statistics.median(result.peaks) if result.ok else None


def run_downloads(table, child, size, www, dir_):
    length = size.body
    mib = length // MIB
    name = "body-%d.bin" % mib
    crc = crc_of(os.path.join(www, "files", name))
    three = ["library", "plain", "winhttp"]

    if size.smoke:
        # The check itself: a body that is not the one served must fail.
        code, out = child.run("win_host_bench.exe", ["download", "plain", HOST, PORT,
                                                     "/files/" + name, "-", length,
                                                     "%08x" % (crc ^ 1)])
        if code == 0:
            table.failures += 1
            say("the body check took a wrong CRC for a right one")

    r = download_row(table, child, size, "%d MiB GET to memory" % mib, "/files/" + name,
                     length, crc, False, three, dir_, size.pairs)
    if r["library"].ok:
        table.note("library load (not timed)", "%.1f ms median: LoadLibraryA and the connector"
                   % (statistics.median(r["library"].loads) * 1000))
    lib = median_rate(r["library"], length)
    table.goal("library / plain", ratio(lib, median_rate(r["plain"], length)), ">=", 0.9)
    table.goal("library / winhttp", ratio(lib, median_rate(r["winhttp"], length)), ">=", 1.0)
    table.goal("library peak / body", ratio(peak_of(r["library"]), length), "<=", 1.1,
               "%.2fx")

    r = download_row(table, child, size, "%d MiB GET to a file" % mib, "/files/" + name,
                     length, crc, True, three, dir_, size.pairs)
    lib = median_rate(r["library"], length)
    table.goal("library / plain", ratio(lib, median_rate(r["plain"], length)), ">=", 0.9)
    table.note("library / winhttp", "%.2f (no goal)" % ratio(lib, median_rate(
        r["winhttp"], length)) if lib and r["winhttp"].ok else "n/a")
    peak = peak_of(r["library"])
    table.goal("library peak MiB", peak / MIB if peak is not None else None, "<=", 32, "%.1f")

    if size.big:
        huge = os.path.join(www, "files", "huge.bin")
        r = download_row(table, child, size, "4 GiB GET to a file", "/files/huge.bin",
                         size.huge, crc_of(huge), True, ["library", "plain"], dir_, 1)
        table.goal("library succeeds (1 = yes)", 1.0 if r["library"].ok else 0.0, ">=", 1.0,
                   "%.0f")
        peak = peak_of(r["library"])
        table.goal("library peak MiB", peak / MIB if peak is not None else None, "<=", 32,
                   "%.1f")

    r = download_row(table, child, size, "chunked %d MiB GET to memory (nginx streams it)" % mib,
                     "/chunked/" + name, length, crc, False, three, dir_, size.pairs)
    lib = median_rate(r["library"], length)
    table.goal("library / plain", ratio(lib, median_rate(r["plain"], length)), ">=", 0.9)
    table.goal("library / winhttp", ratio(lib, median_rate(r["winhttp"], length)), ">=", 1.0)
    table.goal("library peak / body", ratio(peak_of(r["library"]), length), "<=", 1.1,
               "%.2fx")


def run_posts(table, child, size):
    def posts_row(title, threads, total, bound):
        results = alternate(size.pairs, ["library", "plain"], lambda side: child.run(
            "win_host_bench.exe", ["posts", side, HOST, PORT, threads, total, POST_BYTES]))
        table.row("%s  (%d pairs; posts per second)" % (title, size.pairs))
        for s in ("library", "plain"):
            table.side(results[s], lambda sec: total / sec, "posts/s", peaks=False)
        table.goal("library / plain", ratio(median_rate(results["library"], total),
                                            median_rate(results["plain"], total)), ">=", bound)

    posts_row("%d small direct posts, one after another" % size.posts, 0, size.posts, 0.95)
    for threads in (1, 4, 16):
        posts_row("%d small direct posts on %d thread%s" % (
            size.thread_posts, threads, "" if threads == 1 else "s"),
            threads, size.thread_posts, 0.9)


# The destinations of win_pac_eval (bench/pac/PacTiming.h), evaluated here
# by pacparser for the comparison of answers.
PAC_DESTINATIONS = [
    ("http://www.example.com/index.html", "www.example.com"),
    ("http://a.dept7.lan/wiki/Start", "a.dept7.lan"),
    ("http://x.ads.example/banner.gif", "x.ads.example"),
    ("http://10.1.2.3/status", "10.1.2.3"),
    ("http://w.supplier17.example/orders", "w.supplier17.example"),
    ("https://a.b.c.d.example/login", "a.b.c.d.example"),
    ("http://intranet/", "intranet"),
]


def pacparser_cycle(source, url, host):
    pacparser.init()
    try:
        pacparser.parse_pac_string(source)
        return pacparser.find_proxy(url, host)
    finally:
        pacparser.cleanup()


def pacparser_run(source, runs):
    """Median milliseconds of pacparser's whole native cycle."""
    times = []
    for i in range(runs):
        url, host = PAC_DESTINATIONS[i % len(PAC_DESTINATIONS)]
        start = time.perf_counter()
        pacparser_cycle(source, url, host)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def normalized(answer):
    return "; ".join(part.strip() for part in answer.split(";") if part.strip())


def run_pac(table, child, size, script, dir_):
    source = open(script).read()
    expected = {url: normalized(pacparser_cycle(source, url, host))
                for url, host in PAC_DESTINATIONS}

    def run_one(side):
        if side == "python3-pacparser":
            return 0, "ok %.9f 0" % pacparser_run(source, size.pac_runs)
        code, out = child.run("win_pac_eval.exe", [windows_path(script), size.pac_runs])
        answers = dict(re.findall(r"^answer (\S+) -> (.*?)\r?$", out, re.M))
        wrong = [u for u in expected if normalized(answers.get(u, "")) != expected[u]]
        m = re.search(r"median ([0-9.]+) ms", out)
        if code != 0 or not m:
            return code or 1, out
        if wrong:
            return 1, "answers differ from pacparser's for " + ", ".join(wrong)
        return 0, "ok %.9f 0" % (float(m.group(1)) / 1000)

    sides = ["library under Wine", "python3-pacparser"]
    results = alternate(size.pairs, sides, run_one)
    table.row("one PAC evaluation of %s (%d bytes): heap, compile, call, destroy  "
              "(%d pairs of %d evaluations; ms)" % (os.path.basename(script), len(source),
                                                    size.pairs, size.pac_runs))
    for s in sides:
        table.side(results[s], lambda sec: sec * 1000, "ms", peaks=False)
    lib, ref = (statistics.median(results[s].seconds) if results[s].ok else None
                for s in sides)
    table.goal("library / pacparser (time)", ratio(lib, ref), "<=", 0.5)

    pac_url = "http://%s:%d/pac/%s" % (HOST, PORT, os.path.basename(script))
    small = 4096

    def get_one(mode):
        return child.run("win_host_bench.exe", ["pacget", mode, HOST, PORT, "/files/small.bin",
                                                size.pac_gets, pac_url, small])

    results = alternate(size.pairs, ["pac", "direct"], get_one)
    table.row("GET of %d bytes through that PAC script (it answers DIRECT) against the same "
              "GET direct  (%d pairs, median of %d calls; ms)" % (small, size.pairs,
                                                                   size.pac_gets))
    for s in ("pac", "direct"):
        table.side(results[s], lambda sec: sec * 1000, "ms", peaks=False)
    if results["pac"].ok and results["direct"].ok:
        added = (statistics.median(results["pac"].seconds) -
                 statistics.median(results["direct"].seconds)) * 1000
        table.note("added by the PAC road", "%.3f ms per request (reported, no goal)" % added)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--pairs", type=int, default=0)
    parser.add_argument("--big", action="store_true")
    parser.add_argument("--only", default="downloads,posts,pac")
    parser.add_argument("--no-build", action="store_true")  # scripts/bench's
    args = parser.parse_args()
    size = Size(args.smoke, args.pairs, args.big)
    only = set(args.only.split(","))

    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(args.build)
    dir_ = "/tmp/orvisto-bench-" + hashlib.md5(build.encode()).hexdigest()[:10]
    www = os.path.join(dir_, "www")
    for sub in ("files", "pac"):
        os.makedirs(os.path.join(www, sub), exist_ok=True)
    make_file(os.path.join(www, "files", "body-%d.bin" % (size.body // MIB)), size.body)
    make_file(os.path.join(www, "files", "small.bin"), 4096)
    open(os.path.join(www, "files", "empty"), "w").close()
    if size.big:
        make_file(os.path.join(www, "files", "huge.bin"), size.huge)
    script = os.path.join(www, "pac", "corporate_own_address.js")
    fixture = os.path.join(source_dir, "tests", "pac", "evaluator", "corporate_own_address.js")
    with open(fixture) as f:
        text = f.read()
    with open(script, "w") as f:
        f.write(text)

    server = start_nginx(dir_)
    table = Table()
    try:
        say("Orvisto host benchmark%s, %s, %d CPUs, sides alternated run by run" % (
            " (smoke)" if size.smoke else "",
            datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC"), os.cpu_count()))
        say("%-24s %10s %10s %10s  %-8s%s" % ("row / side", "median", "min", "max", "unit",
                                               "  peak MiB"))
        child = Child(build, args.wine)
        if "downloads" in only:
            run_downloads(table, child, size, www, dir_)
        if "posts" in only:
            run_posts(table, child, size)
        if "pac" in only:
            run_pac(table, child, size, script, dir_)
    finally:
        server.terminate()
        server.wait(timeout=20)
    say("")
    say("%d goal(s) missed, %d side(s) failed" % (table.misses, table.failures))
    # Goals judge figures of a quiet machine; only wrong answers fail a run.
    return 1 if table.failures else 0


if __name__ == "__main__":
    sys.exit(main())
