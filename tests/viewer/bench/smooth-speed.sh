#!/bin/sh
# Speed of the smoothing and dithering engines against ImageMagick, and the
# quality of the dithering. Ratios are ImageMagick's time / ours: above 1
# means we are faster. ImageMagick runs on one thread from an MPC copy (no
# decoding); ours are timed in process. Both in CPU time, best of 3.
#   tests/viewer/bench/smooth-speed.sh [BUILD_DIR]     (default: build)
set -eu
targets="viewer_engine_speed"
. "$(dirname "$0")/setup.sh"
speed=$build/tests/viewer/viewer_engine_speed
im() { convert -limit thread 1 "$@"; }

# Photo-like pictures: smooth areas and noise.
im -seed 7 -size 4000x3000 plasma:fractal -attenuate 0.3 +noise Gaussian "$tmp/big.ppm"
im "$tmp/big.ppm" -filter Box -resize 1000x750! "$tmp/small.ppm"
im "$tmp/big.ppm" -filter Box -resize 2000x1500! "$tmp/mid.ppm"
for f in big small mid; do im "$tmp/$f.ppm" "$tmp/$f.mpc"; done
im "$tmp/mid.ppm" -colors 256 -unique-colors "$tmp/pal.ppm"
# The 3-3-2 cube as a palette.
python3 - "$tmp/332.ppm" <<'PY'
import sys
px = bytearray()
for i in range(256):
    px += bytes([((i >> 5) & 7) * 255 // 7, ((i >> 2) & 7) * 255 // 7, (i & 3) * 85])
open(sys.argv[1], "wb").write(b"P6\n256 1\n255\n" + px)
PY

BEST=3
. "$root/tests/viewer/bench/cputime.sh"
row() {  # label ours-ms imagemagick-ms
  awk -v l="$1" -v q="$2" -v m="$3" 'BEGIN { printf "%-44s qz %6d ms   ImageMagick %6d ms   ratio %.2f\n", l, q, m, m / q }'
}
ours() { "$speed" "$@" 3 | awk '{print $2}'; }

echo "Smooth24 (4000x3000 photo-like picture):"
row "shrink to 1000x750 (Box)" "$(ours "$tmp/big.ppm" smooth 1000x750)" \
  "$(ms convert -limit thread 1 "$tmp/big.mpc" -filter Box -resize '1000x750!' null:)"
row "shrink to 1283x917 (Box)" "$(ours "$tmp/big.ppm" smooth 1283x917)" \
  "$(ms convert -limit thread 1 "$tmp/big.mpc" -filter Box -resize '1283x917!' null:)"
row "enlarge 1000x750 to 4000x3000 (Triangle)" "$(ours "$tmp/small.ppm" smooth 4000x3000)" \
  "$(ms convert -limit thread 1 "$tmp/small.mpc" -filter Triangle -resize '4000x3000!' null:)"
row "wider, lower: to 6000x1000 (Triangle)" "$(ours "$tmp/big.ppm" smooth 6000x1000)" \
  "$(ms convert -limit thread 1 "$tmp/big.mpc" -filter Triangle -resize '6000x1000!' null:)"
row "narrower, taller: to 1000x5000 (Triangle)" "$(ours "$tmp/big.ppm" smooth 1000x5000)" \
  "$(ms convert -limit thread 1 "$tmp/big.mpc" -filter Triangle -resize '1000x5000!' null:)"

echo "Dithering (2000x1500):"
row "DoColorDither, 256-colour palette" "$(ours "$tmp/mid.ppm" dither "$tmp/pal.ppm")" \
  "$(ms convert -limit thread 1 "$tmp/mid.mpc" -dither FloydSteinberg -remap "$tmp/pal.ppm" null:)"
row "Do332ColorDither, 3-3-2 cube" "$(ours "$tmp/mid.ppm" dither332)" \
  "$(ms convert -limit thread 1 "$tmp/mid.mpc" -dither FloydSteinberg -remap "$tmp/332.ppm" null:)"

echo "Dither quality: PSNR against the original, both blurred (sigma 1):"
im "$tmp/mid.ppm" -gaussian-blur 0x1 "$tmp/ref.ppm"
psnr() {  # label picture
  im "$2" -gaussian-blur 0x1 "$tmp/blur.ppm"
  printf "  %-46s %s dB\n" "$1" "$(compare -metric PSNR "$tmp/ref.ppm" "$tmp/blur.ppm" null: 2>&1 || true)"
}
"$build/viewer/qz" --convert -dither "$tmp/pal.ppm" "$tmp/mid.ppm" "$tmp/q1.ppm"
"$build/viewer/qz" --convert -dither332 "$tmp/mid.ppm" "$tmp/q2.ppm"
im "$tmp/mid.ppm" -dither FloydSteinberg -remap "$tmp/pal.ppm" "$tmp/m1.ppm"
im "$tmp/mid.ppm" +dither -remap "$tmp/pal.ppm" "$tmp/m2.ppm"
im "$tmp/mid.ppm" -dither FloydSteinberg -colors 256 "$tmp/m3.ppm"
im "$tmp/mid.ppm" -dither FloydSteinberg -remap "$tmp/332.ppm" "$tmp/m4.ppm"
im "$tmp/mid.ppm" +dither -remap "$tmp/332.ppm" "$tmp/m5.ppm"
psnr "qz DoColorDither, palette" "$tmp/q1.ppm"
psnr "ImageMagick -dither FloydSteinberg -remap" "$tmp/m1.ppm"
psnr "ImageMagick +dither -remap" "$tmp/m2.ppm"
psnr "ImageMagick -dither FloydSteinberg -colors 256" "$tmp/m3.ppm"
psnr "qz Do332ColorDither" "$tmp/q2.ppm"
psnr "ImageMagick -dither FloydSteinberg -remap 3-3-2" "$tmp/m4.ppm"
psnr "ImageMagick +dither -remap 3-3-2" "$tmp/m5.ppm"
