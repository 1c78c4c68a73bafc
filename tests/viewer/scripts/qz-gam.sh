#!/bin/sh
# The colour editor and its curves under Xvfb, driven with xdotool on the
# editor window (key e opens it at the top left, over the picture): the
# colour-cell grid read back against the picture's colours, "Grey" and
# "ColUndo" on the picture window, mouse button 2 ramps and button 3
# groups, a read/write cell changed by its dial without a new allocation
# (the server's map read with xwd), the presets against
# `qz --convert --adjust` with the text "CutRes" put in CUT_BUFFER0, the
# start-up resources, and the graph editor (a handle dragged, add and
# remove at 16 and 2 handles, lines, spline, the gamma prompt). Each step
# waits for qz's trace and names itself when it fails.
#   qz-gam.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$(readlink -f "$1") XBELLS=$2 fx=$(readlink -f "$3") depth=$4
. "$(dirname "$0")/qz-drive.sh"
export HOME="$T"
P8=$fx/gif/pal100_30x20.87a.gif
P24=$fx/src/photo120x80.ppm
start_bells

has() { grep -qF -- "$1" "$T/err"; }
nlines() { grep -cF -- "$1" "$T/err"; }
waitline() { _l=$1; until_ok 'has "$_l"' 50 || fail "${2:-$1}: not in the trace"; }
# Waits for one more line holding $1 than $2.
waitmore() {
  _wl=$1 _wn=$2
  until_ok '[ "$(nlines "$_wl")" -gt $_wn ]' 50 || fail "${3:-$1}: no new line in the trace"
}

open_editor() {
  KEYWIN=$win key e
  until_ok '[ -n "$(visible "qz color editor")" ]' 50 || fail "key e: no colour editor"
  gw=$(visible "qz color editor")
  waitline "DBGEVT: Expose gamW" "editor drawn"
  # The picture window to the right of the editor (720 wide), in sight.
  xdotool windowmove "$win" 730 0
  sync_qz "$gw"
}

# Button centres in the editor window, by label.
bpos() {
  case "$1" in
    Apply) echo 33 420 ;; NoMod) echo 83 420 ;; Reset) echo 133 420 ;; Set) echo 183 420 ;;
    1) echo 33 446 ;; 2) echo 83 446 ;; 3) echo 133 446 ;; 4) echo 183 446 ;;
    Undo) echo 33 472 ;; Redo) echo 83 472 ;; CutRes) echo 133 472 ;; Close) echo 183 472 ;;
    Norm) echo 33 498 ;; HistEq) echo 83 498 ;; Brite) echo 133 498 ;; Dim) echo 183 498 ;;
    Sharp) echo 33 524 ;; Dull) echo 83 524 ;;
    ColUndo) echo 41 290 ;; Revert) echo 106 290 ;; RGB/HSV) echo 171 290 ;;
    Grey) echo 41 314 ;; RevVid) echo 106 314 ;; Random) echo 171 314 ;;
  esac
}
# click X Y [BUTTON]: a click in the editor window, handled.
click() {
  _pn=$(count "^DBGEVT: ButtonPress")
  xdotool mousemove --window "$gw" "$1" "$2" click "${3:-1}"
  until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_pn ]' 50 || fail "click at $1,$2: not seen"
  sync_qz "$gw"
}
press() {
  _m=$(nlines "DBGEVT: gam button $1")
  click $(bpos "$1")
  waitmore "DBGEVT: gam button $1" "$_m" "button $1"
}

# A cell of the grid: its centre, and its colour in a read back editor.
cellx() { echo $((10 + 12 * ($1 % 16) + 6)); }
celly() { echo $((17 + 9 * ($1 / 16) + 4)); }
pixel() { pamcut -left "$2" -top "$3" -width 1 -height 1 "$1" | tail -c 3 | od -An -tu1 | tr -s ' ' | sed 's/^ //'; }
cell() { pixel "$1" "$(cellx "$2")" "$(celly "$2")"; }
grid() { readback "$gw" "$1" || fail "editor read back"; }
click_cell() { click "$(cellx "$1")" "$(celly "$1")" "${2:-1}"; }
# The picture as RGB triples, one a line.
triples() { convert "$1" -depth 8 rgb:- | od -An -v -tu1 -w3 | tr -s ' ' | sed 's/^ //'; }

