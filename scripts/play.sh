#!/usr/bin/env bash
# Builds the piece and plays it on this machine's display and sound output. Escape ends it early.
#
#   scripts/play.sh          the native player, build/dev/tuscabi (SDL2)
#   scripts/play.sh --wine   tuscabi.exe under Wine; Wine's own settings (prefix, audio driver) are the
#                            user's, as for any program
set -euo pipefail
cd "$(dirname "$0")/.."
case "$*" in
"" | --wine) ;;
*) echo "usage: scripts/play.sh [--wine]" >&2; exit 2 ;;
esac
scripts/setup.sh

if [ "${1:-}" != --wine ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j "$(nproc)" --target tuscabi
  exec build/dev/tuscabi
fi

[ -n "${DISPLAY:-}" ] || { echo "play.sh: no X display (DISPLAY is unset)" >&2; exit 1; }
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
# No prompts to install Wine's .NET and HTML engines, which the piece does not use.
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" exec wine build/windows/tuscabi.exe
