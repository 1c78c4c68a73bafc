#!/bin/sh
# qz's control window: it lists the 30 files on the command line and qz
# shows the first; a double click, Return, Next and Prev load entries (qz
# prints each loaded file's line), and Quit ends qz. Every wait is bounded and names its step.
#   qz-ctrl.sh QZ FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
qz=$1 fx=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for i in $(seq -w 0 29); do cp "$fx/pnm/bits21x13.p4.pbm" "$tmp/f$i.pbm"; done
cd "$tmp"
"$qz" f*.pbm > out.txt 2>err.txt &
qzpid=$!

fail() { echo "FAIL: $*"; cat out.txt err.txt; kill "$qzpid" 2>/dev/null; exit 1; }
# Waits (at most 10 s) until out.txt has $1 lines and the last names $2.
waitline() {
  n=0
  while [ $n -lt 200 ]; do
    if [ "$(wc -l < out.txt)" -ge "$1" ]; then
      last=$(tail -n 1 out.txt)
      case "$last" in "$2:"*) return 0 ;; esac
      fail "$3: last line is '$last', expected $2"
    fi
    sleep 0.05; n=$((n + 1))
  done
  fail "$3: no line $1 (for $2)"
}

w=$(timeout 10 xdotool search --sync --class QZcontrols | head -n 1)
[ -n "$w" ] || fail "no control window"
geom=$(xwininfo -id "$w" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geom" = "440x348" ] || fail "control window is $geom"
xprop -id "$w" WM_NAME | grep -q '"qz controls"' || fail "title"
xprop -id "$w" WM_CLASS | grep -q '"QZcontrols"' || fail "class"
waitline 1 f00.pbm "start-up"

# Double click on the list's first row.
xdotool mousemove --window "$w" 60 60 click --repeat 2 --delay 80 1
waitline 2 f00.pbm "double click"
# Keys with the pointer in the window: two rows down, Return.
xdotool mousemove --window "$w" 200 20 key Down Down Return
waitline 3 f02.pbm "Return"
# End scrolls to the last page; its first row is entry 19.
xdotool key End
xdotool mousemove --window "$w" 60 60 click --repeat 2 --delay 80 1
waitline 4 f19.pbm "double click after End"
xdotool mousemove --window "$w" 398 62 click 1
waitline 5 f20.pbm "Next"
xdotool mousemove --window "$w" 398 87 click 1
waitline 6 f19.pbm "Prev"
xdotool mousemove --window "$w" 400 330 click 1
n=0
while kill -0 "$qzpid" 2>/dev/null && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
kill -0 "$qzpid" 2>/dev/null && fail "Quit did not end qz"
wait "$qzpid" || fail "qz exit status $?"
echo ok
