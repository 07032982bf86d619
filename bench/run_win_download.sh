#!/usr/bin/env bash
# Runs the download benchmark under Wine: bench/run_win_download.sh BUILD_DIR [ROUNDS]
# BUILD_DIR is a Windows build folder (cmake --preset windows -B BUILD_DIR);
# its Wine prefix is used. The benchmark listens on 127.0.0.1:23205.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [ROUNDS]}
rounds=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
cmake --build "$build" --target win_download >/dev/null
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
exec "$here/../scripts/wine-run" "$build/bin/win_download.exe" "$rounds"
