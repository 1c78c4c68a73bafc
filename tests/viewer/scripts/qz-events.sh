#!/bin/sh
# qz as an interactive viewer, driven as a user would: one table of keys
# and their effects, request codes, bells, view-only, autoquit, the window
# manager's close request, autoclose, the private colour map, SIGQUIT and
# the slide show.
#   qz-events.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
# At depth 24 the picture read back after each key must equal the fixture
# turned, flipped or cut by netpbm; at depth 8 the window's size must.
set -u
QZ=$1 XBELLS=$2 fx=$3 depth=$4
. "$(dirname "$0")/qz-drive.sh"

pic=$fx/pnm/grad50x37.p6.ppm
pamtopnm <"$pic" >"$T/orig.ppm"
start_bells

# ---- keys and their effects on the picture: key | netpbm command
while IFS='|' read -r keys peer; do
  [ -z "$keys" ] && continue
  start_qz "$pic"
  eval "$peer" <"$T/orig.ppm" | pamtopnm >"$T/want.ppm"
  key $keys
  want=$(pamfile "$T/want.ppm" | sed 's/.*, \([0-9]*\) by \([0-9]*\).*/\1x\2/')
  until_ok '[ "$(size_of $win)" = "$want" ]' 50 || fail "$keys: window $(size_of $win), want $want"
  if [ "$depth" = 24 ]; then
    shows "$T/want.ppm" || fail "$keys: picture differs from '$peer'"
  fi
  stop_qz
done <<'TABLE'
t|pamflip -cw
T|pamflip -ccw
h|pamflip -lr
v|pamflip -tb
t t|pamflip -r180
ctrl+Left|pamcut -left 1
ctrl+Right|pamcut -right 48
ctrl+Up|pamcut -top 1
ctrl+Down|pamcut -bottom 35
ctrl+Left ctrl+Up ctrl+Right|pamcut -left 1 -top 1 -right 48
TABLE

# ---- request codes: Space next, Backspace previous, q quit, Return the
# selected list entry; in the picture and in the control window.
start_qz "$pic" "$fx/pnm/grey19x11.p5.pgm" "$fx/pnm/bits21x13.p4.pbm"
key space; wait_code -2 || fail "Space: no code -2"
until_ok 'grep -q "^.*grey19x11.p5.pgm:" "$T/out"' || fail "Space: second picture not loaded"
key BackSpace; wait_code -3 || fail "BackSpace: no code -3"
KEYWIN=$ctrl key Down Return
wait_code 1 || fail "Down Return in the control window: no code 1"
key Return
until_ok '[ "$(grep -c "request code 1$" "$T/err")" -ge 2 ]' 50 || fail "Return in the picture: no code 1"
key_nowait q; wait_code -1 || fail "q: no code -1"
wait_exit; [ "$status" = 0 ] || fail "q: qz did not end with 0"

# Return without a list selection does nothing (qz without files).
"$QZ" -debug >"$T/out" 2>"$T/err" &
qzpid=$!
ctrl=$(timeout 10 xdotool search --sync --class QZcontrols | head -n 1)
[ -n "$ctrl" ] || fail "no control window without files"
KEYWIN=$ctrl key Return
grep -q "request code" "$T/err" && fail "Return without a selection gave a code"
KEYWIN=$ctrl key_nowait q
wait_code -1 || fail "q in the control window: no code -1"
wait_exit; [ "$status" = 0 ] || fail "q without files: exit status"

# ---- refusals ring the bell: page keys and p on a single-page picture, a
# Ctrl-arrow crop below width 1.
start_qz "$fx/pnm/one1x1.p6.ppm"
b0=$(bells)
key Prior Next p shift+Up
[ "$(wait_bells $((b0 + 4)))" -eq $((b0 + 4)) ] || fail "page keys: $(($(bells) - b0)) bells, want 4"
grep -q "request code" "$T/err" && fail "page keys gave a code"
b0=$(bells)
key ctrl+Left ctrl+Down
[ "$(wait_bells $((b0 + 2)))" -eq $((b0 + 2)) ] || fail "crop of a 1x1 picture: $(($(bells) - b0)) bells, want 2"
[ "$(size_of $win)" = 1x1 ] || fail "crop of a 1x1 picture changed the window"
# A key without a binding is ignored quietly.
b0=$(bells)
key x
[ "$(wait_bells $((b0 + 1)))" -eq "$b0" ] || fail "x rang the bell"
stop_qz

