#!/bin/sh
# qz shows a document of several pages (a 3-page PDF rendered through
# Ghostscript): page 1 first, the page keys step to pages 2 and 3 and round
# to 1 again (the trace's request codes and draws), each page read back
# equal to gs's own rendering at 72 dpi; a page file is written when its
# page is first shown, and the page files go when qz ends, by q or by a
# termination signal. Ghostscript never outlives qz: killed (SIGTERM,
# SIGKILL), its window closed or its connection cut while a looping
# document is read, no gs process and no temporary file stay.
#   qz-docs.sh QZ XBELLS DOC.pdf DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$1 XBELLS=$2 doc=$3 depth=$4
. "$(dirname "$0")/qz-drive.sh"

mkdir "$T/tmp"
export TMPDIR="$T/tmp"
for n in 1 2 3; do
  timeout 30 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
    -dFirstPage=$n -dLastPage=$n -sOutputFile="$T/gs$n.raw" "$doc" || fail "gs page $n"
  # Without gs's header comment, as the read-back is written.
  ppmtoppm <"$T/gs$n.raw" >"$T/gs$n.ppm" 2>/dev/null || fail "ppmtoppm page $n"
done

drawn() { grep -c "^DBGEVT: drawn $1" "$T/err"; }
# The window shows gs's page $1: exactly on TrueColor; on PseudoColor, where
# a 24-bit page is dithered onto the colour cube as every 24-bit picture,
# its 5 x 5 block means within a colour distance of 8 %.
like() {
  readback "$win" "$T/now.ppm" || return 1
  pamscale -reduce 5 "$T/now.ppm" >"$T/now5.ppm" 2>/dev/null && pamscale -reduce 5 "$1" >"$T/want5.ppm" 2>/dev/null &&
    [ "$(compare -metric AE -fuzz 8% "$T/now5.ppm" "$T/want5.ppm" null: 2>&1)" = 0 ]
}
page_shown() {
  if [ "$depth" = 24 ]; then shows "$1"; else _page=$1; until_ok 'like "$_page"' 50; fi
}
# page_key KEY CODE SIZE N PAGE: the key gives the code and the Nth draw at
# SIZE, and the window shows gs's page PAGE.
page_key() {
  key "$1"
  wait_code "$2" || fail "$1: no request code $2"
  _size=$3 _nth=$4
  until_ok '[ "$(drawn "$_size")" -ge "$_nth" ]' 100 || fail "$1: page of $3 not drawn"
  page_shown "$T/gs$5.ppm" || fail "$1: the window does not show page $5 (depth $depth)"
}

start_qz "$doc"
[ "$(drawn 60x40)" -ge 1 ] || fail "page 1: not drawn at 60x40"
page_shown "$T/gs1.ppm" || fail "page 1: the window does not show it (depth $depth)"
page_key Next -14 50x30 1 2
page_key Next -14 20x70 1 3
page_key Next -14 60x40 2 1
page_key Prior -13 20x70 2 3
# The reserved name and the three pages shown, in a private folder: the
# folder 0700, each page 0600.
[ "$(find "$T/tmp" -type f | wc -l)" -eq 4 ] || fail "page files while shown: $(find "$T/tmp")"
[ "$(find "$T/tmp" -mindepth 1 -type d -perm 700 | wc -l)" -eq 1 ] || fail "page folder: $(ls -l "$T/tmp")"
[ -z "$(find "$T/tmp" -type f ! -perm 600)" ] || fail "pages others may read: $(find "$T/tmp" -type f ! -perm 600)"
key_nowait q
wait_code -1 || fail "q: no code -1"
wait_exit; [ "$status" = 0 ] || fail "q: qz did not end with 0"
[ -z "$(ls "$T/tmp")" ] || fail "page files left: $(ls "$T/tmp")"

# Killed (SIGTERM) or hung up (SIGHUP) while showing the document: the page
# files go all the same, and qz dies of that signal (128 + its number).
for sig in TERM:143 HUP:129; do
  start_qz "$doc"
  # The reserved name and page 1: the others are not made until shown.
  [ "$(find "$T/tmp" -type f | wc -l)" -eq 2 ] || fail "SIG${sig%:*}: page files while shown: $(find "$T/tmp")"
  kill -s "${sig%:*}" "$qzpid"
  wait_exit || fail "SIG${sig%:*}: qz did not end"
  [ "$status" = "${sig#*:}" ] || fail "SIG${sig%:*}: status $status, not ${sig#*:}"
  [ -z "$(ls "$T/tmp")" ] || fail "SIG${sig%:*}: page files left: $(ls "$T/tmp")"
done
# gone PID: no such process, or a zombie nobody reaps (no init here).
gone() {
  _st=$(ps -o stat= -p "$1" 2>/dev/null)
  [ -z "$_st" ] || [ "${_st#Z}" != "$_st" ]
}
# The processes of qz's Ghostscript run: the keeper (qz's child) and gs.
printf '%%!PS\n{} loop\n' >"$T/loop.ps"
ppmmake red 30 20 >"$T/red.ppm"
# close: the window manager's close request; xkill: the connection to the
# server cut (XKillClient), which ends qz through Xlib's handler.
for how in TERM KILL close xkill; do
  start_qz "$T/red.ppm" "$T/loop.ps"
  key_nowait space
  until_ok 'keeper=$(ps -o pid= --ppid "$qzpid" | head -n 1); [ -n "$keeper" ] &&
            gspid=$(ps -o pid= --ppid $keeper | head -n 1) && [ -n "$gspid" ] &&
            [ "$(ps -o comm= -p $gspid)" = gs ]' 100 || fail "$how: gs did not start"
  [ "$(ps -o pgid= -p $gspid)" -eq "$keeper" ] || fail "$how: gs is not in its keeper's process group"
  case $how in
    close) wm_delete "$win" ;;
    xkill) xdotool windowkill "$win" ;;
    *) kill -s $how "$qzpid" ;;
  esac
  wait_exit || fail "$how: qz did not end"
  until_ok 'gone $gspid && gone $keeper' 50 || fail "$how: gs ($gspid) or its keeper ($keeper) outlived qz"
  [ -z "$(ls "$T/tmp")" ] || fail "$how: temporary files left: $(ls "$T/tmp")"
done
# The memory budget from the resource qz.memoryBudget, and -membudget,
# which wins over it: a 27 MB picture is refused under 16 MiB, read
# under 64 MiB.
{ printf 'P6\n3000 3000\n255\n'; head -c 27000000 /dev/zero; } >"$T/big.ppm"
printf 'qz.memoryBudget: 16\n' | xrdb -merge - || fail "xrdb"
for run in resource:refused option:read; do
  if [ "${run%:*}" = option ]; then start_qz -membudget 64 "$T/red.ppm" "$T/big.ppm"; else start_qz "$T/red.ppm" "$T/big.ppm"; fi
  key space
  wait_code -2 || fail "${run%:*}: no code -2"
  # The info lines as traced.
  case ${run#*:} in
    refused) until_ok 'grep -qx "SetISTR(1, big.ppm:  file is larger than the memory budget)" "$T/err"' 50 ||
               fail "resource: big.ppm not refused" ;;
    read) until_ok 'grep -qx "SetISTR(0, 3000x3000 PPM.)" "$T/err"' 50 || fail "option: big.ppm not read" ;;
  esac
  stop_qz
done
xrdb -remove
echo "ok: pages of $doc at depth $depth"
