#!/usr/bin/env bash
# sync.sh [BUILD] [--stall SECONDS:MS]...: how far the native player's sound is behind its picture, on
# a 640x360 Xvfb with SDL's disk audio driver writing into sound-card, a virtual sound card that plays
# it in real time (sound_card.cpp). A measurement, not a test: it prints figures (sync.py) and
# asserts nothing. --stall makes the card stop taking sound for MS ms, SECONDS after it began, to
# force underruns. For figures under load, start the load beside it first.
#
# BUILD is the dev preset's build folder (build/dev: tuscabi, tuscabi-capture, tests/pcm-match,
# tests/hosts/sdl/sound-card and present-log.so).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../../../build/dev
[ $# -gt 0 ] && [ "${1#--}" = "$1" ] && { build=$1; shift; }
build=$(cd "$build" && pwd)
card=$build/tests/hosts/sdl/sound-card
shim=$build/tests/hosts/sdl/present-log.so
for f in "$build/tuscabi" "$build/tuscabi-capture" "$build/tests/pcm-match" "$card" "$shim"; do
  [ -e "$f" ] || { echo "build $(basename "$f") in $build first" >&2; exit 1; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/tuscabi-sync.XXXXXX")
setsid Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x360x24 3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
xvfb=$!
cardPid=
trap 'kill $xvfb 2>/dev/null || true; [ -n "$cardPid" ] && kill $cardPid 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
mkdir -m 700 "$dir/runtime"
mkfifo "$dir/sound"

stalls=()
while [ $# -gt 0 ]; do stalls+=("$1" "$2"); shift 2; done
"$card" "$dir/sound" "$dir/card.log" --out "$dir/played.raw" "${stalls[@]}" 2>"$dir/card.err" &
cardPid=$!
DISPLAY=:$(cat "$dir/display") XDG_RUNTIME_DIR=$dir/runtime SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$dir/sound \
  SDL_DISKAUDIODELAY=0 PRESENT_LOG=$dir/present.log LD_PRELOAD=$shim "$build/tuscabi" 2>/dev/null
wait $cardPid
cardPid=
cat "$dir/card.err"
"$build/tuscabi-capture" wav "$dir/image.wav"
python3 "$here/sync.py" "$dir/card.log" "$dir/present.log" "$dir/image.wav" || true
sox -t raw -r 24000 -e signed -b 16 -c 2 -L "$dir/played.raw" "$dir/played.wav"
echo "what the card played against the WAV image: $("$build/tests/pcm-match" "$dir/played.wav" "$dir/image.wav" || true)"
