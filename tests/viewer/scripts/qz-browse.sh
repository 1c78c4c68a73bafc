#!/bin/sh
# The visual browser driven with xdotool: the window's title, class and
# size; the order and kinds of its entries (hidden files left out); icons
# read back against their thumbnail files; keys that select, step through
# the pictures and open them in qz; new directory, rename, delete with the
# parent selected; a drag between two browser windows that moves (and with
# Shift copies) files with their thumbnails; the trash; a recursive update
# across a link loop. qz traces the browser ("DBGBROW: ...": scans, entries,
# selections, statuses, pop-up texts) and every wait names its step.
#   qz-browse.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$(readlink -f "$1") XBELLS=$2 fx=$(readlink -f "$3") depth=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/qz-drive.sh"
export HOME="$T"
G=$fx/pnm/grad50x37.p6.ppm
start_bells

has() { grep -qF -- "$1" "$T/err"; }
nlines() { grep -cF -- "$1" "$T/err"; }
# more TEXT N STEP: waits until TEXT is in the trace more than N times.
more() {
  _mt=$1 _mn=$2  # (until_ok counts in _n)
  until_ok '[ "$(nlines "$_mt")" -gt $_mn ]' 100 || fail "$3: no '$1' in the trace"
}
# The entries of the last scan of window $1, as "kind name" lines.
entries() {
  awk -v w="$1" '$1 == "DBGBROW:" && $2 == "scan" && $3 == w {n = 0; delete e; next}
                 $1 == "DBGBROW:" && $2 == "entry" && $3 == w {e[n++] = $4 " " substr($0, index($0, $5))}
                 END {for (i = 0; i < n; i++) print e[i]}' "$T/err"
}
lastsel() { grep "^DBGBROW: selected $1 " "$T/err" | tail -n 1 | sed "s/^DBGBROW: selected $1 //"; }
# sel_is WIN WANT STEP: the last selection of window WIN becomes WANT.
sel_is() {
  _w=$1 _want=$2
  until_ok '[ "$(lastsel "$_w")" = "$_want" ]' 100 || fail "$3: selection '$(lastsel "$_w")', want '$2'"
}
# A dialog titled $1 is up: its window id in dlg.
dialog() {
  _title=$1
  until_ok '[ -n "$(visible "$_title")" ]' 100 || fail "$2: no dialog '$1'"
  dlg=$(visible "$_title")
}
# Answers the dialog up with keys, waiting until the browser has the answer.
answer() {
  _na=$(nlines "DBGBROW: answer ")
  xdotool mousemove --window "$dlg" 5 5
  xdotool key --window 0 "$@"
  more "DBGBROW: answer " "$_na" "dialog answered with $*"
}
# Lines of qz's standard output naming a loaded file.
loads() { grep -c "^$1: " "$T/out"; }
# A point low in the icon of entry $2 in browser window $1 (6 columns, top
# row shown; icons sit on the line 64 pixels down their cell):
# the icon window sits at 5,30 with a border of 1, cells are 96 x 88.
cell() {
  _i=$2
  cx=$((6 + (_i % 6) * 96 + 48)) cy=$((31 + (_i / 6) * 88 + 58))
}
click_entry() {
  cell "$1" "$2"
  _pn=$(count "^DBGEVT: ButtonPress")
  xdotool mousemove --window "$1" $cx $cy click 1
  until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_pn ]' 100 || fail "click on entry $2 not seen"
  sync_qz
}
bkey() { KEYWIN=$1; shift; key "$@"; KEYWIN=; }
# A key that opens a dialog (its release may go to the dialog): the
# caller waits for the dialog's text in the trace.
bkey_dialog() { KEYWIN=$1; shift; key_nowait "$@"; KEYWIN=; }

# ---- the directory ----
D=$T/d
mkdir -p "$D/adir/deeper" "$D/zdir"
cp "$G" "$D/p1.ppm"
cp "$fx/gif/pal100_30x20.87a-interlaced.gif" "$D/p2.gif"
printf 'words\n' >"$D/b.txt"
printf 'more words\n' >"$D/m1.txt"
printf 'secret\n' >"$D/.hidden"
mkfifo "$D/q.fifo"
ln -s /nowhere/at/all "$D/r-dangling"
ln -s /dev/null "$D/s-null"
# Thumbnails made beforehand by the batch refresh.
"$QZ" --update-icons "$D" >"$T/update.out" 2>&1 || fail "qz --update-icons"
grep -q "^Update finished:" "$T/update.out" || fail "batch update: $(cat "$T/update.out")"

