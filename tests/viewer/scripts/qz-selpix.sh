#!/bin/sh
# The selection's pixels, read back through files qz saves: "Selected
# Area" ticked in the save dialog writes exactly the selected rectangle
# (pamcut of the picture), and Blend (Meta-B) changes only the selection.
# The picture is a pattern with a frame of one colour around the selected
# rectangle: Blend fills the inside of a one-coloured border with that
# colour, so the expected picture is the frame filled (made with ppmmake
# and pnmpaste) and everything outside the frame as it was. Once with the
# picture colour-mapped (-8) and once at 24 bits; the 24-bit one is then
# blended again over a border of many colours, worked out here.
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

# Blend of rectangle X Y W H of PPM file $1 worked out here; the picture
# on stdin must equal it outside the rectangle's inside and within 1 inside
# (the distances are square roots, computed by another library).
rays='
import math, re, sys
def ppm(d):
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", d)
    w, h, p = int(m[1]), int(m[2]), d[m.end():]
    return w, h, [list(p[i:i + 3]) for i in range(0, 3 * w * h, 3)]
def tdiv(a, b): return -(-a // b) if (a < 0) != (b < 0) else a // b
w, h, src = ppm(open(sys.argv[1], "rb").read())
gw, gh, got = ppm(sys.stdin.buffer.read())
rx, ry, rw, rh = map(int, sys.argv[2:6])
x1, y1 = rx + rw - 1, ry + rh - 1
border = [(x, y) for x in range(rx, x1 + 1) for y in (ry, y1)] + [(x, y) for y in range(ry, y1 + 1) for x in (rx, x1)]
mean = [sum(src[y * w + x][k] for x, y in border) / (2 * rw + 2 * rh) for k in range(3)]
cx, cy = rx + rw // 2, ry + rh // 2
want = [p[:] for p in src]
for y in range(ry + 1, y1):
    for x in range(rx + 1, x1):
        dx, dy = x - cx, y - cy
        if dx == 0 and dy == 0:
            want[y * w + x] = [int(m) for m in mean]
            continue
        if dx == 0: bx, by = cx, (ry if dy < 0 else y1)
        elif dy == 0: bx, by = (rx if dx < 0 else x1), cy
        elif abs(dy) * rw > abs(dx) * rh:
            by = ry if dy < 0 else y1
            bx = min(max(cx + tdiv(dx * (by - cy), dy), rx), x1)
        else:
            bx = rx if dx < 0 else x1
            by = min(max(cy + tdiv(dy * (bx - cx), dx), ry), y1)
        t = (math.hypot(dx, dy) / math.hypot(bx - cx, by - cy)) ** 2
        b = src[by * w + bx]
        want[y * w + x] = [min(255, max(0, math.trunc(mean[k] + math.trunc(t * (b[k] - mean[k]))))) for k in range(3)]
if (gw, gh) != (w, h): sys.exit("size %dx%d" % (gw, gh))
bad = 0
for i in range(w * h):
    x, y = i % w, i // w
    inside = rx < x < x1 and ry < y < y1
    if any(abs(a - b) > (1 if inside else 0) for a, b in zip(got[i], want[i])):
        if bad < 5: print("at %d,%d: %s, want %s" % (x, y, got[i], want[i]))
        bad += 1
changed = sum(want[i] != src[i] for i in range(w * h))
if changed < rw * rh // 2: sys.exit("the case changes only %d pixels" % changed)
sys.exit(bad and "%d pixels differ" % bad)
'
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
  if [ $kind = 24 ]; then
    # A border of many colours: each inside pixel from the border pixel
    # where the ray from the centre meets it, weighted by the squared
    # distance ratio against the border's mean (an 8-bit picture is mapped
    # again after it, so only the 24-bit one is checked this way).
    select_rect 35 5 20 25
    key alt+B
    save_as rays.ppm
    pamtopnm <rays.ppm 2>/dev/null | python3 -c "$rays" "$T/blended.ppm" 35 5 20 25 ||
      fail "-24: Blend of 20x25 at 35,5"
  fi
  key_nowait q
  wait_code -1 || fail "q: no code -1"
  wait_exit; [ "$status" = 0 ] || fail "q: exit status $status"
done
echo "qz-selpix depth $depth: ok"
