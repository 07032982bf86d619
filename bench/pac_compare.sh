#!/bin/bash
# One PAC evaluation (fresh engine, script, FindProxyForURL, teardown) here
# and in python3-pacparser, on the same script and destinations, in one run.
#
#   bench/pac_compare.sh [SCRIPT] [RUNS]
#
# Builds native_pac without sanitizers in build/bench-native first.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
script=${1:-$source_dir/tests/data/pac/corporate.js}
runs=${2:-2000}
build=$source_dir/build/bench-native

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ > /dev/null
fi
cmake --build "$build" --target native_pac > /dev/null

"$build/bin/native_pac" "$script" "$runs"

# Debian's module lives with Debian's interpreter.
/usr/bin/python3 - "$script" "$runs" <<'PY'
import sys, time
import pacparser

script, runs = sys.argv[1], max(1, min(int(sys.argv[2]), 100000))
source = open(script).read()
destinations = [
    ("http://www.example.com/index.html", "www.example.com"),
    ("http://a.dept7.lan/wiki/Start", "a.dept7.lan"),
    ("http://x.ads.example/banner.gif", "x.ads.example"),
    ("http://10.1.2.3/status", "10.1.2.3"),
    ("http://w.supplier17.example/orders", "w.supplier17.example"),
    ("https://a.b.c.d.example/login", "a.b.c.d.example"),
    ("http://intranet/", "intranet"),
]

def evaluate(url, host):
    pacparser.init()
    try:
        pacparser.parse_pac_string(source)
        return pacparser.find_proxy(url, host)
    finally:
        pacparser.cleanup()

for url, host in destinations:
    print("answer %s -> %s" % (url, evaluate(url, host)))
times = []
for i in range(runs):
    url, host = destinations[i % len(destinations)]
    start = time.perf_counter()
    evaluate(url, host)
    times.append((time.perf_counter() - start) * 1000.0)
times.sort()
pick = lambda f: times[int(f * (len(times) - 1) + 0.5)]
print("python3-pacparser: %d evaluations of %d bytes, median %.3f ms, p10 %.3f ms, p90 %.3f ms"
      % (runs, len(source), pick(0.5), pick(0.1), pick(0.9)))
PY
