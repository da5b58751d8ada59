#!/usr/bin/env bash
# Builds the release files into dist/ (or OUT).
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/release.sh [--video-fps N | --no-video] [--out DIR]
Writes, for version V:
  tuscabi-V-linux-x86_64.tar.gz  tuscabi and tuscabi-capture (with its video helper), README, licence
  tuscabi_V_amd64.deb            both programs, a desktop entry and its icon, the manual pages
  tuscabi-V-windows.zip          tuscabi.exe and a short text
  tuscabi-V-web.zip              the web page, a folder to put on any static web host
  tuscabi-V.mp4                  the whole piece as a video (about 13 s to encode on 8 cores)
  SHA256SUMS
--video-fps N encodes the video at N frames a second, 960x540 (a small file, for tests); --no-video
leaves it out. Builds in build/release, build/windows and build/cmake-web."

out=dist video=(--quiet)
while [ $# -gt 0 ]; do
  case $1 in
  -h | --help) echo "$usage"; exit 0 ;;
  --no-video) video=() ;;
  --video-fps) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; video=(--quiet --fps "$2" --scale 1); shift ;;
  --out) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; out=$2; shift ;;
  *) echo "release.sh: unknown argument '$1'" >&2; echo "$usage" >&2; exit 2 ;;
  esac
  shift
done

scripts/setup.sh native video wine web release
jobs=$(nproc)
# The programs alone, no tests, installed under /usr by the .deb.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTUSCABI_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build/release -j "$jobs" --target programs
[ -f build/windows/CMakeCache.txt ] || cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target tuscabi
[ -f build/cmake-web/CMakeCache.txt ] || cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/tuscabi-release.XXXXXX")
trap 'rm -rf "$stage"' EXIT
# Archives that do not depend on who built them or when: sorted names, no owner, the last commit's time.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
tarball() { tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" -C "$1" -czf "$2" "$3"; }
zipped() { (cd "$1" && find "$3" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + && find "$3" | LC_ALL=C sort | zip -q -X -@ "$2"); }
crlf() { sed 's/$/\r/'; }

linux=tuscabi-$version-linux-x86_64
cmake --install build/release --prefix "$stage/$linux" --strip >/dev/null
cp README.md LICENSE "$stage/$linux/"
rm -f "$out/$linux.tar.gz"
tarball "$stage" "$out/$linux.tar.gz" "$linux"

rm -f "$out"/tuscabi_*.deb
(cd build/release && cpack -G DEB -B "$stage/deb" >/dev/null)
mv "$stage"/deb/tuscabi_*.deb "$out/"

windows=tuscabi-$version-windows
mkdir -p "$stage/$windows"
cp build/windows/tuscabi.exe "$stage/$windows/"
crlf >"$stage/$windows/README.txt" <<EOF
Tuscabi $version

A 72-second audiovisual piece by YUTOSHA. Run tuscabi.exe: it covers the screen and plays
the piece with its music; Escape ends it early. It needs Windows on x86-64 (64-bit) and an
audio output, nothing else: no installation, no DLL beside it, no files written.

$(cat LICENSE)
EOF
rm -f "$out/$windows.zip"
zipped "$stage" "$out/$windows.zip" "$windows"

web=tuscabi-$version-web
cp -r build/web "$stage/$web"
rm -f "$out/$web.zip"
zipped "$stage" "$out/$web.zip" "$web"

rm -f "$out/tuscabi-$version.mp4"
if [ ${#video[@]} -gt 0 ]; then
  build/release/tuscabi-capture video "$out/tuscabi-$version.mp4" "${video[@]}"
fi

(cd "$out" && rm -f SHA256SUMS && sha256sum -- *"$version"* >SHA256SUMS)
echo "release.sh: in $out:"
(cd "$out" && ls -l --time-style=+ -- *"$version"* SHA256SUMS | awk '{ printf "  %-36s %10d bytes\n", $NF, $5 }')
