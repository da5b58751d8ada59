#!/usr/bin/env bash
# Every test: native build, sanitizer build, tuscabi.exe end to end under Wine, the web page in Chromium,
# and the piece built for 64-bit ARM, its tests under qemu-aarch64.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

jobs=$(nproc)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"

for preset in dev asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j "$jobs"
ctest --preset arm64 -j "$jobs"
