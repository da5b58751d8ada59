#!/usr/bin/env bash
# Builds tuscabi.exe and plays it under Wine on this machine's display and sound output.
# Escape ends it early. Wine's own settings (prefix, audio driver) are the user's, as for any program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
[ -n "${DISPLAY:-}" ] || { echo "play.sh: no X display (DISPLAY is unset)" >&2; exit 1; }
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
# No prompts to install Wine's .NET and HTML engines, which the piece does not use.
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" exec wine build/windows/tuscabi.exe
