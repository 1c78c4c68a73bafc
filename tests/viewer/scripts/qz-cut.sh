#!/bin/sh
# Selection and the shared clipboard between two qz processes on one
# server: a drag selects in A, Meta-c stores the record in the root
# property (its bytes checked against a record built here from the
# picture), Meta-v twice in B places and pastes it (B's window read back);
# the clipboard file with -clipfile and without HOME; a copy too large for
# the property falls back to the file; the paste questions into an 8-bit
# picture, B saved after each answer and its pixels checked; PRIMARY and
# cut buffer 0 read by xclip, xsel and xprop.
#   qz-cut.sh QZ XBELLS FIXTURES DEPTH   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$(readlink -f "$1") XBELLS=$2 fx=$(readlink -f "$3") depth=$4
. "$(dirname "$0")/qz-drive.sh"
ROOT=$T
pidA= pidB=
trap 'for p in $pidA $pidB; do kill $p 2>/dev/null; done; [ -n "$bellpid" ] && kill $bellpid 2>/dev/null; rm -rf "$ROOT"' EXIT
export HOME="$ROOT/home"
mkdir -p "$HOME" "$ROOT/a" "$ROOT/b" "$ROOT/cwd"
xprop -root -remove QZ_CLIPBOARD 2>/dev/null

G=$fx/pnm/grad50x37.p6.ppm
E=$fx/gif/pal100_30x20.87a.gif
ppmmake rgb:10/20/30 60 40 >"$ROOT/B.ppm"
T=$ROOT start_bells
bells() { grep -c '^bell' "$ROOT/bells"; }

# As A or B: the trace, process and window the drive steps use.
as() {
  case $1 in
    A) T=$ROOT/a qzpid=$pidA win=$winA ;;
    B) T=$ROOT/b qzpid=$pidB win=$winB ;;
  esac
}
# The picture window just made: not the other live qz's (a stopped qz's
# window is waited away, since the server may reuse its id).
newwin() {
  until_ok 'win=$(timeout 5 xdotool search --name "^qz\$" | grep -vx -e "${winA:-none}" -e "${winB:-none}" | head -n 1); [ -n "$win" ]' 50 ||
    fail "no new window named qz"
}
startA() {
  T=$ROOT/a
  start_qz "$@"
  newwin
  pidA=$qzpid winA=$win
}
startB() {
  T=$ROOT/b
  start_qz -geometry +400+0 "$@"
  newwin
  pidB=$qzpid winB=$win
}
stopA() {
  as A
  stop_qz
  until_ok '! xwininfo -id "$winA" >/dev/null 2>&1' 50 || fail "A's window stays"
  pidA= winA=
}
stopB() {
  as B
  stop_qz
  until_ok '! xwininfo -id "$winB" >/dev/null 2>&1' 50 || fail "B's window stays"
  pidB= winB=
}
has() { grep -qF "$1" "$T/err"; }
waitline() { until_ok "has '$1'" 50 || fail "${2:-$1}: not in the trace"; }

# dblclick X Y LINE: a double click of button 1; waits for one more LINE.
dblclick() {
  _line=$3 _pn=$(grep -cF "$3" "$T/err")
  xdotool mousemove --window "$win" "$1" "$2" click --repeat 2 --delay 80 1
  until_ok '[ "$(grep -cF "$_line" "$T/err")" -gt $_pn ]' 50 || fail "double click at $1,$2: no '$3'"
}

# The picture window shows $1: exactly at depth 24; at depth 8 (dithered)
# its rectangle X Y W H ($3..$6, the pasted one) is nearer to $1's than to
# $2's (the picture before) by at least 6 dB of peak signal to noise.
psnr() { pnmpsnr "$1" "$2" 2>&1 | awk '$2 == "Y:" {print /no difference/ ? 99 : int($3)}'; }
looks_like() {
  readback "$win" "$T/now.ppm" || return 1
  if [ "$depth" = 24 ]; then cmp -s "$T/now.ppm" "$1"; return; fi
  for _f in now:"$T/now.ppm" want:"$1" before:"$2"; do
    pamcut -left "$3" -top "$4" -width "$5" -height "$6" "${_f#*:}" >"$T/cut-${_f%%:*}.ppm"
  done
  _near=$(psnr "$T/cut-want.ppm" "$T/cut-now.ppm") _far=$(psnr "$T/cut-before.ppm" "$T/cut-now.ppm")
  [ -n "$_near" ] && [ -n "$_far" ] && [ "$_near" -ge $((_far + 6)) ]
}