# ---------------------------------------------------------------- 8-bit picture
start_qz "$P8"
open_editor
cp "$T/err" "$T/err.keep"

# The grid holds exactly the picture's colours, one a cell.
grid "$T/g0.ppm"
triples "$P8" | sort -u >"$T/want.txt"
n=$(wc -l <"$T/want.txt")
i=0
: >"$T/got.txt"
while [ $i -lt "$n" ]; do cell "$T/g0.ppm" $i >>"$T/got.txt"; i=$((i + 1)); done
sort -u "$T/got.txt" | cmp -s - "$T/want.txt" || { diff "$T/want.txt" "$T/got.txt" | head; fail "grid: cells are not the picture's colours"; }
[ "$(sort -u "$T/got.txt" | wc -l)" -eq "$n" ] || fail "grid: a colour shows in two cells"

# Grey: the picture window shows the grey (11 r + 16 g + 5 b) / 32 of each
# pixel; ColUndo brings the colours back.
readback "$win" "$T/before.ppm" || fail "picture read back"
press Grey
{
  printf 'P6\n30 20\n255\n'
  triples "$P8" | while read -r r g b; do v=$(((11 * r + 16 * g + 5 * b) / 32)); printf "\\$(printf %o $v)\\$(printf %o $v)\\$(printf %o $v)"; done
} >"$T/grey.ppm"
shows "$T/grey.ppm" || fail "Grey: the picture is not its greys"
press ColUndo
shows "$T/before.ppm" || fail "ColUndo: the colours did not come back"

# Button 2 from the edited cell 2 to cell 12: a ramp, each channel
# c2 + k (c12 - c2) / 10 (integer division towards zero); other cells kept.
grid "$T/g1.ppm"
click_cell 2
waitline "DBGEVT: gam cell 2 " "button 1 on cell 2"
_m=$(nlines "DBGEVT: gam ramped")
click_cell 12 2
waitmore "DBGEVT: gam ramped" "$_m" "button 2 on cell 12"
grid "$T/g2.ppm"
set -- $(cell "$T/g1.ppm" 2) $(cell "$T/g1.ppm" 12)
k=0
while [ $k -le 10 ]; do
  want="$(($1 + k * ($4 - $1) / 10)) $(($2 + k * ($5 - $2) / 10)) $(($3 + k * ($6 - $3) / 10))"
  got=$(cell "$T/g2.ppm" $((2 + k)))
  [ "$got" = "$want" ] || fail "ramp: cell $((2 + k)) is $got, want $want"
  k=$((k + 1))
done
for c in 0 1 13 40; do
  [ "$(cell "$T/g2.ppm" $c)" = "$(cell "$T/g1.ppm" $c)" ] || fail "ramp: cell $c changed"
done

