#!/bin/sh
# Speed of the filters against their nearest ImageMagick operations on a
# 4000x3000 photo-like picture. Our filters are timed in process; ImageMagick
# runs single-threaded on an MPC copy, with the time of reading and writing
# the picture (the same command without the operation) subtracted. CPU time,
# best of 5. Ratios are ImageMagick / qz: above 1 means we are faster.
#   tests/viewer/bench/alg-speed.sh [BUILD_DIR]     (default: build)
set -eu
targets="viewer_alg_speed"
. "$(dirname "$0")/setup.sh"

photo 4000 3000 "$tmp/big.ppm"
convert "$tmp/big.ppm" "$tmp/big.mpc"

. "$root/tests/viewer/bench/cputime.sh"
base=$(ms convert -limit thread 1 "$tmp/big.mpc" "$tmp/out.mpc")
echo "picture 4000x3000; ImageMagick read+write alone: ${base} ms"
printf "%-14s %10s %14s %8s\n" filter "qz ms" "ImageMagick ms" ratio
"$build/tests/viewer/viewer_alg_speed" "$tmp/big.ppm" blur:5 despeckle:3 sharpen:50 edge emboss oil \
  rotate:30 pixelize:8 spread:5 blend blur:3 blur:31 > "$tmp/ours"
while read -r filter ops; do
  ours=$(awk -v f="$filter" '$1 == f {print $2}' "$tmp/ours")
  if [ "$ops" = "-" ]; then
    printf "%-14s %10s %14s %8s\n" "$filter" "$ours" "-" "-"
    continue
  fi
  # shellcheck disable=SC2086
  im=$(ms convert -limit thread 1 "$tmp/big.mpc" $ops "$tmp/out.mpc")
  awk -v f="$filter" -v q="$ours" -v i="$im" -v b="$base" \
    'BEGIN { d = i - b; if (d < 1) d = 1; printf "%-14s %10d %14d %8.2f\n", f, q, d, d / (q < 1 ? 1 : q) }'
done <<'LIST'
blur:5 -statistic Mean 5x5
despeckle:3 -statistic Median 3x3
sharpen:50 -sharpen 0x1
edge -edge 1
emboss -emboss 1
oil -paint 2
rotate:30 -rotate 30
pixelize:8 -scale 12.5% -scale 800%
spread:5 -spread 5
blend -
blur:3 -
blur:31 -
LIST
awk '$1 == "blur:3" {a = $2} $1 == "blur:31" {b = $2} END { printf "blur:31 / blur:3 = %.2f\n", b / (a < 1 ? 1 : a) }' "$tmp/ours"

# Peak memory of a whole conversion with a filter: picture, destination and
# the saved original, 36 MB each.
python3 - "$build/viewer/qz" "$tmp/big.ppm" "$tmp/out.ppm" <<'PY'
import resource, subprocess, sys
subprocess.run([sys.argv[1], "--convert", sys.argv[2], sys.argv[3], "--filter", "blur:5"], check=True)
kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print("qz --convert --filter blur:5 peak memory: %.1f MB (one picture: %.1f MB)" % (kb / 1024, 4000 * 3000 * 3 / 1048576))
PY
