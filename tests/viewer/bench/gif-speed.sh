#!/bin/sh
# GIF decoding speed of the viewer's reader against ImageMagick and netpbm on
# a large picture. Prints the times and the ratios.
#   tests/viewer/bench/gif-speed.sh [BUILD_DIR]     (default: build)
set -eu
targets="viewer_load_speed"
. "$(dirname "$0")/setup.sh"

# A 3000x2000 photo-like picture (smooth areas and noise), 256 colours.
photo 3000 2000 "$tmp/big.gif" -colors 256
ls -l "$tmp/big.gif" | awk '{print "picture: 3000x2000, " $5 " bytes"}'

. "$root/tests/viewer/bench/cputime.sh"
ours=$("$build/tests/viewer/viewer_load_speed" "$tmp/big.gif" 5 | awk '{print $2}')
qz=$(ms "$build/viewer/qz" --convert "$tmp/big.gif" /dev/null)
im=$(ms convert "$tmp/big.gif" ppm:/dev/null)
np=$(ms sh -c "giftopnm '$tmp/big.gif' > /dev/null")
echo "qz LoadGIF alone:      ${ours} ms wall clock (in process, best of 5)"
echo "CPU time, GIF to PPM on /dev/null, best of 5:"
echo "  qz --convert:        ${qz} ms"
echo "  ImageMagick convert: ${im} ms"
echo "  netpbm giftopnm:     ${np} ms"
awk -v q="$qz" -v b="$im" -v c="$np" 'BEGIN { printf "ratio: ImageMagick / qz = %.2f   giftopnm / qz = %.2f\n", b / q, c / q }'
