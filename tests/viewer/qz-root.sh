#!/bin/sh
# qz -root MODE -quit on the screen of with-xvfb.sh, read back with
# xwd -root and compared with the background ImageMagick builds: tiled (0),
# integer tiled (1), mirrored (2), integer mirrored (3), centre tiled (4),
# centred (5), centred on bricks (7, the bricks built by rootpattern.py),
# symmetrical tiled (8) and mirrored (9); centred on lines (6) is checked
# pixel by pixel by rootpattern.py. Then the colour hand-over: _XSETROOT_ID is set after the
# run on a dynamic visual and absent on a static one.
#   qz-root.sh QZ PICTURE EXPECTED.ppm   (DISPLAY set; screen 320x240)
set -u
qz=$1 file=$2 pic=$3
tmp=$(mktemp -d)
# A client that stays connected, so the server does not reset (and clear
# the root) when qz leaves.
xprop -root -spy >/dev/null 2>&1 &
spy=$!
trap 'kill $spy 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
set -- $(pamfile "$pic" | sed 's/.*, \([0-9]*\) by \([0-9]*\).*/\1 \2/')
w=$1 h=$2 W=320 H=240
convert "$pic" \( "$pic" -flop \) +append \( \( "$pic" -flip \) \( "$pic" -flip -flop \) +append \) -append "ppm:$tmp/mirror.ppm"
convert "$pic" -roll +$(( ((W - w) / 2) % w ))+$(( ((H - h) / 2) % h )) "ppm:$tmp/centile.ppm"
convert "$pic" -roll +$(( (W / 2) % w ))+$(( (H / 2) % h )) "ppm:$tmp/sym.ppm"
# Symmetrical mirrored: the copies alternate from the one whose top left
# corner is at (-sx, -sy); with an even number of copies a row, every row
# starts unflipped, so the screen tiles the mirrored block shifted there.
sx=$(( w - (W / 2) % w )) sy=$(( h - (H / 2) % h ))
[ $(( (W + sx + w - 1) / w % 2 )) = 0 ] || { echo "fixture: odd number of copies a row"; exit 1; }
convert "$tmp/mirror.ppm" -roll +$(( 2 * w - sx % (2 * w) ))+$(( 2 * h - sy % (2 * h) )) "ppm:$tmp/symm.ppm"
# Integer modes: the display size divides the screen (nearest whole count).
nx=$(( (2 * W + w) / (2 * w) )) ny=$(( (2 * H + h) / (2 * h) ))
"$qz" --convert --size $(( W / nx ))x$(( H / ny )) "$file" "$tmp/int.ppm"
convert "$tmp/int.ppm" \( "$tmp/int.ppm" -flop \) +append \( \( "$tmp/int.ppm" -flip \) \( "$tmp/int.ppm" -flip -flop \) +append \) -append "ppm:$tmp/imirror.ppm"
centred="-geometry +$(( (W - w) / 2 ))+$(( (H - h) / 2 )) -composite"
"$(dirname "$0")/rootpattern.py" brick $W $H >"$tmp/brick.ppm"
for m in 0 1 2 3 4 5 6 7 8 9; do
  case $m in
    0) convert -size ${W}x$H "tile:$pic" "ppm:$tmp/want.ppm" ;;
    1) convert -size ${W}x$H "tile:$tmp/int.ppm" "ppm:$tmp/want.ppm" ;;
    2) convert -size ${W}x$H "tile:$tmp/mirror.ppm" "ppm:$tmp/want.ppm" ;;
    3) convert -size ${W}x$H "tile:$tmp/imirror.ppm" "ppm:$tmp/want.ppm" ;;
    4) convert -size ${W}x$H "tile:$tmp/centile.ppm" "ppm:$tmp/want.ppm" ;;
    5) convert -size ${W}x$H xc:black "$pic" $centred "ppm:$tmp/want.ppm" ;;
    7) convert "$tmp/brick.ppm" "$pic" $centred "ppm:$tmp/want.ppm" ;;
    8) convert -size ${W}x$H "tile:$tmp/sym.ppm" "ppm:$tmp/want.ppm" ;;
    9) convert -size ${W}x$H "tile:$tmp/symm.ppm" "ppm:$tmp/want.ppm" ;;
  esac
  timeout 20 "$qz" -quit -root $m "$file" >/dev/null || { echo "mode $m: qz failed"; fail=1; continue; }
  timeout 20 xwd -silent -root >"$tmp/root.xwd" || { echo "step: xwd -root"; exit 1; }
  if xwdtopnm -headerdump "$tmp/root.xwd" 2>&1 >/dev/null | grep -q DirectColor; then
    "$(dirname "$0")/xwdtoppm-direct.py" "$tmp/root.xwd" >"$tmp/root.ppm"
  else
    xwdtopnm "$tmp/root.xwd" 2>/dev/null | pamdepth 255 2>/dev/null | pamtopnm >"$tmp/root.ppm"
  fi
  if [ $m = 6 ]; then
    why=$("$(dirname "$0")/rootpattern.py" warp "$tmp/root.ppm" "$pic") || { echo "mode 6: $why"; fail=1; }
    continue
  fi
  d=$(compare -metric AE "$tmp/root.ppm" "$tmp/want.ppm" null: 2>&1)
  [ "$d" = 0 ] || { echo "mode $m: $d pixels differ"; fail=1; }
