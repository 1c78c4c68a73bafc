#!/bin/sh
# The file list after Load All: Ctrl-L, "Load All" in a folder of a.gif
# (colour-mapped), b.ppm (24-bit) and c.gif lists each once, after the
# name given on the command line, and shows a.gif; Next then walks
# b.ppm, c.gif and back to the command line's a.gif (no second copy of
# the folder's a.gif at the end).
#   qz-filelist.sh QZ XBELLS FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3
. "$(dirname "$0")/qz-drive.sh"

mkdir "$T/pics"
cd "$T/pics" || exit 1
cp "$fx/gif/pal100_30x20.87a.gif" a.gif
cp "$fx/pnm/grad50x37.p6.ppm" b.ppm
cp "$fx/gif/pal100_30x20.87a.gif" c.gif
loads() { grep -c ': [0-9][0-9]*x[0-9][0-9]* ' "$T/out"; }
last_load() { grep ': [0-9][0-9]*x[0-9][0-9]* ' "$T/out" | tail -n 1 | cut -d: -f1; }
# next NAME: Next (space) loads NAME.
next() {
  _nl=$(($(loads) + 1))
  key space
  until_ok '[ "$(loads)" -ge $_nl ]' 50 || fail "Next: nothing loaded (wanted $1)"
  [ "$(last_load)" = "$1" ] || fail "Next: loaded $(last_load), wanted $1"
}

start_qz a.gif
key_nowait ctrl+l
until_ok '[ -n "$(visible "qz load")" ]' 50 || fail "Ctrl-L: no load dialog"
dlg=$(visible "qz load")
# "Load All" is the fourth button of the column at x 300..410, y 119..139.
_nl=$(($(loads) + 1))
xdotool mousemove --window "$dlg" 355 129 click 1
until_ok '[ "$(loads)" -ge $_nl ]' 50 || fail "Load All: nothing loaded"
[ "$(last_load)" = "$T/pics/a.gif" ] || fail "Load All showed $(last_load), not the folder's a.gif: $(cat "$T/out")"
until_ok '[ -z "$(visible "qz load")" ]' 50 || fail "Load All: the dialog stayed up"
next "$T/pics/b.ppm"
next "$T/pics/c.gif"
next a.gif
key_nowait q
wait_code -1 || fail "q: no code -1"
wait_exit; [ "$status" = 0 ] || fail "q: exit status $status"
echo "qz-filelist: ok"