# ---- 1. A drag selects in A; Meta-c sets the property
startA "$G"
b0=$(bells)
sel_drag 10 8 30 20 "" "10,8 20x12"
waitline "SetISTR(7, 20x12 rectangle starting at 10,8)" "info line 7 after the drag"
key alt+c
waitline "DBGSEL: stored 1022 bytes in the property" "Meta-c"
record "$G" "$ROOT/want1" 10 8 20 12
property "$ROOT/got1"
cmp -s "$ROOT/got1" "$ROOT/want1" || fail "the property's bytes differ from the record of 20x12 at 10,8"

# ---- 2. Meta-v twice in B: a selection of that size centred, then pasted
startB "$ROOT/B.ppm"
key alt+v
waitline "SetISTR(7, 20x12 rectangle starting at 20,14)" "first Meta-v in B"
key alt+v
waitline "DBGSEL: pasted 20x12 at 20,14" "second Meta-v in B"
# A double click inside the selection takes it away, so the window shows
# only the picture.
dblclick 30 20 "SetISTR(7, <none>)"
pamcut -left 10 -top 8 -width 20 -height 12 "$G" | pnmpaste - 20 14 "$ROOT/B.ppm" >"$ROOT/want-b1.ppm"
until_ok 'looks_like "$ROOT/want-b1.ppm" "$ROOT/B.ppm" 20 14 20 12' 50 || fail "B after the paste"

# ---- 3. -clipfile: the property goes, B pastes from the file
stopA
startA -clipfile "$G"
property "$ROOT/p"
[ -s "$ROOT/p" ] && fail "-clipfile left the property"
sel_drag 5 5 15 25 "" "5,5 10x20"
key alt+c
waitline "DBGSEL: stored 982 bytes in the file" "Meta-c with -clipfile"
record "$G" "$ROOT/want2" 5 5 10 20
cmp -s "$HOME/.qzclip" "$ROOT/want2" || fail "the clipboard file's bytes"
as B
key alt+v
waitline "SetISTR(7, 10x20 rectangle starting at 25,10)" "Meta-v in B from the file"
key alt+v
waitline "DBGSEL: pasted 10x20 at 25,10"
dblclick 30 20 "SetISTR(7, <none>)"
pamcut -left 5 -top 5 -width 10 -height 20 "$G" | pnmpaste - 25 10 "$ROOT/want-b1.ppm" >"$ROOT/want-b2.ppm"
until_ok 'looks_like "$ROOT/want-b2.ppm" "$ROOT/want-b1.ppm" 25 10 10 20' 50 || fail "B after the paste from the file"
stopB

# ---- 4. Without HOME the file is ./.qzclip
stopA
(cd "$ROOT/cwd" && unset HOME && exec "$QZ" -debug -drawn -geometry +0+0 -clipfile "$G" >"$ROOT/a/out" 2>"$ROOT/a/err") &
pidA=$!
T=$ROOT/a qzpid=$pidA
until_ok 'grep -q "^DBGEVT: drawn" "$T/err"' || fail "qz without HOME: no first draw"
newwin
winA=$win
sel_drag 20 10 24 14 "" "20,10 4x4"
key alt+c
waitline "DBGSEL: stored 798 bytes in the file" "Meta-c without HOME"
record "$G" "$ROOT/want3" 20 10 4 4
cmp -s "$ROOT/cwd/.qzclip" "$ROOT/want3" || fail "./.qzclip without HOME"
stopA

# ---- 5. Too large for the property: the server refuses, the file holds it
python3 -c '
import sys
w = h = 3000
out = sys.stdout.buffer
out.write(b"P6 %d %d 255\n" % (w, h))
for y in range(h):
    out.write(bytes(v for x in range(w) for v in (x & 255, y & 255, (x >> 8) * 16 + (y >> 8))))' >"$ROOT/big.ppm"
startA -size 300x300 "$ROOT/big.ppm"
dblclick 100 100 "SetISTR(7, 3000x3000 rectangle starting at 0,0)"
rm -f "$HOME/.qzclip"
key alt+c
until_ok 'has "DBGSEL: stored 27000014 bytes in the file"' 300 || fail "a 3000x3000 copy did not fall back to the file"
has "DBGSEL: property refused" || fail "the property was not refused"
property "$ROOT/p"
[ -s "$ROOT/p" ] && fail "the refused property stays"
[ "$(stat -c %s "$HOME/.qzclip")" = 27000014 ] || fail "clipboard file size"
[ "$(od -An -tu1 -j8 -N1 "$HOME/.qzclip" | tr -d ' ')" = 1 ] || fail "the large record is not of type 1"
stopA