start_qz -browse "$D" "$G"
more "DBGBROW: scan 0 " 0 "first scan"
more "DBGBROW: drawn 0 " 1 "first draw"
bw=$(timeout 5 xdotool search --class QZglimme | head -n 1)
[ -n "$bw" ] || fail "no browser window"
xprop -id "$bw" WM_NAME | grep -qF '"qz visual glimmer (0)"' || fail "title: $(xprop -id "$bw" WM_NAME)"
xprop -id "$bw" WM_CLASS | grep -qF '"QZglimme"' || fail "class: $(xprop -id "$bw" WM_CLASS)"
[ "$(size_of "$bw")" = 615x356 ] || fail "size $(size_of "$bw")"
xprop -id "$bw" WM_NORMAL_HINTS | grep -q "minimum size: 421 by 180" || fail "minimum size"
# Out of the way of the picture and control windows.
xdotool windowmove "$bw" 180 0

# ---- order and kinds: directories first, then bytes; no hidden files.
# Kinds: 1 directory, -1 thumbnail, 8 unknown (built-in thumbnail), 6 pipe,
# 7 error (the dangling link's thumbnail says ERROR), 3 character device.
cat >"$T/want.entries" <<'EOF'
1 ..
1 adir
1 zdir
8 b.txt
8 m1.txt
-1 p1.ppm
-1 p2.gif
6 q.fifo
7 r-dangling
3 s-null
EOF
entries 0 >"$T/got.entries"
cmp -s "$T/got.entries" "$T/want.entries" || { diff "$T/want.entries" "$T/got.entries"; fail "entries"; }
has "DBGEVT: drawn 50x37" || fail "picture"

# ---- icons against their thumbnails: p1 (entry 5) and p2 (entry 6).
tol=0
[ "$depth" = 8 ] && tol=64
sync_qz
for e in "5 p1.ppm 50 37" "6 p2.gif 30 20"; do
  set -- $e
  # Thumbnail w x h (the pictures fit: their own size); bottom at row*88+64.
  x=$((6 + ($1 % 6) * 96 + 48 - $3 / 2)) y=$((31 + ($1 / 6) * 88 + 64 - $4)) tn=$2
  # (readback sets the positional parameters)
  until_ok 'readback "$bw" "$T/br.ppm" && python3 "$here/thumbcmp.py" "$T/br.ppm" "$D/.qzpics/$tn" $x $y $tol >"$T/cmp.out"' 50 ||
    fail "icon of $tn differs from its thumbnail ($(cat "$T/cmp.out"))"
done

# ---- keys: Right with none selected takes the first; a letter the first
# file at or after it (directories skipped); arrows move by one and a row.
bkey "$bw" Right
sel_is 0 "1: .." "Right"
bkey "$bw" m
sel_is 0 "1: m1.txt" "typing m"
bkey "$bw" Right
sel_is 0 "1: p1.ppm" "Right from m1.txt"
bkey "$bw" Right
sel_is 0 "1: p2.gif" "Right to the next row"
bkey "$bw" Up
sel_is 0 "1: .." "Up a row"
bkey "$bw" Down
sel_is 0 "1: p2.gif" "Down a row"
# A rectangle dragged from empty space (row 1, column 4) up to column 2 in
# row 0 meets the icons of zdir, b.txt and m1.txt (48 x 48 icons from
# y = 16 to 64 and x = 24 to 72 in their cells): it spans x 434 to 202 and
# y 98 to 60 of the icon window; column 2 starts at 216, column 4 ends at
# 456, row 1's icons start at 104.
band_from_x=$((6 + 4 * 96 + 50)) band_from_y=$((31 + 88 + 10))
xdotool mousemove --window "$bw" $band_from_x $band_from_y mousedown 1
xdotool mousemove --window "$bw" $((6 + 2 * 96 + 10)) $((31 + 60)) mouseup 1
sel_is 0 "3: zdir b.txt m1.txt" "rubber band"
# Several selected: the arrows ring the bell.
b0=$(bells)
bkey "$bw" ctrl+a
sel_is 0 "9: adir zdir b.txt m1.txt p1.ppm p2.gif q.fifo r-dangling s-null" "Select All"
bkey "$bw" Left
[ "$(wait_bells $((b0 + 1)))" -eq $((b0 + 1)) ] || fail "Left with several selected: no bell"

