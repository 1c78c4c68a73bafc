#!/bin/sh
# Grabbing. A client shows a known pattern (grabpattern: 64x48 at
# +100+100). qz --grab-root writes the root window exactly as xwd -root |
# xwdtopnm reads it, the pattern where it lies; a failed write leaves the
# old file whole. The Grab command (Ctrl-G, delay 1 s): Left on the
# pattern grabs it exactly, Middle dragged grabs the rectangle, Right
# cancels with no new picture, AutoGrab takes the window under the
# pointer. Each grab is saved from qz and compared with the pattern.
#   qz-grab.sh QZ XBELLS FIXTURES GRABPATTERN   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3 PATTERN=$4
. "$(dirname "$0")/qz-drive.sh"
patpid=
trap 'stop_qz; [ -n "$patpid" ] && kill $patpid 2>/dev/null; [ -n "$bellpid" ] && kill $bellpid 2>/dev/null; rm -rf "$T"' EXIT

mkdir "$T/pics"
cd "$T/pics" || exit 1
"$PATTERN" --ppm >want.ppm
"$PATTERN" >"$T/pat" &
patpid=$!
until_ok 'grep -q "^ready" "$T/pat"' 50 || fail "the pattern client did not start"

# ---- qz --grab-root against the peer.
"$QZ" --grab-root root.ppm || fail "--grab-root failed"
timeout 20 xwd -root -silent >root.xwd || fail "xwd -root"
xwdtopnm root.xwd 2>/dev/null | pamdepth 255 | pamtopnm >peer.ppm || fail "xwdtopnm"
pamtopnm root.ppm >ours.ppm || fail "root.ppm is not a PPM"
cmp -s ours.ppm peer.ppm || fail "--grab-root differs from xwd -root ($(compare -metric AE ours.ppm peer.ppm null: 2>&1) pixels)"
pamcut -left 100 -top 100 -width 64 -height 48 ours.ppm | cmp -s - want.ppm || fail "--grab-root: the pattern differs"
# Failed writes: the file size limit (the old file whole, no scrap left),
# the full device, a bad display.
printf 'old file\n' >keep.ppm
sh -c 'ulimit -f 1; exec "$0" --grab-root keep.ppm' "$QZ" 2>err.txt && fail "--grab-root past the size limit succeeded"
[ "$(cat keep.ppm)" = "old file" ] || fail "the size limit: keep.ppm changed"
[ "$(ls -a | grep -c qzout)" = 0 ] || fail "the size limit: a temporary file was left"
grep -q . err.txt || fail "the size limit: no message"
"$QZ" --grab-root /dev/full 2>err.txt && fail "--grab-root to /dev/full succeeded"
grep -q . err.txt || fail "/dev/full: no message"
DISPLAY=:999 "$QZ" --grab-root nodisp.ppm 2>err.txt && fail "--grab-root without a display succeeded"
[ -e nodisp.ppm ] && fail "no display: a file was written"

# ---- the Grab command.
cp "$fx/pnm/grad50x37.p6.ppm" pic.ppm
# Files that share the grabs' names in qz's directory: never touched.
for f in grab grab-2 grab-3 grab-4; do printf 'keep\n' >"$f"; done
start_qz pic.ppm
grabs=0
# Ctrl-G, the delay typed, then the key $1 (Return: Grab; a: AutoGrab).
grab_dialog() {
  key_nowait ctrl+g
  until_ok '[ -n "$(visible "qz grab")" ]' 50 || fail "Ctrl-G: no grab dialog"
  gdlg=$(visible "qz grab")
  # Control, u and 1 pressed (the dialog takes no releases).
  _n=$(count "^DBGEVT: KeyPress")
  xdotool key --window 0 ctrl+u 1
  until_ok '[ "$(count "^DBGEVT: KeyPress")" -ge $((_n + 3)) ]' 50 || fail "the delay: keys not handled"
  xdotool key --window 0 "$1"
}
# Waits for the grab's outcome $1 (grabbed WxH, cancelled).
outcome() {
  _o=$1
  until_ok 'grep -q "^DBGGRAB: $_o" "$T/err"' 80 || fail "no '$_o' ($(grep DBGGRAB "$T/err" | tail -n 1))"
}
# The newest picture is shown (a new request code -9 and a draw of WxH),
# then saved as $2 and compared with want.ppm cut by pamcut arguments $3.
check_grab() {
  grabs=$((grabs + 1))
  until_ok '[ "$(count "request code -9$")" -ge $grabs ]' 50 || fail "$2: no request code -9"
  _sz=$1
  until_ok '[ "$(count "^DBGEVT: drawn $_sz\$")" -ge 1 ]' 50 || fail "$2: the grab not shown at $1"
  sync_qz
  save_as "$2"
  pamtopnm "$2" >got.ppm || fail "$2: not a PPM"
  pamcut $3 want.ppm >cut.ppm
  cmp -s got.ppm cut.ppm || fail "$2 differs from the pattern ($(compare -metric AE got.ppm cut.ppm null: 2>&1) pixels)"
}

