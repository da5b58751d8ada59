#!/usr/bin/env bash
# startup.sh [BUILD] [RUNS] [BENCH]: how long tuscabi.exe takes under Wine from its entry to the window
# and sound and to the first frame presented, beside its floor. A measurement, not a test: it prints
# figures and asserts nothing.
#
# The exe reports its own milestones through OutputDebugStringA, timed with the performance counter
# from the entry ("tuscabi: soundtrack N us after the entry"; host.hpp lists them all); Wine prints
# them on its debugstr channel alone, so nothing else is traced or slowed. Each milestone is printed
# with its time from the entry and, in brackets, the time its step took. The first run is in a fresh
# prefix with no wineserver running; the RUNS (5) after it are warm, with the wineserver kept running. Also printed: the wall time from starting `wine` to the first frame, loader included.
#
# The floor: floor.exe, the exe's own entry and host linked with a silent piece (floor.cpp, built here
# from the sources with mingw-w64, against BUILD's libraries), makes the same system calls in the same
# order with no soundtrack to make and no frame to draw. It runs in turn with each warm run of the exe.
# Its entry to "playing" less its "soundtrack" step (making the silent image), plus the soundtrack's
# warm time natively (BENCH/bench/score_bench, build/bench, when built: the median of a few runs), is the
# floor that the exe's entry to "playing", the window and the sound, is held against; and the exe's
# own steps, its entry to "playing" less its "soundtrack" step, beside the floor's.
# Runs BUILD/tuscabi.exe (build/windows) on a 1920x1080 Xvfb with a sound device; needs what the
# end-to-end tests need.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../../.." && pwd)
build=$(cd "${1:-$top/build/windows}" && pwd)
runs=${2:-5}
bench=${3:-$top/build/bench}
source "$here/stage.sh"
WINEDEBUG=-all wineserver -k 2>/dev/null || true
WINEDEBUG=-all wineserver -w

# floor.exe, compiled as tuscabi-image.exe is (src/hosts/windows/CMakeLists.txt).
cxx=x86_64-w64-mingw32-g++-posix
flags=(-Os -DNDEBUG -ffp-contract=off -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections -std=c++20
       -I"$top/src/piece" -I"$top/src/maths" -I"$top/src/player" -I"$top/src/hosts/windows")
mkdir -p "$dir/floor"
for unit in "$here/floor.cpp" "$top/src/hosts/windows/main.cpp" "$top/src/hosts/windows/host.cpp"; do
  "$cxx" "${flags[@]}" -c "$unit" -o "$dir/floor/$(basename "$unit" .cpp).o"
done
"$cxx" "${flags[@]}" -fno-builtin -fno-tree-loop-distribute-patterns -c "$top/src/hosts/windows/runtime.cpp" \
  -o "$dir/floor/runtime.o"
"$cxx" -mwindows -static -s -nostartfiles -nodefaultlibs -Wl,-e,start -Wl,--gc-sections \
  "$dir/floor/floor.o" "$dir/floor/main.o" "$dir/floor/host.o" "$dir/floor/runtime.o" \
  "$build/src/player/libplayer.a" "$build/src/piece/libpiece.a" "$build/src/maths/libmaths.a" -lkernel32 -lgcc \
  -o "$dir/bin/floor.exe"

milestones=(libraries soundtrack class created window device playing drawn "first frame")

# once NAME EXE: one run, ended with Escape as soon as its first frame is up. Appends "NAME PLAYING
# SOUNDTRACK" to $dir/figures: ms from the entry to "playing", and of the "soundtrack" step.
once() {
  local log=$dir/$1.log started
  started=$(date +%s%N)
  (cd "$dir/bin" && WINEDEBUG=-all,+debugstr exec wine "$2") 2>"$log" &
  local pid=$!
  for _ in $(seq 600); do
    grep -q "tuscabi: first frame" "$log" && break
    sleep 0.01
  done
  local wall=$((($(date +%s%N) - started) / 1000000))
  xdotool key Escape
  wait "$pid" || true
  local line="" before=0 at playing=0 sound=0
  for milestone in "${milestones[@]}"; do
    at=$(($(grep -o "tuscabi: $milestone [0-9]*" "$log" | grep -o "[0-9]*$" || echo 0) / 1000))
    line+=$(printf " %s %d (+%d)," "$milestone" "$at" $((at - before)))
    [ "$milestone" = soundtrack ] && sound=$((at - before))
    [ "$milestone" = playing ] && playing=$at
    before=$at
  done
  printf "%-8s entry to:%s ms; wine started to first frame %5d ms\n" "$1" "${line%,}" "$wall"
  echo "$1 $playing $sound" >>"$dir/figures"
}

once fresh tuscabi.exe
# A server of no timeout from here on, so that every later run finds Wine's server and desktop up,
# however long the gap between two runs on a busy machine (the clean-up stops it); one run unprinted
# brings the desktop up again.
WINEDEBUG=-all wineserver -w
WINEDEBUG=-all wineserver -p
once warm-up floor.exe >/dev/null
for k in $(seq "$runs"); do
  once "warm-$k" tuscabi.exe
  once "floor-$k" floor.exe
done

warm=""
if [ -x "$bench/bench/score_bench" ]; then
  warm=$("$bench/bench/score_bench" --benchmark_filter='^wholePiece$' --benchmark_repetitions=5 \
           --benchmark_format=csv 2>/dev/null | awk -F, '$1 == "\"wholePiece_median\"" { printf "%.0f", $3 }')
fi

awk -v warm="$warm" '
  function sort(v, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
  function median(v, n) { return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
  $1 ~ /^warm-[0-9]+$/ { exe[++ne] = $2; exeOwn[ne] = $2 - $3 }
  $1 ~ /^floor-[0-9]+$/ { own[++nf] = $2 - $3 }
  END {
    sort(exe, ne); sort(own, nf); sort(exeOwn, ne)
    printf "own steps, entry to window and sound less the soundtrack step: tuscabi.exe median %.0f ms (best %d), floor.exe median %.0f ms (best %d)\n",
      median(exeOwn, ne), exeOwn[1], median(own, nf), own[1]
    printf "entry to window and sound, %d warm runs each: tuscabi.exe median %.0f ms (best %d); floor.exe less its silent image median %.0f ms (best %d)\n",
      ne, median(exe, ne), exe[1], median(own, nf), own[1]
    if (warm != "")
      printf "soundtrack warm natively %d ms (median): floor %.0f ms (best %d); tuscabi.exe above it by %.0f ms at the median, %d at best\n",
        warm, median(own, nf) + warm, own[1] + warm, median(exe, ne) - median(own, nf) - warm, exe[1] - own[1] - warm
    else
      print "no score_bench (build the bench preset) for the soundtrack warm time"
  }' "$dir/figures"
