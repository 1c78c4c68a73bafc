#!/bin/sh
# Time from start to a drawn window (qz -drawn) for big pictures on Xvfb
# screens of depth 8, 16 and 24 in each display mode, and nearest-pixel
# scaling (qz --convert --size) against single-threaded ImageMagick -sample.
#   tests/viewer/bench/draw-time.sh QZ PICTURE...   (e.g. a 4000x3000 PPM and a 256-colour GIF)
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
qz=$1; shift
now() { date +%s.%N; }
for depth in 8 16 24; do
  for f in "$@"; do
    for mode in -raw -dith -smooth; do
      t=$("$here/with-xvfb.sh" -screen 1024x768x$depth sh -c '
        d=$(mktemp -d); mkfifo "$d/out"
        s=$(date +%s.%N)
        "$0" -drawn "$1" "$2" >"$d/out" & pid=$!
        while read -r l; do case "$l" in drawn*) e=$(date +%s.%N); echo "$e - $s" | bc; break;; esac; done <"$d/out"
        kill $pid; rm -rf "$d"' "$qz" "$mode" "$f")
      printf 'depth %2s %-7s %s: %ss\n' "$depth" "$mode" "$(basename "$f")" "$t"
    done
  done
done
for f in "$@"; do
  out=$(mktemp)
  s=$(now); "$qz" --convert --size 1024x768 "$f" "$out.ppm"; e=$(now)
  q=$(echo "$e - $s" | bc)
  s=$(now); convert -limit thread 1 "$f" -sample '1024x768!' "ppm:$out.im.ppm"; e=$(now)
  m=$(echo "$e - $s" | bc)
  printf 'scale to 1024x768 %s: qz %ss, ImageMagick -sample %ss, ratio %s\n' "$(basename "$f")" "$q" "$m" "$(echo "scale=2; $q / $m" | bc)"
  rm -f "$out" "$out.ppm" "$out.im.ppm"
done
