#!/bin/sh
# The PostScript save dialog, driven as a user would: Ctrl-S, a name
# ending in .ps, Return: the dialog (title, class, size). Landscape, A4,
# Max: the read-outs (traced as drawn) give the place; arrow keys move it
# by 0.001" and 0.01" with Shift; Center and Origin put it where hand
# work says; Ok: Ghostscript renders the page and the picture lies where
# the read-outs said, within a point. "compress" is greyed for a 24-bit
# picture (a click leaves the file uncompressed) and works for an 8-bit one.
#   qz-psdlg.sh QZ XBELLS FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/qz-drive.sh"

mkdir "$T/pics"
cd "$T/pics" || exit 1
# No white in the pictures: the rendered page's non-white area is the picture.
ppmmake rgb:c0/40/20 400 300 >p24.ppm
ppmmake rgb:20/60/c0 40 30 | pamtogif >p8.gif 2>/dev/null || fail "pamtogif"

# The PostScript dialog for name $1 (pdlg).
open_ps() {
  save_dialog "$1" "qz postscript"
  pdlg=$fdlg
}
click_at() { click_in "$pdlg" "$1" "$2"; }
pskey() {
  xdotool mousemove --window "$pdlg" 300 300 key --window 0 "$1"
  sync_qz "$pdlg" || fail "key $1: qz did not answer"
}
# The last traced read-out of a kind: x (Left), y (Top), size.
readout() {
  case $1 in
    x) grep '^DBGPS: Left: ' "$T/err" | tail -n 1 | sed 's/^DBGPS: Left:  *\([0-9.-]*\)".*/\1/' ;;
    y) grep '^DBGPS: Top: ' "$T/err" | tail -n 1 | sed 's/^DBGPS: Top:  *\([0-9.-]*\)".*/\1/' ;;
    size) grep '^DBGPS: [0-9.]*" x ' "$T/err" | tail -n 1 | sed 's/^DBGPS: \([0-9.]*\)" x \([0-9.]*\)".*/\1 \2/' ;;
  esac
}
# awk arithmetic with three decimals.
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

start_qz p24.ppm
open_ps p24.ps
[ "$(size_of "$pdlg")" = 431x350 ] || fail "dialog size $(size_of "$pdlg")"
xprop -id "$pdlg" WM_CLASS | grep -q '"QZps"' || fail "class $(xprop -id "$pdlg" WM_CLASS)"
# Centred at first: 400x300 pixels at 72 dpi on Letter, portrait.
[ "$(readout size)" = "5.556 4.167" ] || fail "size read-out $(readout size)"
[ "$(readout x)" = "$(calc '(8.5 - 5.556) / 2')" ] || fail "first x $(readout x)"
# Landscape (radio at 330,186), A4 (the second paper, 240,230), Max.
click_at 335 191
click_at 245 235
click_at 383 165
x0=$(readout x) y0=$(readout y)
set -- $(readout size)
sx=$1 sy=$2
# Max on A4 landscape, by hand: 11.693 - 1 by 8.268 - 1 inches; 4:3 is
# held by the height: 7.268 x 9.691, the dials round(72 * 9.691 * 100 /
# 400) = 174 %, so 400 * 1.74 / 72 by 300 * 1.74 / 72 inches, 41 dpi.
[ "$sx $sy" = "9.667 7.250" ] || fail "Max: size $sx x $sy"
grep '^DBGPS: [0-9]*dpi' "$T/err" | tail -n 1 | grep -q '^DBGPS: 41dpi x 41dpi' || fail "Max: resolution"
[ "$x0" = "$(calc "(11.693 - $sx) / 2")" ] || fail "Max: x $x0 not centred for width $sx"
[ "$y0" = "$(calc "(8.268 - $sy) / 2")" ] || fail "Max: y $y0 not centred for height $sy"
# Arrow keys.
pskey Right
[ "$(readout x)" = "$(calc "$x0 + 0.001")" ] || fail "Right: x $(readout x)"
pskey shift+Right
[ "$(readout x)" = "$(calc "$x0 + 0.011")" ] || fail "Shift-Right: x $(readout x)"
pskey shift+Down
[ "$(readout y)" = "$(calc "$y0 + 0.01")" ] || fail "Shift-Down: y $(readout y)"
pskey Up
[ "$(readout y)" = "$(calc "$y0 + 0.009")" ] || fail "Up: y $(readout y)"
# Origin: left edge, bottom; Center: back where Max put it.
click_at 325 165
[ "$(readout x)" = "0.000" ] && [ "$(readout y)" = "$(calc "8.268 - $sy")" ] ||
  fail "Origin: $(readout x), $(readout y)"
