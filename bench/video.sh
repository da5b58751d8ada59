#!/usr/bin/env bash
# video.sh [BUILD...]: wall time, peak resident memory and size of `tuscabi-capture video` for both
# containers at every scale and at 30 and 60 fps, and of the hand-made pipe into the ffmpeg command it
# replaces (when that command is installed). A measurement, not a test: it prints figures and asserts
# nothing. Other work on the machine shows in the times; the load is printed beside each run for that
# reason. Peak memory does not depend on the load.
#
# BUILD is a folder holding tuscabi-capture and tuscabi-capture-video (build/dev). Given several (the
# commit before a change and after it, say), each case runs in each of them in turn, so that the
# figures of one case are taken at nearly the same moment.
#
#   CASES="mp4:2:30 mkv:1:30" bench/video.sh      only these cases (container:scale:fps)
#   PSNR=1 bench/video.sh                         also the PSNR of 1080p30 mp4 against the frames
#                                                 (needs the ffmpeg command)
#   PEAK_ONLY=20 bench/video.sh                   each case ended after 20 s, its peak memory only
#                                                 (reached within the first seconds; any build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$here/../build/dev")
out=$(mktemp -d "${TMPDIR:-/tmp}/tuscabi-video.XXXXXX")
trap 'rm -rf "$out"' EXIT

cases=${CASES:-}
if [ -z "$cases" ]; then
  for kind in mp4 mkv; do
    for scale in 1 2 3 4; do
      for fps in 30 60; do cases+=" $kind:$scale:$fps"; done
    done
  done
fi

measure() {  # NAME FILE COMMAND...
  local name=$1 file=$2
  shift 2
  printf '%-46s load %-5s ' "$name" "$(cut -d' ' -f1 /proc/loadavg)"
  if [ -n "${PEAK_ONLY:-}" ]; then
    /usr/bin/time -f '%M' -o "$out/time" timeout -s INT "$PEAK_ONLY" "$@" >/dev/null 2>&1 || true
    awk -v k="$(tail -n 1 "$out/time")" 'BEGIN { printf "%6.0f MiB peak\n", k / 1024 }'
    rm -f "$file"
    return
  fi
  if ! /usr/bin/time -f '%e %M' -o "$out/time" "$@" >/dev/null 2>"$out/err"; then
    echo "failed: $(tail -n 3 "$out/err")"
    rm -f "$file"
    return
  fi
  read -r seconds kilobytes < "$out/time"
  awk -v s="$seconds" -v k="$kilobytes" -v b="$(stat -c %s "$file")" \
    'BEGIN { printf "%6.1f s  %6.0f MiB peak  %7.1f MB\n", s, k / 1024, b / 1e6 }'
}

echo "$(nproc) cores; time, peak resident set, size of the file"
for c in $cases; do
  IFS=: read -r kind scale fps <<< "$c"
  for build in "${builds[@]}"; do
    measure "$kind ${scale}x ${fps} fps  $(basename "$(cd "$build" && pwd)")" "$out/a.$kind" \
      "$build/tuscabi-capture" video "$out/a.$kind" --scale "$scale" --fps "$fps" --quiet
    if [ "${PSNR:-0}" = 1 ] && [ "$kind:$scale:$fps" = mp4:2:30 ] && command -v ffmpeg >/dev/null; then
      # The frames enlarged as the tool enlarges them, against the decoded video, in RGB
      "$build/tuscabi-capture" raw | ffmpeg -nostdin -hide_banner -f rawvideo -pix_fmt bgr0 -s 960x540 -r 30 \
        -i - -i "$out/a.mp4" -lavfi '[0:v]scale=1920:1080:flags=neighbor,format=gbrp[ref];'\
'[1:v]scale=in_color_matrix=bt709:in_range=tv,format=gbrp[v];[v][ref]psnr' -f null - 2>&1 |
        { grep -o 'average:[0-9.inf]*' || echo failed; } | sed 's/^/    PSNR /'
    fi
    rm -f "$out/a.$kind"
  done
done

if [ -z "${PEAK_ONLY:-}" ] && command -v ffmpeg >/dev/null; then
  tool=${builds[0]}/tuscabi-capture
  "$tool" wav "$out/a.wav"
  measure "old pipe: raw | ffmpeg, 960x540 30" "$out/b.mp4" sh -c "'$tool' raw | ffmpeg -f rawvideo \
    -pix_fmt bgr0 -s 960x540 -r 30 -i - -i '$out/a.wav' -pix_fmt yuv420p -shortest '$out/b.mp4'"
  rm -f "$out/b.mp4"
fi