# ---- opening: Return on p1.ppm shows it; Space steps to p2.gif, BackSpace back.
bkey "$bw" p
sel_is 0 "1: p1.ppm" "typing p"
bkey "$bw" Return
wait_code -12 || fail "Return: no request code -12"
until_ok '[ "$(loads "$D/p1.ppm")" -ge 1 ]' 100 || fail "Return: p1.ppm not loaded by its path"
more "DBGEVT: drawn 50x37" 1 "Return on p1.ppm: not drawn"
bkey "$bw" space
sel_is 0 "1: p2.gif" "Space"
until_ok '[ "$(loads "$D/p2.gif")" -ge 1 ]' 100 || fail "Space: p2.gif not loaded"
more "DBGEVT: drawn 30x20" 0 "Space: p2.gif not drawn"
bkey "$bw" BackSpace
sel_is 0 "1: p1.ppm" "BackSpace"
until_ok '[ "$(loads "$D/p1.ppm")" -ge 2 ]' 100 || fail "BackSpace: p1.ppm not loaded again"

# ---- new directory, rename.
# prompt_with KEY TEXT STEP INPUT: KEY in the browser opens the prompt
# TEXT; INPUT is typed over its field (a letter first, so that Ctrl-U never
# meets an empty field), then Return.
prompt_with() {
  _np=$(nlines "DBGBROW: popup $2")
  bkey_dialog "$bw" "$1"
  more "DBGBROW: popup $2" "$_np" "$3"
  dialog "qz prompt" "$3"
  xdotool mousemove --window "$dlg" 5 5
  xdotool key --window 0 x ctrl+u
  xdotool type --window 0 --delay 5 "$4"
  answer Return
}
change_dir() { prompt_with ctrl+c "Change to directory:" "change directory to $1" "$1"; }
prompt_with ctrl+n "Enter name for new directory:" "new directory" newdir
[ -d "$D/newdir" ] || fail "new directory not made"
bkey "$bw" m
sel_is 0 "1: m1.txt" "typing m again"
prompt_with ctrl+r "Enter a new name for the file 'm1.txt':" "rename" renamed.txt
until_ok '[ -f "$D/renamed.txt" ] && [ ! -e "$D/m1.txt" ]' 50 || fail "rename"
sel_is 0 "1: renamed.txt" "renamed entry selected"
[ -f "$D/.qzpics/renamed.txt" ] && [ ! -e "$D/.qzpics/m1.txt" ] || fail "thumbnail not renamed"

# ---- delete with ".." selected: the refusal, then the question.
# Entries now: .., adir, newdir, zdir, b.txt, p1.ppm, p2.gif, q.fifo,
# r-dangling, renamed.txt, s-null: ".." is 0, b.txt 4, renamed.txt 9.
click_entry "$bw" 0
sel_is 0 "1: .." "click on <parent>"
xdotool keydown ctrl
click_entry "$bw" 4
click_entry "$bw" 9
xdotool keyup ctrl
sel_is 0 "3: .. b.txt renamed.txt" "Control clicks"
bkey_dialog "$bw" ctrl+d
more "DBGBROW: popup Sorry, but you can't delete the parent directory, for semi-obvious reasons." 0 "parent refusal"
dialog "qz confirm" "parent refusal"
answer Return
more "DBGBROW: popup Delete files:  b.txt renamed.txt " 0 "delete question"
dialog "qz confirm" "delete question"
answer Return
until_ok '[ ! -e "$D/b.txt" ] && [ ! -e "$D/renamed.txt" ]' 50 || fail "files not deleted"
[ -d "$D/adir" ] || fail "a directory went with the files"
[ ! -e "$D/.qzpics/b.txt" ] || fail "thumbnail of a deleted file left"