# Left on the pattern.
grab_dialog Return
outcome "waiting for a button"
xdotool mousemove 130 120 click 1
outcome "grabbed 64x48"
# "Hide QZ windows" (on by default): the picture and control windows went
# away for the grab.
[ "$(count "^DBGEVT: UnmapNotify mainW")" -ge 1 ] && [ "$(count "^DBGEVT: UnmapNotify ctrlW")" -ge 1 ] ||
  fail "left: the viewer's windows were not hidden"
check_grab 64x48 left.ppm "-left 0"

# Middle dragged from 110,110 to 140,130: both corners' pixels are in,
# 31x21 of the pattern from 10,10.
grab_dialog Return
n0=$(count "^DBGGRAB: grabbed")
until_ok '[ "$(count "^DBGGRAB: waiting")" -ge 2 ]' 80 || fail "middle: no grab"
xdotool mousemove 110 110 mousedown 2 mousemove 125 120 mousemove 140 130 mouseup 2
until_ok '[ "$(count "^DBGGRAB: grabbed")" -gt $n0 ]' 80 || fail "middle: nothing grabbed"
grep "^DBGGRAB: grabbed" "$T/err" | tail -n 1 | grep -q "grabbed 31x21" || fail "middle: $(grep "^DBGGRAB: grabbed" "$T/err" | tail -n 1)"
check_grab 31x21 middle.ppm "-left 10 -top 10 -width 31 -height 21"

