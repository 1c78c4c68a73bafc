#!/bin/sh
# Speed of qz --convert writing a 4000x3000 PPM as PGM and as PPM (the
# writer chosen by the output's suffix, through the safe output file),
# side by side with netpbm's ppmtopgm and pnmtopnm. Prints CPU time (best
# of 3) and the ratios peer / qz (above 1 means qz is faster).
#   tests/viewer/bench/save-speed.sh [BUILD_DIR]     (default: build)
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target qz >/dev/null
qz=$build/viewer/qz
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -seed 7 -size 4000x3000 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 "$tmp/big.ppm"
measure() { python3 "$root/tests/viewer/bench/measure.py" 3 "$@"; }

printf '%-8s %9s %9s %9s %10s\n' case qz_ms peer_ms peer/qz qz_peakMB
row() {
  name=$1 out=$2 peer=$3
  q=$(measure "$qz" --convert "$tmp/big.ppm" "$tmp/$out")
  p=$(measure sh -c "$peer < '$tmp/big.ppm' > '$tmp/peer-$out'")
  echo "$name $q $p" | awk '{ printf "%-8s %9d %9d %9.2f %10.1f\n", $1, $2, $4, $4 / $2, $3 / 1024 }'
}
row pgm out.pgm ppmtopgm
row ppm out.ppm pnmtopnm
