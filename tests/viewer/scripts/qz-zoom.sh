#!/bin/sh
# Zoom and pan in qz's window, driven with xdotool: Control+button 1 zooms
# into the half-size rectangle under the pointer, Control+button 2 pans
# (Shift keeps one axis), Control+button 3 zooms back out, and button 3
# without a crop or any other button rings the bell (counted by xbells).
# qz -drawn prints "drawn WxH crop X,Y WxH" after each zoom; the window is
# then read back with xwd. A 5x3 picture zooms into a 3x2 rectangle.
# Every wait is bounded and names its step.
#   qz-zoom.sh QZ PICTURE XBELLS   (DISPLAY set by with-xvfb.sh; a GIF of
#   few colours on an 8-bit screen)
set -u
qz=$1 src=$2 xbells=$3
tmp=$(mktemp -d)
qzpid="" evpid=""
cleanup() {
  xdotool keyup ctrl shift 2>/dev/null
  [ -n "$qzpid" ] && kill "$qzpid" 2>/dev/null
  [ -n "$evpid" ] && kill "$evpid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$tmp/out" "$tmp/err" 2>/dev/null; exit 1; }

# 48x36: the half-size rectangle is 24x18 and fills the window at 2x. A
# GIF stays a GIF, so an 8-bit screen shows it exactly through its map.
anytopnm "$src" 2>/dev/null | pamenlarge 2 | pamcut -left 0 -top 0 -width 48 -height 36 >"$tmp/pic.ppm" ||
  fail "making the picture"
shown=$tmp/pic.ppm
case $src in
  *.gif) shown=$tmp/pic.gif; pamtogif "$tmp/pic.ppm" >"$shown" 2>/dev/null || fail "pamtogif" ;;
esac

# xbells counts the bells: it says "ready" once it listens, so no bell
# rung later can be missed or counted early.
: >"$tmp/bells"
"$xbells" >"$tmp/bells" &
evpid=$!
bells() { grep -c '^bell' "$tmp/bells"; }
# Waits (at most 10 s) for the bell count to reach $1.
waitbells() {
  n=0
  while [ "$(bells)" -lt "$1" ]; do
    [ $n -ge 200 ] && fail "$2: bell count $(bells), expected $1"
    sleep 0.05; n=$((n + 1))
  done
}
n=0
until grep -q '^ready' "$tmp/bells"; do
  [ $n -ge 100 ] && fail "the bell counter did not start"
  sleep 0.05; n=$((n + 1))
done

: >"$tmp/out"
"$qz" -drawn "$shown" >>"$tmp/out" 2>"$tmp/err" &
qzpid=$!
# Waits (at most 10 s) until the output has $1 lines; the last must be $2.
waitline() {
  n=0
  while [ "$(wc -l <"$tmp/out")" -lt "$1" ]; do
    [ $n -ge 200 ] && fail "$3: no line $1"
    sleep 0.05; n=$((n + 1))
  done
  last=$(sed -n "${1}p" "$tmp/out")
  [ "$last" = "$2" ] || fail "$3: line '$last', expected '$2'"
}
# The window read back against the picture's X,Y,W,H rectangle enlarged by F.
checkwin() {
  timeout 10 xwd -silent -id "$win" >"$tmp/win.xwd" || fail "$1: xwd"
  xwdtopnm "$tmp/win.xwd" 2>/dev/null | pamdepth 255 2>/dev/null | pamtopnm >"$tmp/full.ppm" 2>/dev/null ||
    fail "$1: xwdtopnm"
  # xwd includes the window's border; the picture is inside it.
  b=$(( ($(pamfile "$tmp/full.ppm" | sed 's/.*, \([0-9]*\) by.*/\1/') - 48) / 2 ))
  pamcut -left $b -top $b -width 48 -height 36 "$tmp/full.ppm" >"$tmp/win.ppm" 2>/dev/null || fail "$1: pamcut"
  pamcut -left "$2" -top "$3" -width "$4" -height "$5" "$tmp/pic.ppm" | pamenlarge "$6" >"$tmp/want.ppm"
  d=$(compare -metric AE "$tmp/win.ppm" "$tmp/want.ppm" null: 2>&1)
  [ "$d" = 0 ] || fail "$1: $d pixels differ"
}

