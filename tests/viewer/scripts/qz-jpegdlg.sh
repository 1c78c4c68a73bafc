#!/bin/sh
# The JPEG save dialog, driven as a user would: Ctrl-S, a name ending in
# .jpg, Return: the dialog comes up (title, class, size); the Quality dial
# stepped down to 30 by its page button, Ok: the file decodes exactly as
# cjpeg -baseline -quality 30 of the same picture decodes. Escape cancels
# and writes nothing; keys for other windows ring the bell; a save that
# meets the file size limit or /dev/full says so and leaves the old file
# whole. A 24-bit (PPM) and a colour-mapped (GIF) picture.
#   qz-jpegdlg.sh QZ XBELLS FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3
. "$(dirname "$0")/qz-drive.sh"

mkdir "$T/pics"
cd "$T/pics" || exit 1
cp "$fx/pnm/grad50x37.p6.ppm" p24.ppm
cp "$fx/gif/pal100_30x20.87a.gif" p8.gif
giftopnm p8.gif >p8.ppm 2>/dev/null || fail "giftopnm"
start_bells

# The JPEG dialog for name $1 (jdlg).
open_jpeg() {
  save_dialog "$1" "qz jpeg"
  jdlg=$fdlg
}

for pic in p24.ppm p8.gif; do
  ref=${pic%.*}.ppm
  start_qz "$pic"
  out=${pic%.*}-q30.jpg
  open_jpeg "$out"
  [ "$(size_of "$jdlg")" = 400x200 ] || fail "$pic: dialog size $(size_of "$jdlg")"
  xprop -id "$jdlg" WM_CLASS | grep -q '"QZjpeg"' || fail "$pic: class $(xprop -id "$jdlg" WM_CLASS)"
  # Nothing written before Ok.
  [ -e "$out" ] && fail "$pic: $out written before Ok"
  # The Quality dial (at 10,10 with a 1-pixel border) has its page-down
  # button 4..18 x 86..96 inside: nine presses take 75 to 30.
  for i in 1 2 3 4 5 6 7 8 9; do click_in "$jdlg" 21 101; done
  # A key for the picture window is refused with the bell.
  b0=$(bells)
  # (the control window's far corner: the screen's, never under a dialog)
  set -- $(size_of "$ctrl" | tr x ' ')
  xdotool mousemove --window "$ctrl" $(($1 - 3)) $(($2 - 3)) key --window 0 n
  [ "$(wait_bells $((b0 + 1)))" -eq $((b0 + 1)) ] || fail "$pic: key in another window: $(($(bells) - b0)) bells"
  xdotool mousemove --window "$jdlg" 300 100 key --window 0 Return
  until_ok '[ -s "$out" ] && [ -z "$(visible "qz jpeg")" ] && [ -z "$(visible "qz save")" ]' 50 ||
    fail "$pic: Ok wrote no $out or left a dialog up"
  grep -q "DBGJPEG: save '.*/$out' quality 30 smoothing 0" "$T/err" || fail "$pic: not saved at quality 30"
  djpeg -pnm "$out" >got.ppm 2>/dev/null || fail "$pic: djpeg cannot decode $out"
  cjpeg -baseline -quality 30 "$ref" >peer.jpg && djpeg -pnm peer.jpg >want.ppm || fail "peer"
  cmp -s got.ppm want.ppm ||
    fail "$pic: decodes unlike cjpeg -quality 30 ($(compare -metric AE got.ppm want.ppm null: 2>&1) pixels differ)"

  # Escape: the dialog goes, nothing is written, the save dialog stays.
  open_jpeg cancelled.jpg
  xdotool mousemove --window "$jdlg" 300 100 key --window 0 Escape
  until_ok '[ -z "$(visible "qz jpeg")" ]' 50 || fail "$pic: Escape left the dialog up"
  sync_qz || fail "$pic: qz did not answer after Escape"
  [ -e cancelled.jpg ] && fail "$pic: Cancel wrote cancelled.jpg"
  [ -n "$(visible "qz save")" ] || fail "$pic: Cancel closed the save dialog"
  xdotool mousemove --window "$(visible "qz save")" 5 5 key --window 0 Escape
  until_ok '[ -z "$(visible "qz save")" ]' 50 || fail "$pic: the save dialog stayed up"
  key_nowait q
  wait_exit; [ "$status" = 0 ] || fail "$pic: exit status $status"
done

# ---- failures. Under a 1 KB file size limit the JPEG cannot be written:
# the notice says so (Return), and the old file is whole.
printf 'old file\n' >keep.jpg
start_qz_limited 1 p24.ppm
open_jpeg keep.jpg
xdotool mousemove --window "$jdlg" 300 100 key --window 0 Return
refuse_write keep.jpg "qz jpeg"
xdotool mousemove --window "$jdlg" 300 100 key --window 0 Escape
until_ok '[ -z "$(visible "qz jpeg")" ]' 50 || fail "limit: Escape"
key_nowait Escape
stop_qz
echo "qz-jpegdlg: ok"
