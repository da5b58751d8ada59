#!/usr/bin/env bash
# startup.sh [BUILD] [RUNS]: how long tuscabi.exe takes under Wine from its entry to the first frame
# presented. A measurement, not a test: it prints figures and asserts nothing.
#
# The exe reports its own milestones through OutputDebugStringA, timed with the performance counter
# from the entry ("tuscabi: soundtrack N us after the entry"; host.hpp lists them all); Wine prints
# them on its debugstr channel alone, so nothing else is traced or slowed. Each milestone is printed
# with its time from the entry and, in brackets, the time its step took. The first run is in a fresh
# prefix with no wineserver running; the RUNS (5) after it are warm, each started right after the one
# before ended. Also printed: the wall time from starting `wine` to the first frame, loader included.
# Runs BUILD/tuscabi.exe (build/windows) on a 1920x1080 Xvfb with a sound device; needs what the
# end-to-end tests need.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../../build/windows}
runs=${2:-5}
source "$here/stage.sh"
WINEDEBUG=-all wineserver -k 2>/dev/null || true
WINEDEBUG=-all wineserver -w

# once NAME: one run, ended with Escape as soon as its first frame is up.
once() {
  local log=$dir/$1.log started
  started=$(date +%s%N)
  (cd "$dir/bin" && WINEDEBUG=-all,+debugstr exec wine tuscabi.exe) 2>"$log" &
  local pid=$!
  for _ in $(seq 600); do
    grep -q "tuscabi: first frame" "$log" && break
    sleep 0.01
  done
  local wall=$((($(date +%s%N) - started) / 1000000))
  xdotool key Escape
  wait "$pid" || true
  local line="" before=0 at
  for milestone in libraries soundtrack class created window device playing drawn "first frame"; do
    at=$(($(grep -o "tuscabi: $milestone [0-9]*" "$log" | grep -o "[0-9]*$" || echo 0) / 1000))
    line+=$(printf " %s %d (+%d)," "$milestone" "$at" $((at - before)))
    before=$at
  done
  printf "%-7s entry to:%s ms; wine started to first frame %5d ms\n" "$1" "${line%,}" "$wall"
}

once fresh
for k in $(seq "$runs"); do once "warm-$k"; done
