# screens.sh — what the end-to-end tests of both players share (sourced by tests/hosts/*/e2e.sh): waiting
# for the player's windows and for its end, and reading screenshots back. The sourcing script defines
#   fail MESSAGE   says what went wrong and exits 1
#   windows        prints one line for each window titled "Tuscabi"
#   shot NAME      takes a screenshot of the player's screen into a file named after NAME, its path in $shot
#   key KEY        presses KEY in the player's window
# and may define
#   excused STATUS succeeds when an exit status other than the expected one is the platform's fault, not
#                  the player's (it says why)
# and sets pid (the player, running in the background), started (its launch, date +%s%N) and log (where
# its output goes).

ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# await N [SECONDS]: until N windows titled "Tuscabi" exist (the soundtrack is computed before the first).
await() {
  local limit=$(($(date +%s%N) + ${2:-60} * 1000000000))
  while [ "$(date +%s%N)" -lt "$limit" ]; do
    if [ "$(windows | wc -l)" -ge "$1" ]; then
      echo "window shown $(ms_since "$started") ms after launch"
      return
    fi
    kill -0 "$pid" 2>/dev/null || fail "the player ended early (see $log)"
    sleep 0.05
  done
  fail "no window after ${2:-60} s"
}

# ends SECONDS [STATUS]: the player ends within SECONDS with exit status STATUS (0), leaving no window.
ends() {
  local from=$(date +%s%N) status=0
  local limit=$((from + $1 * 1000000000))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(date +%s%N)" -lt "$limit" ] || fail "the player still running after $1 s"
    sleep 0.01
  done
  wait "$pid" || status=$?
  pid=
  echo "ended $(ms_since "$from") ms later"
  [ "$status" -ne "${2:-0}" ] && declare -F excused >/dev/null && excused "$status" && status=${2:-0}
  [ "$status" -eq "${2:-0}" ] || fail "exit status $status, not ${2:-0} (see $log)"
  [ -z "$(windows)" ] || fail "a window is left"
}

# brightest WxH+X+Y IMAGE: the largest channel value of any pixel in the region, 0-255.
brightest() { convert "$2" -crop "$1" +repage -format '%[fx:round(255*maxima)]' info:; }
# darkest WxH+X+Y IMAGE: the smallest over the region's pixels of their largest channel, 0-255.
darkest() { convert "$2" -crop "$1" +repage -separate -evaluate-sequence max -format '%[fx:round(255*minima)]' info:; }

# letterbox WxH: sets w and h, and x0, y0, dw, dh: where the players put the 960x540 frame on a screen
# of that size (the letterbox of src/player, worked out by hand).
letterbox() {
  w=${1%x*} h=${1#*x}
  case $1 in
  1920x1080) read -r x0 y0 dw dh <<<"0 0 1920 1080" ;;
  1920x1200) read -r x0 y0 dw dh <<<"0 60 1920 1080" ;; # 60 rows above and below
  1366x768) read -r x0 y0 dw dh <<<"0 0 1365 768" ;;    # one column to the right
  *) fail "no letterbox known for $1" ;;
  esac
}

# framed A B W H X0 Y0 DW DH: on a WxH screen, shot A shows the frame at X0,Y0 in DWxDH: the bars
# (where there are any) black, the picture reaching its edges with every pixel lit; and between shots A
# and B the picture moved.
framed() {
  local a=$1 b=$2 w=$3 h=$4 x0=$5 y0=$6 dw=$7 dh=$8
  local r=$((w - x0 - dw)) d=$((h - y0 - dh)) bar edge changed
  for bar in "${w}x$y0+0+0" "${w}x$d+0+$((y0 + dh))" "${x0}x$dh+0+$y0" "${r}x$dh+$((x0 + dw))+$y0"; do
    case $bar in 0x* | *x0+*) continue ;; esac
    [ "$(brightest "$bar" "$a")" -eq 0 ] || fail "bar $bar is not black"
  done
  for edge in "${dw}x1+$x0+$y0" "${dw}x1+$x0+$((y0 + dh - 1))" "1x$dh+$x0+$y0" "1x$dh+$((x0 + dw - 1))+$y0"; do
    [ "$(darkest "$edge" "$a")" -gt 0 ] || fail "the picture's edge $edge has black pixels"
  done
  changed=$(compare -metric AE -crop "${dw}x$dh+$x0+$y0" "$a" "$b" null: 2>&1 || true)
  # compare may write a large count as 1.8e+06.
  awk -v n="${changed%% *}" 'BEGIN { exit !(n > 1000) }' || fail "the picture did not change ($changed pixels)"
}

# black_around SHOT WxH+X+Y: everything in SHOT but the given rectangle (a message box) is black.
black_around() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$2"
  convert "$1" -fill black -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))" "$1.around.png"
  [ "$(brightest "$(identify -format '%wx%h' "$1")+0+0" "$1.around.png")" -eq 0 ] ||
    fail "the screen around the message box is not black"
}

# letterboxed: the running player shows the piece where letterbox (above) put it: two shots half a second
# apart once the picture has risen from black, then Escape ends the player, then the shots are framed.
letterboxed() {
  local a
  sleep 3
  shot a.png
  a=$shot
  sleep 0.5
  shot b.png
  key Escape
  ends 5
  framed "$a" "$shot" "$w" "$h" "$x0" "$y0" "$dw" "$dh"
}
