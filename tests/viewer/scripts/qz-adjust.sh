#!/bin/sh
# `qz --convert IN OUT --adjust FILE` against ImageMagick on real pictures,
# an 8-bit (GIF) and a 24-bit (PPM) one: threshold curves exactly as
# `-channel RGB -threshold 50%`, gamma 2.2 within 1 of `-gamma 2.2`, and
# the line curve (0,0) (30,0) (200,255) (255,255) within 1 of `-level` at
# 30 and 200 (in the 16-bit quantum scale). A bad settings line: status 1,
# the resource error text, no output and an existing OUT left whole.
# Usage: qz-adjust.sh QZ FIXTURES
set -u
QZ=$1 fx=$2
T=$(mktemp -d "${TMPDIR:-/tmp}/qz-adjust.XXXXXX")
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The largest difference of one channel, in 16-bit units (1 in 8 bits: 257).
pae() { compare -metric PAE "$1" "$2" null: 2>&1 | sed 's/ .*//'; }

curves() {  # the same graph text on the red, green and blue curves
  for c in r g b; do echo "qz.default.${c}graf: $1"; done
}
curves "L 4 : 0,0 : 127,0 : 128,255 : 255,255" >"$T/thresh.txt"
curves "G 2.2" >"$T/gamma.txt"
curves "L 4 : 0,0 : 30,0 : 200,255 : 255,255" >"$T/level.txt"

for pic in "$fx/gif/photo120x80.quant256-interlaced.gif" "$fx/src/photo120x80.ppm"; do
  n=$(basename "$pic")
  "$QZ" --convert "$pic" "$T/t.ppm" --adjust "$T/thresh.txt" || fail "$n: threshold run failed"
  convert "$pic" -channel RGB -threshold 50% -depth 8 "$T/ti.ppm" || fail "convert failed"
  ppmtoppm <"$T/t.ppm" >"$T/t.pnm" && ppmtoppm <"$T/ti.ppm" >"$T/ti.pnm" || fail "ppmtoppm failed"
  cmp -s "$T/t.pnm" "$T/ti.pnm" || fail "$n: threshold curves differ from -threshold 50%"

  "$QZ" --convert "$pic" "$T/g.ppm" --adjust "$T/gamma.txt" || fail "$n: gamma run failed"
  convert "$pic" -gamma 2.2 -depth 8 "$T/gi.ppm"
  e=$(pae "$T/g.ppm" "$T/gi.ppm")
  [ "$e" -le 257 ] || fail "$n: gamma 2.2 is $e/257 away from -gamma 2.2"
  e=$(pae "$T/g.ppm" "$pic")
  [ "$e" -gt 2570 ] || fail "$n: gamma 2.2 hardly changed the picture ($e)"

  "$QZ" --convert "$pic" "$T/l.ppm" --adjust "$T/level.txt" || fail "$n: level run failed"
  convert "$pic" -level 7710,51400 -depth 8 "$T/li.ppm"
  e=$(pae "$T/l.ppm" "$T/li.ppm")
  [ "$e" -le 257 ] || fail "$n: the line curve is $e/257 away from -level"
done

pic="$fx/src/photo120x80.ppm"
# Bad lines: the error text, status 1, nothing written.
printf 'qz.default.satval:  10\nqz.default.huemap1: 350 10 CW 0 400 CW\n' >"$T/bad.txt"
"$QZ" --convert "$pic" "$T/none.ppm" --adjust "$T/bad.txt" 2>"$T/err" && fail "a bad angle was accepted"
[ "$(cat "$T/err")" = "qz: unable to parse resource 'qz.default.huemap1: 350 10 CW 0 400 CW'" ] ||
  fail "error text: $(cat "$T/err")"
[ -e "$T/none.ppm" ] && fail "OUT was created after a bad settings line"
echo keep >"$T/keep.ppm"
printf 'qz.default.igraf: G nan\n' >"$T/bad2.txt"
"$QZ" --convert "$pic" "$T/keep.ppm" --adjust "$T/bad2.txt" 2>/dev/null && fail "gamma nan was accepted"
[ "$(cat "$T/keep.ppm")" = keep ] || fail "an existing OUT was touched"
"$QZ" --convert "$pic" "$T/none.ppm" --adjust "$T/missing.txt" 2>/dev/null && fail "a missing file was accepted"
[ -e "$T/none.ppm" ] && fail "OUT was created for a missing settings file"

