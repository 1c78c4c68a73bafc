#!/bin/sh
# What the colour editor shows is what is saved: preset 3 (Meta-3 on the
# picture window) on a 24-bit and on a colour-mapped picture, then the
# picture saved through the file dialog as PPM, PNG and WebP (lossless,
# no further dialog), and through the JPEG and PostScript dialogs. Each
# file equals what the batch conversion `qz --convert IN OUT --adjust
# preset3.txt` writes for the same format: PPM, PNG and WebP pixel for
# pixel (WebP decoded by dwebp), JPEG decoded by djpeg, PostScript rendered
# by Ghostscript. The preset's text is written out here, from the curves
# the editor's preset 3 holds.
#   qz-gamsave.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$(readlink -f "$1") XBELLS=$2 fx=$(readlink -f "$3") depth=$4
. "$(dirname "$0")/qz-drive.sh"
export HOME="$T"
mkdir "$T/pics"
cd "$T/pics" || exit 1
cp "$fx/src/photo120x80.ppm" p24.ppm
cp "$fx/gif/pal100_30x20.87a.gif" p8.gif

{
  printf 'qz.default.huemap%d: %3d %3d  CW %3d %3d  CW\n' 1 0 60 0 60 2 60 120 60 120 3 120 180 120 180 \
    4 180 240 180 240 5 240 300 240 300 6 300 0 300 0
  printf 'qz.default.whtmap:  0 0 0\nqz.default.satval:  0\n'
  echo "qz.default.igraf: S 4 : 0,0 : 64,64 : 192,192 : 255,255"
  echo "qz.default.rgraf: S 4 : 0,0 : 105,0 : 155,140 : 255,255"
  echo "qz.default.ggraf: S 5 : 0,0 : 57,135 : 127,255 : 198,135 : 255,0"
  echo "qz.default.bgraf: S 4 : 0,255 : 100,140 : 150,0 : 255,0"
} >p3.txt

# Pixels of a picture file as plain PPM (P6, maxval 255).
pixels() {
  case "$1" in
    *.jpg) djpeg -pnm "$1" ;;
    *.webp) dwebp -quiet -ppm -o - "$1" ;;
    *.ps) gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile=- "$1" ;;
    *) anytopnm "$1" 2>/dev/null | pnmtopnm -plain 2>/dev/null | pnmtopnm 2>/dev/null | pamtopnm ;;
  esac
}
same_as_batch() {
  _in=$1 _got=$2
  _want=batch-${_got#*-}
  "$QZ" --convert "$_in" "$_want" --adjust p3.txt || fail "$_got: qz --convert --adjust failed"
  pixels "$_want" >want.pnm 2>/dev/null || fail "$_want: not decoded"
  pixels "$_got" >got.pnm 2>/dev/null || fail "$_got: not decoded"
  [ -s want.pnm ] || fail "$_want: nothing decoded"
  cmp -s got.pnm want.pnm ||
    fail "$_got differs from the batch result ($(compare -metric AE got.pnm want.pnm null: 2>&1) pixels)"
  # And the edit did change the picture (else the test proves nothing).
  "$QZ" --convert "$_in" "plain-${_got#*-}" || fail "$_got: plain conversion failed"
  pixels "plain-${_got#*-}" >plain.pnm 2>/dev/null
  cmp -s plain.pnm want.pnm && fail "$_got: preset 3 changed nothing"
  return 0
}

for pic in p24.ppm p8.gif; do
  k=${pic%.*}
  start_qz "$pic"
  n=$(count "^DBGEVT: gam button 3\$")
  key alt+3
  [ "$(count "^DBGEVT: gam button 3\$")" -gt "$n" ] || fail "$pic: Meta-3 did not press preset 3"
  sync_qz || fail "$pic: qz did not answer after Meta-3"
  # (generous waits: the sanitizer build on a busy machine is slow)
  for fmt in ppm png webp; do
    name_to_save "$k-s.$fmt"
    _f=$k-s.$fmt
    until_ok '[ -s "$_f" ] && [ -z "$(visible "qz save")" ]' 200 || fail "$pic: no $_f"
    same_as_batch "$pic" "$k-s.$fmt"
  done
  save_dialog "$k-s.jpg" "qz jpeg"
  xdotool mousemove --window "$fdlg" 300 100 key --window 0 Return
  until_ok '[ -s "$k-s.jpg" ] && [ -z "$(visible "qz jpeg")" ]' 200 || fail "$pic: no $k-s.jpg"
  same_as_batch "$pic" "$k-s.jpg"
  save_dialog "$k-s.ps" "qz postscript"
  xdotool mousemove --window "$fdlg" 300 300 key --window 0 Return
  until_ok '[ -s "$k-s.ps" ] && [ -z "$(visible "qz postscript")" ]' 200 || fail "$pic: no $k-s.ps"
  same_as_batch "$pic" "$k-s.ps"
  key_nowait q
  wait_exit
  [ "$status" = 0 ] || fail "$pic: exit status $status"
done
echo "ok: saved pictures carry the colour edits at depth $depth"
