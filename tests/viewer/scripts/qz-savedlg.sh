#!/bin/sh
# The save dialog redraws whole after what uncovers part of it: the Format
# and Colors menus opened and let go, and a notice (the overwrite question,
# cancelled). After each the dialog read back equals its first drawing.
#   qz-savedlg.sh QZ XBELLS FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3
. "$(dirname "$0")/qz-drive.sh"

mkdir "$T/pics"
cd "$T/pics" || exit 1
cp "$fx/pnm/grad50x37.p6.ppm" pic.ppm
# The dialog read back into $1 once two readings agree.
dlgshot() {
  _shot=$1
  until_ok 'readback "$dlg" "$T/a.ppm" && readback "$dlg" "$_shot" && cmp -s "$T/a.ppm" "$_shot"' 50 ||
    fail "no steady reading of the dialog"
}
same() {
  sync_qz "$dlg" || fail "$1: qz did not answer"
  until_ok 'readback "$dlg" "$T/now.ppm" && cmp -s "$T/now.ppm" "$T/first.ppm"' 30 ||
    fail "$1: the dialog differs from its first drawing ($(compare -metric AE "$T/now.ppm" "$T/first.ppm" null: 2>&1) pixels)"
}

start_qz pic.ppm
key_nowait ctrl+s
until_ok '[ -n "$(visible "qz save")" ]' 50 || fail "Ctrl-S: no save dialog"
dlg=$(visible "qz save")
xdotool mousemove --window "$dlg" 5 5
_want=$(($(presses) + 6))
xdotool key --window 0 ctrl+u
xdotool type --window 0 --delay 5 pic.ppm
until_ok '[ "$(presses)" -ge $_want ]' 50 || fail "typing the name: not handled"
sync_qz "$dlg"
dlgshot "$T/first.ppm"

# ---- each menu pressed on its face and let go on its title: the menu
# opens over the dialog and closes without a change. The Format menu's face
# is at y 205 (below the path menu and ten list rows of the fixed font),
# the Colors menu's 26 pixels lower.
for y in 217 243; do
  xdotool mousemove --window "$dlg" 170 $y mousedown 1
  # While the menu tracks the pointer qz answers nothing: the ping goes
  # unanswered (bounded) until the button is let go.
  sync_qz "$dlg" && fail "menu at $y: qz answered while the button was down (no menu?)"
  xdotool mouseup 1
  same "menu at $y"
done

# ---- a notice over the dialog: Ok asks to overwrite pic.ppm; Cancel.
xdotool mousemove --window "$dlg" 5 5 key --window 0 Return
until_ok '[ -n "$(visible "qz notice")" ] || [ -n "$(visible "qz confirm")" ]' 50 || fail "Ok: no overwrite question"
note=$(visible "qz confirm")
[ -n "$note" ] || note=$(visible "qz notice")
xdotool mousemove --window "$note" 5 5 key --window 0 Escape
until_ok '[ -z "$(visible "qz confirm")" ] && [ -z "$(visible "qz notice")" ]' 50 || fail "Escape: the notice stayed up"
same "after the notice"
cmp -s pic.ppm "$fx/pnm/grad50x37.p6.ppm" || fail "cancelled overwrite changed pic.ppm"

xdotool mousemove --window "$dlg" 5 5 key --window 0 Escape
until_ok '[ -z "$(visible "qz save")" ]' 50 || fail "Escape: the dialog stayed up"
key_nowait q
wait_code -1 || fail "q: no code -1"
wait_exit; [ "$status" = 0 ] || fail "q: exit status $status"
echo "qz-savedlg: ok"