# Middle dragged from 20 pixels left of and 10 above the screen's far
# corner to past it (the pointer stops at the last column and row): the
# last 20 columns and 10 rows, as xwd read them (the root's background;
# the viewer's windows are hidden for the grab).
set -- $(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
sw=$1 sh=$2
waits=$(count "^DBGGRAB: waiting")
grab_dialog Return
until_ok '[ "$(count "^DBGGRAB: waiting")" -gt $waits ]' 80 || fail "corner: no grab"
n0=$(count "^DBGGRAB: grabbed")
xdotool mousemove $((sw - 20)) $((sh - 10)) mousedown 2 mousemove $((sw - 5)) $((sh - 3)) mousemove $((sw + 50)) $((sh + 50)) mouseup 2
until_ok '[ "$(count "^DBGGRAB: grabbed")" -gt $n0 ]' 80 || fail "corner: nothing grabbed"
grep "^DBGGRAB: grabbed" "$T/err" | tail -n 1 | grep -q "grabbed 20x10" || fail "corner: $(grep "^DBGGRAB: grabbed" "$T/err" | tail -n 1)"
grabs=$((grabs + 1))
until_ok '[ "$(count "request code -9$")" -ge $grabs ]' 50 || fail "corner: no request code -9"
until_ok '[ "$(count "^DBGEVT: drawn 20x10\$")" -ge 1 ]' 50 || fail "corner: the grab not shown"
sync_qz
save_as corner.ppm
pamtopnm corner.ppm >got.ppm || fail "corner.ppm: not a PPM"
pamcut -left $((sw - 20)) -top $((sh - 10)) -width 20 -height 10 peer.ppm >cut.ppm
cmp -s got.ppm cut.ppm || fail "corner.ppm differs from the screen's corner"

# A Middle click without a drag marks no area: a notice says so, nothing
# is added.
waits=$(count "^DBGGRAB: waiting")
grab_dialog Return
until_ok '[ "$(count "^DBGGRAB: waiting")" -gt $waits ]' 80 || fail "middle click: no grab"
xdotool mousemove 130 120 click 2
outcome "no area"
until_ok '[ -n "$(visible "qz confirm")" ]' 50 || fail "middle click: no notice"
grep -q "^DBGEVT: notice Nothing grabbed:  drag with the Middle button" "$T/err" || fail "middle click: the notice's text"
xdotool mousemove --window "$(visible "qz confirm")" 5 5 key --window 0 Return
until_ok '[ -z "$(visible "qz confirm")" ]' 50 || fail "middle click: the notice stays"
sync_qz
[ "$(count "request code -9$")" = $grabs ] || fail "middle click: a picture was added"

# Right cancels: no new picture.
grab_dialog Return
until_ok '[ "$(count "^DBGGRAB: waiting")" -ge 5 ]' 80 || fail "right: no grab"
xdotool mousemove 130 120 click 3
outcome cancelled
sync_qz
[ "$(count "request code -9$")" = $grabs ] || fail "right: a picture was added"

# AutoGrab: the dialog opens over the pattern (its Grab button under the
# pointer at the picture window's corner); after the delay the pointer is
# over the pattern, uncovered.
key_nowait ctrl+g
until_ok '[ -n "$(visible "qz grab")" ]' 50 || fail "AutoGrab: no grab dialog"
gdlg=$(visible "qz grab")
eval "$(xdotool getwindowgeometry --shell "$gdlg")"
[ "$X" -le 100 ] && [ "$Y" -le 100 ] && [ $((X + WIDTH)) -ge 164 ] && [ $((Y + HEIGHT)) -ge 148 ] ||
  fail "AutoGrab: the dialog at $X,$Y ${WIDTH}x$HEIGHT does not cover the pattern"
xdotool mousemove 130 120
_n=$(count "^DBGEVT: KeyPress")
xdotool key --window 0 ctrl+u 1
until_ok '[ "$(count "^DBGEVT: KeyPress")" -ge $((_n + 3)) ]' 50 || fail "AutoGrab: keys not handled"
n0=$(count "^DBGGRAB: grabbed")
xdotool key --window 0 a
until_ok '[ "$(count "^DBGGRAB: grabbed")" -gt $n0 ]' 80 || fail "AutoGrab: nothing grabbed"
grep "^DBGGRAB: grabbed" "$T/err" | tail -n 1 | grep -q "grabbed 64x48" || fail "AutoGrab: $(grep "^DBGGRAB: grabbed" "$T/err" | tail -n 1)"
check_grab 64x48 auto.ppm "-left 0"

# One more grab, not saved (a save lists the new file and selects it), so
# the grab is the list's choice; Delete (Ctrl-D, confirmed) drops its entry
# and no file, although one has its name.
grab_dialog Return
until_ok '[ "$(count "^DBGGRAB: waiting")" -ge 6 ]' 80 || fail "last grab: no grab"
xdotool mousemove 130 120 click 1
until_ok '[ "$(count "request code -9$")" -gt $grabs ]' 50 || fail "last grab: no request code -9"
sync_qz
key_nowait ctrl+d
until_ok '[ -n "$(visible "qz confirm")" ]' 50 || fail "delete: no question"
xdotool mousemove --window "$(visible "qz confirm")" 5 5 key --window 0 d
wait_code -8 || fail "delete: no request code -8"
sync_qz
for f in grab grab-2 grab-3 grab-4; do [ "$(cat "$f" 2>/dev/null)" = keep ] || fail "delete: the file $f changed or went"; done
[ -s auto.ppm ] || fail "delete: the saved auto.ppm went"

key_nowait q
wait_exit; [ "$status" = 0 ] || fail "exit status $status"
echo "qz-grab: ok"
