#!/usr/bin/env bash
# End-to-end tests of tuscabi.exe under Wine on a virtual X server, one step per CTest test:
#
#   e2e.sh setup STATE BUILD CAPTURE MATCH FRAMES
#                                            a fresh temporary folder with a Wine prefix and a running Xvfb
#   e2e.sh CASE STATE                        one case (below)
#   e2e.sh cleanup STATE                     stop the wineserver and Xvfb, remove the folder
#
# STATE is a file that carries the folder's path from step to step. BUILD is the windows preset's build
# folder (tuscabi.exe, tuscabi-wav.exe, tuscabi-frames.exe, decoy/*.dll), CAPTURE the native
# tuscabi-capture, MATCH the native pcm-match, FRAMES the native build of tuscabi-frames. Without BUILD/tuscabi.exe the setup does nothing and every case is skipped (77).
#
# Cases: letterbox-1920x1080, letterbox-1920x1200, letterbox-1366x768 (window, bars, picture, motion),
# escape, no-device (the message box over a black screen), decoy (a winmm.dll, imm32.dll, uxtheme.dll,
# ole32.dll, rpcrt4.dll or combase.dll beside the exe stays unloaded, even where Wine is told to prefer
# one found there), sound (a whole run; what the player wrote out is the WAV image),
# frames (the exe's maths draws the native frames: digests of the golden frames and of the whole timeline).
set -euo pipefail

step=$1
state=$2

fail() {
  echo "FAIL: $*" >&2
  for marker in "${dir:-/nonexistent}"/decoy-loaded.*; do
    [ -e "$marker" ] && echo "FAIL: the ${marker##*.}.dll beside the exe was loaded" >&2
  done
  exit 1
}

if [ "$step" = setup ]; then
  build=$3 capture=$4 match=$5 frames=$6
  [ -f "$state" ] && "$0" cleanup "$state" # left over from a run that was cut short
  [ -f "$build/tuscabi.exe" ] || { echo "no $build/tuscabi.exe: the Wine tests are skipped"; exit 0; }
  dir=$(mktemp -d "${TMPDIR:-/tmp}/tuscabi-wine.XXXXXX")
  echo "$dir" >"$state"
fi
[ -f "$state" ] || { [ "$step" = cleanup ] && exit 0; echo "no tuscabi.exe was built: skipped"; exit 77; }
dir=$(cat "$state")

# Wine keeps all its state in the folder: home, temporary files (the wineserver socket), prefix.
export HOME=$dir/home TMPDIR=$dir/tmp XDG_CONFIG_HOME=$dir/none WINEPREFIX=$dir/prefix WINEARCH=win64
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
log=$dir/wine.log

