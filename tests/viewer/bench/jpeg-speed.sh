#!/bin/sh
# Speed of the JPEG reader and writer against djpeg, cjpeg and ImageMagick
# on a 4000x3000 photo-like picture, and of a quick (1/8) load against a
# full one. Prints CPU times and ratios (peer / qz: above 1 means qz is
# faster).
#   tests/viewer/bench/jpeg-speed.sh [BUILD_DIR]     (default: build)
set -eu
targets="viewer_load_speed"
. "$(dirname "$0")/setup.sh"

photo 4000 3000 "$tmp/big.ppm" -depth 8
cjpeg -quality 75 "$tmp/big.ppm" > "$tmp/big.jpg"
echo "picture: 4000x3000"


printf '%-12s %9s %9s %9s %9s %9s\n' case qz_ms lib_ms im_ms lib/qz im/qz
row() {  # name, qz command, libjpeg tool command, ImageMagick command
  name=$1
  q=$(measure sh -c "$2")
  l=$(measure sh -c "$3")
  i=$(measure sh -c "$4")
  echo "$name ${q} ${l} ${i}" | awk '{ printf "%-12s %9d %9d %9d %9.2f %9.2f\n", $1, $2, $4, $6, $4 / $2, $6 / $2 }'
}
row decode "$qz --convert $tmp/big.jpg /dev/null" "djpeg $tmp/big.jpg > /dev/null" "convert $tmp/big.jpg ppm:/dev/null"
row encode "$qz --convert $tmp/big.ppm $tmp/o.jpg" "cjpeg -baseline -quality 75 $tmp/big.ppm > $tmp/o.jpg" \
  "convert $tmp/big.ppm -quality 75 $tmp/o.jpg"

# Quick load (1/8 for this size) against a full load, in the same process.
full=$("$build/tests/viewer/viewer_load_speed" "$tmp/big.jpg" 5 | awk '{ print $2 }')
quick=$("$build/tests/viewer/viewer_load_speed" "$tmp/big.jpg" 5 quick | awk '{ print $2 }')
echo "full load ${full} ms, quick load ${quick} ms, full/quick $(echo "$full $quick" | awk '{ printf "%.1f", $1 / $2 }')"
