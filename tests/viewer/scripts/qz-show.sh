#!/bin/sh
# qz shows a picture: it is started with -drawn, and once it reports its
# first complete draw the window is read back with xwd and compared with the
# picture the readers' peer made: every pixel equal, or within FUZZ (an
# ImageMagick colour distance in percent) on visuals with fewer bits.
# With BLOCK=n in the environment the comparison is of n x n block means
# (dithered pictures); with BW=1 the window must hold two colours at most;
# with CUBE=1 only colours of the 3-3-2 cube (or ones the server held
# already, where it had no cell left for a cube colour). With CHECK=bits, grey or
# nearest the window is checked by granted.py against the colours the
# visual gives for the wanted ones instead (FUZZ is then unused).
#   qz-show.sh QZ FILE EXPECTED.ppm [FUZZ [QZ OPTIONS...]]  (DISPLAY set)
set -u
qz=$1 file=$2 expected=$3 fuzz=${4:-0}
shift 3; [ $# -gt 0 ] && shift
tmp=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
mkfifo "$tmp/out"
# The default map's colours before qz allocates any (CUBE=1).
if [ "${CUBE:-0}" = 1 ]; then timeout 20 xwd -root -silent >"$tmp/before.xwd" || { echo "step: xwd -root"; exit 1; }; fi
"$qz" -drawn "$@" "$file" >"$tmp/out" 2>"$tmp/err" &
pid=$!
# Bounded wait for the "drawn" line (the step is named on failure).
line=$(timeout 20 sh -c 'while read -r l; do case "$l" in drawn*) echo "$l"; exit 0;; esac; done' <"$tmp/out")
[ -n "$line" ] || { echo "step: waiting for 'drawn' from qz"; cat "$tmp/err"; exit 1; }
timeout 20 xwd -silent -name qz >"$tmp/win.xwd" || { echo "step: xwd"; exit 1; }
if xwdtopnm -headerdump "$tmp/win.xwd" 2>&1 >/dev/null | grep -q 'DirectColor'; then
  "$(dirname "$0")/xwdtoppm-direct.py" "$tmp/win.xwd" >"$tmp/full.ppm" || { echo "step: xwdtoppm-direct"; exit 1; }
else
  xwdtopnm "$tmp/win.xwd" 2>/dev/null | pamdepth 255 2>/dev/null | pamtopnm >"$tmp/full.ppm" 2>/dev/null || { echo "step: xwdtopnm"; exit 1; }
fi
# xwd includes the window's border; the picture is inside it.
set -- $(pamfile "$expected" | sed 's/.*, \([0-9]*\) by \([0-9]*\).*/\1 \2/') $(pamfile "$tmp/full.ppm" | sed 's/.*, \([0-9]*\) by \([0-9]*\).*/\1 \2/')
b=$(( ($3 - $1) / 2 ))
pamcut -left $b -top $b -width $1 -height $2 "$tmp/full.ppm" >"$tmp/win.ppm" 2>/dev/null || { echo "step: pamcut (window $3x$4, picture $1x$2)"; exit 1; }
if [ "${BW:-0}" = 1 ] && [ "$(ppmhist -noheader "$tmp/win.ppm" | wc -l)" -gt 2 ]; then
  echo "$file: more than black and white"; exit 1
fi
if [ "${CUBE:-0}" = 1 ]; then
  "$(dirname "$0")/granted.py" cube "$tmp/win.ppm" "$tmp/before.xwd" || { echo "$file: colours outside the cube"; exit 1; }
fi
if [ -n "${CHECK:-}" ]; then
  "$(dirname "$0")/granted.py" "$CHECK" "$tmp/win.xwd" "$tmp/win.ppm" "$expected" ||
    { echo "$file on $(xdpyinfo | grep -m1 'depth of root'): not the colours granted ($CHECK)"; exit 1; }
  exit 0
fi
cp "$expected" "$tmp/want.ppm"
if [ -n "${BLOCK:-}" ]; then
  pamscale -reduce "$BLOCK" "$tmp/win.ppm" 2>/dev/null >"$tmp/w" && mv "$tmp/w" "$tmp/win.ppm"
  pamscale -reduce "$BLOCK" "$expected" 2>/dev/null >"$tmp/want.ppm"
fi
expected=$tmp/want.ppm
diff=$(compare -metric AE -fuzz "$fuzz%" "$tmp/win.ppm" "$expected" null: 2>&1)
if [ "$diff" != 0 ]; then
  echo "$file on $(xdpyinfo | grep -m1 'depth of root') : $diff pixels differ ($line)"
  exit 1
fi
exit 0
