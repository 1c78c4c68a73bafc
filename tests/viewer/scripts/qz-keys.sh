#!/bin/sh
# qz's keys and control-window buttons, one table each, every row started
# afresh: keys (or a click) -> what they must do. A row may answer the
# dialogs it opens (one stage per dialog, stages split by "/", typed with
# the pointer in the dialog) and says how many bells it rings (a greyed
# item or a refusal rings one; anything else none). Keys whose unit is
# still a stand-in only have to leave qz running and quiet.
#   qz-keys.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3 depth=$4
. "$(dirname "$0")/qz-drive.sh"
# A clipboard of its own: none at all.
export HOME="$T"

# Pictures: G the 24-bit gradient, E an 8-bit one, F a three-page FITS
# document, B the gradient framed 5 pixels wide in red (AutoCrop cuts it),
# D a copy of G to delete.
G=$fx/pnm/grad50x37.p6.ppm
D=$T/victim.ppm
E=$fx/gif/pal100_30x20.87a.gif
F=$fx/fits/grad50x37.bitpix8-3planes.fits
B=$T/framed.ppm
ppmmake red 60 47 | pnmpaste "$G" 5 5 >"$B"
pamtopnm <"$G" >"$T/orig.ppm"
start_bells

# ---- what a row may ask for (each is retried until it holds, bounded)
code() { grep -q "request code $1\$" "$T/err"; }
nocode() { ! grep -q "request code" "$T/err"; }
size() { [ "$(size_of "$win")" = "$1" ]; }
# Info line N reads TEXT (the trace of SetISTR).
line() { grep -qF "SetISTR($1, $2)" "$T/err"; }
noline() { ! grep -qF "SetISTR($1, $2" "$T/err"; }
# A prompt of the event unit showed TEXT.
prompt() { grep -qxF "DBGEVT: prompt $1" "$T/err"; }
# The display picture was last made in mode N (0 raw, 1 dithered, 2 smooth).
epic() { [ "$(grep '^GenerateEpic(' "$T/err" | tail -n 1 | sed 's/.*epicode=//')" = "$1" ]; }
viewable() { _v=$(timeout 5 xdotool search --name "^$1\$" | head -n 1) && [ -n "$_v" ] && xwininfo -id "$_v" | grep -q IsViewable; }
up() { viewable "$1"; }
down() { ! viewable "$1"; }
# The window shows the picture: peak signal to noise against the original
# at least 30 dB at depth 24, 20 at depth 8 (where a 24-bit picture shows
# dithered at 22); a blank or garbled window is far below.
looks() {
  set -- 30
  [ "$depth" = 8 ] && set -- 20
  readback "$win" "$T/now.ppm" || return 1
  _db=$(pnmpsnr "$T/orig.ppm" "$T/now.ppm" 2>&1 | awk '$2 == "Y:" {print /no difference/ ? 99 : int($3)}')
  [ -n "$_db" ] && [ "$_db" -ge "$1" ]
}
gone() { [ ! -e "$1" ]; }

pops() { count "^DBGEVT: MapNotify <other>"; }
dialog_up() { _d=$(timeout 5 xdotool search --onlyvisible --class QZconfirm | head -n 1) && [ -n "$_d" ]; }
# answer STAGES: for each "/"-separated stage, waits for one more dialog to
# map (counted from $pops0, taken before the row's input) and types the
# stage's keys into it, or clicks at click:X,Y; then waits for it to go.
answer() {
  _stages=$1 _maps=$pops0
  while [ -n "$_stages" ]; do
    _st=${_stages%%/*}
    case "$_stages" in */*) _stages=${_stages#*/} ;; *) _stages= ;; esac
    _maps=$((_maps + 1))
    until_ok '[ "$(pops)" -ge $_maps ] && dialog_up' 50 || fail "$row: dialog $_maps did not show"
    xdotool mousemove --window "$_d" 5 5
    for _t in $_st; do
      case "$_t" in
        click:*) xdotool mousemove --window "$_d" $(echo "${_t#click:}" | tr , ' ') click 1 ;;
        *) xdotool key --window 0 "$_t" ;;
      esac
    done
  done
  until_ok '! dialog_up' 50 || fail "$row: a dialog stayed up"
}

