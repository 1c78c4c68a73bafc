#!/bin/sh
# fondo, the pad's background generator, read back with netpbm: every
# built-in Defaults entry of the pad dialog (the list is taken from
# popup.cpp and must match the table below) and the README's example give a
# picture of the -g size with more than one colour and the expected colours
# at the pixels named; -G cells repeat exactly; colour names come from the
# name file or, without one, from fondo's own table; bad arguments end with
# status 1, a message and no output.
#   fondo-test.sh FONDO POPUP.CPP
set -u
fondo=$1 popup=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
export FONDO_RGB_TXT="$tmp/rgb.txt"
printf '! test names\n  1   2   3\t\tmy colour\n 10  20  30\t\tred\n' >"$FONDO_RGB_TXT"

# pix X Y FILE: "r g b" of one pixel.
pix() {
  pamcut -left "$1" -top "$2" -width 1 -height 1 "$3" | pnmtopnm -plain |
    awk 'NR > 3 { for (i = 1; i <= NF; i++) printf "%s%s", (n++ ? " " : ""), $i }'
}

# Table: kind|arguments|checks ("X,Y=R G B" separated by ";"). Size 96x64,
# three by two cells of 32x32 where -G is given, so the bottom right pixel
# ends a cell. The system's names are used (FONDO_RGB_TXT unset) here.
cat >"$tmp/table" <<'EOF'
builtin|black white|0,0=0 0 0;95,63=255 255 255;95,0=0 0 0;0,63=255 255 255
builtin|100 100 255  50 50 150|0,0=100 100 255;95,63=50 50 150
builtin|red green blue|0,0=255 0 0;0,63=0 0 255
builtin|black red yellow green blue purple black|0,0=0 0 0;95,63=0 0 0
builtin|black white red black orange black yellow black green black cyan black blue black purple black|0,0=0 0 0;95,63=0 0 0
builtin|green black -r 30 -G 32x32|0,0=0 255 0;95,63=0 0 0;31,31=0 0 0;32,32=0 255 0
builtin|red black -r 45 -G 32x32|0,0=255 0 0;95,63=0 0 0;64,0=255 0 0
builtin|red yellow -r 45 -G 32x32|0,0=255 0 0;95,63=255 255 0;31,31=255 255 0
readme|black blue -r 30 -G 32x32|0,0=0 0 0;95,63=0 0 255
turn|red blue -r 90|0,63=255 0 0;95,0=0 0 255;95,63=0 0 255
turn|red blue -r 180|0,63=255 0 0;0,0=0 0 255;95,0=0 0 255
turn|red blue -r -90|0,0=0 0 255;95,63=255 0 0
turn|red blue -r 135|0,63=255 0 0;95,0=0 0 255
names|'Dark Olive Green' WHITE|0,0=85 107 47;95,63=255 255 255
names|'#FF8000' 0x00ff 7,8,9|0,0=255 128 0;95,63=7 8 9
EOF

# The Defaults menu's built-in entries are exactly the table's.
sed -n '/const char \*fondo\[\]\[2\] = {/,/};/p' "$popup" | grep -o '"[^"]*"}' | sed 's/^"//; s/"}$//' >"$tmp/popup"
grep '^builtin|' "$tmp/table" | cut -d'|' -f2 >"$tmp/ours"
[ -s "$tmp/popup" ] && cmp -s "$tmp/popup" "$tmp/ours" || { echo "built-in entries differ from popup.cpp:"; diff "$tmp/popup" "$tmp/ours"; fail=1; }

while IFS='|' read -r kind args checks; do
  [ "$kind" = names ] && [ ! -r /usr/share/X11/rgb.txt ] && { echo "(no rgb.txt: '$args' skipped)"; continue; }
  eval "set -- $args"
  env -u FONDO_RGB_TXT "$fondo" -g 96x64 "$@" >"$tmp/out.ppm" 2>"$tmp/err" || { echo "$args: status $?: $(cat "$tmp/err")"; fail=1; continue; }
  size=$(pamfile "$tmp/out.ppm" 2>&1)
  case $size in *"PPM raw, 96 by 64"*) ;; *) echo "$args: $size"; fail=1; continue ;; esac
  n=$(ppmhist -noheader "$tmp/out.ppm" | wc -l)
  [ "$n" -gt 1 ] || { echo "$args: one colour only"; fail=1; }
  echo "$checks" | tr ';' '\n' | while IFS='=' read -r at want; do
    got=$(pix "${at%,*}" "${at#*,}" "$tmp/out.ppm")
    [ "$got" = "$want" ] || { echo "$args: pixel $at is '$got', not '$want'"; exit 1; }
  done || fail=1
  # Cells: the picture is its top left cell tiled.
  case $args in *-G*)
    pamcut -left 0 -top 0 -width 32 -height 32 "$tmp/out.ppm" >"$tmp/cell.ppm"
    convert -size 96x64 "tile:$tmp/cell.ppm" "ppm:$tmp/tiled.ppm"
    d=$(compare -metric AE "$tmp/out.ppm" "$tmp/tiled.ppm" null: 2>&1)
    [ "$d" = 0 ] || { echo "$args: cells differ from the first ($d pixels)"; fail=1; } ;;
  esac
