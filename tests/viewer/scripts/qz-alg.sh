#!/bin/sh
# Filters from qz's own keys: Meta-b asks for the blur size and blurs the
# picture exactly as `qz --convert --filter blur:5` does; Meta-u (Undo All)
# brings back the picture as loaded. At depth 24 the window is read back
# against those pictures; at depth 8 against what the window showed.
#   qz-alg.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3 depth=$4
. "$(dirname "$0")/qz-drive.sh"

pic=$fx/pnm/grad50x37.p6.ppm
pamtopnm <"$pic" >"$T/orig.ppm"
"$QZ" --convert "$pic" "$T/blur.ppm" --filter blur:5 || fail "batch blur failed"
pamtopnm <"$T/blur.ppm" >"$T/blur.pnm"
cmp -s "$T/blur.pnm" "$T/orig.ppm" && fail "batch blur left the picture as it was"

start_qz "$pic"
readback "$win" "$T/shown0.ppm" || fail "first read-back"

# ---- Meta-b, the size typed over the default, Return.
key_nowait alt+b
until_ok '[ -n "$(visible "qz prompt")" ]' 50 || fail "Meta-b: no prompt"
dlg=$(visible "qz prompt")
xdotool mousemove --window "$dlg" 5 5
xdotool key --window 0 ctrl+u 5 Return
if [ "$depth" = 24 ]; then
  shows "$T/blur.pnm" || fail "Meta-b 5: the window differs from the batch blur"
else
  until_ok 'readback "$win" "$T/now.ppm" && ! cmp -s "$T/now.ppm" "$T/shown0.ppm"' 50 ||
    fail "Meta-b 5: the window did not change"
fi
until_ok '[ -z "$(visible "qz prompt")" ]' 50 || fail "Meta-b: the prompt stayed up"

# ---- Meta-u: the picture as loaded.
key alt+u
if [ "$depth" = 24 ]; then
  shows "$T/orig.ppm" || fail "Meta-u: the window differs from the picture"
else
  shows "$T/shown0.ppm" || fail "Meta-u: the window differs from the first draw"
fi

key_nowait q
wait_code -1 || fail "q: no code -1"
wait_exit; [ "$status" = 0 ] || fail "q: exit status $status"
echo "qz-alg: ok"
