#!/bin/sh
# qz -root MODE -quit on the screen of with-xvfb.sh, read back with
# xwd -root and compared with the background ImageMagick builds: tiled (0),
# mirrored (2), centre tiled (4), centred (5), symmetrical tiled (8). Then
# the colour hand-over: _XSETROOT_ID is set after the run on a dynamic
# visual and absent on a static one.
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
for m in 0 2 4 5 8; do
  case $m in
    0) convert -size ${W}x$H "tile:$pic" "ppm:$tmp/want.ppm" ;;
    2) convert -size ${W}x$H "tile:$tmp/mirror.ppm" "ppm:$tmp/want.ppm" ;;
    4) convert -size ${W}x$H "tile:$tmp/centile.ppm" "ppm:$tmp/want.ppm" ;;
    5) convert -size ${W}x$H xc:black "$pic" -geometry +$(( (W - w) / 2 ))+$(( (H - h) / 2 )) -composite "ppm:$tmp/want.ppm" ;;
    8) convert -size ${W}x$H "tile:$tmp/sym.ppm" "ppm:$tmp/want.ppm" ;;
  esac
  timeout 20 "$qz" -quit -root $m "$file" >/dev/null || { echo "mode $m: qz failed"; fail=1; continue; }
  timeout 20 xwd -silent -root >"$tmp/root.xwd" || { echo "step: xwd -root"; exit 1; }
  if xwdtopnm -headerdump "$tmp/root.xwd" 2>&1 >/dev/null | grep -q DirectColor; then
    "$(dirname "$0")/xwdtoppm-direct.py" "$tmp/root.xwd" >"$tmp/root.ppm"
  else
    xwdtopnm "$tmp/root.xwd" 2>/dev/null | pamdepth 255 2>/dev/null | pamtopnm >"$tmp/root.ppm"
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
