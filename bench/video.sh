#!/usr/bin/env bash
# video.sh [BUILD]: wall time and size of `tuscabi-capture video` for the common settings, and of the
# hand-made pipe into the ffmpeg command it replaces (when that command is installed). A measurement,
# not a test: it prints figures and asserts nothing. Other work on the machine shows in the figures;
# `uptime` is printed before each run for that reason.
#
# BUILD is the folder holding tuscabi-capture (build/dev).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/dev}/tuscabi-capture
out=$(mktemp -d "${TMPDIR:-/tmp}/tuscabi-video.XXXXXX")
trap 'rm -rf "$out"' EXIT

measure() {  # NAME FILE COMMAND...
  local name=$1 file=$2 start end
  shift 2
  printf '%-34s load %-5s ' "$name" "$(cut -d' ' -f1 /proc/loadavg)"
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v b="$(stat -c %s "$file")" 'BEGIN { printf "%6.1f s  %7.1f MB\n", e - s, b / 1e6 }'
  rm -f "$file"
}

echo "$(nproc) cores"
measure "mp4 1920x1080 30 fps (default)" "$out/a.mp4" "$tool" video "$out/a.mp4" --quiet
measure "mp4 1920x1080 60 fps" "$out/a.mp4" "$tool" video "$out/a.mp4" --fps 60 --quiet
measure "mp4 3840x2160 30 fps" "$out/a.mp4" "$tool" video "$out/a.mp4" --scale 4 --quiet
measure "mp4 3840x2160 60 fps" "$out/a.mp4" "$tool" video "$out/a.mp4" --scale 4 --fps 60 --quiet
measure "mkv 960x540 30 fps (default)" "$out/a.mkv" "$tool" video "$out/a.mkv" --quiet
if command -v ffmpeg >/dev/null; then
  "$tool" wav "$out/a.wav"
  measure "old pipe: raw | ffmpeg, 960x540 30" "$out/b.mp4" sh -c "'$tool' raw | ffmpeg -f rawvideo \
    -pix_fmt bgr0 -s 960x540 -r 30 -i - -i '$out/a.wav' -pix_fmt yuv420p -shortest '$out/b.mp4'"
fi
