#!/bin/sh
# Speed and peak memory of the raster readers and writers against
# ImageMagick and netpbm on a 4000x3000 photo-like picture. Prints the CPU
# times, the ratios (peer / qz: above 1 means qz is faster) and peak memory.
#   tests/viewer/bench/raster-speed.sh [BUILD_DIR]     (default: build)
set -eu
. "$(dirname "$0")/setup.sh"

# Smooth areas and noise, as in a photograph.
photo 4000 3000 "$tmp/big.ppm" -depth 8
convert "$tmp/big.ppm" -colors 256 -type palette -compress RLE bmp3:"$tmp/rle8.bmp"
convert "$tmp/big.ppm" bmp3:"$tmp/rgb24.bmp"
# netpbm byte-encodes only colour-mapped rasterfiles: the 256-colour picture.
convert "$tmp/rle8.bmp" ppm:- | pnmtorast -rle > "$tmp/rle.ras" 2>/dev/null
pnmtosgi -rle "$tmp/big.ppm" > "$tmp/rle.rgb"
ppmtopcx -24bit "$tmp/big.ppm" > "$tmp/rgb24.pcx"
pamtotga -rgb -norle "$tmp/big.ppm" > "$tmp/plain.tga"
convert "$tmp/big.ppm" xwd:"$tmp/packed24.xwd"
echo "picture: 4000x3000"

# "CPU_MS PEAK_KB": CPU time best of 3 and peak resident memory.

printf '%-22s %9s %9s %9s %9s %9s %10s %10s\n' case qz_ms im_ms netpbm_ms im/qz netpbm/qz qz_peakMB im_peakMB
row() {  # name, qz command, ImageMagick command, netpbm command
  name=$1
  set -- "$2" "$3" "$4"
  q=$(measure sh -c "$1")
  i=$(measure sh -c "$2")
  n=$(measure sh -c "$3")
  echo "$name ${q} ${i} ${n}" | awk '{ printf "%-22s %9d %9d %9d %9.2f %9.2f %10.1f %10.1f\n", $1, $2, $4, $6, $4 / $2, $6 / $2, $3 / 1024, $5 / 1024 }'
}
row read-bmp-24 "$qz --convert $tmp/rgb24.bmp /dev/null" "convert $tmp/rgb24.bmp ppm:/dev/null" "bmptopnm $tmp/rgb24.bmp > /dev/null"
# bmptopnm refuses ImageMagick's RLE8 rows (their padding is coded as pixels).
row read-bmp-rle8 "$qz --convert $tmp/rle8.bmp /dev/null" "convert $tmp/rle8.bmp ppm:/dev/null" "bmptopnm $tmp/rle8.bmp > /dev/null 2>&1 || true"
row read-sun-rle8 "$qz --convert $tmp/rle.ras /dev/null" "convert $tmp/rle.ras ppm:/dev/null" "rasttopnm $tmp/rle.ras > /dev/null"
row read-iris-rle "$qz --convert $tmp/rle.rgb /dev/null" "convert $tmp/rle.rgb ppm:/dev/null" "sgitopnm $tmp/rle.rgb > /dev/null"
row read-pcx-24 "$qz --convert $tmp/rgb24.pcx /dev/null" "convert $tmp/rgb24.pcx ppm:/dev/null" "pcxtoppm $tmp/rgb24.pcx > /dev/null"
row read-targa "$qz --convert $tmp/plain.tga /dev/null" "convert $tmp/plain.tga ppm:/dev/null" "tgatoppm $tmp/plain.tga > /dev/null"
row read-xwd-24 "$qz --convert $tmp/packed24.xwd /dev/null" "convert $tmp/packed24.xwd ppm:/dev/null" "xwdtopnm $tmp/packed24.xwd > /dev/null 2>&1 || true"
row write-bmp-24 "$qz --convert $tmp/big.ppm $tmp/o.bmp" "convert $tmp/big.ppm bmp3:$tmp/o.bmp" "ppmtobmp $tmp/big.ppm > $tmp/o.bmp"
row write-iris "$qz --convert $tmp/big.ppm $tmp/o.rgb" "convert $tmp/big.ppm -compress RLE sgi:$tmp/o.rgb" "pnmtosgi -rle $tmp/big.ppm > $tmp/o.rgb"
