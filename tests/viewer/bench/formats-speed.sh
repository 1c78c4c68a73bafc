#!/bin/sh
# Reading and writing speed and peak memory of the viewer's XPM, FITS, ILBM,
# Utah RLE and VICAR code against ImageMagick and netpbm, on a 4000x3000
# photo-like picture. Prints CPU time (best of 3) and peak resident memory
# of each command, and the ratios peer / qz.
#   tests/viewer/bench/formats-speed.sh [BUILD_DIR]     (default: build)
set -eu
. "$(dirname "$0")/setup.sh"

# Smooth areas and noise, like a photograph.
photo 4000 3000 "$tmp/big.ppm" -depth 8
convert "$tmp/big.ppm" -colors 256 "$tmp/big256.ppm"
ppmtoxpm "$tmp/big256.ppm" > "$tmp/big.xpm" 2>/dev/null   # two characters a pixel
convert "$tmp/big.ppm" -colorspace gray -depth 16 "fits:$tmp/big.fits"
ppmtoilbm -24force "$tmp/big.ppm" > "$tmp/big.iff" 2>/dev/null
pnmtorle "$tmp/big.ppm" > "$tmp/big.rle"
convert "$tmp/big.ppm" -colorspace gray "vicar:$tmp/big.vicar"

# "CPU_MS PEAK_KB" of a command: CPU time best of 3, the largest peak.
measure() {
  python3 - "$@" <<'PY'
import os, resource, subprocess, sys
best, peak = None, 0
for _ in range(3):
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1); os.dup2(fd, 2)
        os.execvp(sys.argv[1], sys.argv[1:])
    _, status, ru = os.wait4(pid, 0)
    if status != 0:
        print("FAILED", file=sys.stderr); sys.exit(1)
    t = (ru.ru_utime + ru.ru_stime) * 1000
    best = t if best is None else min(best, t)
    peak = max(peak, ru.ru_maxrss)
print(round(best), peak)
PY
}

row() {  # row LABEL -- QZ_COMMAND... -- PEER_NAME PEER_COMMAND ...
  label=$1; shift
  ours=$(measure sh -c "$1")
  printf '%-26s qz %6s ms %7s KB' "$label" $ours
  shift
  while [ $# -ge 2 ]; do
    theirs=$(measure sh -c "$2")
    printf ' | %s %6s ms %7s KB (x%s)' "$1" $theirs \
      "$(echo "$theirs $ours" | awk '{ printf "%.2f", $1 / $3 }')"
    shift 2
  done
  echo
}

echo "picture 4000x3000; CPU time best of 3, peak RSS; (xN) = peer CPU / qz CPU"
row "read XPM (2 chars)" "$qz --convert $tmp/big.xpm /dev/null" \
  ImageMagick "convert xpm:$tmp/big.xpm ppm:/dev/null" netpbm "xpmtoppm $tmp/big.xpm > /dev/null"
row "read FITS 16-bit" "$qz --convert $tmp/big.fits /dev/null" \
  ImageMagick "convert fits:$tmp/big.fits ppm:/dev/null" netpbm "fitstopnm $tmp/big.fits > /dev/null"
row "read ILBM 24 planes" "$qz --convert $tmp/big.iff /dev/null" \
  netpbm "ilbmtoppm $tmp/big.iff > /dev/null"
row "read Utah RLE" "$qz --convert $tmp/big.rle /dev/null" \
  ImageMagick "convert rle:$tmp/big.rle ppm:/dev/null" netpbm "rletopnm $tmp/big.rle > /dev/null"
row "read VICAR" "$qz --convert $tmp/big.vicar /dev/null" \
  ImageMagick "convert vicar:$tmp/big.vicar ppm:/dev/null"
row "write XPM (8-bit)" "$qz --convert $tmp/big256.ppm $tmp/o.xpm" \
  ImageMagick "convert $tmp/big256.ppm xpm:$tmp/o2.xpm" netpbm "ppmtoxpm $tmp/big256.ppm > $tmp/o3.xpm"
row "write FITS" "$qz --convert $tmp/big.ppm $tmp/o.fits" \
  ImageMagick "convert $tmp/big.ppm -colorspace gray -depth 8 fits:$tmp/o2.fits" \
  netpbm "ppmtopgm $tmp/big.ppm | pnmtofits > $tmp/o3.fits"
