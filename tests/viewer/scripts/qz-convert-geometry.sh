#!/bin/sh
# qz --convert's geometry steps against netpbm and ImageMagick: crops,
# rotations and flips (pamcut, pamflip), whole-number enlargements
# (pamenlarge: nearest pixel), autocrop of a white and a red border around
# a grey ramp (the border added by ImageMagick -border).
# With FONDO, the generated pad through that generator, whose temporary
# file must be gone afterwards.
#   qz-convert-geometry.sh QZ FIXTURES [FONDO]
set -u
qz=$1 fx=$2 fondo=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
same() {  # name got want
  d=$(compare -metric AE "$2" "$3" null: 2>&1)
  [ "$d" = 0 ] || { echo "$1: $d pixels differ"; fail=1; }
}
for f in pnm/grad50x37.p6.ppm gif/pal100_30x20.87a.gif pnm/grey19x11.p2.pgm; do
  src=$fx/$f.expected.ppm
  "$qz" --convert --crop 3,4,12,5 --rotate cw --flip lr "$fx/$f" "$tmp/a.ppm" || { echo "$f: qz failed"; fail=1; }
  pamcut -left 3 -top 4 -width 12 -height 5 "$src" | pamflip -cw | pamflip -lr >"$tmp/b.ppm"
  same "$f crop/cw/lr" "$tmp/a.ppm" "$tmp/b.ppm"
  "$qz" --convert --rotate ccw --flip tb "$fx/$f" "$tmp/a.ppm"
  pamflip -ccw "$src" | pamflip -tb >"$tmp/b.ppm"
  same "$f ccw/tb" "$tmp/a.ppm" "$tmp/b.ppm"
  set -- $(pamfile "$src" | sed 's/.*, \([0-9]*\) by \([0-9]*\).*/\1 \2/')
  "$qz" --convert --size $(($1 * 3))x$(($2 * 2)) "$fx/$f" "$tmp/a.ppm"
  pamenlarge -xscale 3 -yscale 2 "$src" | ppmtoppm >"$tmp/b.ppm"
  same "$f size x3,x2" "$tmp/a.ppm" "$tmp/b.ppm"
done
convert -size 40x30 gradient:gray20-gray80 -depth 8 "ppm:$tmp/ramp.ppm"
for colour in white red; do
  convert "$tmp/ramp.ppm" -bordercolor $colour -border 3 -depth 8 "ppm:$tmp/framed.ppm"
  "$qz" --convert --autocrop "$tmp/framed.ppm" "$tmp/a.ppm"
  same "autocrop $colour border" "$tmp/a.ppm" "$tmp/ramp.ppm"
done
# Solid pads (even size differences, so the centre is exact), also cutting.
for f in pnm/grad50x37.p6.ppm gif/pal100_30x20.87a.gif; do
  for sz in 60x41 54x37 40x29 30x45; do
    "$qz" --convert --pad "$sz:10,200,30" "$fx/$f" "$tmp/a.ppm" || { echo "$f pad $sz: qz failed"; fail=1; }
    convert "$fx/$f.expected.ppm" -background 'rgb(10,200,30)' -gravity center -extent $sz "ppm:$tmp/b.ppm"
    same "$f pad $sz" "$tmp/a.ppm" "$tmp/b.ppm"
  done
done
"$qz" --convert --pad 60x41:0x0ac81e "$fx/pnm/grad50x37.p6.ppm" "$tmp/a.ppm"
convert "$fx/pnm/grad50x37.p6.ppm" -background 'rgb(10,200,30)' -gravity center -extent 60x41 "ppm:$tmp/b.ppm"
same "pad 0x0ac81e" "$tmp/a.ppm" "$tmp/b.ppm"
# Numbers out of 0..255 are not numbers; without a display no name matches.
for bad in 256,0,0 -1,0,0; do
  msg=$("$qz" --convert --pad "60x41:$bad" "$fx/pnm/grad50x37.p6.ppm" "$tmp/c.ppm" 2>&1) && { echo "pad $bad accepted"; fail=1; }
  echo "$msg" | grep -q "Color specification '$bad' not recognized" || { echo "pad $bad: $msg"; fail=1; }
done
[ ! -e "$tmp/c.ppm" ] || { echo "a refused pad wrote its output"; fail=1; }
if [ -n "$fondo" ]; then
  mkdir "$tmp/t" "$tmp/bin" && ln -s "$(cd "$(dirname "$fondo")" && pwd)/$(basename "$fondo")" "$tmp/bin/fondo"
  rm -f "$tmp/a.ppm"
  PATH=$tmp/bin:$PATH TMPDIR=$tmp/t "$qz" --convert --pad-fondo 60x41:10,200,30 "$fx/pnm/grad50x37.p6.ppm" "$tmp/a.ppm" ||
    { echo "pad through fondo failed"; fail=1; }
  convert "$fx/pnm/grad50x37.p6.ppm" -background 'rgb(10,200,30)' -gravity center -extent 60x41 "ppm:$tmp/b.ppm"
  same "pad through fondo" "$tmp/a.ppm" "$tmp/b.ppm"
  [ -z "$(ls "$tmp/t")" ] || { echo "fondo's file left behind: $(ls "$tmp/t")"; fail=1; }
  # A built-in default of the pad dialog, colour names and cells, through qz.
  PATH=$tmp/bin:$PATH TMPDIR=$tmp/t "$qz" --convert --pad-fondo "96x64:red yellow -r 45 -G 32x32" \
    "$fx/pnm/grad50x37.p6.ppm" "$tmp/a.ppm" || { echo "pad through fondo with names failed"; fail=1; }
  "$fondo" -g 96x64 red yellow -r 45 -G 32x32 >"$tmp/bg.ppm"
  convert "$tmp/bg.ppm" "$fx/pnm/grad50x37.p6.ppm" -geometry +23+13 -composite "ppm:$tmp/b.ppm"
  same "pad through fondo with names" "$tmp/a.ppm" "$tmp/b.ppm"
  PATH=$tmp/bin:$PATH TMPDIR=$tmp/t "$qz" --convert --pad-fondo "60x41:-g 3x3 0,0,0" "$fx/pnm/grad50x37.p6.ppm" "$tmp/c.ppm" 2>/dev/null &&
    { echo "fondo -g accepted"; fail=1; }
  # A temporary directory with a blank and a quote in its name.
  q="$tmp/t 'q"
  mkdir "$q"
  rm -f "$tmp/a.ppm"
  PATH=$tmp/bin:$PATH TMPDIR=$q "$qz" --convert --pad-fondo 60x41:10,200,30 "$fx/pnm/grad50x37.p6.ppm" "$tmp/a.ppm" ||
    { echo "pad through fondo in a quoted directory failed"; fail=1; }
  convert "$fx/pnm/grad50x37.p6.ppm" -background 'rgb(10,200,30)' -gravity center -extent 60x41 "ppm:$tmp/b.ppm"
  same "pad through fondo in a quoted directory" "$tmp/a.ppm" "$tmp/b.ppm"
  [ -z "$(ls "$q")" ] || { echo "fondo's file left behind: $(ls "$q")"; fail=1; }
fi
exit $fail
