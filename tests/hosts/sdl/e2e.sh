#!/usr/bin/env bash
# End-to-end tests of the native player, tuscabi, on virtual X servers, one step per CTest test:
#
#   e2e.sh setup STATE CAPTURE MATCH [CARD SHIM]   a fresh temporary folder and five running Xvfb servers
#   e2e.sh CASE STATE PLAYER           one case (below) with PLAYER, the tuscabi executable
#   e2e.sh cleanup STATE               stop the servers, remove the folder
#
# STATE is a file that carries the folder's path from step to step. CAPTURE is tuscabi-capture (the WAV
# image to compare with), MATCH pcm-match, CARD sound-card and SHIM present-log.so (for the sync case).
#
# SDL takes the first screen of an X server as its primary display whatever screen DISPLAY names, so
# each screen size has a server of its own, found with -displayfd (no fixed display number to collide
# with): wide 1920x1080, tall 1920x1200, small 1366x768, and sound and sync 640x360 for whole runs. Cases
# that share a server must not overlap (CTest's resource locks); the others may run side by side.
# -noreset: an X server resets when its last client leaves, and a client that connects during the reset
# is dropped; on a busy machine the player then finds no display (the screenshots' and window searches'
# short connections make such moments often).
#
# Cases: letterbox-1920x1080, letterbox-1920x1200, letterbox-1366x768 (window, bars, picture, motion),
# escape (ends within 1 s), no-audio (the message box over a black screen, status 1 once dismissed, and
# the advice with --mute on stderr),
# no-display (one line on stderr, status 1), sound (a whole run ends by itself with status 0, and what
# SDL's disk driver was given is the WAV image), mute (--mute plays with SDL pointed at an audio driver
# that does not exist), window (--window 1280x720: a window of that size in the middle of the screen,
# the frame filling it; resized to 1280x900, the frame letterboxed inside it), sync (a whole run played
# on a virtual sound card that stalls twice: the sound heard is close behind the picture all along, by
# sync.py's figures, loosely enough for a busy machine, and the card played the WAV image).
set -euo pipefail

step=$1
state=$2

fail() {
  echo "FAIL: $*" >&2
  [ -s "${log:-}" ] && sed 's/^/  stderr: /' "$log" >&2
  exit 1
}

servers=(wide:1920x1080 tall:1920x1200 small:1366x768 sound:640x360 sync:640x360)

if [ "$step" = setup ]; then
  capture=$3 match=$4
  [ -f "$state" ] && "$0" cleanup "$state" # left over from a run that was cut short
  dir=$(mktemp -d "${TMPDIR:-/tmp}/tuscabi-sdl.XXXXXX")
  echo "$dir" >"$state"
  cp "$capture" "$dir/tuscabi-capture"
  cp "$match" "$dir/pcm-match"
  [ -n "${5:-}" ] && cp "$5" "$dir/sound-card" && cp "$6" "$dir/present-log.so"
  # A login session's private folder: without one, Wayland's client library complains on stderr.
  mkdir -m 700 "$dir/runtime"
  for server in "${servers[@]}"; do
    name=${server%%:*}
    setsid Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${server#*:}x24" 3>"$dir/$name.display" \
      >"$dir/$name.log" 2>&1 </dev/null &
    echo $! >"$dir/$name.pid"
  done
  for server in "${servers[@]}"; do
    name=${server%%:*}
    for _ in $(seq 100); do
      [ -s "$dir/$name.display" ] && DISPLAY=":$(cat "$dir/$name.display")" xwininfo -root >/dev/null 2>&1 && continue 2
      sleep 0.1
    done
    fail "Xvfb did not start (see $dir/$name.log)"
  done
  exit 0
fi
[ -f "$state" ] || { [ "$step" = cleanup ] && exit 0; fail "no setup ran"; }
dir=$(cat "$state")

if [ "$step" = cleanup ]; then
  for server in "${servers[@]}"; do
    pidfile=$dir/${server%%:*}.pid
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
  done
  rm -rf "$dir" "$state"
  exit 0
fi

player=$3
export XDG_RUNTIME_DIR=$dir/runtime
export LSAN_OPTIONS=suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp
unset WAYLAND_DISPLAY
pid=
log=$dir/$step.err
# However a case ends, the player does not outlive it.
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
. "$(dirname "$0")/../screens.sh"

# on SERVER: the X server that the following commands use.
on() { export DISPLAY=":$(cat "$dir/$1.display")"; [ "$DISPLAY" != : ] || fail "no $1 server"; }
# launch [VAR=value...]: the player in the background, with the arguments in $args; its id in $pid, its
# stderr in $log.
args=()
launch() {
  env "$@" "$player" "${args[@]}" >"$dir/$step.out" 2>"$log" &
  pid=$!
  started=$(date +%s%N)
}
# windows: "ID WxH+X+Y" of every window titled "Tuscabi" (xdotool's search misses the message box).
windows() {
  xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Tuscabi\":" { for (i = 3; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { print $1, $i; break } }'
}
# shot NAME: a screenshot, in the case's own file (cases run side by side); its path in $shot.
shot() { shot=$dir/$step.$1; import -window root "$shot"; }
# key KEY [WINDOW]: a key pressed in WINDOW (the player's one window by default), whatever has the focus.
key() { xdotool key --window "${2:-$(windows | cut -d' ' -f1)}" "$1"; }
sound=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null)

case $step in
letterbox-*)
  letterbox "${step#letterbox-}"
  case ${w}x$h in 1920x1080) on wide ;; 1920x1200) on tall ;; 1366x768) on small ;; esac
  launch "${sound[@]}"
  await 1
  geometry=$(windows | cut -d' ' -f2)
  [ "$geometry" = "${w}x$h+0+0" ] || fail "window at $geometry, not over the screen"
  letterboxed
  ;;