# Button 3 from cell 21 over 22 to 23 with cell 20 edited: the three join
# cell 20's group and take its colour; a dial step then moves all four.
click_cell 20
waitline "DBGEVT: gam cell 20 " "button 1 on cell 20"
_m=$(nlines "DBGEVT: gam grouped")
xdotool mousemove --window "$gw" "$(cellx 21)" "$(celly 21)" mousedown 3
waitline "DBGEVT: gam group cell 21" "button 3 on cell 21"
xdotool mousemove --window "$gw" "$(cellx 22)" "$(celly 22)"
waitline "DBGEVT: gam group cell 22" "button 3 over cell 22"
xdotool mousemove --window "$gw" "$(cellx 23)" "$(celly 23)"
waitline "DBGEVT: gam group cell 23" "button 3 over cell 23"
xdotool mouseup 3
waitmore "DBGEVT: gam grouped" "$_m" "button 3 released"
sync_qz "$gw"
grid "$T/g3.ppm"
c20=$(cell "$T/g2.ppm" 20)
for c in 20 21 22 23; do [ "$(cell "$T/g3.ppm" $c)" = "$c20" ] || fail "group: cell $c is not cell 20's colour"; done
[ "$(cell "$T/g3.ppm" 24)" = "$(cell "$T/g2.ppm" 24)" ] || fail "group: cell 24 changed"
# The red dial's -1 step (the dial's inside at 11,173; its -1 button at
# 4,76 of it, 14 x 10).
_m=$(nlines "DBGEVT: gam dial")
click 22 254
waitmore "DBGEVT: gam dial" "$_m" "red dial -1"
grid "$T/g4.ppm"
set -- $c20
[ "$1" -gt 0 ] || fail "group: cell 20 has no red to take away"
for c in 20 21 22 23; do
  [ "$(cell "$T/g4.ppm" $c)" = "$(($1 - 1)) $2 $3" ] || fail "group: cell $c did not follow the dial"
done
[ "$(cell "$T/g4.ppm" 24)" = "$(cell "$T/g2.ppm" 24)" ] || fail "dial: cell 24 changed"
# With Shift held the drag goes on after button 3 is released: cell 30
# edited, a stroke on 31, then a new one on 33; 32 is left out.
click_cell 30
waitline "DBGEVT: gam cell 30 " "button 1 on cell 30"
_m=$(nlines "DBGEVT: gam grouped")
xdotool keydown shift
xdotool mousemove --window "$gw" "$(cellx 31)" "$(celly 31)" mousedown 3
waitline "DBGEVT: gam group cell 31" "shift stroke: button 3 on cell 31"
xdotool mouseup 3
xdotool mousemove --window "$gw" "$(cellx 32)" "$(celly 32)"
xdotool mousemove --window "$gw" "$(cellx 33)" "$(celly 33)" mousedown 3
waitline "DBGEVT: gam group cell 33" "shift stroke: button 3 on cell 33"
xdotool mouseup 3
xdotool keyup shift
waitmore "DBGEVT: gam grouped" "$_m" "shift stroke: end"
sync_qz "$gw"
has "DBGEVT: gam group cell 32" && fail "shift stroke: cell 32 was grouped"
grid "$T/g5.ppm"
c30=$(cell "$T/g4.ppm" 30)
for c in 30 31 33; do [ "$(cell "$T/g5.ppm" $c)" = "$c30" ] || fail "shift stroke: cell $c is not cell 30's colour"; done
[ "$(cell "$T/g5.ppm" 32)" = "$(cell "$T/g4.ppm" 32)" ] || fail "shift stroke: cell 32 changed"
# The pixel read-out (button 2 on the picture) makes the pixel's cell the
# edited one: first a cell of another colour is edited.
readback "$win" "$T/pic.ppm" || fail "read-out: picture read back"
want=$(pixel "$T/pic.ppm" 3 3)
c=0
while [ "$(cell "$T/g5.ppm" $c)" = "$want" ]; do c=$((c + 1)); done
click_cell $c
waitline "DBGEVT: gam cell $c " "read-out: button 1 on cell $c"
_m=$(nlines "DBGEVT: gam cell")
_pn=$(count "^DBGEVT: ButtonPress")
xdotool mousemove --window "$win" 3 3 click 2
until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_pn ]' 50 || fail "read-out: button 2 not seen"
waitmore "DBGEVT: gam cell" "$_m" "read-out: no cell picked"
n=$(grep "DBGEVT: gam cell" "$T/err" | tail -n 1 | sed 's/.*cell \([0-9]*\) .*/\1/')
[ "$(cell "$T/g5.ppm" "$n")" = "$want" ] || fail "read-out: cell $n is not the pixel's colour $want"
stop_qz