# ---- two windows: Ctrl-W opens the second on the same directory; it
# enters adir. Both made small and put apart.
bkey "$bw" ctrl+w
more "DBGBROW: scan 1 " 0 "second window"
bw1=$(timeout 5 xdotool search --name '^qz visual glimmer \(1\)$' | head -n 1)
[ -n "$bw1" ] || fail "no second window"
ns=$(nlines "DBGBROW: size ")
xdotool windowsize "$bw" 421 280 windowmove "$bw" 370 0
xdotool windowsize "$bw1" 421 280 windowmove "$bw1" 370 300
more "DBGBROW: size " $((ns + 1)) "resizing the windows"
click_entry "$bw1" 1
sel_is 1 "1: adir" "select adir in window 1"
bkey "$bw1" Return
more "DBGBROW: cwd 1 $D/adir/" 0 "entering adir"
more "DBGBROW: drawn 1 " 0 "adir drawn"
# Small windows have 4 columns and 2 rows: p1.ppm is entry 4 (row 1,
# column 0) after .., adir, newdir, zdir.
drag_entry() {  # FROM TO ENTRY [KEY]
  _x=$((6 + ($3 % 4) * 96 + 48)) _y=$((31 + ($3 / 4) * 88 + 58))
  _pn=$(nlines "DBGBROW: drag ")
  _dn=$(nlines "DBGBROW: drop ")
  [ -n "${4:-}" ] && xdotool keydown "$4"
  xdotool mousemove --window "$1" $_x $_y mousedown 1
  [ -n "${4:-}" ] && xdotool keyup "$4"
  xdotool mousemove --window "$1" $((_x + 20)) $((_y + 20))
  more "DBGBROW: drag " "$_pn" "drag start"
  xdotool mousemove --window "$2" ${DROPX:-300} ${DROPY:-60}
  xdotool mouseup 1
  more "DBGBROW: drop " "$_dn" "drop"
  sync_qz
}
click_entry "$bw" 0  # clear the selection
bkey "$bw" p
sel_is 0 "1: p1.ppm" "p1.ppm for the drag"
drag_entry "$bw" "$bw1" 4
until_ok '[ -f "$D/adir/p1.ppm" ] && [ ! -e "$D/p1.ppm" ]' 50 || fail "drag did not move p1.ppm"
[ -f "$D/adir/.qzpics/p1.ppm" ] && [ ! -e "$D/.qzpics/p1.ppm" ] || fail "thumbnail not moved"
cmp -s "$D/adir/p1.ppm" "$G" || fail "moved file differs"
more "DBGBROW: status 0 [$D/] 1 file moved" 0 "move result"
# Shift drags copy: p2.gif is now entry 4.
bkey "$bw" p
sel_is 0 "1: p2.gif" "p2.gif for the copy"
drag_entry "$bw" "$bw1" 4 shift
until_ok '[ -f "$D/adir/p2.gif" ] && [ -f "$D/p2.gif" ]' 50 || fail "Shift drag did not copy p2.gif"
[ -f "$D/adir/.qzpics/p2.gif" ] && [ -f "$D/.qzpics/p2.gif" ] || fail "thumbnail not copied"
more "DBGBROW: status 0 [$D/] 1 file copied" 0 "copy result"
more "DBGBROW: entry 1 -1 p2.gif" 0 "window 1 rescanned with the copy"

# Dropped on a directory icon of the same window (newdir, entry 2), the
# pipe q.fifo (entry 5) moves into it.
bkey "$bw" q
sel_is 0 "1: q.fifo" "q.fifo for the drop on newdir"
DROPX=$((6 + 2 * 96 + 48)) DROPY=$((31 + 58))
drag_entry "$bw" "$bw" 5
DROPX= DROPY=
until_ok '[ -p "$D/newdir/q.fifo" ] && [ ! -e "$D/q.fifo" ]' 50 || fail "drop on newdir did not move q.fifo"

# ---- the trash: the selection dropped on it is deleted after the question.
bkey "$bw" p
sel_is 0 "1: p2.gif" "p2.gif for the trash"
_x=$((6 + 48)) _y=$((31 + 88 + 58))
_pn=$(nlines "DBGBROW: drag ")
xdotool mousemove --window "$bw" $_x $_y mousedown 1 mousemove --window "$bw" $((_x + 20)) $((_y + 20))
more "DBGBROW: drag " "$_pn" "trash drag"
xdotool mousemove --window "$bw" 14 14 mouseup 1
more "DBGBROW: popup Delete file:  p2.gif " 0 "trash question"
dialog "qz confirm" "trash question"
answer Return
until_ok '[ ! -e "$D/p2.gif" ]' 50 || fail "trash did not delete p2.gif"
[ -f "$D/adir/p2.gif" ] || fail "the copy went too"

