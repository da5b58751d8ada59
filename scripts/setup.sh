#!/usr/bin/env bash
# Installs the Debian packages that building, testing and playing need; skips what is there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev  # native build, tests
  libmpfr-dev                                                                      # the maths unit's tests
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev    # tuscabi-capture video
  g++-mingw-w64-x86-64-posix python3                                               # tuscabi.exe, its packing
  libsdl2-dev                                                                      # tuscabi, the native player
  wine xvfb xdotool x11-utils imagemagick sox                                      # running it headless
  emscripten chromium python3                                                      # the web page, its tests
  xfonts-base                                                                      # the X server's fonts for SDL's message box
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