escape)
  on wide
  # The time asked for is the player's; a sanitizer build's leak scan at exit is not part of it (the
  # letterbox cases end through Escape with the scan).
  launch "${sound[@]}" ASAN_OPTIONS=detect_leaks=0
  await 1
  sleep 1
  key Escape
  ends 1
  ;;
no-audio)
  on tall
  launch SDL_AUDIODRIVER=none-such
  await 2
  sleep 2.5 # a loop would have drawn the risen picture by now
  shot box.png
  box=$(windows | awk '$2 !~ /^1920x1200/')
  [ -n "$box" ] || fail "no message box beside the full-screen window"
  black_around "$shot" "${box#* }"
  key Return "${box%% *}"
  ends 5 1
  grep -q '^tuscabi: Enable an audio output.*--mute' "$log" || fail "the terminal is not told, or not of --mute"
  ;;
no-display)
  unset DISPLAY
  launch "${sound[@]}"
  ends 10 1
  [ ! -s "$dir/$step.out" ] || fail "something on stdout: $(cat "$dir/$step.out")"
  [ "$(wc -l <"$log")" -eq 1 ] || fail "not one line on stderr"
  grep -q '^tuscabi: no display' "$log" || fail "no word of the display"
  cat "$log"
  ;;
sound)
  "$dir/tuscabi-capture" wav "$dir/image.wav" || fail "tuscabi-capture failed"
  on sound
  launch SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/played.raw"
  await 1
  ends 90
  echo "whole run: $(ms_since "$started") ms"
  # The disk driver writes bare samples in the format the device was opened with.
  sox -t raw -r 24000 -e signed -b 16 -c 2 -L "$dir/played.raw" "$dir/played.wav"
  "$dir/pcm-match" "$dir/played.wav" "$dir/image.wav" || fail "the sound played is not the WAV image"
  ;;
mute)
  on small
  args=(--mute)
  launch SDL_AUDIODRIVER=none-such
  await 1
  letterbox 1366x768
  letterboxed
  ;;
window)
  on wide
  args=(--window 1280x720)
  launch "${sound[@]}"
  await 1
  id=$(windows | cut -d' ' -f1)
  geometry=$(windows | cut -d' ' -f2)
  # Centred on the 1920x1080 screen (there is no window manager to place it).
  [ "$geometry" = "1280x720+320+180" ] || fail "window at $geometry, not 1280x720 in the middle of the screen"
  # wshot NAME: a shot of the window alone.
  wshot() { shot=$dir/$step.$1; import -window "$id" "$shot"; }
  sleep 3
  wshot a.png && a=$shot && sleep 0.5 && wshot b.png
  framed "$a" "$shot" 1280 720 0 0 1280 720
  xdotool windowsize "$id" 1280 900
  sleep 0.5
  [ "$(windows | cut -d' ' -f2)" = "1280x900+320+180" ] || fail "the window was not resized: $(windows)"
  wshot c.png && a=$shot && sleep 0.5 && wshot d.png
  framed "$a" "$shot" 1280 900 0 90 1280 720
  key Escape
  ends 5
  ;;
sync)
  [ -x "$dir/sound-card" ] || fail "no sound-card given to the setup"
  "$dir/tuscabi-capture" wav "$dir/sync-image.wav" || fail "tuscabi-capture failed"
  rm -f "$dir/sync.fifo"
  mkfifo "$dir/sync.fifo"
  "$dir/sound-card" "$dir/sync.fifo" "$dir/card.log" --out "$dir/card.raw" --stall 25:150 --stall 45:150 \
    2>"$dir/card.err" &
  card=$!
  trap 'kill "$card" 2>/dev/null || true; [ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
  on sync
  # Unbuffered writes and no pause of the driver's own: the card paces the driver (sound_card.cpp).
  launch SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/sync.fifo" SDL_DISKAUDIODELAY=0 \
    PRESENT_LOG="$dir/present.log" LD_PRELOAD="$dir/present-log.so"
  await 1
  ends 90
  wait "$card" || fail "the sound card failed: $(cat "$dir/card.err")"
  cat "$dir/card.err"
  python3 "$(dirname "$0")/sync.py" "$dir/card.log" "$dir/present.log" "$dir/sync-image.wav" \
    --median 10 --p95 40 --drift 10 || fail "the picture and the sound are apart"
  sox -t raw -r 24000 -e signed -b 16 -c 2 -L "$dir/card.raw" "$dir/card.wav"
  "$dir/pcm-match" "$dir/card.wav" "$dir/sync-image.wav" || fail "the card did not play the WAV image"
  ;;
*) fail "no case $step" ;;
esac
echo "ok: $step"
