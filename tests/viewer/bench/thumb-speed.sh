#!/bin/sh
# Thumbnail speed: qz --update-icons against ImageMagick's
# mogrify -thumbnail 80x60 on 200 pictures of 1024x768 (100 PPM, 100 GIF).
# Prints CPU times, the ratio ImageMagick / qz (goal: at least 1), the time of
# a second update with nothing to do (goal: under 5 % of the first) and the
# peak memories (ours must not grow with the number of files).
#   tests/viewer/bench/thumb-speed.sh [BUILD_DIR]     (default: build)
set -eu
. "$(dirname "$0")/setup.sh"

mkdir "$tmp/pics" "$tmp/few"
photo 1024 768 "$tmp/base.ppm"
convert "$tmp/base.ppm" -colors 256 "$tmp/base.gif"
# copies N DIR: N PPM and N GIF pictures in DIR.
copies() {
  _i=0
  while [ $_i -lt "$1" ]; do
    cp "$tmp/base.ppm" "$2/p$_i.ppm"
    cp "$tmp/base.gif" "$2/g$_i.gif"
    _i=$((_i + 1))
  done
}
copies 100 "$tmp/pics"
copies 10 "$tmp/few"
echo "pictures: 200 of 1024x768 (100 PPM, 100 GIF)"

set -- $(measure sh -c "rm -rf '$tmp/pics/.qzpics' && '$qz' --update-icons '$tmp/pics'")
qz_ms=$1 qz_kb=$2
set -- $(measure sh -c "rm -rf '$tmp/out' && mkdir '$tmp/out' && mogrify -thumbnail 80x60 -path '$tmp/out' '$tmp'/pics/*.ppm '$tmp'/pics/*.gif")
im_ms=$1 im_kb=$2
"$qz" --update-icons "$tmp/pics" >/dev/null
set -- $(measure "$qz" --update-icons "$tmp/pics")
again_ms=$1
set -- $(measure sh -c "rm -rf '$tmp/few/.qzpics' && '$qz' --update-icons '$tmp/few'")
few_kb=$2

echo "CPU time, best of 3:"
echo "  qz --update-icons (200 new thumbnails):   $qz_ms ms"
echo "  mogrify -thumbnail 80x60:                 $im_ms ms"
echo "  qz --update-icons again (nothing to do):  $again_ms ms"
awk -v q="$qz_ms" -v m="$im_ms" -v a="$again_ms" 'BEGIN {
  printf "ratio: ImageMagick / qz = %.2f   second update / first = %.1f %%\n", m / q, 100 * a / q }'
echo "peak memory: qz $qz_kb KB (20 pictures: $few_kb KB), mogrify $im_kb KB"
