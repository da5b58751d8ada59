#!/usr/bin/env bash
# Builds the web page into build/web/ if needed and serves it on 127.0.0.1; prints the address.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/web.sh [--log] [PORT]
Builds the page with emscripten into build/web/ (installing emscripten first if it is missing) and
serves that folder on http://127.0.0.1:PORT/ until Ctrl-C.
  PORT     the port to listen on, also from the environment (PORT=8080 scripts/web.sh); by default
           8072, or a free port when 8072 is taken. A port given and taken is an error.
  --log    print every request (quiet by default)
  -h, --help  this text
build/web/ is the whole site: copy it as it is to any static web host."

port=${PORT:-} log=false
for arg in "$@"; do
  case $arg in
  -h | --help) echo "$usage"; exit 0 ;;
  --log) log=true ;;
  *[!0-9]* | '') echo "web.sh: unknown argument '$arg'" >&2; echo "$usage" >&2; exit 2 ;;
  *) port=$arg ;;
  esac
done
if [ -n "$port" ] && { [[ $port == *[!0-9]* ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; }; then
  echo "web.sh: PORT must be a number from 1 to 65535, not '$port'" >&2
  exit 2
fi

command -v em++ >/dev/null || scripts/setup.sh web
if [ ! -f build/cmake-web/CMakeCache.txt ]; then
  echo "web.sh: building the page with emscripten (a minute or two the first time)"
  cmake --preset web >/dev/null
fi
cmake --build --preset web -j "$(nproc)"

exec python3 - "${port:-}" build/web "$log" <<'EOF'
import errno, functools, http.server, sys

asked, folder, log = sys.argv[1], sys.argv[2], sys.argv[3] == "true"

class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        if log:
            super().log_message(format, *args)

handler = functools.partial(Handler, directory=folder)
def serve(port):
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)

try:
    server = serve(int(asked or 8072))
except OSError as e:
    if e.errno != errno.EADDRINUSE:
        sys.exit(f"web.sh: cannot listen on port {asked or 8072}: {e.strerror}")
    if asked:
        sys.exit(f"web.sh: port {asked} is taken by another program; give another (scripts/web.sh 8080)")
    server = serve(0)  # the system picks a free one
    print(f"web.sh: port 8072 is taken by another program; serving on {server.server_port} instead")

url = f"http://127.0.0.1:{server.server_port}/"
print(f"Tuscabi: {url}   (one frame: {url}?t=30)   Ctrl-C stops the server", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
EOF