# ---- button 3 and ? show and hide the control window.
start_qz "$pic"
up() { xwininfo -id "$ctrl" | grep -q IsViewable; }
xdotool mousemove --window "$win" 10 10 click 3
until_ok '! up' 50 || fail "button 3: control window still up"
xdotool click 3
until_ok 'up' 50 || fail "button 3 again: control window not back"
key question
until_ok '! up' 50 || fail "?: control window still up"
stop_qz

# ---- view-only: keys are ignored.
start_qz -viewonly "$pic" "$fx/pnm/grey19x11.p5.pgm"
key t space q
sync_qz || fail "view-only: keys not handled"
grep -q "request code" "$T/err" && fail "view-only: a key gave a code"
[ "$(size_of $win)" = 50x37 ] || fail "view-only: t turned the picture"
alive || fail "view-only: q quit"
# The press is traced, and handled before the message sent after it.
presses=$(count "^DBGEVT: ButtonPress mainW")
xdotool mousemove --window "$win" 10 10 click 3
until_ok '[ "$(count "^DBGEVT: ButtonPress mainW")" -gt $presses ]' 50 || fail "view-only: button 3 not seen"
sync_qz || fail "view-only: button 3 not handled"
xwininfo -id "$ctrl" | grep -q IsViewable || fail "view-only: button 3 hid the control window"
# The interrupt's Return still counts.
kill -QUIT "$qzpid"
wait_code -11 || fail "view-only: SIGQUIT gave no code -11"
stop_qz

# ---- autoquit: a press in the picture window quits.
start_qz -autoquit "$pic"
xdotool mousemove --window "$win" 10 10 click 1
wait_exit; [ "$status" = 0 ] || fail "autoquit: qz did not end with 0 after a press"

# ---- the window manager's close request: the info window only hides,
# the picture window ends qz with 0.
start_qz "$pic"
info=$(timeout 5 xdotool search --name '^qz info$' | head -n 1)
[ -n "$info" ] || fail "no info window"
wm_delete "$info"
until_ok '! xwininfo -id "$info" | grep -q IsViewable' 50 || fail "WM_DELETE_WINDOW: info window still up"
alive || fail "WM_DELETE_WINDOW on the info window ended qz"
wm_delete "$win"
wait_exit; [ "$status" = 0 ] || fail "WM_DELETE_WINDOW on the picture window: qz did not end with 0"

# ---- autoclose: unmapping the picture window hides the windows that were
# up (info), not the ones that were not; mapping brings them back.
start_qz -autoclose "$pic"
info=$(timeout 5 xdotool search --name '^qz info$' | head -n 1)
xdotool windowunmap "$win"
until_ok '! xwininfo -id "$info" | grep -q IsViewable' 50 || fail "autoclose: info window still up"
xdotool windowmap "$win"
until_ok 'xwininfo -id "$info" | grep -q IsViewable' 50 || fail "autoclose: info window not back"
stop_qz

# ---- read-out: a button-2 click on a known pixel leaves its text, the
# position and the colour as the picture has it (at depth 24, shown 1:1).
if [ "$depth" = 24 ]; then
  start_qz "$pic"
  set -- $(pamcut -left 10 -top 7 -width 1 -height 1 "$T/orig.ppm" | pnmtoplainpnm | tail -n 1)
  want=$(printf '%4d,%4d = %3d,%3d,%3d  #%02x%02x%02x ' 10 7 "$1" "$2" "$3" "$1" "$2" "$3")
  xdotool mousemove --window "$win" 10 7 click 2
  until_ok 'grep -qF "$want" "$T/err"' 50 || fail "read-out: no '$want' in the trace"
  stop_qz
fi

