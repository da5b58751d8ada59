#!/usr/bin/env bash
# measure.sh [BUILD] [RUNS] [SECONDS]: how fast the native player starts, how much memory it takes, and
# how evenly it paces its frames, on a 1920x1080 Xvfb with SDL's disk audio driver writing to /dev/null.
# A measurement, not a test: it prints figures and asserts nothing.
#
# BUILD is the dev preset's build folder (build/dev: tuscabi and tests/hosts/sdl/present-log.so, which is
# preloaded to note the instants the player reaches the display). RUNS (10) start-ups, each ended with
# Escape once its first frame is up, then one run of SECONDS (30) for the pacing:
#   start-up     launch to the libraries loaded, to SDL_Init (soundtrack done), to the black window, to
#                the first frame presented
#   peak memory  the largest resident set of the process (VmHWM), over every run
#   presents     the interval between successive frames presented: what the eye sees
#   pumps        the time the loop's pump takes, which comes on top of the 33.333 ms period
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build/dev}" && pwd)
runs=${2:-10}
seconds=${3:-30}
player=$build/tuscabi
shim=$build/tests/hosts/sdl/present-log.so
[ -x "$player" ] && [ -f "$shim" ] || { echo "build tuscabi and present-log in $build first" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/tuscabi-measure.XXXXXX")
setsid Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$dir/display") SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
mkdir -m 700 "$dir/runtime"
export XDG_RUNTIME_DIR=$dir/runtime

# play LOG SECONDS: one run with the shim, ended with Escape SECONDS after its first frame; the launch
# instant goes first in LOG.
play() {
  local log=$1 started
  started=$(date +%s%N)
  PRESENT_LOG=$log.events LD_PRELOAD=$shim "$player" 2>/dev/null &
  local pid=$!
  for _ in $(seq 600); do
    win=$(xwininfo -root -tree | awk '$2 == "\"Tuscabi\":" { print $1; exit }')
    [ -n "$win" ] && break
    sleep 0.05
  done
  sleep "$2"
  xdotool key --window "$win" Escape
  wait "$pid"
  { echo "launch $started"; cat "$log.events"; } >"$log"
  rm "$log.events"
}

for k in $(seq "$runs"); do play "$dir/start.$k" 1.5; done
play "$dir/pacing" "$seconds"

awk '
  function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
  function report(name, unit, v, n,   i, sum) {
    sort(v, n)
    for (i = 1; i <= n; i++) sum += v[i]
    printf "%-12s %5d %s: median %.3f, 95th %.3f, worst %.3f, best %.3f, mean %.3f\n",
      name, n, unit, v[int((n + 1) / 2)], v[int(n * 0.95 + 0.999)], v[n], v[1], sum / n
  }
  FNR == 1 { run++; launch = $2; first = 0; last = 0; pacing = FILENAME ~ /pacing$/ }
  $1 == "loaded" && !pacing { loaded[run] = ($2 - launch) / 1e6 }
  $1 == "init" && !pacing { init[run] = ($2 - launch) / 1e6 }
  $1 == "black" && !pacing && !blacks[run]++ { black[run] = ($2 - launch) / 1e6 }
  $1 == "present" && !first { first = 1; if (!pacing) { start[++ns] = ($2 - launch) / 1e9; l[ns] = loaded[run]; i[ns] = init[run]; b[ns] = black[run] } }
  $1 == "present" && pacing { if (last) gap[++ng] = ($2 - last) / 1e6; last = $2 }
  $1 == "pump" && pacing { pumpAt = $2 }
  $1 == "pumped" && pacing && pumpAt { pump[++np] = ($2 - pumpAt) / 1e6; pumpAt = 0 }
  $1 == "peak" && $2 > peak { peak = $2 }
  END {
    for (k = 1; k <= ns; k++)
      printf "start-up run %2d: loaded %.0f ms, SDL_Init %.0f ms, black window %.0f ms, first frame %.3f s\n", k, l[k], i[k], b[k], start[k]
    report("start-up", "runs (s)", start, ns)
    printf "peak memory  %.1f MB (VmHWM, largest of all runs)\n", peak / 1024
    report("presents", "intervals (ms)", gap, ng)
    report("pumps", "pumps (ms)", pump, np)
  }' "$dir"/start.* "$dir/pacing"
