#!/bin/sh
# Speed of the colour editor's 24-bit pipeline (GammifyPic24) against
# ImageMagick on photo-like pictures of 1920x1080 and 4000x3000: curves only
# (gamma 1.4 on red, green and blue) against `-gamma 1.4`, and with the HSV
# stage (saturation +30) against `-modulate 100,130,100`. Ours is timed in
# process; ImageMagick runs single-threaded on an MPC copy, with the time of
# reading and writing the picture subtracted. CPU time, best of 5. Ratios
# are ImageMagick / qz: above 1 means we are faster.
#   tests/viewer/bench/gam-speed.sh [BUILD_DIR]     (default: build)
set -eu
targets="viewer_gam_speed"
. "$(dirname "$0")/setup.sh"
. "$root/tests/viewer/bench/cputime.sh"

printf "%-10s %-7s %8s %16s %8s\n" size stage "qz ms" "ImageMagick ms" ratio
for size in 1920x1080 4000x3000; do
  photo "${size%x*}" "${size#*x}" "$tmp/p.ppm"
  convert "$tmp/p.ppm" "$tmp/p.mpc"
  base=$(ms convert -limit thread 1 "$tmp/p.mpc" "$tmp/out.mpc")
  "$build/tests/viewer/viewer_gam_speed" "$tmp/p.ppm" >"$tmp/ours"
  for stage in curves hsv; do
    ours=$(awk -v s="$stage" '$1 == s {print $2}' "$tmp/ours")
    if [ "$stage" = curves ]; then op="-gamma 1.4"; else op="-modulate 100,130,100"; fi
    # shellcheck disable=SC2086
    im=$(ms convert -limit thread 1 "$tmp/p.mpc" $op "$tmp/out.mpc")
    awk -v z="$size" -v s="$stage" -v q="$ours" -v i="$im" -v b="$base" \
      'BEGIN { d = i - b; if (d < 1) d = 1; printf "%-10s %-7s %8.1f %16d %8.2f\n", z, s, q, d, d / (q < 0.1 ? 0.1 : q) }'
  done
done