if [ "$step" = setup ]; then
  mkdir -p "$HOME" "$TMPDIR" "$dir/none" "$dir/sound/alsa" "$dir/bin" "$dir/decoy"
  cp "$build/tuscabi.exe" "$build/tuscabi-wav.exe" "$build/tuscabi-frames.exe" "$dir/bin/"
  cp "$build/tuscabi.exe" "$build"/decoy/*.dll "$dir/decoy/"
  cp "$capture" "$dir/tuscabi-capture"
  cp "$match" "$dir/pcm-match"
  cp "$frames" "$dir/tuscabi-frames"
  # An audio device that writes what it is given to $CAPTURE_PCM, as fast as it comes.
  cat >"$dir/sound/alsa/asoundrc" <<'EOF'
pcm.!default {
    type file
    slave.pcm "null"
    file { @func getenv vars [ CAPTURE_PCM ] default "/dev/null" }
    format "wav"
}
EOF
  {
    env -u DISPLAY wineboot -i
    # Without a window manager, Wine would wait for one when a full-screen window goes.
    env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    env -u DISPLAY wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f
    wineserver -w
  } >>"$log" 2>&1 || fail "the Wine prefix could not be made (see $log)"
  # Three screens at once; -noreset because a multi-screen Xvfb aborts when it resets.
  setsid Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 -screen 1 1920x1200x24 \
    -screen 2 1366x768x24 3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 100); do [ -s "$dir/display" ] && exit 0; sleep 0.1; done
  fail "Xvfb did not start (see $dir/xvfb.log)"
fi

if [ "$step" = cleanup ]; then
  wineserver -k >/dev/null 2>&1 || true
  [ -f "$dir/xvfb.pid" ] && kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
  rm -rf "$dir" "$state"
  exit 0
fi

display=$(cat "$dir/display")
pid=
# However a case ends, nothing of it outlives it: the exe, then the wineserver (the next case may use
# another screen, and a wineserver would hand it this one's size).
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
trap finish EXIT
. "$(dirname "$0")/../../screens.sh"

screen=0
# launch FOLDER [VAR=value...]: tuscabi.exe from FOLDER in the background on $screen; its id in $pid.
# Its debug output (its milestones) goes to the log too, from byte $logAt on.
launch() {
  local from=$1
  shift
  logAt=$(stat -c %s "$log")
  (cd "$from" && exec env DISPLAY=":$display.$screen" WINEDEBUG=-all,+debugstr "$@" wine tuscabi.exe) >>"$log" 2>&1 &
  pid=$!
  started=$(date +%s%N)
}
# excused STATUS: Wine 8 itself sometimes dies of SIGSEGV (status 139) while it ends a process on a busy
# machine: NtTerminateProcess kills the threads of the sound player that are still exiting, and one
# crashes in Wine's system-call return. The exe's entry has returned by then and said so ("ended").
# A crash before that line is never excused.
excused() {
  [ "$1" -eq 139 ] && [ "$(tail -c +$((logAt + 1)) "$log" | grep -c "tuscabi: ended ")" -gt 0 ] || return 1
  echo "Wine crashed ending the process after the exe's entry had returned (status 139): taken as 0"
}
windows() { DISPLAY=":$display.$screen" xdotool search --onlyvisible --name '^Tuscabi$' 2>/dev/null || true; }
shot() { shot=$dir/$1; DISPLAY=":$display.$screen" import -window root "$shot"; }
key() { DISPLAY=":$display.$screen" xdotool key "$1"; }

case $step in
letterbox-*)
  letterbox "${step#letterbox-}"
  # The screen Xvfb gives that size.
  case ${w}x$h in 1920x1080) screen=0 ;; 1920x1200) screen=1 ;; 1366x768) screen=2 ;; esac
  launch "$dir/bin" XDG_CONFIG_HOME="$dir/sound"
  await 1
  eval "$(DISPLAY=":$display.$screen" xdotool getwindowgeometry --shell "$(windows)")"
  [ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,$w,$h" ] || fail "window at $X,$Y size ${WIDTH}x$HEIGHT, not the screen's"
  letterboxed
  ;;
escape)
  launch "$dir/bin" XDG_CONFIG_HOME="$dir/sound"
  await 1
  sleep 1
  key Escape
  ends 1
  ;;
no-device)
  launch "$dir/bin" XDG_CONFIG_HOME="$dir/none"
  await 2
  sleep 2.5 # a loop would have drawn the risen picture by now
  shot box.png
  dialog=
  for win in $(windows); do
    eval "$(DISPLAY=":$display.$screen" xdotool getwindowgeometry --shell "$win")"
    [ "$WIDTH" -lt 1920 ] && dialog="${WIDTH}x$HEIGHT+$X+$Y"
  done
  [ -n "$dialog" ] || fail "no message box beside the full-screen window"
  black_around "$shot" "$dialog"
  key Return
  ends 5
  ;;
decoy)
  # ole32, rpcrt4 and combase are loaded for user32 and imm32 around the window's creation: the exe has
  # them loaded from the system directory before that.
  launch "$dir/decoy" XDG_CONFIG_HOME="$dir/sound" \
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winmm,imm32,uxtheme,ole32,rpcrt4,combase=n,b" DECOY_MARKER="$dir/decoy-loaded"
  await 1
  sleep 2
  key Escape
  ends 5
  for dll in winmm imm32 uxtheme ole32 rpcrt4 combase; do
    [ -e "$dir/decoy/$dll.dll" ] || fail "no $dll.dll decoy was placed"
    [ ! -e "$dir/decoy-loaded.$dll" ] || fail "the $dll.dll beside the exe was loaded"
  done
  ;;
sound)
  (cd "$dir/bin" && wine tuscabi-wav.exe exe.wav) >>"$log" 2>&1 || fail "tuscabi-wav.exe failed"
  "$dir/tuscabi-capture" wav "$dir/native.wav" || fail "tuscabi-capture failed"
  # The image the exe computes is the native one, sample for sample.
  "$dir/pcm-match" "$dir/bin/exe.wav" "$dir/native.wav" || fail "the exe's WAV image is not the native one"
  launch "$dir/bin" XDG_CONFIG_HOME="$dir/sound" CAPTURE_PCM="$dir/played.wav"
  await 1
  ends 130
  echo "whole run: $((($(date +%s%N) - started) / 1000000)) ms"
  "$dir/pcm-match" "$dir/played.wav" "$dir/bin/exe.wav" || fail "the sound played is not the WAV image"
  ;;
frames)
  (cd "$dir/bin" && wine tuscabi-frames.exe exe.txt) >>"$log" 2>&1 || fail "tuscabi-frames.exe failed"
  "$dir/tuscabi-frames" "$dir/native.txt" || fail "the native tuscabi-frames failed"
  diff "$dir/native.txt" "$dir/bin/exe.txt" || fail "the exe draws other frames than the native build"
  echo "$(wc -l <"$dir/native.txt") digests alike"
  ;;
*) fail "no case $step" ;;
esac
echo "ok: $step"
