#!/bin/sh
# Every filter of the Algorithms menu reached through its Meta key, on a
# colour-mapped (8-bit) and a 24-bit picture: the window shows, and Ctrl-S
# saves, what `qz --convert --filter` makes of the same picture. At depth 24
# the window must be exact; at depth 8 the colours the server granted may
# differ a little, so the window is compared within a colour distance.
# Spread draws its partners at random, so its saved picture must hold the
# same colours as the picture, each as often, and the window must show it.
# Blend needs a selection and is left to the selection's own tests.
#   qz-filters.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 fx=$3 depth=$4
. "$(dirname "$0")/qz-drive.sh"

# Near the picture $1 at depth 8: a root mean square colour error of at
# most 8 % (the colours the server could not grant are replaced by close
# ones; a picture shown through the wrong map is near 30 %). A 24-bit
# picture is dithered onto the colour cube: its 4 x 4 block means count.
near() {
  readback "$win" "$T/now.ppm" || return 1
  cp "$1" "$T/near.ppm"
  if [ "$block" -gt 1 ]; then
    pamscale -reduce "$block" "$T/now.ppm" >"$T/n1" 2>/dev/null && mv "$T/n1" "$T/now.ppm"
    pamscale -reduce "$block" "$1" >"$T/near.ppm" 2>/dev/null
  fi
  _e=$(compare -metric RMSE "$T/now.ppm" "$T/near.ppm" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
  awk -v e="${_e:-1}" 'BEGIN { exit !(e <= 0.08) }'
}

mkdir "$T/pics"
cd "$T/pics" || exit 1
# name key prompt-text --convert-filter
filters="blur b 5 blur:5
sharpen s 40 sharpen:40
edge e - edge
emboss m - emboss
oil o - oil
rotate alt+shift+t -12.5 rotate:-12.5
clearrot t 30 clear-rotate:30
pixelize p 5x8 pixelize:5x8
despeckle k 3 despeckle:3
spread alt+shift+s 1x5 spread:1x5"

for pic in "$fx/gif/pal100_30x20.87a.gif" "$fx/pnm/grad50x37.p6.ppm"; do
  tag=${pic##*/}
  tag=${tag%%_*}
  block=1
  case $pic in *.ppm) block=4 ;; esac
  anytopnm "$pic" 2>/dev/null | ppmtoppm >"$T/orig.pnm"
  start_qz "$pic"
  echo "$filters" | while read -r name k text filter; do
    case $k in alt+*) ;; *) k=alt+$k ;; esac
    "$QZ" --convert "$pic" "$T/want.ppm" --seed 1 --filter "$filter" || fail "batch $filter failed"
    ppmtoppm <"$T/want.ppm" >"$T/want.pnm"
    key_nowait "$k"
    if [ "$text" != - ]; then
      until_ok '[ -n "$(visible "qz prompt")" ]' 50 || fail "$k: no prompt"
      xdotool mousemove --window "$(visible "qz prompt")" 5 5
      xdotool key --window 0 ctrl+u
      xdotool type --window 0 --delay 5 -- "$text"
      xdotool key --window 0 Return
      until_ok '[ -z "$(visible "qz prompt")" ]' 50 || fail "$k: the prompt stayed up"
    fi
    sync_qz || fail "$k: qz did not answer"

    save_as "$tag$name.ppm"
    anytopnm "$tag$name.ppm" 2>/dev/null | ppmtoppm >"$T/saved.pnm" || fail "$name: saved file unreadable"
    if [ "$name" = spread ]; then
      ppmhist -sort=rgb -noheader "$T/saved.pnm" >"$T/h1"
      ppmhist -sort=rgb -noheader "$T/orig.pnm" >"$T/h2"
      cmp -s "$T/h1" "$T/h2" || fail "$pic $name: the saved picture's colours differ from the picture's"
      cmp -s "$T/saved.pnm" "$T/orig.pnm" && fail "$pic $name: nothing moved"
      cp "$T/saved.pnm" "$T/want.pnm"
    else
      cmp -s "$T/saved.pnm" "$T/want.pnm" || fail "$pic $name: the saved file differs from --convert --filter $filter"
    fi
    if [ "$depth" = 24 ]; then
      shows "$T/want.pnm" || fail "$pic $name: the window differs from --convert --filter $filter"
    else
      until_ok 'near "$T/want.pnm"' 30 || fail "$pic $name: the window is not near --convert --filter $filter"
    fi

    key alt+u
    if [ "$depth" = 24 ]; then
      shows "$T/orig.pnm" || fail "$pic $name: Meta-u did not bring the picture back"
    else
      until_ok 'near "$T/orig.pnm"' 30 || fail "$pic $name: Meta-u did not bring the picture back"
    fi
  done || exit 1
  key_nowait q
  wait_code -1 || fail "q: no code -1"
  wait_exit; [ "$status" = 0 ] || fail "q: exit status $status"
done
echo "qz-filters: ok"
