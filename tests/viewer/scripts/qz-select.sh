#!/bin/sh
# Selection gestures with xdotool on the 50x37 gradient shown at twice its
# size (window x, y is picture x/2, y/2): a new rectangle, moved, resized
# by a corner and by an edge with Shift keeping the aspect, dragged out of
# sight, double clicks outside and inside, a Shift square, the arrow keys
# with and without Shift, and button 2 dragging the pixels (moving, and
# copying with Control). The rectangles are read from the trace
# ("DBGSEL: x,y wxh" while dragging, info line 7 after); the pixels from
# the window.
#   qz-select.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$(readlink -f "$1") XBELLS=$2 fx=$(readlink -f "$3") depth=$4
. "$(dirname "$0")/qz-drive.sh"
export HOME="$T"
G=$fx/pnm/grad50x37.p6.ppm
start_bells

has() { grep -qF "$1" "$T/err"; }
waitline() { _l=$1; until_ok 'has "$_l"' 50 || fail "${2:-$1}: not in the trace"; }
# Info line 7 names the selection (or <none>): one more such line.
sel_is() {
  _l="SetISTR(7, $1)" _pn=$2
  until_ok '[ "$(grep -cF "$_l" "$T/err")" -gt $_pn ]' 50 || fail "$3: want selection '$1'"
}
n7() { grep -cF "SetISTR(7, $1)" "$T/err"; }
# drag BUTTON X0 Y0 X1 Y1 WANT [KEY]: the button from one window point to
# the other (KEY held from after the press), each step waited for.
drag() {
  _pn=$(count "^DBGEVT: ButtonPress")
  xdotool mousemove --window "$win" "$2" "$3" mousedown "$1"
  until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_pn ]' 150 || fail "drag: press not seen"
  [ -n "${7:-}" ] && xdotool keydown "$7"
  xdotool mousemove --window "$win" "$4" "$5"
  [ -n "$6" ] && waitline "DBGSEL: $6" "drag to $4,$5"
  xdotool mouseup "$1"
  [ -n "${7:-}" ] && xdotool keyup "$7"
  sync_qz
}
dblclick() {
  _m=$(n7 "$3")
  xdotool mousemove --window "$win" "$1" "$2" click --repeat 2 --delay 80 1
  sel_is "$3" "$_m" "double click at $1,$2"
}
rect() {
  _m=$(n7 "$1")
  shift
  drag 1 "$@"
}