# ---------------------------------------------------------------- read/write cells
if [ "$depth" = 8 ]; then
  # A server colour map entry (pixel $2) from an xwd dump of window $1, in
  # 8 bits: the dump's header is big-endian, ncolors its 20th field, then
  # 12-byte entries (pixel, red, green, blue, flags).
  mapentry() {
    timeout 10 xwd -silent -id "$1" >"$T/map.xwd" || return 1
    python3 - "$T/map.xwd" "$2" <<'EOF'
import struct, sys
d = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', d[:100])
for k in range(h[19]):
    p, r, g, b, _f, _pad = struct.unpack('>IHHHBB', d[h[0] + 12 * k:h[0] + 12 * k + 12])
    if p == int(sys.argv[2]):
        print(r >> 8, g >> 8, b >> 8)
EOF
  }
  start_qz -rw "$P8"
  open_editor
  click_cell 5
  waitline "DBGEVT: gam cell 5 " "rw: button 1 on cell 5"
  px=$(grep "DBGEVT: gam cell 5 " "$T/err" | tail -n 1 | sed 's/.*pixel //')
  set -- $(mapentry "$gw" "$px")
  [ $# -eq 3 ] || fail "rw: pixel $px not in the map"
  r0=$1 g0=$2 b0=$3
  allocs=$(count "^SetISTR(8,")
  # Dragged on the red dial's face (centre 43,219) from its left to its
  # top: the value follows the pointer (read from the trace).
  _pn=$(count "^DBGEVT: ButtonPress")
  _m=$(nlines "DBGEVT: gam dial")
  xdotool mousemove --window "$gw" 23 219 mousedown 1
  until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_pn ]' 50 || fail "rw: press on the dial not seen"
  xdotool mousemove --window "$gw" 43 199
  waitmore "DBGEVT: gam dial" "$_m" "rw: dial dragged"
  xdotool mouseup 1
  sync_qz "$gw"
  set -- $(grep "DBGEVT: gam dial" "$T/err" | tail -n 1 | sed 's/.*dial //')
  [ "$1" != "$r0" ] || fail "rw: the drag did not change red"
  [ "$(mapentry "$gw" "$px")" = "$1 $g0 $b0" ] || fail "rw: pixel $px is $(mapentry "$gw" "$px"), want $1 $g0 $b0"
  [ "$(count "^SetISTR(8,")" = "$allocs" ] || fail "rw: the colours were allocated again"
  click_cell 6
  waitline "DBGEVT: gam cell 6 " "rw: button 1 on cell 6"
  stop_qz
fi

# ---------------------------------------------------------------- presets, CutRes
# The cut buffer's text, as xprop shows it (C escapes) decoded.
cutbuffer() {
  xprop -root CUT_BUFFER0 | python3 -c 'import ast,sys; s=sys.stdin.read(); sys.stdout.write(ast.literal_eval(s.split(" = ", 1)[1].strip()))'
}
neutral() {
  printf 'qz.default.huemap%d: %3d %3d  CW %3d %3d  CW\n' 1 0 60 0 60 2 60 120 60 120 3 120 180 120 180 \
    4 180 240 180 240 5 240 300 240 300 6 300 0 300 0
  printf 'qz.default.whtmap:  0 0 0\nqz.default.satval:  0\n'
}
ident="S 4 : 0,0 : 64,64 : 192,192 : 255,255"
start_qz "$P24"
open_editor
# A 24-bit picture has no cells to show: the grid's place holds the text
# alone, in two colours.
grid "$T/g24.ppm"
k=$(pamcut -left 10 -top 17 -width 192 -height 144 "$T/g24.ppm" | convert - -unique-colors -depth 8 rgb:- | wc -c)
[ "$k" -eq 6 ] || fail "24-bit: the grid's place has $((k / 3)) colours, not the text's two"
for p in 1 2 3 4; do
  press $p
  _c=$(count "^DBGEVT: cut buffer")
  press CutRes
  until_ok '[ "$(count "^DBGEVT: cut buffer")" -gt $_c ]' 50 || fail "preset $p: CutRes"
  cutbuffer >"$T/set$p.txt" || fail "preset $p: no CUT_BUFFER0"
  if [ "$depth" = 24 ]; then
    # The window shows exactly what the batch conversion writes.
    "$QZ" --convert "$P24" "$T/conv$p.ppm" --adjust "$T/set$p.txt" || fail "preset $p: --convert --adjust failed"
    ppmtoppm <"$T/conv$p.ppm" >"$T/c$p.pnm"
    ppmtoppm <"$P24" >"$T/o.pnm"
    cmp -s "$T/c$p.pnm" "$T/o.pnm" && fail "preset $p: the conversion did not change the picture"
    shows "$T/c$p.pnm" || fail "preset $p: the window differs from qz --convert --adjust"
  fi
done
# Meta-3 and R in the picture window: preset 3, then Reset.
KEYWIN=$win key alt+3
press CutRes
cutbuffer >"$T/meta3.txt"
cmp -s "$T/meta3.txt" "$T/set3.txt" || fail "Meta-3: not preset 3"
KEYWIN=$win key R
press CutRes
cutbuffer >"$T/keyR.txt"
# Preset 2's text, worked out by hand.
{
  neutral
  echo "qz.default.igraf: $ident"
  for c in r g b; do echo "qz.default.${c}graf: L 4 : 0,0 : 127,0 : 128,255 : 255,255"; done
} >"$T/want2.txt"
cmp -s "$T/set2.txt" "$T/want2.txt" || { diff "$T/want2.txt" "$T/set2.txt"; fail "CutRes: preset 2's text"; }
{
  neutral
  echo "qz.default.igraf: $ident"
  echo "qz.default.rgraf: S 4 : 0,0 : 105,0 : 155,140 : 255,255"
  echo "qz.default.ggraf: S 5 : 0,0 : 57,135 : 127,255 : 198,135 : 255,0"
  echo "qz.default.bgraf: S 4 : 0,255 : 100,140 : 150,0 : 255,0"
} >"$T/want3.txt"
cmp -s "$T/set3.txt" "$T/want3.txt" || { diff "$T/want3.txt" "$T/set3.txt"; fail "CutRes: preset 3's text"; }

# "Set" then "1" stores the current state (preset 4) as preset 1; Reset
# brings the neutral state back; "1" now shows preset 4.
press 4
press Set
press 1
press Reset
press CutRes
cutbuffer >"$T/reset.txt"
{ neutral; for c in i r g b; do echo "qz.default.${c}graf: $ident"; done; } >"$T/want0.txt"
cmp -s "$T/reset.txt" "$T/want0.txt" || { diff "$T/want0.txt" "$T/reset.txt"; fail "Reset: not the neutral text"; }
cmp -s "$T/keyR.txt" "$T/want0.txt" || fail "key R: not the neutral text"
press 1
press CutRes
cutbuffer >"$T/set1b.txt"
cmp -s "$T/set1b.txt" "$T/set4.txt" || fail "Set, 1: preset 1 did not become preset 4"
# "Set" then Undo: Undo puts Set out, so a preset pressed next loads.
press Set
press Undo
press 2
press CutRes
cutbuffer >"$T/set2b.txt"
cmp -s "$T/set2b.txt" "$T/want2.txt" || fail "Set, Undo, 2: preset 2 was not loaded"

# ---------------------------------------------------------------- graph editor
# The intensity curve's window at 255,180 of the editor: its area at
# 261,202 (128 pixels for 0..255), its buttons at x 409, y 211 + 24 i
# (gamma, reset, spline, lines, remove, add).
press Reset
gline() { grep "^DBGEVT: graf Intensity " "$T/err" | tail -n 1 | sed 's/^DBGEVT: graf Intensity //'; }
gbutton() {
  _m=$(nlines "DBGEVT: graf Intensity")
  click 409 $((211 + 24 * $1))
  [ "${2:-}" = same ] && return
  waitmore "DBGEVT: graf Intensity" "$_m" "${3:-graph button $1}"
}
# The handle (64,64) is at 31,96 of the area; dragged to 49,28, i.e. to
# (49 * 255 / 127, 99 * 255 / 127) = (98,198).
xdotool mousemove --window "$gw" 292 298 mousedown 1
waitline "DBGEVT: graf readout ' 64, 64'" "drag: read-out at the start"
xdotool mousemove --window "$gw" 310 230
waitline "DBGEVT: graf readout ' 98,198'" "drag: read-out at the end"
xdotool mouseup 1
sync_qz "$gw"
[ "$(gline)" = "S 4 : 0,0 : 98,198 : 192,192 : 255,255" ] || fail "drag: curve is $(gline)"
i=5
while [ $i -le 16 ]; do
  gbutton 5
  case "$(gline)" in "S $i :"*) ;; *) fail "add: want $i handles, have $(gline)" ;; esac
  i=$((i + 1))
