#!/bin/sh
# qz with a display: opens its windows, loads the files, reports each one
# (a missing file among them) with its colour-allocation lines, and quits.
#   qz-display.sh QZ FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
qz=$1 fx=$2
out=$("$qz" -quit "$fx/gif/bits21x13.87a.gif" "$fx/pnm/grad50x37.p6.ppm" /nonexistent.gif)
status=$?
expected="$fx/gif/bits21x13.87a.gif: 21x13 GIF87.  GIF87, 1 bit per pixel, non-interlaced.  ($(stat -c %s "$fx/gif/bits21x13.87a.gif") bytes)
$fx/gif/bits21x13.87a.gif: Got all 2 colors.
$fx/pnm/grad50x37.p6.ppm: 50x37 PPM.  PPM, raw format.  ($(stat -c %s "$fx/pnm/grad50x37.p6.ppm") bytes)
$fx/pnm/grad50x37.p6.ppm: Using TrueColor visual.
/nonexistent.gif: nonexistent.gif:  No such file or directory"
if [ "$status" -ne 0 ] || [ "$out" != "$expected" ]; then
  echo "status $status, output:"; echo "$out"; echo "expected:"; echo "$expected"
  exit 1
fi