# ---- 6. Into an 8-bit picture: Okay promotes; Keep 8-bit keeps it
#          (a 30 x 20 piece of the gradient has more than 256 colours)
startA "$G"
sel_drag 10 8 40 28 "" "10,8 30x20"
key alt+c
waitline "DBGSEL: stored 1814 bytes in the property" "Meta-c of 30x20"
# B is the 8-bit picture made from the GIF's pixels (-8 keeps its 100
# colours), loaded from a PPM so that its save dialog writes PPM; qz runs
# in $ROOT/b, where it saves.
giftopnm "$E" >"$ROOT/E.ppm" 2>/dev/null || fail "giftopnm"
cd "$ROOT/b" || fail "cd"
startB -8 "$ROOT/E.ppm"
key alt+v
key_nowait alt+v
until_ok 'has "DBGSEL: ask Warning:  Pasting this 24-bit image will require promoting the current image to 24 bits."' 50 ||
  fail "no promote question"
dialog=$(timeout 5 xdotool search --onlyvisible --class QZconfirm | head -n 1)
# Return chooses Okay, the default button.
xdotool mousemove --window "$dialog" 5 5 key --window 0 Return
waitline "DBGSEL: pasted 30x20 at 0,0" "Okay to promote"
# All of B is A's 30x20, exactly: more than 256 colours, so 24 bits.
save_as promoted.ppm
pamcut -left 10 -top 8 -width 30 -height 20 "$G" >"$ROOT/want-promoted.ppm"
[ "$(ppmhist -noheader "$ROOT/want-promoted.ppm" | wc -l)" -gt 256 ] || fail "A's 30x20 has 256 colours or fewer"
pamtopnm <promoted.ppm >promoted.pnm 2>/dev/null
cmp -s promoted.pnm "$ROOT/want-promoted.ppm" ||
  fail "promoted B differs from A's rectangle ($(compare -metric AE promoted.ppm "$ROOT/want-promoted.ppm" null: 2>&1) pixels)"
stopB
# 20 x 12 of 194 colours and the picture's 100 make more than 256.
as A
dblclick 20 15 "SetISTR(7, <none>)"
sel_drag 10 8 30 20 "" "10,8 20x12"
key alt+c
startB -8 "$ROOT/E.ppm"
key alt+v
key_nowait alt+v
waitline "DBGSEL: ask Warning:  The image and the clipboard combine to have more than 256 unique colors." "colours question"
dialog=$(timeout 5 xdotool search --onlyvisible --class QZconfirm | head -n 1)
xdotool mousemove --window "$dialog" 5 5 key --window 0 8
waitline "DBGSEL: pasted 20x12 at 5,4" "Keep 8-bit"
save_as kept.ppm
# Outside 5,4 20x12 B as it was; inside, each colour of A's rectangle in
# order of first appearance: itself when B's map has it or has room for
# it (256 entries), else the nearest entry by squared RGB distance
# (any of them on a tie).
pamtopnm <kept.ppm >kept.pnm 2>/dev/null
python3 - "$G" "$ROOT/E.ppm" kept.pnm <<'PYEOF' || fail "B after Keep 8-bit"
import re, sys
def ppm(f):
    d = open(f, 'rb').read()
    m = re.match(rb'P6\s+(\d+)\s+(\d+)\s+(\d+)\s', d)
    w, h, p = int(m[1]), int(m[2]), d[m.end():]
    return w, h, [tuple(p[i:i + 3]) for i in range(0, 3 * w * h, 3)]
gw, _, g = ppm(sys.argv[1])
bw, bh, b = ppm(sys.argv[2])
kw, kh, k = ppm(sys.argv[3])
if (kw, kh) != (bw, bh): sys.exit(f"kept.pnm is {kw}x{kh}")
cmap = list(dict.fromkeys(b))
if len(cmap) != 100: sys.exit(f"B has {len(cmap)} colours")
want = {}
for j in range(12):
    for i in range(20):
        c = g[(8 + j) * gw + 10 + i]
        if c in want: continue
        if c in cmap or len(cmap) < 256:
            if c not in cmap: cmap.append(c)
            want[c] = {c}
        else:
            d = [sum((x - y) ** 2 for x, y in zip(c, e)) for e in cmap]
            want[c] = {e for e, v in zip(cmap, d) if v == min(d)}
if len(want) != 194: sys.exit(f"A's rectangle has {len(want)} colours")
bad = 0
for y in range(bh):
    for x in range(bw):
        got = k[y * bw + x]
        if 5 <= x < 25 and 4 <= y < 16:
            ok = got in want[g[(8 + y - 4) * gw + 10 + x - 5]]
        else:
            ok = got == b[y * bw + x]
        if not ok:
            if bad < 5: print(f"at {x},{y}: {got}")
            bad += 1