# q ends qz (at most 5 s) with status 0; $1 names the run in a failure.
quit_qz() {
  xdotool key q
  n=0
  while kill -0 "$qzpid" 2>/dev/null; do
    [ $n -ge 100 ] && fail "q did not end qz$1"
    sleep 0.05; n=$((n + 1))
  done
  wait "$qzpid" || fail "qz exit status $?$1"
  qzpid=""
}

waitline 2 "drawn 48x36" "first draw"
win=$(timeout 10 xdotool search --sync --name '^qz$' | head -n 1)
[ -n "$win" ] || fail "no picture window"
base=$(bells)

# Zoom in: pressed at 10,10, released at 30,20: the 24x18 rectangle centred
# on 30,20 starts at 18,11.
xdotool keydown ctrl mousemove --window "$win" 10 10 mousedown 1 mousemove --window "$win" 30 20 mouseup 1
waitline 3 "drawn 48x36 crop 18,11 24x18" "zoom in"
checkwin "zoom in" 18 11 24 18 2
# Pan by 6,2 window pixels: 3,1 picture pixels at 2x.
xdotool mousemove --window "$win" 20 20 mousedown 2 mousemove --window "$win" 26 22 mouseup 2
waitline 4 "drawn 48x36 crop 21,12 24x18" "pan"
checkwin "pan" 21 12 24 18 2
# With Shift the smaller displacement (4 down) is dropped: 5 picture pixels left.
xdotool keydown shift mousemove --window "$win" 30 10 mousedown 2 mousemove --window "$win" 20 14 mouseup 2
waitline 5 "drawn 48x36 crop 16,12 24x18" "pan with Shift"
xdotool keyup shift
checkwin "pan with Shift" 16 12 24 18 2
# Pan as far as the picture allows: the crop stays inside it.
xdotool mousemove --window "$win" 1 1 mousedown 2 mousemove --window "$win" 47 35 mouseup 2
waitline 6 "drawn 48x36 crop 24,18 24x18" "pan to the corner"
[ "$(bells)" = "$base" ] || fail "a zoom or pan rang the bell"
# Zoom out: the crop doubled about its centre, then kept inside: the whole picture.
xdotool click 3
waitline 7 "drawn 48x36 crop 0,0 48x36" "zoom out"
checkwin "zoom out" 0 0 48 36 1
[ "$(bells)" = "$base" ] || fail "zoom out rang the bell"
# Nothing to zoom out of: the bell. Button 4 is no zoom button: the bell.
xdotool click 3
waitline 8 "drawn 48x36 crop 0,0 48x36" "button 3 uncropped"
waitbells $((base + 1)) "button 3 uncropped"
xdotool click 4
waitline 9 "drawn 48x36 crop 0,0 48x36" "button 4"
waitbells $((base + 2)) "button 4"
# Released Control before the button: no zoom.
xdotool mousemove --window "$win" 30 20 mousedown 1 keyup ctrl mouseup 1
waitline 10 "drawn 48x36 crop 0,0 48x36" "Control let go first"
quit_qz ""

# A 5x3 picture shown at 50x30: zooming in gives the 3x2 rectangle, pushed
# inside the picture from the corner pressed (picture point 4,2).
small=$tmp/small.ppm
pamcut -left 10 -top 10 -width 5 -height 3 "$tmp/pic.ppm" >"$small" || fail "making the 5x3 picture"
case $src in
  *.gif) pamtogif "$small" >"$tmp/small.gif" 2>/dev/null || fail "pamtogif 5x3"; small=$tmp/small.gif ;;
esac
: >"$tmp/out"
"$qz" -drawn -size 50x30 "$small" >>"$tmp/out" 2>"$tmp/err" &
qzpid=$!
waitline 2 "drawn 50x30" "5x3 first draw"
win=$(timeout 10 xdotool search --sync --name '^qz$' | head -n 1)
[ -n "$win" ] || fail "no window for the 5x3 picture"
xdotool keydown ctrl mousemove --window "$win" 45 25 mousedown 1 mouseup 1
waitline 3 "drawn 50x30 crop 2,1 3x2" "5x3 zoom in"
xdotool keyup ctrl
quit_qz " (5x3)"
echo ok
