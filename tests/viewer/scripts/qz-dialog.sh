#!/bin/sh
# The load and save dialog reached through qz's own keys: Ctrl-L opens it
# in load mode, a typed name and Return load that file (request code -5);
# Ctrl-S opens it in save mode and Return writes the picture shown, which
# netpbm reads back equal to the file it came from.
#   qz-dialog.sh QZ XBELLS FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3
. "$(dirname "$0")/qz-drive.sh"

# Names without capitals or blanks, so typing needs no Shift.
mkdir "$T/pics"
cp "$fx/pnm/grad50x37.p6.ppm" "$T/pics/grad.ppm"
cp "$fx/gif/bits21x13.87a.gif" "$T/pics/bits.gif"
cd "$T/pics" || exit 1

# The dialog takes key presses only: these wait for qz to have handled
# them. typein WINDOW TEXT types TEXT, dkey WINDOW KEYS... sends KEYS, with
# the pointer in the dialog.
presses() { count "^DBGEVT: KeyPress dirW"; }
typein() {
  _want=$(($(presses) + ${#2}))
  xdotool mousemove --window "$1" 5 5
  xdotool type --window 0 --delay 5 "$2"
  until_ok '[ "$(presses)" -ge $_want ]' 50 || fail "typing '$2': not handled"
}
dkey() {
  _w=$1
  shift
  _want=$(($(presses) + $#))
  xdotool mousemove --window "$_w" 5 5
  xdotool key --window 0 "$@"
  until_ok '[ "$(presses)" -ge $_want ]' 50 || fail "keys $* in the dialog: not handled"
}
dialog() { timeout 5 xdotool search --name "^$1\$" | head -n 1; }

# save_as NAME: Ctrl-S, NAME typed over the name field, Return; waits for
# the file.
save_as() {
  _name=$1
  key_nowait ctrl+s
  until_ok '[ -n "$(dialog "qz save")" ]' 50 || fail "Ctrl-S: no save dialog"
  _dlg=$(dialog "qz save")
  dkey $_dlg ctrl+u
  typein "$_dlg" "$_name"
  dkey $_dlg Return
  until_ok '[ -s "$_name" ]' 50 || fail "save: no $_name written"
}
magic() { head -c "$2" "$1"; }

start_qz bits.gif
[ "$(size_of $win)" = 21x13 ] || fail "first picture: window $(size_of $win)"

# ---- a name's suffix picks the format the file is written in: a GIF
# picture saved as .ppm is a PBM-family file with the same pixels.
save_as bits.ppm
magic bits.ppm 1 | grep -q P || fail "bits.ppm: written as $(file -b bits.ppm)"
anytopnm bits.ppm 2>/dev/null | ppmtoppm >"$T/bits.pnm"
anytopnm bits.gif 2>/dev/null | ppmtoppm >"$T/bits0.pnm"
cmp -s "$T/bits.pnm" "$T/bits0.pnm" || fail "bits.ppm: other pixels than bits.gif"
rm bits.ppm

# ---- Ctrl-L, a name, Return: the file loads through code -5.
key_nowait ctrl+l
until_ok '[ -n "$(dialog "qz load")" ]' 50 || fail "Ctrl-L: no load dialog"
dlg=$(dialog "qz load")
dkey $dlg ctrl+u
typein "$dlg" grad.ppm
dkey $dlg Return
wait_code -5 || fail "Return in the load dialog: no code -5"
until_ok '[ "$(size_of $win)" = 50x37 ]' 50 || fail "loaded through the dialog: window $(size_of $win)"

# ---- Ctrl-S, a new name, Return: the picture is written, full colour, in
# the format it was read in.
key_nowait ctrl+s
until_ok '[ -n "$(dialog "qz save")" ]' 50 || fail "Ctrl-S: no save dialog"
dlg=$(dialog "qz save")
dkey $dlg ctrl+u
typein "$dlg" copy.ppm
dkey $dlg Return
until_ok '[ -s copy.ppm ] && pamtopnm <copy.ppm >"$T/copy.pnm" 2>/dev/null' 50 || fail "save: no copy.ppm written"
pamtopnm <grad.ppm >"$T/orig.pnm"
cmp -s "$T/copy.pnm" "$T/orig.pnm" || fail "save: copy.ppm differs from the picture"
ls -A | grep -v -x -e grad.ppm -e bits.gif -e copy.ppm && fail "save left a stray file"

# ---- the PPM picture saved as .gif is a GIF; an unknown suffix keeps the
# menu's format (now GIF).
save_as pic.gif
[ "$(magic pic.gif 6)" = GIF87a ] || [ "$(magic pic.gif 6)" = GIF89a ] || fail "pic.gif: written as $(file -b pic.gif)"
# (1301 colours: the GIF holds the picture reduced to 256)
giftopnm pic.gif | pamfile | grep -q "50 by 37" || fail "pic.gif: not the 50x37 picture"
save_as pic.dat
[ "$(magic pic.dat 3)" = GIF ] || fail "pic.dat: written as $(file -b pic.dat), not in the menu's format"

key_nowait q
wait_code -1 || fail "q: no code -1"
wait_exit; [ "$status" = 0 ] || fail "q: exit status $status"
echo "qz-dialog: ok"
