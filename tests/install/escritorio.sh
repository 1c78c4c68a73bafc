#!/bin/sh
# qz's desktop entry: desktop-file-validate passes, every MimeType it
# offers is a type shared-mime-info knows, and qz reads a file of each (a
# row of the table below; a type without a row fails, so the list cannot
# promise a format qz does not read).
#   escritorio.sh DESKTOP_FILE QZ_BINARY SOURCE_DIR
set -eu
desktop=$1
qz=$2
src=$3
T=$(mktemp -d "${TMPDIR:-/tmp}/escritorio.XXXXXX")
trap 'rm -rf "$T"' EXIT
falla() { echo "FALLO: $*" >&2; exit 1; }

out=$(desktop-file-validate "$desktop" 2>&1) || falla "desktop-file-validate: $out"
[ -z "$out" ] || falla "desktop-file-validate says: $out"

f=$src/tests/fixtures/images
# An EPS from qz's own writer, read back through Ghostscript.
"$qz" --convert "$f/pnm/grad50x37.p6.ppm" "$T/grad.eps" || falla "writing an EPS"
muestra() {
  case $1 in
    image/bmp) echo "$f/bmp/c16_24x14.win4.bmp" ;;
    image/gif) echo "$f/gif/bits21x13.87a.gif" ;;
    image/jpeg) echo "$f/jpeg/grad50x37.q75.jpg" ;;
    image/png) echo "$f/png/pal8.pal100_30x20.png" ;;
    image/tiff) echo "$f/tiff/cmyk8.lzw.photo60x40.tif" ;;
    image/webp) echo "$f/webp/lossless-alpha.photo60x40.webp" ;;
    image/x-portable-anymap|image/x-portable-pixmap) echo "$f/pnm/grad50x37.p6.ppm" ;;
    image/x-portable-bitmap) echo "$f/pnm/bits21x13.p4.pbm" ;;
    image/x-portable-graymap) echo "$f/pnm/grey19x11.p5.pgm" ;;
    image/x-xbitmap) echo "$f/xbm/bits21x13.xbm" ;;
    image/x-xpixmap) echo "$f/xpm/c16_24x14.xpm" ;;
    image/x-sun-raster) echo "$f/sun/grad50x37.im-rgb24.ras" ;;
    image/x-tga) echo "$f/tga/grad50x37.bottomup.tga" ;;
    image/vnd.zbrush.pcx) echo "$f/pcx/c16_24x14.4planes.pcx" ;;
    image/x-xwindowdump) echo "$f/xwd/grad50x37.directcolor32.xwd" ;;
    image/x-sgi) echo "$f/sgi/grad50x37.rle.rgb" ;;
    application/fits) echo "$f/fits/grey19x11.bitpix8.fits" ;;
    image/x-ilbm) echo "$f/ilbm/c16_24x14.byterun1.iff" ;;
    application/postscript) echo "$f/gs/doc3.ps" ;;
    image/x-eps) echo "$T/grad.eps" ;;
    application/pdf) echo "$f/gs/doc3.pdf" ;;
    *) echo "" ;;
  esac
}

mime=/usr/share/mime/packages/freedesktop.org.xml
[ -f "$mime" ] || falla "$mime is missing (shared-mime-info)"
tipos=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' ')
[ -n "$tipos" ] || falla "no MimeType= line"
n=0
for t in $tipos; do
  grep -q "<mime-type type=\"$t\"" "$mime" || falla "$t is not a type of shared-mime-info"
  m=$(muestra "$t")
  [ -n "$m" ] || falla "$t has no sample file in this test"
  "$qz" --convert "$m" "$T/x.ppm" 2>"$T/err" || falla "qz does not read $t ($m): $(cat "$T/err")"
  [ -s "$T/x.ppm" ] || falla "qz wrote nothing for $t"
  n=$((n + 1))
done
echo "escritorio: valid; qz reads all $n MimeType= types"