click_at 267 165
[ "$(readout x)" = "$x0" ] && [ "$(readout y)" = "$y0" ] || fail "Center: $(readout x), $(readout y)"
# compress on a 24-bit picture: greyed, a click changes nothing.
click_at 336 12
xdotool mousemove --window "$pdlg" 300 300 key --window 0 Return
until_ok '[ -s p24.ps ] && [ -z "$(visible "qz postscript")" ] && [ -z "$(visible "qz save")" ]' 50 ||
  fail "Ok wrote no p24.ps or left a dialog up"
# The title is the file's name, as the batch writes it (not the stem).
case $(sed -n 2p p24.ps) in
  "%%Title: "*/p24.ps) ;;
  *) fail "title line: $(sed -n 2p p24.ps)" ;;
esac
grep -q rlecmapimage p24.ps && fail "24-bit picture written compressed"
grep -q 'false 3 colorimage' p24.ps || fail "24-bit picture not written as RGB"
# Ghostscript: the page at 144 dpi; the picture's box in points from the
# page's top left.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r144 -sPAPERSIZE=a4 -dFIXEDMEDIA -sOutputFile=page.ppm p24.ps ||
  fail "gs cannot render p24.ps"
box=$(python3 - "$here" page.ppm <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from rootpattern import read_ppm
w, h, px = read_ppm(sys.argv[2])
white = (255, 255, 255)
xs, ys = [], []
for y in range(h):
    cols = [x for x in range(w) if px[y * w + x] != white]
    if cols:
        xs += [cols[0], cols[-1] + 1]
        ys += [y, y + 1]
print(min(xs) / 2, min(ys) / 2, max(xs) / 2, max(ys) / 2, h / 2)
PY
)
set -- $box
# Landscape on the upright page: the picture's top (from the paper's top
# in landscape) runs along the page's x; its left along the page's
# bottom-up y.
python3 - "$x0" "$y0" "$sx" "$sy" "$@" <<'PY' || fail "rendered box $box unlike read-outs $x0 $y0 $sx $sy"
import sys
x0, y0, sx, sy, l, t, r, b, H = map(float, sys.argv[1:])
want = (72 * y0, H - 72 * (x0 + sx), 72 * (y0 + sy), H - 72 * x0)
got = (l, t, r, b)
bad = [(g, w) for g, w in zip(got, want) if abs(g - w) > 1.0]
if bad:
    print("edges (points) got", got, "want", want)
    sys.exit(1)
PY
key_nowait q
wait_exit; [ "$status" = 0 ] || fail "exit status $status"

# ---- an 8-bit picture, with bad resources (the defaults stay: Letter,
# portrait) and psres 300 (both dials 7200 / 300 = 24 %).
printf 'qz.pspaper: folio\nqz.psorient: sideways\nqz.psres: 300\n' | xrdb -merge - || fail "xrdb"
start_qz p8.gif
grep -q "^qz: unknown 'pspaper' value:  folio\$" "$T/err" || fail "pspaper: no message"
grep -q "^	Valid choices:  8.5x11 A4 B5 A3 8.5x14 11x17 4x5 35mm\$" "$T/err" || fail "pspaper: no choices"
grep -q "^qz: unknown 'psorient' value:  sideways\$" "$T/err" || fail "psorient: no message"
grep -q "^	Valid choices:  portrait landscape\$" "$T/err" || fail "psorient: no choices"
open_ps p8.ps
# A key for another window of the viewer is refused with the bell.
start_bells
b0=$(bells)
# (the control window's far corner: the screen's, never under a dialog)
set -- $(size_of "$ctrl" | tr x ' ')
xdotool mousemove --window "$ctrl" $(($1 - 3)) $(($2 - 3)) key --window 0 n
[ "$(wait_bells $((b0 + 1)))" -eq $((b0 + 1)) ] || fail "key in another window: $(($(bells) - b0)) bells"
# 40x30 pixels at 24 %: 0.133 x 0.100 inches, centred on Letter.
[ "$(readout size)" = "0.133 0.100" ] || fail "psres 300: size $(readout size)"
grep '^DBGPS: [0-9]*dpi' "$T/err" | tail -n 1 | grep -q '^DBGPS: 300dpi x 300dpi' || fail "psres 300: resolution"
x0=$(readout x) y0=$(readout y)
[ "$x0" = "$(calc '(8.5 - 0.133) / 2')" ] && [ "$y0" = "$(calc '(11 - 0.1) / 2')" ] || fail "not centred: $x0 $y0"
# Dragged in the page frame (200 / 11 pixels an inch) from the picture's
# middle, 20 right and 10 down: 1.1 and 0.55 inches.
xdotool mousemove --window "$pdlg" 120 130 mousedown 1 mousemove --window "$pdlg" 130 135 \
  mousemove --window "$pdlg" 140 140 mouseup 1