# ---- recursive update across a link loop: each directory once.
mkdir -p "$D/zdir/deep"
ln -s .. "$D/zdir/deep/loop"
cp "$G" "$D/zdir/deep/pic.ppm"
bkey_dialog "$bw" ctrl+e
more "DBGBROW: popup Recursive Update:" 0 "recursive update question"
dialog "qz confirm" "recursive update"
answer Return
more "DBGBROW: status 0 [$D/] Recursive update finished." 0 "recursive update end"
grep "^DBGBROW: status 0 \[.*\] Update finished:" "$T/err" | sed 's/^DBGBROW: status 0 \[\(.*\)\] .*/\1/' | sort >"$T/updated"
sort >"$T/want.updated" <<EOF
$D/
$D/adir/
$D/adir/deeper/
$D/newdir/
$D/zdir/
$D/zdir/deep/
EOF
cmp -s "$T/updated" "$T/want.updated" || { diff "$T/want.updated" "$T/updated"; fail "recursive update: directories"; }
[ -f "$D/zdir/deep/.qzpics/pic.ppm" ] || fail "recursive update: no thumbnail below"
[ "$(grep "^DBGBROW: scan 0 " "$T/err" | tail -n 1 | cut -d' ' -f4)" = "$D/" ] || fail "browser not back where it started"

# ---- a refused move keeps its reason in view and makes no .qzpics at its
# destination: window 1 enters adir/deeper, window 0 drags adir there.
click_entry "$bw1" 1
sel_is 1 "1: deeper" "deeper in window 1"
bkey "$bw1" Return
more "DBGBROW: cwd 1 $D/adir/deeper/" 0 "entering deeper"
click_entry "$bw" 0
bkey "$bw" Right
sel_is 0 "1: adir" "adir for the refused move"
rm -r "$D/adir/deeper/.qzpics"  # (made by the recursive update)
drag_entry "$bw" "$bw1" 1
more "DBGBROW: status 0 [$D/] Some files were not moved because of errors.  'adir' can't be moved onto itself or into itself." 0 "refused move: its reason"
[ -d "$D/adir/deeper" ] && [ ! -e "$D/adir/deeper/.qzpics" ] || fail "the refused move made adir/deeper/.qzpics"
click_entry "$bw1" 0
bkey "$bw1" Return
more "DBGBROW: cwd 1 $D/adir/" 1 "back in adir"

# ---- a shared sticky folder whose .qzpics is someone else's link into a
# victim's folder: Update, Delete, Rename there and a copy into it change
# nothing of the victim's, and the update's failure stays in view.
S=$T/shared V=$T/victim
mkdir -p "$V" "$S"
chmod 1777 "$S"
cp "$G" "$V/p2.gif"
printf 'my notes\n' >"$V/readme.txt"
printf 'keep me\n' >"$V/keepme.txt"
printf 'P7 332\n#QZVERSION:1\n#BUILTIN:UNKNOWN\n#IMGINFO:\n#END_OF_COMMENTS\n' >"$V/old.ppm"
printf 'shared\n' >"$S/readme.txt"
printf 'renamed\n' >"$S/x.txt"
ln -s "$V" "$S/.qzpics"
chown -h 4242:4242 "$S/.qzpics"
snap() { (cd "$V" && ls -lA --time-style=full-iso && md5sum -- *); }
snap >"$T/victim.before"
ns=$(nlines "DBGBROW: scan 0 $S/ ")
change_dir "$S"
more "DBGBROW: scan 0 $S/ " "$ns" "the shared folder"
bkey "$bw" ctrl+u
more "DBGBROW: status 0 [$S/] Update finished:  0 icons created, 0 icons deleted.  2 failed:  Can't create thumbnail file '.qzpics/x.txt':  Operation not permitted" 0 "update in the shared folder: the failure in view"
bkey "$bw" r
sel_is 0 "1: readme.txt" "readme.txt in the shared folder"
bkey_dialog "$bw" ctrl+d
more "DBGBROW: popup Delete file:  readme.txt " 0 "delete in the shared folder"
dialog "qz confirm" "delete in the shared folder"
answer Return
until_ok '[ ! -e "$S/readme.txt" ]' 50 || fail "shared readme.txt not deleted"
bkey "$bw" x
sel_is 0 "1: x.txt" "x.txt in the shared folder"
prompt_with ctrl+r "Enter a new name for the file 'x.txt':" "rename in the shared folder" keepme.txt
until_ok '[ -f "$S/keepme.txt" ] && [ ! -e "$S/x.txt" ]' 50 || fail "rename in the shared folder"
# Window 1 (adir: .., deeper, p1.ppm, p2.gif) copies p2.gif with its
# thumbnail onto window 0's background.
bkey "$bw1" p
sel_is 1 "1: p1.ppm" "p1.ppm in window 1"
bkey "$bw1" Right
sel_is 1 "1: p2.gif" "p2.gif in window 1"
drag_entry "$bw1" "$bw" 3 shift
until_ok '[ -f "$S/p2.gif" ]' 50 || fail "copy into the shared folder"
more "DBGBROW: status 1 [$D/adir/] 1 file copied" 0 "copy into the shared folder: result"
snap >"$T/victim.after"
cmp -s "$T/victim.before" "$T/victim.after" || { diff "$T/victim.before" "$T/victim.after"; fail "the victim's folder changed"; }
ns=$(nlines "DBGBROW: scan 0 $D/ ")
change_dir "$D"
more "DBGBROW: scan 0 $D/ " "$ns" "back in $D"

