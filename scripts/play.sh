#!/usr/bin/env bash
# Builds tuscabi.exe and plays it under Wine on this machine's display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
exec wine build/windows/tuscabi.exe
