#!/bin/sh
# The selection's pixels, read back through files qz saves: "Selected
# Area" ticked in the save dialog writes exactly the selected rectangle
# (pamcut of the picture), and Blend (Meta-B) changes only the selection.
# The picture is a pattern with a frame of one colour around the selected
# rectangle: Blend fills the inside of a one-coloured border with that
# colour, so the expected picture is the frame filled (made with ppmmake
# and pnmpaste) and everything outside the frame as it was. Once with the
# picture colour-mapped (-8) and once at 24 bits.
#   qz-selpix.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$(readlink -f "$1") XBELLS=$2 depth=$4
. "$(dirname "$0")/qz-drive.sh"
export HOME="$T"
mkdir "$T/pics"
cd "$T/pics" || exit 1

# 60x40, 128 colours outside the frame (so the 8-bit picture holds it
# exactly); the frame 20x12 at 10,8 in rgb 200,100,50.
python3 -c '
import sys
w, h = 60, 40
out = sys.stdout.buffer
out.write(b"P6 %d %d 255\n" % (w, h))
for y in range(h):
    for x in range(w):
        fr = 10 <= x < 30 and 8 <= y < 20 and (x in (10, 29) or y in (8, 19))
        out.write(bytes((200, 100, 50) if fr else ((x % 16) * 16, (y % 8) * 32, 90)))' >"$T/orig.ppm"
ppmhist -noheader "$T/orig.ppm" | wc -l | grep -qx 129 || fail "the pattern's colours"
ppmmake rgb:c8/64/32 18 10 | pnmpaste - 11 9 "$T/orig.ppm" >"$T/blended.ppm"
pamcut -left 10 -top 8 -width 20 -height 12 "$T/orig.ppm" >"$T/cut.ppm"

has() { grep -qF "$1" "$T/err"; }
waitline() { _l=$1; until_ok 'has "$_l"' 50 || fail "${2:-$1}: not in the trace"; }

# select X Y W H: a button 1 drag over that picture rectangle (shown at
# its size), waited for on info line 7.
select_rect() {
  _pn=$(count "^DBGEVT: ButtonPress")
  xdotool mousemove --window "$win" "$1" "$2" mousedown 1
  until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_pn ]' 150 || fail "select: press not seen"
  xdotool mousemove --window "$win" $(($1 + $3)) $(($2 + $4))
  waitline "DBGSEL: $1,$2 $3x$4" "select: drag"
  xdotool mouseup 1
  waitline "SetISTR(7, $3x$4 rectangle starting at $1,$2)" "select: info line 7"
}

same_pic() { pamtopnm <"$1" 2>/dev/null | ppmtoppm 2>/dev/null | cmp -s - "$2"; }
diff_of() { compare -metric AE "$1" "$2" null: 2>&1; }

for kind in 8 24; do
  start_qz -$kind "$T/orig.ppm"
  waitline "DBGEVT: drawn" "start -$kind"
  select_rect 10 8 20 12
  save_as sel$kind.ppm toggle
  same_pic sel$kind.ppm "$T/cut.ppm" ||
    fail "-$kind: Selected Area saved $(head -c 15 sel$kind.ppm | tr '\n' ' '), not the 20x12 at 10,8 ($(diff_of sel$kind.ppm "$T/cut.ppm") pixels differ)"
  key alt+B
  waitline "SetISTR(0, Blending selection...)" "-$kind: Meta-B"
  # The whole picture (Selected Area clicked off again).
  save_as all$kind.ppm toggle
  same_pic all$kind.ppm "$T/blended.ppm" ||
    fail "-$kind: after Blend the picture differs from the frame filled ($(diff_of all$kind.ppm "$T/blended.ppm") pixels)"
  key_nowait q
  wait_code -1 || fail "q: no code -1"
  wait_exit; [ "$status" = 0 ] || fail "q: exit status $status"
done
echo "qz-selpix depth $depth: ok"
