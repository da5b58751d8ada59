#!/usr/bin/env bash
# Builds the piece and plays it on this machine's display and sound output. Escape ends it early.
#
#   scripts/play.sh [--mute | --window [WxH]]
#                            the native player, build/dev/tuscabi (SDL2), with tuscabi-capture beside
#                            it; the options go to the player (tuscabi --help)
#   scripts/play.sh --wine   tuscabi.exe under Wine; Wine's own settings (prefix, audio driver) are the
#                            user's, as for any program
#
# Installs only what that needs (scripts/setup.sh native, or wine) and builds no test. A build folder
# made by test.sh is used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: scripts/play.sh [--wine | tuscabi's options: --mute, --window [WxH]]"
case "${1:-}" in
-h | --help) echo "$usage"; exit 0 ;;
--wine) [ $# -eq 1 ] || { echo "$usage" >&2; exit 2; } ;;
esac

if [ "${1:-}" != --wine ]; then
  scripts/setup.sh native
  # A first build here has no tests, which need packages the player does not (setup.sh test).
  [ -f build/dev/CMakeCache.txt ] || cmake --preset dev -DTUSCABI_TESTS=OFF >/dev/null
  cmake --build --preset dev -j "$(nproc)" --target programs
  exec build/dev/tuscabi "$@"
fi

scripts/setup.sh wine
[ -n "${DISPLAY:-}" ] || { echo "play.sh: no X display (DISPLAY is unset)" >&2; exit 1; }
[ -f build/windows/CMakeCache.txt ] || cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target tuscabi
# No prompts to install Wine's .NET and HTML engines, which the piece does not use.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The exe is 64-bit: Debian's wine wrapper would only advise installing the 32-bit half first.
if [ ! -x /usr/lib/wine/wine ] && [ -x /usr/lib/wine/wine64 ]; then
  export WINELOADER=${WINELOADER:-/usr/lib/wine/wine64} WINEDEBUG=${WINEDEBUG:-fixme-all}
  exec /usr/lib/wine/wine64 build/windows/tuscabi.exe
fi
exec wine build/windows/tuscabi.exe
