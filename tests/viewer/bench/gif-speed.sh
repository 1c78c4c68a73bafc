#!/bin/sh
# GIF decoding speed of the viewer's reader against ImageMagick and netpbm on
# a large picture. Prints the times and the ratios.
#   tests/viewer/bench/gif-speed.sh [BUILD_DIR]     (default: build-viewer)
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build-viewer}
cmake --build "$build" --target viewer_load_speed qz >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A 3000x2000 photo-like picture (smooth areas and noise), 256 colours.
convert -seed 7 -size 3000x2000 plasma:fractal -attenuate 0.3 +noise Gaussian \
  -colors 256 "$tmp/big.gif"
ls -l "$tmp/big.gif" | awk '{print "picture: 3000x2000, " $5 " bytes"}'

ms() {  # best of 5 wall-clock runs of a command, in milliseconds
  best=
  for i in 1 2 3 4 5; do
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    t=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}
ours=$("$build/tests/viewer/viewer_load_speed" "$tmp/big.gif" 5 | awk '{print $2}')
qz=$(ms "$build/viewer/qz" --convert "$tmp/big.gif" /dev/null)
im=$(ms convert "$tmp/big.gif" ppm:/dev/null)
np=$(ms sh -c "giftopnm '$tmp/big.gif' > /dev/null")
echo "qz LoadGIF alone:      ${ours} ms (in process)"
echo "qz --convert to PPM:   ${qz} ms (process start included)"
echo "ImageMagick convert:   ${im} ms (process start included)"
echo "netpbm giftopnm:       ${np} ms (process start included)"
awk -v q="$qz" -v b="$im" -v c="$np" 'BEGIN { printf "time ratio, same work: ImageMagick / qz = %.2f   giftopnm / qz = %.2f\n", b / q, c / q }'
