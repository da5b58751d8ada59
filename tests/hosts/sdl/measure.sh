#!/usr/bin/env bash
# measure.sh [BUILD] [RUNS] [SECONDS] [BENCH]: how fast the native player starts, beside its floor, how
# much memory it takes, and how evenly it paces its frames, on a 1920x1080 Xvfb (no window manager) with
# SDL's disk audio driver writing to /dev/null. A measurement, not a test: it prints figures and asserts
# nothing.
#
# BUILD is the dev preset's build folder (build/dev: tuscabi, tests/hosts/sdl/present-log.so, which is
# preloaded to note the instants the player reaches the display, and tests/hosts/sdl/sdl-floor). RUNS
# (10) start-ups of tuscabi, each in turn with one of sdl-floor, which asks SDL for what tuscabi asks
# before its first frame and draws that frame, with no soundtrack; each ends as its first frame is
# presented. Then one run of SECONDS (30) for the pacing:
#   start-up     launch to the libraries loaded, to SDL_Init (soundtrack done), to the black window, to
#                the first frame presented
#   floor        sdl-floor's launch to its first frame, plus the soundtrack's warm time natively
#                (BENCH/bench/score_bench, build/bench, when built: the median of a few runs)
#   own steps,   SDL_Init's return to the first frame, of tuscabi and of sdl-floor: the player's steps
#   floor steps  with the soundtrack behind them
#   peak memory  the largest resident set of the process (VmHWM), over every run of tuscabi
#   presents     the interval between successive frames presented: what the eye sees
#   pumps        the time the loop's pump takes, which comes on top of the 33.333 ms period
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build/dev}" && pwd)
runs=${2:-10}
seconds=${3:-30}
bench=${4:-$here/../../../build/bench}
player=$build/tuscabi
shim=$build/tests/hosts/sdl/present-log.so
floor=$build/tests/hosts/sdl/sdl-floor
[ -x "$player" ] && [ -f "$shim" ] && [ -x "$floor" ] ||
  { echo "build tuscabi, present-log and sdl-floor in $build first" >&2; exit 1; }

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

# start LOG PROGRAM: one run to its first frame, where the shim ends it; the launch instant goes first.
start() {
  local started
  started=$(date +%s%N)
  timeout 20 env PRESENT_EXIT=1 PRESENT_LOG="$1.events" LD_PRELOAD="$shim" "$2" 2>/dev/null || true
  { echo "launch $started"; cat "$1.events"; } >"$1"
  rm "$1.events"
}

for k in $(seq "$runs"); do
  start "$dir/start.$k" "$player"
  start "$dir/floor.$k" "$floor"
done
play "$dir/pacing" "$seconds"

warm=""
if [ -x "$bench/bench/score_bench" ]; then
  warm=$("$bench/bench/score_bench" --benchmark_filter='^wholePiece$' --benchmark_repetitions=5 \
           --benchmark_format=csv 2>/dev/null | awk -F, '$1 == "\"wholePiece_median\"" { printf "%.3f", $3 / 1000 }')
fi

awk -v warm="$warm" '
  function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
  function report(name, unit, v, n,   i, sum) {
    sort(v, n)
    for (i = 1; i <= n; i++) sum += v[i]
    printf "%-12s %5d %s: median %.3f, 95th %.3f, worst %.3f, best %.3f, mean %.3f\n",
      name, n, unit, v[int((n + 1) / 2)], v[int(n * 0.95 + 0.999)], v[n], v[1], sum / n
  }
  FNR == 1 { run++; launch = $2; first = 0; last = 0; pacing = FILENAME ~ /pacing$/; bare = FILENAME ~ /floor[.][0-9]+$/ }
  bare && $1 == "init" { flInit = $2 }
  bare && $1 == "present" && !first { first = 1; fl[++nf] = ($2 - launch) / 1e9; flSteps[nf] = ($2 - flInit) / 1e9 }
  bare { next }
  $1 == "loaded" && !pacing { loaded[run] = ($2 - launch) / 1e6 }
  $1 == "init" && !pacing { init[run] = ($2 - launch) / 1e6 }
  $1 == "black" && !pacing && !blacks[run]++ { black[run] = ($2 - launch) / 1e6 }
  $1 == "present" && !first { first = 1; if (!pacing) { start[++ns] = ($2 - launch) / 1e9; l[ns] = loaded[run]; i[ns] = init[run]; b[ns] = black[run]; steps[ns] = start[ns] - i[ns] / 1e3 } }
  $1 == "present" && pacing { if (last) gap[++ng] = ($2 - last) / 1e6; last = $2 }
  $1 == "pump" && pacing { pumpAt = $2 }
  $1 == "pumped" && pacing && pumpAt { pump[++np] = ($2 - pumpAt) / 1e6; pumpAt = 0 }
  $1 == "peak" && $2 > peak { peak = $2 }
  END {
    for (k = 1; k <= ns; k++)
      printf "start-up run %2d: loaded %.0f ms, SDL_Init %.0f ms, black window %.0f ms, first frame %.3f s\n", k, l[k], i[k], b[k], start[k]
    report("start-up", "runs (s)", start, ns)
    report("sdl-floor", "runs (s)", fl, nf)
    report("own steps", "runs (s)", steps, ns)
    report("floor steps", "runs (s)", flSteps, nf)
    if (warm != "") {
      sort(start, ns); sort(fl, nf)
      printf "floor        sdl-floor + soundtrack warm (%.3f s): median %.3f, best %.3f; tuscabi above it by %.3f s at the median, %.3f at best\n",
        warm, fl[int((nf + 1) / 2)] + warm, fl[1] + warm, start[int((ns + 1) / 2)] - fl[int((nf + 1) / 2)] - warm, start[1] - fl[1] - warm
    } else print "floor        no score_bench (build the bench preset) for the soundtrack warm time"

    printf "peak memory  %.1f MB (VmHWM, largest of all runs)\n", peak / 1024
    report("presents", "intervals (ms)", gap, ng)
    report("pumps", "pumps (ms)", pump, np)
  }' "$dir"/start.* "$dir"/floor.* "$dir/pacing"