sync_qz "$pdlg"
[ "$(readout x)" = "$(calc "$x0 + 1.1")" ] && [ "$(readout y)" = "$(calc "$y0 + 0.55")" ] ||
  fail "drag: $(readout x) $(readout y) from $x0 $y0"
# The read-out buttons cycle Left -> Right -> X Mid and Top -> Bot.
click_at 26 253
grep '^DBGPS: Right:' "$T/err" | tail -n 1 | grep -q "Right: $(calc "8.5 - ($x0 + 1.1) - 0.133")\" ($(calc "(8.5 - ($x0 + 1.1) - 0.133) * 2.54" | sed 's/.$//')cm)" ||
  fail "Right: read-out $(grep '^DBGPS: Right:' "$T/err" | tail -n 1)"
click_at 26 253
grep '^DBGPS: X Mid:' "$T/err" | tail -n 1 | grep -q "X Mid: $(calc "$x0 + 1.1 + 0.133 / 2")\"" ||
  fail "X Mid: read-out $(grep '^DBGPS: X Mid:' "$T/err" | tail -n 1)"
click_at 26 268
grep '^DBGPS: Bot:' "$T/err" | tail -n 1 | grep -q "Bot:   $(calc "11 - ($y0 + 0.55) - 0.1")\"" ||
  fail "Bot: read-out $(grep '^DBGPS: Bot:' "$T/err" | tail -n 1)"
# The lock off, Width's page-up button (the dial at 240,30, the button at
# 62..76 x 86..96 inside): only the width grows; the lock on again: the
# height follows.
click_at 326 142
click_at 310 122
grep '^DBGPS: [0-9.]*" x ' "$T/err" | tail -n 1 | grep -q '^DBGPS: 0.161" x 0.100"' ||
  fail "lock off: $(grep '^DBGPS: [0-9.]*" x ' "$T/err" | tail -n 1)"
click_at 326 142
grep '^DBGPS: [0-9.]*" x ' "$T/err" | tail -n 1 | grep -q '^DBGPS: 0.161" x 0.121"' ||
  fail "lock on: $(grep '^DBGPS: [0-9.]*" x ' "$T/err" | tail -n 1)"
click_at 336 12
xdotool mousemove --window "$pdlg" 300 300 key --window 0 Return
until_ok '[ -s p8.ps ] && [ -z "$(visible "qz postscript")" ]' 50 || fail "8-bit: no p8.ps"
grep -q rlecmapimage p8.ps || fail "8-bit picture with compress: not compressed"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage p8.ps || fail "gs cannot run p8.ps"
open_ps none.ps
xdotool mousemove --window "$pdlg" 300 300 key --window 0 Escape
until_ok '[ -z "$(visible "qz postscript")" ]' 50 || fail "Escape left the dialog up"
sync_qz || fail "qz did not answer after Escape"
[ -e none.ps ] && fail "Cancel wrote none.ps"
key_nowait Escape
stop_qz
xrdb -remove 2>/dev/null

# ---- a save that meets the file size limit: said, and the old file whole.
printf 'old file\n' >keep.ps
start_qz_limited 1 p24.ppm
open_ps keep.ps
xdotool mousemove --window "$pdlg" 300 300 key --window 0 Return
refuse_write keep.ps "qz postscript"
xdotool mousemove --window "$pdlg" 300 300 key --window 0 Escape
until_ok '[ -z "$(visible "qz postscript")" ]' 50 || fail "limit: Escape"
stop_qz
echo "qz-psdlg: ok"