done
was=$(gline)
gbutton 5 same
[ "$(gline)" = "$was" ] || fail "add at 16 handles changed the curve"
i=15
while [ $i -ge 2 ]; do
  gbutton 4
  case "$(gline)" in "S $i :"*) ;; *) fail "remove: want $i handles, have $(gline)" ;; esac
  i=$((i - 1))
done
gbutton 4 same
[ "$(gline)" = "S 2 : 0,0 : 255,255" ] || fail "remove at 2 handles: $(gline)"
gbutton 3
[ "$(gline)" = "L 2 : 0,0 : 255,255" ] || fail "lines: $(gline)"
gbutton 2
[ "$(gline)" = "S 2 : 0,0 : 255,255" ] || fail "spline: $(gline)"
_m=$(nlines "DBGEVT: prompt")
click 409 211
waitmore "DBGEVT: prompt Enter gamma\\nvalue: " "$_m" "gamma: the prompt"
until_ok '[ -n "$(visible "qz prompt")" ]' 50 || fail "gamma: no prompt window"
xdotool mousemove --window "$(visible "qz prompt")" 5 5
xdotool key --window 0 ctrl+u
xdotool type --window 0 --delay 5 "2.2"
xdotool key --window 0 Return
until_ok '[ "$(gline)" = "G 2.2" ]' 50 || fail "gamma: curve is $(gline)"
# "Set" then "Reset" makes this the neutral state: a preset, then Reset,
# brings the gamma curve back.
press Set
press Reset
press 2
press Reset
press CutRes
cutbuffer | grep -qx "qz.default.igraf: G 2.2" || fail "Set, Reset: the neutral state was not stored"
stop_qz

# ---------------------------------------------------------------- resources
# Start-up resources on the server: a saturation and a curve are read; a
# hue outside 0..359 is refused with the error text and keeps its default.
xrdb -nocpp -load - <<'EOF'
qz.default.satval: 30
qz.default.bgraf: L 2 : 0,255 : 255,0
qz.default.huemap2: 400 10 CW 0 10 CW
qz.autoApply: off
EOF
start_qz "$P8"
waitline "unable to parse resource 'qz.default.huemap2: 400 10 CW 0 10 CW'" "resource error"
open_editor
press CutRes
cutbuffer >"$T/res.txt"
{
  neutral | sed 's/^qz.default.satval:  0$/qz.default.satval:  30/'
  for c in i r g; do echo "qz.default.${c}graf: $ident"; done
  echo "qz.default.bgraf: L 2 : 0,255 : 255,0"
} >"$T/wantres.txt"
cmp -s "$T/res.txt" "$T/wantres.txt" || { diff "$T/wantres.txt" "$T/res.txt"; fail "resources: start state"; }
xrdb -remove
stop_qz
echo "ok: colour editor at depth $depth ($(bells) bells)"
