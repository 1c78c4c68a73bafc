#!/bin/sh
# The info window follows the page shown: pages3.tif (50x37, 19x11,
# 30x20) opens on "50x37 TIFF.  Page 1 of 3."; Page Down twice shows page
# 3 and says "30x20 TIFF.  Page 3 of 3." and "30 x 20" (info lines 0 and
# 4, traced by -debug), the window 30x20.
#   qz-pageinfo.sh QZ XBELLS FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3
. "$(dirname "$0")/qz-drive.sh"

said() { grep -qF "SetISTR($1, $2)" "$T/err"; }
start_qz "$fx/tiff/pages3.tif"
said 0 "50x37 TIFF.  Page 1 of 3." || fail "page 1: line 0 $(grep 'SetISTR(0' "$T/err" | tail -n 1)"
for page in 2 3; do
  key Next
  sync_qz; sync_qz
done
until_ok 'said 0 "30x20 TIFF.  Page 3 of 3."' 50 || fail "page 3: line 0 $(grep 'SetISTR(0' "$T/err" | tail -n 1)"
[ "$(grep 'SetISTR(4' "$T/err" | tail -n 1)" = "SetISTR(4, 30 x 20)" ] ||
  fail "page 3: line 4 $(grep 'SetISTR(4' "$T/err" | tail -n 1)"
until_ok '[ "$(size_of "$win")" = 30x20 ]' 50 || fail "page 3: window $(size_of "$win")"
key_nowait q
wait_code -1 || fail "q: no code -1"
wait_exit; [ "$status" = 0 ] || fail "q: exit status $status"
echo "qz-pageinfo: ok"
