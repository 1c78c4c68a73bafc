#!/bin/sh
# Files that are not regular files (a FIFO, a socket, a directory, a
# character device) in the file list and typed into the load dialog: each
# is refused with its message, qz keeps answering, and info line 0 goes back
# to the picture still shown instead of keeping "Loading '...'...".
#   qz-files.sh QZ XBELLS FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3
. "$(dirname "$0")/qz-drive.sh"

mkdir "$T/pics"
cd "$T/pics" || exit 1
cp "$fx/pnm/grad50x37.p6.ppm" pic.ppm
mkfifo tubo
mkdir dir
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")' || fail "no socket made"

refused() { grep -E -c "^(.*/)?$1: [^ ]*:  Not a regular file\$" "$T/out"; }
# The last text of info line 0 in the trace.
line0() { grep '^SetISTR(0, ' "$T/err" | tail -n 1; }

start_qz pic.ppm tubo sock dir /dev/null
info0=$(line0)

# ---- Space: every other entry is refused, and the list wraps to pic.ppm.
key space
wait_code -2 || fail "Space: no code -2"
sync_qz || fail "Space: qz stopped answering"
for f in tubo sock dir /dev/null; do
  [ "$(refused $f)" = 1 ] || fail "Space: $f not refused: $(grep "^$f:" "$T/out")"
done
[ "$(grep -c '^pic.ppm: ' "$T/out")" = 2 ] || fail "Space: pic.ppm not shown again"

# ---- the load dialog: the FIFO's name, Return.
key_nowait ctrl+l
until_ok '[ -n "$(timeout 5 xdotool search --onlyvisible --name "^qz load\$" | head -n 1)" ]' 50 ||
  fail "Ctrl-L: no load dialog"
dlg=$(timeout 5 xdotool search --onlyvisible --name "^qz load\$" | head -n 1)
xdotool mousemove --window "$dlg" 5 5
_want=$(($(presses) + 5))
xdotool key --window 0 ctrl+u
xdotool type --window 0 --delay 5 tubo
until_ok '[ "$(presses)" -ge $_want ]' 50 || fail "load dialog: typing not handled"
xdotool key --window 0 Return
wait_code -5 || fail "load dialog: no code -5"
sync_qz || fail "load dialog: qz stopped answering after the FIFO"
[ "$(refused tubo)" = 2 ] || fail "load dialog: tubo not refused"
[ "$(line0)" = "$info0" ] || fail "info line 0 after the failed load: '$(line0)', want '$info0'"

xdotool mousemove --window "$dlg" 5 5
xdotool key --window 0 Escape
until_ok '[ -z "$(timeout 5 xdotool search --onlyvisible --name "^qz load\$" | head -n 1)" ]' 50 ||
  fail "Escape: the load dialog stayed up"
key_nowait q
wait_code -1 || fail "q: no code -1"
wait_exit; [ "$status" = 0 ] || fail "q: exit status $status"
echo "qz-files: ok"
