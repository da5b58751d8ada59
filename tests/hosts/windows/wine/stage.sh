# stage.sh, sourced by the measuring scripts (pacing.sh, startup.sh) with `here` and `build` set: a
# Wine prefix and an Xvfb made by e2e.sh's setup, removed again on exit, and the environment that runs
# tuscabi.exe there on a 1920x1080 screen with a sound device that writes nowhere. Leaves the folder
# in `dir`; BUILD/tuscabi.exe is copied to $dir/bin.
state=$(mktemp -u "${TMPDIR:-/tmp}/tuscabi-stage.XXXXXX")
trap '"$here/e2e.sh" cleanup "$state"' EXIT
"$here/e2e.sh" setup "$state" "$build" /bin/true /bin/true /bin/true >/dev/null
[ -f "$state" ] || { echo "no $build/tuscabi.exe"; exit 1; }
dir=$(cat "$state")
export HOME=$dir/home TMPDIR=$dir/tmp XDG_CONFIG_HOME=$dir/sound WINEPREFIX=$dir/prefix WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" CAPTURE_PCM=/dev/null
export DISPLAY=:$(cat "$dir/display").0
