#!/bin/sh
# The clipboard between two X servers of one home directory: Copy sets the
# root property of its own display and replaces $HOME/.qzclip, so a qz on
# the other display pastes what was copied last, never an older file; a
# property that exists wins on its own display over the file. The second
# server is started here through with-xvfb.sh, at the same depth.
#   qz-clipshare.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$(readlink -f "$1") XBELLS=$2 fx=$(readlink -f "$3") depth=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/qz-drive.sh"
ROOT=$T
D1=$DISPLAY
export HOME="$ROOT/home"
mkdir -p "$HOME" "$ROOT/a" "$ROOT/b"
G=$fx/pnm/grad50x37.p6.ppm
ppmmake rgb:10/20/30 60 40 >"$ROOT/B.ppm"

# The second server lives until the fifo is written to.
mkfifo "$ROOT/stop2"
"$here/../with-xvfb.sh" -ui "$depth" sh -c 'echo "$DISPLAY" >"$1.new" && mv "$1.new" "$1" && read x <"$2"' \
  sh "$ROOT/d2" "$ROOT/stop2" &
xvfb2=$!
pidA= pidB= winA= winB=
trap 'for p in $pidA $pidB; do kill $p 2>/dev/null; done; echo >"$ROOT/stop2"; wait $xvfb2; rm -rf "$ROOT"' EXIT
until_ok '[ -s "$ROOT/d2" ]' 100 || fail "no second server"
D2=$(cat "$ROOT/d2")
for d in "$D1" "$D2"; do DISPLAY=$d xprop -root -remove QZ_CLIPBOARD 2>/dev/null; done

# A stale file, as an earlier session would leave it: 2x2 of the gradient.
record "$G" "$HOME/.qzclip" 0 0 2 2

# on A|B: the drive steps work on that qz and its display.
on() {
  case $1 in
    A) T=$ROOT/a qzpid=$pidA win=$winA DISPLAY=$D1 ;;
    B) T=$ROOT/b qzpid=$pidB win=$winB DISPLAY=$D2 ;;
  esac
  export DISPLAY
}
has() { grep -qF "$1" "$T/err"; }
waitline() { _wl=$1; until_ok 'has "$_wl"' 50 || fail "${2:-$1}: not in the trace"; }
# paste_is WANT STEP [placed]: Meta-v, twice without a selection (the
# first places one); the paste traced must be WANT.
paste_is() {
  [ -z "${3:-}" ] && key alt+v
  _np=$(count "^DBGSEL: pasted")
  key alt+v
  until_ok '[ "$(count "^DBGSEL: pasted")" -gt $_np ]' 50 || fail "$2: nothing pasted"
  _got=$(grep "^DBGSEL: pasted" "$T/err" | tail -n 1)
  [ "$_got" = "DBGSEL: pasted $1" ] || fail "$2: $_got, want pasted $1"
}

# A on the first display copies 20x12: the file is replaced with its record.
on A
start_qz "$G"
pidA=$qzpid winA=$win
sel_drag 10 8 30 20 "" "10,8 20x12"
key alt+c
waitline "DBGSEL: stored 1022 bytes in the property" "A: Meta-c"
record "$G" "$ROOT/want1" 10 8 20 12
cmp -s "$HOME/.qzclip" "$ROOT/want1" || fail "the file is not A's record"
has "DBGSEL: stored 1022 bytes in the file too" || fail "A: Meta-c did not say it wrote the file"
property "$ROOT/p1"
cmp -s "$ROOT/p1" "$ROOT/want1" || fail "A's property is not its record"

# B on the second display has no property: it pastes A's copy from the file.
on B
start_qz -geometry +300+0 "$ROOT/B.ppm"
pidB=$qzpid winB=$win
property "$ROOT/p2"
[ -s "$ROOT/p2" ] && fail "the second display has a property"
paste_is "20x12 at 20,14" "B pastes from the file"

# B copies 4x4: its own property; then A copies 6x6 (property 1 and the
# file). B pastes its own 4x4, A its 6x6.
sel_drag 2 2 6 6 "" "2,2 4x4"
key alt+c
waitline "DBGSEL: stored 798 bytes in the property" "B: Meta-c"
on A
sel_drag 1 1 7 7 "" "1,1 6x6"
key alt+c
waitline "DBGSEL: stored 818 bytes in the property" "A: second Meta-c"
record "$G" "$ROOT/want3" 1 1 6 6
cmp -s "$HOME/.qzclip" "$ROOT/want3" || fail "the file is not A's second record"
on B
paste_is "4x4 at 2,2" "B's own property" placed
on A
paste_is "6x6 at 1,1" "A's own property" placed

# A copy whose file cannot be written (a 1 KB file size limit, 1814 bytes
# to write): the property holds it, the older file goes (the other display
# finds no clipboard rather than a stale one) and stderr says why.
kill "$pidA"; wait "$pidA" 2>/dev/null
until_ok '! xwininfo -id "$winA" >/dev/null 2>&1' 50 || fail "A's window stays"
on A
start_qz_limited 2 "$G"
pidA=$qzpid winA=$win
sel_drag 10 8 40 28 "" "10,8 30x20"
key alt+c
waitline "DBGSEL: stored 1814 bytes in the property" "limited A: Meta-c"
waitline "qz: clipboard file '$HOME/.qzclip' not written: File too large" "limited A: the reason"
[ -e "$HOME/.qzclip" ] && fail "limited A: the older clipboard file stays"
record "$G" "$ROOT/want4" 10 8 30 20
property "$ROOT/p4"
cmp -s "$ROOT/p4" "$ROOT/want4" || fail "limited A: the property is not the record"
echo "ok: the clipboard between two displays at depth $depth"