# ---- a private colour map (depth 8, -owncmap, an 8-bit picture) is
# installed while the pointer is in the picture window and uninstalled
# when it leaves.
if [ "$depth" = 8 ]; then
  cmap() { "$XBELLS" --cmap "$win"; }
  start_qz -owncmap "$fx/gif/pal100_30x20.87a.gif"
  # Out of the window first: the map is not installed by default.
  xdotool mousemove 700 20
  until_ok '[ "$(cmap)" = "not installed" ]' 50 || fail "private map: installed before the pointer came in"
  xdotool mousemove --window "$win" 5 5
  until_ok '[ "$(cmap)" = installed ]' 50 || fail "private map: not installed on entering"
  xdotool mousemove 700 20
  until_ok '[ "$(cmap)" = "not installed" ]' 50 || fail "private map: still installed after leaving"
  stop_qz
fi

# ---- SIGQUIT: one signal reloads the selected file (-11); a storm of 200
# while qz resizes leaves it alive and answering keys.
start_qz "$pic"
n0=$(grep -c "grad50x37.p6.ppm:" "$T/out")
kill -QUIT "$qzpid"
wait_code -11 || fail "SIGQUIT: no code -11"
until_ok '[ "$(grep -c "grad50x37.p6.ppm:" "$T/out")" -gt "$n0" ]' || fail "SIGQUIT: no reload"
# The pad dialog: Escape cancels it without a code.
key_nowait P
pop=$(timeout 5 xdotool search --sync --onlyvisible --class QZconfirm | head -n 1)
[ -n "$pop" ] || fail "P: no pad dialog"
xdotool mousemove --window "$pop" 5 5 key Escape
until_ok '! xwininfo -id "$pop" | grep -q IsViewable' 50 || fail "Escape: the pad dialog is still up"
grep -q "request code -15$" "$T/err" && fail "a cancelled pad gave -15"
# A signal while a dialog is up closes it (unanswered) and reloads.
key_nowait ctrl+d
pop=$(timeout 5 xdotool search --sync --onlyvisible --class QZconfirm | head -n 1)
[ -n "$pop" ] || fail "Ctrl-D: no confirmation dialog"
kill -QUIT "$qzpid"
until_ok '[ "$(grep -c "request code -11$" "$T/err")" -ge 2 ]' 50 || fail "SIGQUIT in a dialog: no code -11"
until_ok '! xwininfo -id "$pop" | grep -q IsViewable' 50 || fail "SIGQUIT: the dialog is still up"
grep -q "request code -8$" "$T/err" && fail "SIGQUIT in the delete dialog deleted"
xdotool key --window 0 ctrl+Left ctrl+Up t T &
keys=$!
i=0
while [ $i -lt 200 ]; do kill -QUIT "$qzpid" 2>/dev/null; i=$((i + 1)); done
wait $keys
sync_qz || fail "after 200 SIGQUITs: qz does not answer"
alive || fail "200 SIGQUITs ended qz"
key_nowait q
wait_code -1 || fail "after 200 SIGQUITs: q not answered"
wait_exit; [ "$status" = 0 ] || fail "after 200 SIGQUITs: exit status"

# ---- slide show: three pictures with a 1 s delay end by themselves; with
# looping the show wraps; with delay 0 every picture is drawn before the
# show moves on.
three="$pic $fx/pnm/grey19x11.p5.pgm $fx/pnm/bits21x13.p4.pbm"
start_qz -wait 1 $three
wait_exit; [ "$status" = 0 ] || fail "slide show did not end by itself"
[ "$(grep -c 'request code -4$' "$T/err")" = 3 ] || fail "slide show: want three codes -4"
start_qz -wait 1 -wloop $three
until_ok '[ "$(grep -c "request code -6$" "$T/err")" -ge 4 ]' 80 || fail "looping show: no wrap"
grep -v "^drawn" "$T/out" | sed -n 4p | grep -q "grad50x37.p6.ppm:" || fail "looping show: fourth picture is not the first: $(cat "$T/out")"
stop_qz
"$QZ" -debug -geometry +0+0 -wait 0 $three >"$T/out" 2>"$T/err" &
qzpid=$!
wait_exit; [ "$status" = 0 ] || fail "show with delay 0 did not end"
[ "$(grep -c '^DBGEVT: drawn' "$T/err")" -ge 3 ] || fail "show with delay 0: not every picture drawn"
grep -E '^DBGEVT: drawn|request code' "$T/err" | awk '
  /drawn/ {d++} /code/ {c++; if (d < c) bad=1} END {exit bad}' || fail "show with delay 0 moved on before a draw"
echo ok
