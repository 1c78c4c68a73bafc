#!/bin/sh
# qz started without a picture shows its picture window with the first
# picture loaded, whatever loads it: `qz -browse DIR` then Return, a double
# click or Space on an icon; Next onto a file that appeared after the
# start; plain `qz` then Load. A 24-bit and a colour-mapped picture; at
# depth 24 the window read back equals the picture. A pipe opened from
# the browser is refused under its own name ("Loading 'q.fifo'...").
#   qz-firstpic.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$(readlink -f "$1") XBELLS=$2 fx=$(readlink -f "$3") depth=$4
. "$(dirname "$0")/qz-drive.sh"
export HOME="$T"
start_bells
D=$T/d
mkdir "$D"
cp "$fx/pnm/grad50x37.p6.ppm" "$D/p1.ppm"
cp "$fx/gif/pal100_30x20.87a.gif" "$D/p2.gif"
mkfifo "$D/q.fifo"
giftopnm "$D/p2.gif" >"$T/p2.ppm" 2>/dev/null || fail "giftopnm"
cp "$D/p1.ppm" "$T/p1.ppm"
cd "$T" || exit 1

# start_nopic ARGS...: qz without a picture; waits for its control window
# (pings go there until a picture window exists).
start_nopic() {
  : >"$T/err"
  "$QZ" -debug -drawn -geometry +0+0 "$@" >"$T/out" 2>"$T/err" &
  qzpid=$!
  until_ok '[ -n "$(timeout 5 xdotool search --onlyvisible --class QZcontrols | head -n 1)" ]' ||
    fail "start ($*): no control window"
  ctrl=$(timeout 5 xdotool search --onlyvisible --class QZcontrols | head -n 1)
  win=$ctrl
  sync_qz || fail "start ($*): qz does not answer"
  [ -z "$(visible qz)" ] || fail "start ($*): a picture window before any picture"
}
# The browser's window once drawn: bw.
browser() {
  until_ok 'grep -q "^DBGBROW: drawn 0 " "$T/err"' || fail "-browse: the browser was not drawn"
  bw=$(timeout 5 xdotool search --class QZglimme | head -n 1)
  xdotool windowmove "$bw" 200 100
  sync_qz "$bw"
}
# appears STEP W H REF: the picture window comes up, is drawn at W x H and,
# at depth 24, shows REF.
appears() {
  until_ok '[ -n "$(visible qz)" ]' 50 || fail "$1: no picture window"
  win=$(visible qz)
  _size=$2x$3
  until_ok 'grep -q "^DBGEVT: drawn $_size\$" "$T/err"' 50 || fail "$1: picture not drawn at $_size"
  [ "$(size_of "$win")" = "$2x$3" ] || fail "$1: window is $(size_of "$win")"
  if [ "$depth" = 24 ]; then
    shows "$4" || fail "$1: the window does not show the picture"
  fi
  key_nowait q
  wait_exit || fail "$1: q did not end qz"
}
# A point in the icon of entry $1 (".." is entry 0, then p1, p2, q.fifo).
cell() { cx=$((6 + ($1 % 6) * 96 + 48)) cy=$((31 + ($1 / 6) * 88 + 58)); }
bkey() { KEYWIN=$bw key "$@"; }

# Return on p1.ppm (24-bit).
start_nopic -browse "$D"
browser
bkey Right Right
bkey Return
appears "browser Return" 50 37 "$T/p1.ppm"

# A double click on p2.gif (colour-mapped).
start_nopic -browse "$D"
browser
cell 2
xdotool mousemove --window "$bw" $cx $cy click --repeat 2 --delay 80 1
appears "browser double click" 30 20 "$T/p2.ppm"

# Space with p2.gif selected.
start_nopic -browse "$D"
browser
bkey Right Right Right
bkey space
appears "browser Space" 30 20 "$T/p2.ppm"

# Next onto a file that exists only after the start (colour-mapped).
start_nopic "$T/later.pic"
grep -q "later.pic" "$T/out" || fail "Next: the missing file was not reported"
cp "$D/p2.gif" "$T/later.pic"
KEYWIN=$ctrl key space
appears "Next" 30 20 "$T/p2.ppm"

# Plain qz, then Load (Ctrl-L) of p1.ppm by its full path.
start_nopic
xdotool mousemove --window "$ctrl" 5 5 key --window 0 ctrl+l
until_ok '[ -n "$(visible "qz load")" ]' 50 || fail "Load: no load dialog"
ldlg=$(visible "qz load")
xdotool mousemove --window "$ldlg" 5 5
xdotool type --window 0 --delay 5 "$D/p1.ppm"
xdotool key --window 0 Return
appears "Load" 50 37 "$T/p1.ppm"

# The pipe, opened with Return from the browser: refused under its name.
start_nopic -browse "$D"
browser
bkey Right Right Right Right
bkey Return
until_ok 'grep -q "^qz: request code" "$T/err"' 50 || fail "pipe: no request"
sync_qz || fail "pipe: qz does not answer"
grep -qF "SetISTR(0, Loading 'q.fifo'...)" "$T/err" || fail "pipe: not loaded under its name: $(grep "Loading" "$T/err")"
grep -qF "Loading ''" "$T/err" && fail "pipe: loaded without a name"
grep -qF "q.fifo:  Not a regular file" "$T/err" || fail "pipe: not refused as not a regular file"
[ -z "$(visible qz)" ] || fail "pipe: a picture window"
stop_qz
echo "ok: the first picture opens its window at depth $depth"
