#!/usr/bin/env bash
# Builds the web page into build/web/ if needed and serves it on 127.0.0.1; prints the address.
#   scripts/web.sh [PORT]     (8072 unless given); Ctrl-C stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v em++ >/dev/null || scripts/setup.sh
[ -f build/cmake-web/CMakeCache.txt ] || cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
port=${1:-8072}
echo "Tuscabi: http://127.0.0.1:$port/   (one frame: http://127.0.0.1:$port/?t=30)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
