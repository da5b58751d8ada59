#!/usr/bin/env bash
# lean.sh BUILD: whether BUILD/tuscabi.exe (the windows preset's) keeps within the 64 KiB that pieces of
# its kind are held to, and imports kernel32.dll alone: no C runtime DLL that a copy planted beside the
# exe could stand in for. The program inside it (BUILD/tuscabi-image.exe) imports kernel32.dll alone
# too. Skipped (77) when BUILD holds no tuscabi.exe.
set -euo pipefail
build=$1
exe=$build/tuscabi.exe
[ -f "$exe" ] || { echo "no $exe: skipped"; exit 77; }
failed=0
size=$(stat -c %s "$exe")
if [ "$size" -gt 65536 ]; then
  echo "FAIL: tuscabi.exe is $size bytes, above 65536" >&2
  failed=1
fi
for file in "$exe" "$build/tuscabi-image.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$file" | awk '/DLL Name:/ { print tolower($3) }' | sort -u | tr '\n' ' ')
  if [ "$dlls" != "kernel32.dll " ]; then
    echo "FAIL: $(basename "$file") imports from: $dlls" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "ok: tuscabi.exe is $size bytes and imports kernel32.dll alone"
exit "$failed"