done
# Brick mode with a screen-size picture is a plain tile; mirrored mode on a
# 100x50 picture tiles a 200x100 pixmap (the picture as qz --convert sizes it).
readroot() {
  timeout 20 xwd -silent -root >"$tmp/root.xwd"
  if xwdtopnm -headerdump "$tmp/root.xwd" 2>&1 >/dev/null | grep -q DirectColor; then
    "$(dirname "$0")/xwdtoppm-direct.py" "$tmp/root.xwd" >"$tmp/root.ppm"
  else
    xwdtopnm "$tmp/root.xwd" 2>/dev/null | pamdepth 255 2>/dev/null | pamtopnm >"$tmp/root.ppm"
  fi
}
"$qz" --convert --size ${W}x$H "$file" "$tmp/screen.ppm"
timeout 20 "$qz" -quit -root 7 -size ${W}x$H "$file" >/dev/null && readroot
d=$(compare -metric AE "$tmp/root.ppm" "$tmp/screen.ppm" null: 2>&1)
[ "$d" = 0 ] || { echo "brick at screen size: $d pixels differ"; fail=1; }
"$qz" --convert --size 100x50 "$file" "$tmp/small.ppm"
convert "$tmp/small.ppm" \( "$tmp/small.ppm" -flop \) +append \( \( "$tmp/small.ppm" -flip \) \( "$tmp/small.ppm" -flip -flop \) +append \) -append "ppm:$tmp/m2.ppm"
convert -size ${W}x$H "tile:$tmp/m2.ppm" "ppm:$tmp/want.ppm"
timeout 20 "$qz" -quit -root 2 -size 100x50 "$file" >/dev/null && readroot
d=$(compare -metric AE "$tmp/root.ppm" "$tmp/want.ppm" null: 2>&1)
[ "$d" = 0 ] || { echo "mirrored 100x50: $d pixels differ"; fail=1; }
class=$(xdpyinfo | sed -n '/default visual id/,/class/p' | sed -n 's/.*class: *//p' | head -1)
id=$(xprop -root _XSETROOT_ID)
case $class in
  PseudoColor|GrayScale|DirectColor) echo "$id" | grep -q 'PIXMAP' || { echo "$class: no _XSETROOT_ID ($id)"; fail=1; } ;;
  *) echo "$id" | grep -q -e 'not found' -e 'no such atom' || { echo "$class: _XSETROOT_ID set ($id)"; fail=1; } ;;
esac
exit $fail