# ---- Escape closes the windows; V in the picture window (the Windows
# menu's key) opens one again on the current directory (with a window up
# it would only raise that one).
for w in "$bw" "$bw1"; do
  bkey_dialog "$w" Escape
  until_ok '! xwininfo -id "$w" | grep -q IsViewable' 50 || fail "Escape did not close window $w"
done
ns=$(nlines "DBGBROW: scan 0 $D/ ")
key V
more "DBGBROW: scan 0 $D/ " "$ns" "V: no browser"
xwininfo -id "$bw" | grep -q IsViewable || fail "V: the window is not shown"

# ---- bad input: names of any bytes, long names, a socket, links that
# dangle, loop or lead to a device, entries without permissions; then a
# directory of 20,000 entries with its progress. Reached with Change Dir
# and "~" (HOME is the scratch directory).
O=$T/odd
mkdir -p "$O/noperm"
chmod 000 "$O/noperm"
printf 'x' >"$O/$(printf 'new\nline')"
printf 'x' >"$O/$(printf '\377\376bytes')"
long=$(printf '%0250d' 0)
printf 'x' >"$O/L$long"
printf 'x' >"$O/closed" && chmod 000 "$O/closed"
ln -s self "$O/self"
ln -s /dev/null "$O/devnull"
ln -s /nowhere "$O/dangling"
mkfifo "$O/fifo"
python3 -c 'import socket, sys; s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])' "$O/sock"
ns=$(nlines "DBGBROW: scan 0 $O/ ")
change_dir "~/odd"
more "DBGBROW: scan 0 $O/ 11 entries" "$ns" "the odd directory"
for k in "1 noperm" "0 closed" "3 devnull" "6 fifo" "5 sock" "0 self" "0 dangling"; do
  entries 0 | grep -qxF "$k" || fail "odd directory: no entry '$k'"
done
more "DBGBROW: drawn 0 " 0 "odd directory drawn"
bkey "$bw" End Home
alive || fail "qz ended in the odd directory"

M=$T/many
mkdir "$M"
(cd "$M" && seq -f 'f%05g' 1 20000 | xargs touch)
change_dir "$M"
more "DBGBROW: scan 0 $M/ 20001 entries" 0 "20,000 entries"
more "DBGBROW: status 0 [$M/] Processed 20000 out of 20001..." 0 "scan progress"
# Still answering: End shows the last rows (the window has 4 columns and 2
# rows: 20,001 entries are 5,001 rows, the top one shown is 4,999), a
# typed letter the first file.
bkey "$bw" End
more "DBGBROW: drawn 0 top 4999" 0 "End in 20,000 entries"
bkey "$bw" f
sel_is 0 "1: f00001" "typing f in 20,000 entries"

alive || fail "qz ended"
echo "qz-browse depth $depth: ok"