# press KEYS: each key with the pointer in the picture window (a crop may
# have moved it), handled before the next is sent unless it opened a
# dialog.
press() {
  for _k in "$@"; do
    xdotool mousemove --window "$win" 1 1 key --window 0 "$_k"
    dialog_up || sync_qz || fail "$row: $_k not handled"
  done
}

# finish PICTURE KEYS ANSWERS BELLS CHECK: after the row's keys, the
# dialogs answered, the bells counted and CHECK holding; qz still alive.
finish() {
  [ -n "$3" ] && answer "$3"
  sync_qz || fail "$row: qz does not answer"
  until_ok "$5" 50 || fail "$row: '$5' does not hold"
  _b=$(wait_bells $((b0 + $4)))
  [ "$_b" -eq $((b0 + $4)) ] || fail "$row: $((_b - b0)) bells, want $4"
  alive || fail "$row: qz ended"
  stop_qz
}

# start PICTURES: qz on the files the names stand for (D is made afresh).
start() {
  cp "$G" "$D"
  _files=
  for _p in "$@"; do eval "_files=\"\$_files \$$_p\""; done
  start_qz $_files
}

# ---- keys: pictures | keys | dialog answers | bells | check
while IFS='|' read -r pics keys ans nb check; do
  [ -z "$pics" ] && continue
  case "$pics" in \#*) continue ;; esac
  row="keys '$keys'"
  start $pics
  b0=$(bells) pops0=$(pops)
  press $keys
  finish "$pics" "$keys" "$ans" "$nb" "$check"
done <<'TABLE'
# Crop is greyed without a selection (the bell); AutoCrop cuts the frame,
# UnCrop puts it back.
G|c||1|size 50x37
B|C||0|size 50x37
B|C u||0|size 60x47
# UnCrop is greyed while nothing is cropped: the bell.
G|u||1|size 50x37
B|C u u||1|size 60x47
G|A|Escape|0|prompt "Enter string to be placed on image."
# Display modes: Raw is greyed while the picture is raw, Dithered without
# a colour map (24 bits); Smooth and back are not.
G|r||1|epic 0
G|d||1|epic 0
G|s||0|epic 2
G|s s||0|epic 2
G|s r||0|epic 0
E|d||0|epic 1
E|d d r||0|epic 0
# Set Size, Re-Aspect (after Double and 4x3).
G|S|ctrl+u 2 0 0 space x space 5 0 percent Return|0|size 200x18
G|greater 4||0|size 100x75
G|greater 4 a||0|size 100x74
# The window menu: browser and colour editor are stand-ins; info, comments,
# text view and about windows.
G|V ctrl+v e||0|true
G|i||0|down "qz info"
G|i i||0|up "qz info"
G|ctrl+c||0|up "Image Comments"
G|ctrl+a||0|up "About QZ"
G|ctrl+t||0|up "File: 'grad50x37.p6.ppm'"
# Colour editor buttons (stand-in), grab (stand-in), print prompt.
G|R N H ctrl+g||0|nocode
G|ctrl+p|Escape|0|prompt "Print:  Enter a command that will read a PostScript file from stdin and print it to the desired printer.\n\n(e.g., 'lpr -Pname' on Unix systems)"
# Keypad Enter loads the selected entry.
G|KP_Enter||0|code 0
# Pages of a three-page document: -13 back, -14 on, the page prompt.
F|Prior||0|code -13
F|Next||0|code -14
F|shift+Up||0|code -13
F|shift+Down||0|code -14
F|p|Return|0|prompt "Go to page number...   (1-3)" && code -13
F|p|ctrl+u 7 Return/Escape|1|nocode
F|p|ctrl+u 0 Return/ctrl+u 3 Return|1|code -13
# Meta: colour-editor presets, Reset, Apply (stand-ins); Copy, Cut and
# Clear without a selection and Paste without a clipboard ring the bell.
G|alt+1 alt+2 alt+3 alt+4 alt+r alt+0 alt+a||0|nocode
G|alt+c alt+x alt+v alt+d||4|nocode
# Meta: the algorithms, prompts answered or cancelled.
G|alt+s|5 0 Return|0|line 0 "Sharpening image by factor of 50%..."
G|alt+s|Escape|0|noline 0 "Sharpening"
G|alt+e||0|line 0 "Doing edge detection..."
G|alt+m||0|line 0 "Doing cheesy embossing effect..."
G|alt+o||0|line 0 "Doing oilpaint effect..."
G|alt+k|3 Return|0|line 0 "DeSpeckling image with 3x3 convolution mask..."
G|alt+k|Escape|0|noline 0 "DeSpeckling"
G|alt+p|4 Return|0|line 0 "Pixelizing image with 4x4 cells..."
G|alt+p|Escape|0|noline 0 "Pixelizing"
G|alt+shift+s|3 Return|0|line 0 "Spreading image by 3 pixels..."
G|alt+shift+s|Escape|0|noline 0 "Spreading"
G|alt+t|3 0 Return|0|line 0 "Rotating image by 30 degrees (clear)..."
G|alt+t|Escape|0|noline 0 "Rotating"
G|alt+shift+t|3 0 Return|0|line 0 "Rotating image by 30 degrees (copy)..."
G|ctrl+alt+t|3 0 Return|0|line 0 "Rotating image by 30 degrees (copy)..."
# Blend needs a selection.
G|alt+shift+b||1|noline 0 "Blending"
# 8-bit mode and back (the once-only warning answered): still the picture.
G|alt+8||0|looks
G|alt+8 alt+8|Return|0|looks
TABLE