if bad: sys.exit(f"{bad} pixels differ")
PYEOF
stopB
# The same question answered with the keypad's Enter: Promote, the default
# button; the 20x12 is then pasted exactly.
startB -8 "$ROOT/E.ppm"
key alt+v
key_nowait alt+v
waitline "DBGSEL: ask Warning:  The image and the clipboard combine to have more than 256 unique colors." "colours question again"
dialog=$(timeout 5 xdotool search --onlyvisible --class QZconfirm | head -n 1)
xdotool mousemove --window "$dialog" 5 5 key --window 0 KP_Enter
waitline "DBGSEL: pasted 20x12 at 5,4" "KP_Enter: Promote"
save_as promoted2.ppm
pamtopnm <promoted2.ppm | pamcut -left 5 -top 4 -width 20 -height 12 >got2.pnm 2>/dev/null
pamcut -left 10 -top 8 -width 20 -height 12 "$G" >want2.pnm
cmp -s got2.pnm want2.pnm || fail "KP_Enter: the pasted pixels are not A's rectangle (not promoted)"
stopB
cd "$ROOT" || fail "cd"

# ---- 7. Hostile properties: a length beyond the bytes present, another
#          type, a zero width; each refused with the format message
#          before anything is copied.
python3 - "$ROOT" <<'EOF'
import struct, sys
d = sys.argv[1]
open(d + '/lying', 'wb').write(struct.pack('<IHHBBB3x', 1000, 2, 2, 1, 0, 0) + bytes(12))
open(d + '/type2', 'wb').write(struct.pack('<IHHBBB3x', 18, 2, 2, 2, 0, 0) + bytes(4))
open(d + '/zerow', 'wb').write(struct.pack('<IHHBBB3x', 14, 0, 2, 1, 0, 0))
EOF
startB "$ROOT/B.ppm"
moof="^DBGEVT: notice The clipboard data is not in a recognized format! \[Moof!\]"
for bad in lying type2 zerow; do
  "$XBELLS" --setclip "$ROOT/$bad"
  _c=$(grep -c "$moof" "$T/err")
  key_nowait alt+v
  until_ok '[ "$(grep -c "$moof" "$T/err")" -gt $_c ]' 50 || fail "a $bad property: no format notice"
  until_ok 'dialog=$(timeout 5 xdotool search --onlyvisible --class QZconfirm | head -n 1); [ -n "$dialog" ]' 50 ||
    fail "$bad: no dialog"
  xdotool mousemove --window "$dialog" 5 5 key --window 0 Return
  until_ok '[ -z "$(timeout 5 xdotool search --onlyvisible --class QZconfirm)" ]' 50 || fail "$bad: the notice stays"
done
grep -q "SetISTR(7, [0-9]" "$T/err" && fail "a hostile property made a selection in B"
alive || fail "B ended on a hostile property"
stopB
as A

# ---- 8. PRIMARY and cut buffer 0 after a read-out
as A
_pn=$(count "^DBGEVT: ButtonPress")
xdotool mousemove --window "$win" 3 4 mousedown 2
until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_pn ]' 50 || fail "read-out: press not seen"
xdotool mouseup 2
waitline "DBGEVT: cut buffer " "read-out"
text=$(grep '^DBGEVT: cut buffer ' "$T/err" | tail -n 1 | sed 's/^DBGEVT: cut buffer //')
got=$(timeout 5 xclip -o -selection primary -t STRING | od -An -c | tr -s ' ')
want=$(printf '%s\n' "$text" | od -An -c | tr -s ' ')
[ "$got" = "$want" ] || fail "xclip read '$got', want '$want'"
got=$(timeout 5 xsel -p -o | od -An -c | tr -s ' ')
[ "$got" = "$want" ] || fail "xsel read '$got', want '$want'"
xprop -root CUT_BUFFER0 | grep -qF "\"$text\\n\"" || fail "CUT_BUFFER0: $(xprop -root CUT_BUFFER0)"
# (xclip falls back to STRING by itself, so the request is made here.)
[ "$("$XBELLS" --convert UTF8_STRING)" = refused ] || fail "UTF8_STRING: $("$XBELLS" --convert UTF8_STRING)"
[ "$("$XBELLS" --convert STRING)" = "$(printf '%s\n' "$text" | wc -c) bytes of STRING" ] || fail "STRING: $("$XBELLS" --convert STRING)"
alive || fail "qz ended"

nb=$(bells)
[ "$nb" -eq "$b0" ] || fail "$((nb - b0)) bells rang"
echo "qz-cut depth $depth: ok"
