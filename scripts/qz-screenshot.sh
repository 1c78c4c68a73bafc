#!/bin/sh
# Makes docs/qz-screenshot.png: qz showing a picture on a private Xvfb
# screen, captured once qz reports its first complete draw.
#   scripts/qz-screenshot.sh [QZ]   (default build/viewer/qz)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
qz=${1:-$root/build/viewer/qz}
"$root/tests/viewer/with-xvfb.sh" -screen 640x400x24 sh -c '
  d=$(mktemp -d); mkfifo "$d/out"
  "$0" -drawn -size 300% "$1" >"$d/out" & pid=$!
  while read -r l; do case "$l" in drawn*) break;; esac; done <"$d/out"
  xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$2"
  kill $pid; rm -rf "$d"' "$qz" "$root/tests/fixtures/images/gif/photo120x80.quant256-interlaced.gif" "$root/docs/qz-screenshot.png"
echo "wrote $root/docs/qz-screenshot.png"