# ---- control-window buttons, clicked: pictures | x,y... | answers | bells | check
while IFS='|' read -r pics clicks ans nb check; do
  [ -z "$pics" ] && continue
  case "$pics" in \#*) continue ;; esac
  row="click '$clicks'"
  start $pics
  b0=$(bells) pops0=$(pops)
  for _c in $clicks; do
    _presses=$(count "^DBGEVT: ButtonPress ctrlW")
    xdotool mousemove --window "$ctrl" ${_c%,*} ${_c#*,} click 1
    until_ok '[ "$(count "^DBGEVT: ButtonPress ctrlW")" -gt $_presses ]' 50 || fail "$row: no press at $_c"
    dialog_up || sync_qz || fail "$row: $_c not handled"
  done
  finish "$pics" "$clicks" "$ans" "$nb" "$check"
done <<'TABLE'
# 4 Delete, confirmed: -8, the file is gone, the next one shows.
D G|398,162|d|0|code -8 && gone "$D"
# 5 Print: its prompt, cancelled.
G|398,187|Escape|0|prompt "Print:  Enter a command that will read a PostScript file from stdin and print it to the desired printer.\n\n(e.g., 'lpr -Pname' on Unix systems)"
# 6-9 Copy, Cut, Clear greyed without a selection, Paste rings the bell
# without a clipboard; 10 Grab (a stand-in).
G|21,302 57,302 93,302 129,302 255,302||1|nocode
# 11, 12: 10% larger, smaller.
G|165,302||0|size 55x40
G|201,302||0|size 45x33
# 17 Pad to the screen's size in red: -15.
G|165,330|click:183,119 r e d Return|0|code -15
# 18 Annotate: its prompt, cancelled.
G|201,330|Escape|0|prompt "Enter string to be placed on image."
# 19 Crop (greyed without a selection), 21 AutoCrop, 20 UnCrop.
G|328,302||0|size 50x37
B|255,330||0|size 50x37
B|255,330 401,302||0|size 60x47
# 22 About, 24 the logo (-7).
G|328,330||0|up "About QZ"
G|55,26||0|code -7
TABLE

# ---- the file dialog in load mode: a double click on a file in its list
# chooses it (-5) and qz shows it. The list holds ".." and a.ppm.
row="double click in the load dialog"
mkdir "$T/pics"
cp "$G" "$T/pics/a.ppm"
cd "$T/pics" || fail "no scratch folder"
start E
press ctrl+l
until_ok 'viewable "qz load"' 50 || fail "$row: Ctrl-L opened no dialog"
dlg=$(timeout 5 xdotool search --name '^qz load$' | head -n 1)
xdotool mousemove --window "$dlg" 60 $((35 + 3 * ${ROWH:-16} / 2)) click --repeat 2 --delay 80 1
wait_code -5 || fail "$row: no code -5"
until_ok 'size 50x37' 50 || fail "$row: a.ppm not shown"
stop_qz
cd /

echo ok
