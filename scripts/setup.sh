#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, and says which and why; skips what is there.
#
#   scripts/setup.sh native   the native player and the capture tool's pictures and sound (play.sh)
#   scripts/setup.sh video    the capture tool's video encoder (FFmpeg's libraries)
#   scripts/setup.sh wine     tuscabi.exe, cross-compiled, played under Wine (play.sh --wine)
#   scripts/setup.sh web      the web page, built with emscripten (web.sh)
#   scripts/setup.sh release  what release.sh packs: all the programs, the page and the .deb's tools
#   scripts/setup.sh test     everything: every build and every test (test.sh, CI)
#
# Several purposes may be given at once. --list prints the packages and exits without installing.
set -euo pipefail

usage="usage: scripts/setup.sh [--list] native|video|wine|web|release|test..."

# Each purpose: "package... # why", one line a reason.
native=(
  "cmake g++ make pkg-config   # the build"
  "libsdl2-dev                 # tuscabi, the native player: window, keys and sound"
  "libpng-dev                  # tuscabi-capture's PNG frames and contact sheet"
)
video=(
  "libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev  # tuscabi-capture video: mp4, mkv"
)
wine=(
  "cmake make                  # the build"
  "g++-mingw-w64-x86-64-posix  # tuscabi.exe, cross-compiled"
  "python3                     # tuscabi.exe's packing, at build time"
  "wine                        # runs it on this machine"
)
web=(
  "cmake make                  # the build"
  "emscripten                  # the page's module, compiled to WebAssembly"
  "python3                     # web.sh's local web server"
)
release=(
  "zip                         # the Windows and web archives"
  "dpkg-dev                    # the .deb's dependencies, read from the programs (CPack)"
)
# Tests need everything above, and what drives and checks the players headless.
test=(
  "libgtest-dev libgmock-dev libbenchmark-dev  # unit tests, benchmarks"
  "libmpfr-dev                 # the maths unit's tests: exact references"
  "xvfb xdotool x11-utils imagemagick sox      # the players on virtual X servers: keys, screenshots, sound"
  "xfonts-base                 # the X server's fonts for SDL's message box"
  "chromium                    # the page's tests in a headless browser"
  "lintian unzip               # the release's checks: the .deb, the zips"
  "g++-aarch64-linux-gnu qemu-user googletest  # the piece built for 64-bit ARM, its tests under qemu"
)

list=false
purposes=()
for arg in "$@"; do
  case $arg in
  --list) list=true ;;
  native | video | wine | web | release) purposes+=("$arg") ;;
  test) purposes+=(native video wine web release test) ;;
  -h | --help) echo "$usage"; exit 0 ;;
  *) echo "$usage" >&2; exit 2 ;;
  esac
done
[ ${#purposes[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }

wanted=() why=()
for purpose in "${purposes[@]}"; do
  declare -n lines=$purpose
  for line in "${lines[@]}"; do
    for p in ${line%%#*}; do
      [[ " ${wanted[*]} " == *" $p "* ]] && continue
      wanted+=("$p")
      why+=("$p: ${line#*# } ($purpose)")
    done
  done
done

if $list; then
  printf '%s\n' "${why[@]}"
  exit 0
fi

missing=() reasons=()
for i in "${!wanted[@]}"; do
  dpkg-query -W -f='${Status}' "${wanted[$i]}" 2>/dev/null | grep -q 'ok installed' && continue
  missing+=("${wanted[$i]}")
  reasons+=("${why[$i]}")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "setup.sh: installing from Debian, for ${purposes[*]}:"
printf '  %s\n' "${reasons[@]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