# Error texts of bad settings files: one line on stderr each, status 1, no
# output. A directory says so; a line that is no setting is shown as it
# is; terminal escapes and binary bytes are escaped, and a long value cut;
# an endless device is refused at its size.
printf 'hello world\n' >"$T/hello.txt"
printf 'qz.default.satval: 1\033[2J\033]0;owned\007\n' >"$T/esc.txt"
{ printf 'qz.default.igraf: '; head -c 200 /dev/zero | tr '\0' '\377'; echo; } >"$T/bin.txt"
mkdir "$T/adir"
long=$(printf '\\xff%.0s' $(seq 1 60))
while IFS='|' read -r file want; do
  rm -f "$T/none.ppm"
  "$QZ" --convert "$pic" "$T/none.ppm" --adjust "$file" 2>"$T/err" && fail "$file was accepted"
  [ "$(cat "$T/err")" = "$want" ] || fail "$file: error text '$(cat "$T/err")', want '$want'"
  [ -e "$T/none.ppm" ] && fail "$file: OUT was created"
done <<EOF
$T/adir|qz: $T/adir: Is a directory
$T/hello.txt|qz: not a setting line (qz.NAME: VALUE): 'hello world'
$T/esc.txt|qz: unable to parse resource 'qz.default.satval: 1\x1b[2J\x1b]0;owned\x07'
$T/bin.txt|qz: unable to parse resource 'qz.default.igraf: $long...'
/dev/zero|qz: /dev/zero: too long for a settings file
EOF

# In the order given: Norm after a crop sees only the cropped part.
"$QZ" --convert "$pic" "$T/c.ppm" --crop 0,0,20,10 || fail "crop failed"
"$QZ" --convert "$T/c.ppm" "$T/cn.ppm" --norm || fail "norm failed"
"$QZ" --convert "$pic" "$T/cn2.ppm" --crop 0,0,20,10 --norm || fail "crop then norm failed"
"$QZ" --convert "$pic" "$T/nc.ppm" --norm --crop 0,0,20,10 || fail "norm then crop failed"
for f in c cn cn2 nc; do ppmtoppm <"$T/$f.ppm" >"$T/$f.pnm" || fail "ppmtoppm failed"; done
cmp -s "$T/cn.pnm" "$T/cn2.pnm" || fail "--crop --norm is not the crop normalised"
cmp -s "$T/cn.pnm" "$T/nc.pnm" && fail "--norm --crop normalised the crop"
cmp -s "$T/c.pnm" "$T/cn.pnm" && fail "--norm changed nothing"
# --histeq on a low-contrast grey picture (levels 72..153, most near 110):
# every pixel within 3 of the exact equalisation curve worked out here
# from the counts (count below the level times 255 over the pixels,
# rescaled so that the top level gives 255).
python3 - "$T/low.pgm" <<'PYEOF'
import sys
px = []
for g in range(72, 154):
    px += [g] * (1 + 400 // (1 + (g - 110) ** 2) + (g * 7) % 5)
w = 64
px += [px[-1]] * (-len(px) % w)
open(sys.argv[1], 'wb').write(b'P5 %d %d 255\n' % (w, len(px) // w) + bytes(px))
PYEOF
"$QZ" --convert "$T/low.pgm" "$T/eq.ppm" --histeq || fail "--histeq failed"
ppmtoppm <"$T/eq.ppm" >"$T/eq.pnm" || fail "ppmtoppm failed"
python3 - "$T/low.pgm" "$T/eq.pnm" <<'PYEOF' || fail "--histeq strays from the exact curve"
import re, sys
def pnm(f):
    d = open(f, 'rb').read()
    m = re.match(rb'P([56])\s+(\d+)\s+(\d+)\s+255\s', d)
    return d[m.end():][::3 if m[1] == b'6' else 1]
src, out = pnm(sys.argv[1]), pnm(sys.argv[2])
count = [src.count(g) for g in range(256)]
below, curve = 0, []
for g in range(256):
    curve.append(below * 255 // len(src))
    below += count[g]
top = curve[max(g for g in range(256) if count[g])]
worst = max(abs(o - min(255, curve[s] * 255 // top)) for s, o in zip(src, out))
if worst > 3:
    sys.exit(f"{worst} levels away")
PYEOF
echo "qz-adjust: ok"
