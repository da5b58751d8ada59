#!/usr/bin/env bash
# reproducible.sh SOURCE BUILD SECOND: builds tuscabi.exe again from SOURCE in the folder SECOND, with the
# windows preset's settings (packing included), and compares it with BUILD/tuscabi.exe byte for byte. Skipped (77) when
# BUILD holds no tuscabi.exe.
set -euo pipefail
source=$1 build=$2 second=$3
[ -f "$build/tuscabi.exe" ] || { echo "no $build/tuscabi.exe (build the windows preset first): skipped"; exit 77; }
rm -rf "$second"
cmake -S "$source" --preset windows -B "$second" >/dev/null
cmake --build "$second" --target tuscabi -j "$(nproc)" >/dev/null
if cmp "$build/tuscabi.exe" "$second/tuscabi.exe"; then
  echo "ok: two builds give the same $(stat -c %s "$second/tuscabi.exe") bytes"
  rm -rf "$second"
else
  echo "FAIL: tuscabi.exe differs between two builds of the same source" >&2
  exit 1
fi
