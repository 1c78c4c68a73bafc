#!/bin/sh
# PNG, WebP and TIFF speed of the viewer against ImageMagick single-threaded
# (-limit thread 1) on a 4000x3000 photo-like picture: decoding each (to a
# PPM on /dev/null), encoding PNG at the default compression, and the PNG
# file size against ImageMagick's default. Prints CPU time (best of 3), peak
# memory and the ratios ImageMagick / qz (above 1: qz is faster, or smaller
# for the size). Not a test: the goals are ratios of at least 1.
#   tests/viewer/bench/library-formats-speed.sh [BUILD_DIR]     (default: build)
set -eu
. "$(dirname "$0")/setup.sh"

photo 4000 3000 "$tmp/big.ppm" -depth 8
im="convert -limit thread 1"
$im "$tmp/big.ppm" "$tmp/big.png"
cwebp -quiet -q 80 "$tmp/big.ppm" -o "$tmp/big.webp"
$im "$tmp/big.ppm" -compress lzw "$tmp/big.tif"
ls -l "$tmp"/big.png "$tmp"/big.webp "$tmp"/big.tif | awk '{n = split($9, p, "/"); print "  " p[n] ": " $5 " bytes"}'

row() {
  _name=$1 _q=$2 _i=$3
  set -- $(measure sh -c "$_q") $(measure sh -c "$_i")
  awk -v n="$_name" -v q="$1" -v qm="$2" -v i="$3" -v im="$4" \
    'BEGIN { printf "%-22s qz %6d ms %7d kB   ImageMagick %6d ms %7d kB   ratio %.2f\n", n, q, qm, i, im, i / q }'
}
echo "CPU time (best of 3) and peak memory:"
row "PNG decode" "'$qz' --convert '$tmp/big.png' '$tmp/q.ppm'" "$im '$tmp/big.png' '$tmp/i.ppm'"
row "PNG encode (level 6)" "'$qz' --convert '$tmp/big.ppm' '$tmp/q.png'" "$im '$tmp/big.ppm' '$tmp/i.png'"
row "WebP decode (lossy)" "'$qz' --convert '$tmp/big.webp' '$tmp/q.ppm'" "$im '$tmp/big.webp' '$tmp/i.ppm'"
row "TIFF decode (LZW)" "'$qz' --convert '$tmp/big.tif' '$tmp/q.ppm'" "$im '$tmp/big.tif' '$tmp/i.ppm'"
q=$(wc -c <"$tmp/q.png") i=$(wc -c <"$tmp/i.png")
awk -v q="$q" -v i="$i" 'BEGIN { printf "PNG size at the default compression: qz %d bytes, ImageMagick %d bytes, ratio %.3f\n", q, i, i / q }'
