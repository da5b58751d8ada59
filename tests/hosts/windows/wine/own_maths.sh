#!/usr/bin/env bash
# own_maths.sh BUILD: whether BUILD/tuscabi.exe (the windows preset's) computes with the piece's own
# maths and nothing else's, read from the program as linked (BUILD/tuscabi-image.exe, which tuscabi.exe
# carries packed):
#   - its import table names no maths function of msvcrt.dll (whose versions differ between machines);
#   - its code holds no x87 maths instruction (mingw-w64's sin, cos, exp, pow, fmod and sqrt use them);
#   - its link map (BUILD/tuscabi.map) pulls no transcendental function, fmod or sqrt from a library.
# Exact operations that need no x87 (ceil, floor, trunc, round, fabs) may come from the C library.
# Skipped (77) when BUILD holds no tuscabi.exe.
set -euo pipefail
build=$1
exe=$build/tuscabi-image.exe map=$build/tuscabi.map
[ -f "$build/tuscabi.exe" ] || { echo "no $build/tuscabi.exe: skipped"; exit 77; }
[ -f "$exe" ] || { echo "FAIL: no program image $exe beside the exe" >&2; exit 1; }
[ -f "$map" ] || { echo "FAIL: no link map $map beside the exe" >&2; exit 1; }
failed=0

names='(a?(sin|cos|tan)h?|atan2|exp2?|expm1|log(10|1p|2|b)?|pow|sqrt|cbrt|hypot|fmod|remainder|remquo|erfc?|[lt]gamma|frexp|ldexp|modf|scalbl?n|fma)[fl]?'
imported=$(x86_64-w64-mingw32-objdump -p "$exe" |
  awk '/DLL Name:/ { dll = tolower($3) } dll == "msvcrt.dll" && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' |
  grep -E "^_?${names}$" || true)
if [ -n "$imported" ]; then
  echo "FAIL: maths imported from msvcrt.dll:" $imported >&2
  failed=1
fi

x87=$(x86_64-w64-mingw32-objdump -d "$exe" |
  grep -oE $'\t(fsin|fcos|fsincos|fptan|fpatan|f2xm1|fyl2x|fyl2xp1|fscale|fprem1?|fsqrt|frndint|fxtract)\\b' |
  sort | uniq -c | tr -s ' \t' ' ' || true)
if [ -n "$x87" ]; then
  echo "FAIL: x87 maths instructions in the exe's code:" $x87 >&2
  failed=1
fi

linked=$(grep -oE "lib[a-z0-9_]+\.a\([a-z0-9_]+-${names}(l_internal)?\.o\)" "$map" | sort -u || true)
if [ -n "$linked" ]; then
  echo "FAIL: maths linked from libraries:" >&2
  echo "$linked" >&2
  failed=1
fi

[ "$failed" -eq 0 ] && echo "ok: no maths imported or linked, no x87 maths code"
exit "$failed"
