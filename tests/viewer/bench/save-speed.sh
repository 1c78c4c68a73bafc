#!/bin/sh
# Speed of qz --convert writing a 4000x3000 PPM as PGM and as PPM (the
# writer chosen by the output's suffix, through the safe output file),
# side by side with netpbm's ppmtopgm and pnmtopnm. Prints CPU time (best
# of 3) and the ratios peer / qz (above 1 means qz is faster).
#   tests/viewer/bench/save-speed.sh [BUILD_DIR]     (default: build)
set -eu
. "$(dirname "$0")/setup.sh"

photo 4000 3000 "$tmp/big.ppm" -depth 8

printf '%-8s %9s %9s %9s %10s\n' case qz_ms peer_ms peer/qz qz_peakMB
row() {
  name=$1 out=$2 peer=$3
  q=$(measure "$qz" --convert "$tmp/big.ppm" "$tmp/$out")
  p=$(measure sh -c "$peer < '$tmp/big.ppm' > '$tmp/peer-$out'")
  echo "$name $q $p" | awk '{ printf "%-8s %9d %9d %9.2f %10.1f\n", $1, $2, $4, $4 / $2, $3 / 1024 }'
}
row pgm out.pgm ppmtopgm
row ppm out.ppm pnmtopnm