done <"$tmp/table"

# The name file: case and blanks ignored, its names before fondo's own;
# names it lacks still come from the table; without the file, only the table.
"$fondo" -g 2x1 -r 90 "MyColour" " RED " >"$tmp/out.ppm" 2>"$tmp/err" || { echo "name file: $(cat "$tmp/err")"; fail=1; }
[ "$(pix 0 0 "$tmp/out.ppm") / $(pix 1 0 "$tmp/out.ppm")" = "1 2 3 / 10 20 30" ] || { echo "name file not used"; fail=1; }
"$fondo" -g 2x1 -r 90 purple Grey >"$tmp/out.ppm" 2>"$tmp/err" || { echo "table after file: $(cat "$tmp/err")"; fail=1; }
[ "$(pix 0 0 "$tmp/out.ppm") / $(pix 1 0 "$tmp/out.ppm")" = "160 32 240 / 190 190 190" ] || { echo "table names wrong"; fail=1; }
FONDO_RGB_TXT=$tmp/none "$fondo" -g 2x1 -r 90 orange navy >"$tmp/out.ppm" 2>"$tmp/err" || { echo "no name file: $(cat "$tmp/err")"; fail=1; }
[ "$(pix 0 0 "$tmp/out.ppm") / $(pix 1 0 "$tmp/out.ppm")" = "255 165 0 / 0 0 128" ] || { echo "no name file: table names wrong"; fail=1; }

# Bad arguments: status 1, the message, nothing on standard output.
FONDO_RGB_TXT=$tmp/none
while IFS='|' read -r args msg; do
  eval "set -- $args"
  "$fondo" "$@" >"$tmp/out" 2>"$tmp/err"
  st=$?
  [ $st = 1 ] && [ ! -s "$tmp/out" ] && grep -qF -- "$msg" "$tmp/err" ||
    { echo "bad [$args]: status $st, '$(head -1 "$tmp/err")', $(wc -c <"$tmp/out") bytes out"; fail=1; }
done <<'EOF'
|no size: -g WxH is required
red|no size: -g WxH is required
-g 8x8|no colour given
-g 0x8 red|bad size '0x8' for -g
-g 8x32769 red|bad size '8x32769' for -g
-g 8 red|bad size '8' for -g
-g 8x8x8 red|bad size '8x8x8' for -g
-g|option -g needs a value
-g 8x8 -g 4x4 red|option -g given twice
-g 8x8 darkolivegreen|unknown colour 'darkolivegreen'
-g 8x8 'no such colour'|unknown colour 'no such colour'
-g 8x8 '  '|unknown colour '  '
-g 8x8 100 100|'100' starts a colour of three numbers (R G B) but fewer follow
-g 8x8 100 100 red|'100' starts a colour of three numbers (R G B) but fewer follow
-g 8x8 100 256 0|colour number '256' is not 0 to 255
-g 8x8 1,2|bad colour '1,2'
-g 8x8 1,2,3,4|bad colour '1,2,3,4'
-g 8x8 1,-2,3|bad colour '1,-2,3'
-g 8x8 0x1000000|bad colour '0x1000000'
-g 8x8 0xgg|bad colour '0xgg'
-g 8x8 '#fff'|bad colour '#fff'
-g 8x8 -r red blue|bad angle 'red' for -r
-g 8x8 -r nan red|bad angle 'nan' for -r
-g 8x8 -r 1e300 red|bad angle '1e300' for -r
-g 8x8 -r|option -r needs a value
-g 8x8 -G 0x4 red|bad cell size '0x4' for -G
-g 8x8 -G 4 red|bad cell size '4' for -G
-g 8x8 -w 4 red|unknown option '-w'
-g 8x8 -5 red|unknown option '-5'
EOF
exit $fail
