#!/usr/bin/env bash
# scripts/release.sh end to end: the files it writes hold what they should, and the .deb installs.
#
#   release_test.sh SOURCE DIR    SOURCE: the source tree; DIR: a scratch folder for the release
#
# Builds the release with a small video (1 frame a second, 960x540) to keep the time modest. Skipped
# (77) without the windows and web builds, which scripts/test.sh makes first. The .deb is unpacked
# into a scratch root (dpkg -x), its programs run from there, and lintian checks it when installed.
set -euo pipefail
source=$1 dir=$2
failures=0
check() { if eval "$2"; then echo "ok    $1"; else echo "FAIL  $1"; failures=$((failures + 1)); fi; }

if [ ! -f "$source/build/windows/tuscabi.exe" ] || [ ! -f "$source/build/web/index.html" ]; then
  echo "skipped: no windows or web build in $source/build (scripts/test.sh makes them)"
  exit 77
fi
rm -rf "$dir"
mkdir -p "$dir"
"$source/scripts/release.sh" --video-fps 1 --out "$dir/dist" >"$dir/release.log" 2>&1 || {
  cat "$dir/release.log"
  echo "FAIL  release.sh"
  exit 1
}
cd "$dir/dist"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$source/build/release/CMakeCache.txt")
linux=tuscabi-$version-linux-x86_64

listed() { sort | grep -v '/$' | tr '\n' ' '; }
check "the files, and nothing else" \
  '[ "$(ls | tr "\n" " ")" = "SHA256SUMS tuscabi-$version-linux-x86_64.tar.gz tuscabi-$version-web.zip tuscabi-$version-windows.zip tuscabi-$version.mp4 tuscabi_${version}_amd64.deb " ]'
check "SHA256SUMS holds" 'sha256sum --quiet -c SHA256SUMS'
expected="$linux/LICENSE $linux/README.md $linux/bin/tuscabi $linux/bin/tuscabi-capture \
$linux/libexec/tuscabi/tuscabi-capture-video $linux/share/applications/tuscabi.desktop \
$linux/share/doc/tuscabi/changelog.gz $linux/share/doc/tuscabi/copyright \
$linux/share/icons/hicolor/256x256/apps/tuscabi.png $linux/share/man/man1/tuscabi-capture.1.gz \
$linux/share/man/man1/tuscabi.1.gz "
check "the Linux archive: both programs, the video helper, README, licence" \
  '[ "$(tar -tzf $linux.tar.gz | listed)" = "$expected" ]'
check "the Windows zip: the exe and a short text" \
  '[ "$(unzip -Z1 tuscabi-$version-windows.zip | listed)" = "tuscabi-$version-windows/README.txt tuscabi-$version-windows/tuscabi.exe " ]'
check "the web zip: the page's folder" \
  '[ "$(unzip -Z1 tuscabi-$version-web.zip | listed)" = "tuscabi-$version-web/index.html tuscabi-$version-web/poster.png tuscabi-$version-web/tuscabi.js tuscabi-$version-web/tuscabi.wasm " ]'
check "the exe in the zip is the build's" \
  'unzip -p tuscabi-$version-windows.zip tuscabi-$version-windows/tuscabi.exe | cmp -s - "$source/build/windows/tuscabi.exe"'
check "the video is an mp4" '[ "$(head -c 8 tuscabi-$version.mp4 | tail -c 4)" = ftyp ]'

# The Linux archive runs where it is unpacked; its capture tool finds its video helper.
mkdir "$dir/unpacked"
tar -xzf $linux.tar.gz -C "$dir/unpacked"
run=$dir/unpacked/$linux/bin
check "the archive's tuscabi --version" '[ "$($run/tuscabi --version)" = "tuscabi $version" ]'
check "the archive's capture tool writes a frame" '$run/tuscabi-capture frame 30 "$dir/frame.png" && [ -s "$dir/frame.png" ]'
check "the archive's capture tool finds its video helper" \
  '$run/tuscabi-capture video "$dir/piece.mkv" --fps 1 --quiet && [ -s "$dir/piece.mkv" ]'

# The .deb, unpacked into a scratch root.
deb=tuscabi_${version}_amd64.deb
root=$dir/root
dpkg -x $deb "$root"
check "the .deb's tuscabi --version" '[ "$("$root/usr/bin/tuscabi" --version)" = "tuscabi $version" ]'
check "the .deb's capture tool --version" '"$root/usr/bin/tuscabi-capture" --version | grep -q "^tuscabi-capture "'
check "the .deb's video helper is where the capture tool looks" '[ -x "$root/usr/libexec/tuscabi/tuscabi-capture-video" ]'
desktop=$root/usr/share/applications/tuscabi.desktop
check "a desktop entry that starts tuscabi with its icon" \
  'grep -qx "Exec=tuscabi" "$desktop" && grep -qx "Icon=tuscabi" "$desktop" && grep -qx "Type=Application" "$desktop"'
icon=$root/usr/share/icons/hicolor/256x256/apps/tuscabi.png
check "the icon: a 256x256 PNG" '[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d " ")" = 89504e470d0a1a0a ] && [ "$(od -An -tu1 -j16 -N8 "$icon" | tr -s " ")" = " 0 0 1 0 0 0 1 0" ]'
check "the .deb depends on the libraries its programs link" 'dpkg-deb -f $deb Depends | grep -q libsdl2'
if command -v desktop-file-validate >/dev/null; then
  check "desktop-file-validate" 'desktop-file-validate "$desktop"'
fi
if command -v lintian >/dev/null; then
  check "lintian finds nothing" '[ -z "$(lintian --allow-root $deb 2>&1)" ]'
else
  echo "lintian not installed: not run"
fi

[ "$failures" -eq 0 ] && echo "all held" || { echo "$failures failed"; exit 1; }
