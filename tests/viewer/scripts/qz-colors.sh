#!/bin/sh
# qz's colour options and --convert's engines, against results worked out
# by hand. Run under with-xvfb.sh on an 8-bit PseudoColor screen.
#   qz-colors.sh QZ FIXTURES
set -u
qz=$1 fx=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # name got expected
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "got:"; echo "$2"; echo "expected:"; echo "$3"; fail=1
  else
    echo "ok   $1"
  fi
}
# Bytes of a file as decimal numbers, from the pixel data of a P6 on.
pixels() { tail -c "$2" "$1" | od -An -v -tu1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

gif=$fx/gif/pal100_30x20.87a-interlaced.gif
# Allocation lines after each file's line: the default map of a fresh server
# has room for a 100-colour picture.
out=$("$qz" -quit "$gif" | sed -n 2p)
check "normal colours" "$out" "$gif: Got all 100 colors."
out=$("$qz" -quit -stdcmap "$gif" | sed -n '2,3p')
check "standard colormap" "$out" "$gif: Using 4x8x4 colormap.
$gif: Got all 128 colors."
out=$("$qz" -quit -stdcmap -ncols 100 "$gif" | sed -n 2p)
check "standard colormap, 100 colours" "$out" "$gif: Using 4x4x4 colormap."
out=$("$qz" -quit -ncols 0 "$gif" | sed -n 2p)
check "black and white" "$out" "$gif: Dithering with 'black' & 'white'."
out=$("$qz" -quit -owncmap -rw -mono "$gif" | sed -n 2p)
check "own map, read/write, mono" "$out" "$gif: Got all 100 colors."
out=$("$qz" -quit -ncols 300 "$gif" 2>&1 | head -1)
check "bad -ncols" "$out" "qz: bad -ncols (0-256) '300'"

# --convert: a 4x4 picture of grey levels shrunk to its 2x2 block means.
printf 'P6\n4 4\n255\n' > "$tmp/a.ppm"
for v in 0 10 100 101 20 31 102 104 200 201 7 8 202 203 9 11; do printf "\\$(printf %o $v)\\$(printf %o $v)\\$(printf %o $v)"; done >> "$tmp/a.ppm"
"$qz" --convert -smooth 2x2 "$tmp/a.ppm" "$tmp/b.ppm" &&
  check "smooth 4x4 to 2x2" "$(pixels "$tmp/b.ppm" 12)" "15 15 15 101 101 101 201 201 201 8 8 8"
# The same size: centre and left/upper neighbours, a quarter each.
printf 'P6\n2 2\n255\n\000\000\000\144\144\144\310\310\310\050\050\050' > "$tmp/c.ppm"
"$qz" --convert -smooth 2x2 "$tmp/c.ppm" "$tmp/d.ppm" &&
  check "smooth at the same size" "$(pixels "$tmp/d.ppm" 12)" "0 0 0 50 50 50 100 100 100 85 85 85"
# Grey 100 dithered onto black and white: black (error 100, damped to 83),
# then 100+36 -> white (error -119 -> -92), then 100-40 -> black.
printf 'P6\n3 1\n255\n\144\144\144\144\144\144\144\144\144' > "$tmp/e.ppm"
printf 'P6\n2 1\n255\n\000\000\000\377\377\377' > "$tmp/bw.ppm"
"$qz" --convert -dither "$tmp/bw.ppm" "$tmp/e.ppm" "$tmp/f.ppm" &&
  check "dither onto a palette" "$(pixels "$tmp/f.ppm" 9)" "0 0 0 255 255 255 0 0 0"
# White onto the 3-3-2 cube is its code 0xFF, white.
printf 'P6\n2 1\n255\n\377\377\377\377\377\377' > "$tmp/w.ppm"
"$qz" --convert -dither332 "$tmp/w.ppm" "$tmp/g.ppm" &&
  check "3-3-2 dither of white" "$(pixels "$tmp/g.ppm" 6)" "255 255 255 255 255 255"
# An 8-bit picture smoothed against its own map keeps its size and colours.
"$qz" --convert -smooth 15x10 "$gif" "$tmp/h.ppm" && check "8-bit smooth size" "$(sed -n 3p "$tmp/h.ppm")" "15 10"
out=$("$qz" --convert -smooth 0x3 "$tmp/a.ppm" "$tmp/x.ppm" 2>&1 | head -1)
check "bad -smooth" "$out" "usage: qz [-display disp] [-geometry geom] [-quit] [-debug]"
exit $fail
