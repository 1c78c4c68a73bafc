#!/bin/sh
# qz -root MODE -quit on the screen of with-xvfb.sh, read back with
# xwd -root and compared with the background ImageMagick builds: tiled (0),
# integer tiled (1), mirrored (2), integer mirrored (3), centre tiled (4),
# centred (5), centred on bricks (7, the bricks built by rootpattern.py),
# symmetrical tiled (8) and mirrored (9); centred on lines (6) is checked
# pixel by pixel by rootpattern.py. Then the colour hand-over through
# _XSETROOT_ID: set after a run on a dynamic visual, the previous holder's
# pixmap and colours released by the next run, by qz or by xsetroot, in both
# directions; absent on a static visual.
#   qz-root.sh QZ PICTURE EXPECTED.ppm XBELLS   (DISPLAY set; screen 320x240)
set -u
qz=$1 file=$2 pic=$3 xbells=$4
tmp=$(mktemp -d)
# A client that stays connected, so the server does not reset (and clear
# the root) when qz leaves; it says "ready" once connected.
"$xbells" >"$tmp/keep" &
keep=$!
trap 'kill $keep 2>/dev/null; rm -rf "$tmp"' EXIT
n=0
until grep -q ready "$tmp/keep"; do
  n=$((n + 1))
  [ $n -le 100 ] || { echo "step: the client keeping the server up did not start"; exit 1; }
  sleep 0.1
done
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
# Integer modes: each side the divisor of the screen's nearest to it, the
# larger of two equally near. Worked out by hand for the 320x240 screen
# (divisors of 320: ... 20 32 40 64 ...; of 240: ... 20 30 40 48 ...).
case ${w}x$h in
  50x37) iw=40 ih=40 ;;  # 50: 40 (10 off) before 64 (14); 37: 40 (3) before 30 (7)
  30x20) iw=32 ih=20 ;;  # 30: 32 (2) before 20 (10); 20 divides 240
  *) echo "fixture: no integer size worked out for ${w}x$h"; exit 1 ;;
esac
"$qz" --convert --size ${iw}x$ih "$file" "$tmp/int.ppm"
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
  out=$(timeout 20 "$qz" -quit -drawn -root $m "$file") || { echo "mode $m: qz failed"; fail=1; continue; }
  case $m in 1|3)
    echo "$out" | grep -qx "drawn ${iw}x$ih" || { echo "mode $m: size $(echo "$out" | grep drawn), not ${iw}x$ih"; fail=1; } ;;
  esac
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
# Ties: 36 lies 4 from 32 and from 40, 44 lies 4 from 40 and from 48.
out=$(timeout 20 "$qz" -quit -drawn -root 1 -size 36x44 "$file") && readroot
echo "$out" | grep -qx "drawn 40x48" || { echo "integer tie: $(echo "$out" | grep drawn), not 40x48"; fail=1; }
"$qz" --convert --size 40x48 "$file" "$tmp/tie.ppm"
convert -size ${W}x$H "tile:$tmp/tie.ppm" "ppm:$tmp/want.ppm"
d=$(compare -metric AE "$tmp/root.ppm" "$tmp/want.ppm" null: 2>&1)
[ "$d" = 0 ] || { echo "integer tie: $d pixels differ"; fail=1; }
class=$(xdpyinfo | sed -n '/default visual id/,/class/p' | sed -n 's/.*class: *//p' | head -1)
rootid() { timeout 10 xprop -root _XSETROOT_ID | sed -n 's/.*pixmap id # \(0x[0-9a-f]*\)$/\1/p'; }
live() { timeout 10 "$xbells" --pixmap "$1"; }
cells() { timeout 10 "$xbells" --freecells; }
# run NAME COMMAND...: runs a client that sets the background.
run() {
  what=$1
  shift
  timeout 20 "$@" >/dev/null || { echo "$what: failed"; fail=1; }
}
case $class in
  PseudoColor|GrayScale|DirectColor)
    # The last qz run above holds the background's colours through p1.
    p1=$(rootid)
    [ -n "$p1" ] && [ "$(live "$p1")" = pixmap ] || { echo "$class: no live _XSETROOT_ID pixmap ($(timeout 10 xprop -root _XSETROOT_ID))"; exit 1; }
    free1=$(cells)
    # The next run, with other colours, releases p1; one more with the
    # first colours leaves as many free cells as there were.
    convert "$file" -negate "gif:$tmp/other.gif"
    run "qz again" "$qz" -quit -root 0 "$tmp/other.gif"
    p2=$(rootid)
    [ -n "$p2" ] && [ "$p2" != "$p1" ] && [ "$(live "$p2")" = pixmap ] || { echo "second qz: _XSETROOT_ID '$p2' after '$p1'"; fail=1; }
    [ "$(live "$p1")" = none ] || { echo "second qz: the first run's pixmap $p1 is still there"; fail=1; }
    run "qz once more" "$qz" -quit -root 0 "$file"
    [ "$(live "$p2")" = none ] || { echo "third qz: the second run's pixmap $p2 is still there"; fail=1; }
    p2=$(rootid) free2=$(cells)
    # xsetroot takes over from qz ...
    run "xsetroot -solid red" xsetroot -solid red
    p3=$(rootid) free3=$(cells)
    [ -n "$p3" ] && [ "$p3" != "$p2" ] && [ "$(live "$p3")" = pixmap ] || { echo "xsetroot: _XSETROOT_ID '$p3' after '$p2'"; fail=1; }
    [ "$(live "$p2")" = none ] || { echo "xsetroot: qz's pixmap $p2 is still there"; fail=1; }
    # ... and qz from xsetroot.
    run "qz after xsetroot" "$qz" -quit -root 0 "$file"
    p4=$(rootid) free4=$(cells)
    [ -n "$p4" ] && [ "$p4" != "$p3" ] && [ "$(live "$p4")" = pixmap ] || { echo "qz after xsetroot: _XSETROOT_ID '$p4' after '$p3'"; fail=1; }
    [ "$(live "$p3")" = none ] || { echo "qz after xsetroot: xsetroot's pixmap $p3 is still there"; fail=1; }
    # Writable cells: a run's colours stay while its background shows and
    # go with the next run, so runs never pile them up.
    case $class in PseudoColor|GrayScale)
      [ "$free2" = "$free1" ] && [ "$free4" = "$free1" ] && [ "$free3" -gt "$free1" ] ||
        { echo "free colour cells: qz $free1, qz again $free2, xsetroot $free3, qz $free4"; fail=1; } ;;
    esac ;;
  *)
    # Nothing to hand over: neither qz nor xsetroot sets it here.
    for step in qz xsetroot qz; do
      case $step in
        qz) run qz "$qz" -quit -root 0 "$file" ;;
        *) run "xsetroot -solid red" xsetroot -solid red ;;
      esac
      id=$(timeout 10 xprop -root _XSETROOT_ID)
      echo "$id" | grep -q -e 'not found' -e 'no such atom' || { echo "$class: _XSETROOT_ID set after $step ($id)"; fail=1; }
    done ;;
esac
exit $fail