start_qz -size 100x74 "$G"
b0=$(bells)
m=$(n7 "20x12 rectangle starting at 10,8")
drag 1 20 16 60 40 "10,8 20x12"
sel_is "20x12 rectangle starting at 10,8" "$m" "new"
# Moved by 5,3 picture pixels from inside (no handle there).
m=$(n7 "20x12 rectangle starting at 15,11")
drag 1 40 30 50 36 "15,11 20x12"
sel_is "20x12 rectangle starting at 15,11" "$m" "moved"
# The bottom right corner (window 70,46) to window 80,50 (picture 40,25).
m=$(n7 "26x15 rectangle starting at 15,11")
drag 1 70 46 80 50 "15,11 26x15"
sel_is "26x15 rectangle starting at 15,11" "$m" "resized by a corner"
# The right edge's handle (window 82,37) 10 to the right with Shift: width
# 32, height 32*15/26 rounded = 18.
m=$(n7 "32x18 rectangle starting at 15,11")
drag 1 82 37 92 37 "15,11 32x18" shift
sel_is "32x18 rectangle starting at 15,11" "$m" "resized by an edge with Shift"
# Dragged far right and down, out of the picture: gone at release.
m=$(n7 "<none>")
drag 1 50 40 600 500 "290,241 32x18"
sel_is "<none>" "$m" "dragged outside"
dblclick 50 50 "50x37 rectangle starting at 0,0"
dblclick 50 50 "<none>"
# Shift: a square of the shorter side, from the press point.
m=$(n7 "8x8 rectangle starting at 10,10")
drag 1 20 20 60 36 "10,10 8x8" shift
sel_is "8x8 rectangle starting at 10,10" "$m" "square"
# Arrows move, Shift-arrows grow or shrink, by one picture pixel.
for step in "Right|11,10 8x8" "shift+Right|11,10 9x8" "Down|11,11 9x8" "shift+Up|11,11 9x7"; do
  k=${step%%|*} r=${step#*|}
  set -- $(echo "$r" | tr ', x' '   ')
  m=$(n7 "${3}x${4} rectangle starting at $1,$2")
  key "$k"
  sel_is "${3}x${4} rectangle starting at $1,$2" "$m" "key $k"
done

# Button 2 drags the 9x7 pixels at 11,11 by 20,10 picture pixels: the old
# place is cleared (black), the pixels land at 31,21.
pamtopnm <"$G" >"$T/g.ppm"
pamcut -left 11 -top 11 -width 9 -height 7 "$T/g.ppm" >"$T/piece.ppm"
ppmmake black 9 7 | pnmpaste - 11 11 "$T/g.ppm" | pnmpaste "$T/piece.ppm" 31 21 >"$T/moved.ppm"
drag 2 30 30 70 50 "31,21 9x7"
waitline "DBGSEL: pasted 9x7 at 31,21" "button 2 drag"
# Control during the drag copies: the 9x7 at 31,21 to 1,1, kept in place.
pamcut -left 31 -top 21 -width 9 -height 7 "$T/moved.ppm" | pnmpaste - 1 1 "$T/moved.ppm" >"$T/copied.ppm"
drag 2 70 50 10 10 "1,1 9x7" ctrl
waitline "DBGSEL: pasted 9x7 at 1,1" "button 2 drag with Control"
dblclick 5 5 "<none>"
pamenlarge 2 "$T/copied.ppm" >"$T/want.ppm"
pamenlarge 2 "$T/g.ppm" >"$T/before.ppm"
# Exact at depth 24; at depth 8 (dithered) nearer to the result than to
# the picture before, in the moved and copied places.
psnr() { pnmpsnr "$1" "$2" 2>&1 | awk '$2 == "Y:" {print /no difference/ ? 99 : int($3)}'; }
pixels_ok() {
  readback "$win" "$T/now.ppm" || return 1
  if [ "$depth" = 24 ]; then cmp -s "$T/now.ppm" "$T/want.ppm"; return; fi
  for r in "22 22 18 14" "62 42 18 14" "2 2 18 14"; do
    set -- $r
    for f in now want before; do pamcut -left $1 -top $2 -width $3 -height $4 "$T/$f.ppm" >"$T/c-$f.ppm"; done
    a=$(psnr "$T/c-want.ppm" "$T/c-now.ppm") b=$(psnr "$T/c-before.ppm" "$T/c-now.ppm")
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" -ge $((b + 6)) ] || return 1
  done
}
until_ok pixels_ok 50 || fail "the window after the button 2 drags"
nb=$(bells)
[ "$nb" -eq "$b0" ] || fail "$((nb - b0)) bells rang"

# Blend (Meta-B) is greyed without a selection (the bell) and works on
# the selection with one; c crops to it.
key alt+B
[ "$(wait_bells $((b0 + 1)))" -eq $((b0 + 1)) ] || fail "Meta-B without a selection: no bell"
m=$(n7 "12x6 rectangle starting at 10,10")
drag 1 20 20 44 32 "10,10 12x6"
sel_is "12x6 rectangle starting at 10,10" "$m" "a selection to blend"
key alt+B
waitline "SetISTR(0, Blending selection...)" "Meta-B with a selection"
key_nowait c
waitline "SetISTR(5, 12x6 rectangle starting at 10,10)" "c crops to the selection"
[ "$(bells)" -eq $((b0 + 1)) ] || fail "bells after the crop"
alive || fail "qz ended"
stop_qz

# A quick drag, as a tablet or a script sends it (press, two motions and
# the release in one burst, before qz has looked at the pointer): the
# rectangle from the press to the release, on a 24-bit and an 8-bit picture.
for p in "$G" "$fx/gif/pal100_30x20.87a.gif"; do
  start_qz "$p"
  m=$(n7 "20x12 rectangle starting at 5,4")
  xdotool mousemove --window "$win" 5 4 mousedown 1 mousemove --window "$win" 12 9 \
    mousemove --window "$win" 25 16 mouseup 1
  sel_is "20x12 rectangle starting at 5,4" "$m" "quick drag on $(basename "$p")"
  stop_qz
done
echo "qz-select depth $depth: ok"
