#!/bin/sh
# qz's size keys, in the table style of qz-events.sh: the picture window's
# size (xwininfo) after each row of keys, started afresh with the 50x37
# gradient; and Control+button 1 zooming in at the pointer (info line 5,
# the crop, in the trace).
#   qz-sizes.sh QZ XBELLS FIXTURES DEPTH sizes|zoom   (DISPLAY set)
set -u
QZ=$1 XBELLS=$2 fx=$3 depth=$4 what=$5
. "$(dirname "$0")/qz-drive.sh"
pic=$fx/pnm/grad50x37.p6.ppm
screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')

# The keys one at a time, each once qz has taken the size it asked for: a
# size key works from the displayed size, which changes only when the
# window's ConfigureNotify comes back, so keys sent in one burst would each
# start from the size before the first. After a key's release is traced qz
# has sent its resize; the first ping can still overtake it at the server,
# the second cannot, so the ConfigureNotify is handled before it.
keys_settled() {
  for _k in "$@"; do
    key "$_k"
    sync_qz || fail "$_k: first ping not handled"
    sync_qz || fail "$_k: second ping not handled"
  done
}

if [ "$what" = sizes ]; then
  # keys | size at depth 24 (1024x768) | size at depth 8 (800x600)
  # (Maxpect rounds: 37 x 1024/50 = 757.76 gives 758)
  while IFS='|' read -r keys s24 s8; do
    [ -z "$keys" ] && continue
    want=$s24
    [ "$depth" = 8 ] && want=$s8
    start_qz "$pic"
    keys_settled $keys
    until_ok '[ "$(size_of $win)" = "$want" ]' 30 || fail "$keys: window $(size_of $win), want $want"
    stop_qz
  done <<'TABLE'
n|50x37|50x37
m|1024x768|800x600
M|1024x758|800x592
greater|100x74|100x74
less|25x18|25x18
period|55x40|55x40
comma|45x33|45x33
4|50x37|50x37
greater period I|100x74|100x74
less I|25x18|25x18
greater n|50x37|50x37
TABLE
fi

if [ "$what" = zoom ]; then
  start_qz "$pic"
  # Control stays down until the zoom is done: it crops only when Control
  # is still held as the button is released.
  xdotool mousemove --window "$win" 25 18 keydown ctrl mousedown 1
  until_ok 'grep -q "^DBGEVT: ButtonPress mainW" "$T/err"' 50 || fail "Control+button 1: press not handled"
  xdotool mouseup 1
  until_ok 'grep -q "^SetISTR(5, [0-9]*x[0-9]* rectangle starting at" "$T/err"' 50 || fail "Control+button 1: no crop on line 5"
  xdotool keyup ctrl
  stop_qz
fi
echo ok
