#!/usr/bin/env bash
# pacing.sh [BUILD] [SECONDS]: how evenly tuscabi.exe paces its frames under Wine, and how long it takes
# to show the first one. A measurement, not a test: it prints figures and asserts nothing.
#
# Runs BUILD/tuscabi.exe (build/windows) for SECONDS (20) on a 1920x1080 Xvfb with a sound device, with
# Wine's relay trace restricted to the few calls that mark a pass, and reports from their timestamps
# (1 ms resolution):
#   start-up     process start to SetProcessDPIAware, to PatBlt (soundtrack and window done), to the
#                first StretchDIBits
#   presents     the interval between successive StretchDIBits: what the eye sees, draw time included
#   passes       the interval between successive wake-ups from the pacing wait: the loop's own period
#   oversleep    the pass period beyond 33.333 ms
# Needs what the end-to-end tests need.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../../build/windows}
seconds=${2:-20}
source "$here/stage.sh"
WINEDEBUG=-all env -u DISPLAY wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /f \
  /d 'user32.SetProcessDPIAware;gdi32.PatBlt;gdi32.StretchDIBits;kernel32.WaitForSingleObject;kernel32.Sleep' \
  >/dev/null 2>&1
WINEDEBUG=-all wineserver -w
(cd "$dir/bin" && WINEDEBUG=+timestamp,+relay exec wine tuscabi.exe) 2>"$dir/relay.log" &
pid=$!
sleep "$seconds"
xdotool key Escape
wait "$pid"

# Lines look like "2013.423:0024:Call gdi32.StretchDIBits(...)"; the main thread is the one that presents.
awk -F: '
  function report(name, v, n,   i, j, t, sum) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    for (i = 1; i <= n; i++) sum += v[i]
    printf "%-10s %5d intervals (ms): median %.1f, 95th %.1f, worst %.1f, best %.1f, mean %.2f\n",
      name, n, v[int((n + 1) / 2)], v[int(n * 0.95)], v[n], v[1], sum / n
  }
  !start && /^[0-9]+\.[0-9]+:/ { start = $1 }
  /Call user32.SetProcessDPIAware/ { dpi = $1 }
  /Call gdi32.PatBlt/ { black = $1; main = $2 }
  /Call gdi32.StretchDIBits/ {
    if (!first) first = $1
    if (last) present[++np] = ($1 - last) * 1000
    last = $1
    paced = 1
  }
  # The first wake-up on the main thread after a present ends that pass.
  paced && $2 == main && /Ret  (KERNEL32|kernel32)\.(WaitForSingleObject|Sleep)\(/ {
    if (wake) { pass[++nw] = ($1 - wake) * 1000; over[nw] = pass[nw] - 33.333 }
    wake = $1
    paced = 0
  }
  END {
    printf "start-up   %.2f s to SetProcessDPIAware, %.2f s to the black window, %.2f s to the first frame\n",
      dpi - start, black - start, first - start
    report("presents", present, np)
    report("passes", pass, nw)
    report("oversleep", over, nw)
  }' "$dir/relay.log"
