# Shared steps of the qz UI tests (sourced; DISPLAY set by with-xvfb.sh).
# qz runs with -debug -drawn: its trace (stderr) says which events it
# handled ("DBGEVT: ..."), each redraw ("DBGEVT: drawn WxH") and each
# request code ("qz: request code N"); xbells counts the bells. Every wait
# is bounded and names its step on failure. No window manager runs: the
# tests send WM_DELETE_WINDOW themselves and keep windows apart.
#   QZ, XBELLS: the programs. Sourcing this makes the scratch directory T
#   and the exit step that stops qz and the bell counter and removes T.

T=$(mktemp -d)
qzpid= bellpid=
trap 'stop_qz; [ -n "$bellpid" ] && kill $bellpid 2>/dev/null; rm -rf "$T"' EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$T/err" ] && grep -v NoExpose "$T/err" | tail -n 25
  stop_qz
  exit 1
}

# Waits up to $2 tenths of a second (default 100) for command $1 to succeed.
until_ok() {
  _n=0
  while [ $_n -lt "${2:-100}" ]; do
    eval "$1" && return 0
    sleep 0.1
    _n=$((_n + 1))
  done
  return 1
}

start_bells() {
  "$XBELLS" >"$T/bells" &
  bellpid=$!
  until_ok 'grep -q ready "$T/bells"' || fail "bell counter did not start"
}
bells() { grep -c '^bell' "$T/bells"; }
# Waits until $1 bells have been counted in all, then a grace period for
# any extra one; prints the count.
wait_bells() {
  _nb=$1
  until_ok '[ "$(bells)" -ge "$_nb" ]' 30
  sleep 0.2
  bells
}

# start_qz ARGS...: qz with the trace; waits for its picture window and
# the first draw. Sets qzpid and win.
start_qz() {
  : >"$T/err"
  "$QZ" -debug -drawn -geometry +0+0 "$@" >"$T/out" 2>"$T/err" &
  qzpid=$!
  until_ok 'grep -q "^DBGEVT: drawn" "$T/err"' || fail "start ($*): no first draw"
  win=$(timeout 5 xdotool search --name '^qz$' | head -n 1)
  [ -n "$win" ] || fail "start: no window named qz"
  ctrl=$(timeout 5 xdotool search --class QZcontrols | head -n 1)
}
# start_qz_limited BLOCKS ARGS...: start_qz under a file size limit of
# BLOCKS (ulimit -f); the trace goes through a pipe, so the limit is for
# the files qz writes.
start_qz_limited() {
  _blocks=$1
  shift
  : >"$T/err"
  rm -f "$T/trace"
  mkfifo "$T/trace"
  cat "$T/trace" >"$T/err" &
  ( ulimit -f "$_blocks"; exec "$QZ" -debug -drawn -geometry +0+0 "$@" >"$T/trace" 2>&1 ) &
  qzpid=$!
  until_ok 'grep -q "^DBGEVT: drawn" "$T/err"' || fail "start under a limit ($*): no first draw"
  win=$(timeout 5 xdotool search --name '^qz$' | head -n 1)
  ctrl=$(timeout 5 xdotool search --class QZcontrols | head -n 1)
}
# refuse_write FILE DIALOG: after an Ok that overwrites FILE and fails, the
# overwrite question and the failure notice answered with Return; FILE
# keeps "old file", no scrap is left, and DIALOG (a title) stays up.
refuse_write() {
  for _step in overwrite failure; do
    until_ok '[ -n "$(visible "qz confirm")" ]' 50 || fail "$1: no $_step notice"
    xdotool mousemove --window "$(visible "qz confirm")" 5 5 key --window 0 Return
    sync_qz || fail "$1: qz did not answer after the $_step notice"
  done
  until_ok '[ -z "$(visible "qz confirm")" ]' 50 || fail "$1: a third notice"
  [ "$(cat "$1")" = "old file" ] || fail "$1 changed"
  ls -a | grep -q qzout && fail "$1: a temporary file was left"
  [ -n "$(visible "$2")" ] || fail "$1: the dialog closed after a failed save"
}
stop_qz() {
  if [ -n "${qzpid:-}" ]; then
    kill "$qzpid" 2>/dev/null
    wait "$qzpid" 2>/dev/null
  fi
  qzpid=
}
# qz runs (an ended qz that was not waited for is a zombie: not running).
alive() {
  _st=$(ps -o stat= -p "$qzpid" 2>/dev/null)
  [ -n "$_st" ] && [ "${_st#Z}" = "$_st" ]
}
# Waits for qz to end; its status in $status ("running" when it did not).
wait_exit() {
  status=running
  until_ok '! alive' 50 || return 1
  wait "$qzpid"
  status=$?
  qzpid=
}

count() { grep -c "$1" "$T/err"; }
# key KEYS...: the pointer into window $win (default picture window), the
# keys, then waits until qz has handled them (their releases are traced).
key() {
  _w=${KEYWIN:-$win}
  _want=$(($(count "^DBGEVT: KeyRelease") + $#))
  xdotool mousemove --window "$_w" 0 0
  xdotool key --window 0 "$@"
  until_ok '[ "$(count "^DBGEVT: KeyRelease")" -ge $_want ]' 50 || fail "keys $*: not handled"
}
# The same without waiting (for keys that end qz).
key_nowait() {
  xdotool mousemove --window "${KEYWIN:-$win}" 0 0
  xdotool key --window 0 "$@"
}
# Waits for request code $1 in the trace.
wait_code() {
  _code=$1
  until_ok 'grep -q "request code $_code\$" "$T/err"' 50
}
size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
# The picture window read back (without its border) into $2.
readback() {
  timeout 10 xwd -silent -id "$1" >"$T/win.xwd" || return 1
  xwdtopnm "$T/win.xwd" 2>/dev/null | pamdepth 255 2>/dev/null | pamtopnm >"$T/full.ppm" 2>/dev/null || return 1
  _b=$(xwininfo -id "$1" | awk '/Border width:/ {print $3}')
  set -- "$1" "$2" $(size_of "$1" | tr x ' ')
  pamcut -left "$_b" -top "$_b" -width "$3" -height "$4" "$T/full.ppm" >"$2" 2>/dev/null
}
# Waits until the picture window shows exactly the picture in $1.
shows() {
  _wantpic=$1
  until_ok 'readback "$win" "$T/now.ppm" && cmp -s "$T/now.ppm" "$_wantpic"' 50
}
# The window manager's close request.
wm_delete() { "$XBELLS" --delete "$1"; }
# Waits until qz has handled every event sent before this call: a client
# message nobody handles goes to the picture window (or $1) and must show
# in the trace.
sync_qz() {
  _want=$(($(count "^DBGEVT: ClientMessage") + 1))
  "$XBELLS" --ping "${1:-$win}"
  until_ok '[ "$(count "^DBGEVT: ClientMessage")" -ge $_want ]' 50
}

# The visible window named $1 (a dialog), if any.
visible() { timeout 5 xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
# Key presses the save dialog handled.
presses() { count "^DBGEVT: KeyPress dirW"; }
# name_to_save NAME [toggle]: Ctrl-S, "Selected Area" clicked when asked
# (the box at 300,231 of the dialog, below "Normal Size"), the name typed
# over the field, Return.
name_to_save() {
  key_nowait ctrl+s
  until_ok '[ -n "$(visible "qz save")" ]' 50 || fail "Ctrl-S: no save dialog"
  _dlg=$(visible "qz save")
  if [ -n "${2:-}" ]; then
    _pn=$(count "^DBGEVT: ButtonPress")
    xdotool mousemove --window "$_dlg" 307 238 click 1
    until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_pn ]' 50 || fail "save: the click on Selected Area not seen"
  fi
  # A letter first, so that Ctrl-U never meets an empty field (a bell).
  _want=$(($(presses) + 2))
  xdotool mousemove --window "$_dlg" 5 5
  xdotool key --window 0 x ctrl+u
  until_ok '[ "$(presses)" -ge $_want ]' 50 || fail "save: Ctrl-U not handled"
  _want=$(($(presses) + ${#1}))
  xdotool type --window 0 --delay 5 "$1"
  until_ok '[ "$(presses)" -ge $_want ]' 50 || fail "save: typing '$1' not handled"
  xdotool key --window 0 Return
}
# save_as NAME [toggle]: the above; waits for the file (qz and this script
# share the working directory).
save_as() {
  _name=$1
  name_to_save "$@"
  until_ok '[ -s "$_name" ] && [ -z "$(visible "qz save")" ]' 50 || fail "save: no $_name written"
}
# save_dialog NAME TITLE: the above for a format with a dialog of its own
# (JPEG, PostScript); waits for that dialog, titled TITLE, and sets fdlg.
save_dialog() {
  name_to_save "$1"
  _title=$2
  until_ok '[ -n "$(visible "$_title")" ]' 50 || fail "$1: no dialog '$2'"
  fdlg=$(visible "$_title")
}
# click_in WINDOW X Y: a click of button 1 there; waits until qz has taken
# the press and answered.
click_in() {
  _n=$(count "^DBGEVT: ButtonPress")
  xdotool mousemove --window "$1" "$2" "$3" click 1
  until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_n ]' 50 || fail "click at $2,$3 not seen"
  sync_qz "$1" || fail "click at $2,$3: qz did not answer"
}

# The clipboard record expected for rectangle X Y W H of PPM file $1,
# built from the pixels (type 0 with the colours in order of first
# appearance up to 256, else type 1), written to $2.
record() {
  python3 - "$@" <<'EOF'
import re, struct, sys
src, out, x, y, w, h = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:7])
d = open(src, 'rb').read()
m = re.match(rb'P6\s+(\d+)\s+(\d+)\s+(\d+)\s', d)
pw = int(m[1]); p = d[m.end():]
px = [p[((y + j) * pw + x + i) * 3:((y + j) * pw + x + i) * 3 + 3] for j in range(h) for i in range(w)]
order = {}
for c in px:
    if c not in order and len(order) <= 256: order[c] = len(order)
if len(order) > 256:
    body = b''.join(px); t = 1
else:
    body = b''.join(order).ljust(768, b'\0') + bytes(order[c] for c in px); t = 0
open(out, 'wb').write(struct.pack('<IHHBBB3x', 14 + len(body), w, h, t, 0, 0) + body)
EOF
}
# The root property's bytes into $1 (empty file when there is none).
property() {
  xprop -root -f QZ_CLIPBOARD 8x ' $0+\n' QZ_CLIPBOARD 2>/dev/null |
    python3 -c 'import sys
t = sys.stdin.read()
out = open(sys.argv[1], "wb")
if "0x" in t: out.write(bytes(int(v.strip(","), 16) for v in t.split()[1:] if v.startswith("0x")))' "$1"
}
# sel_drag X0 Y0 X1 Y1 MODIFIER WANT: button 1 from one point of window
# $win to the other (MODIFIER held, or ""), each step waited for in the
# trace; WANT is the last rectangle traced ("DBGSEL: WANT").
sel_drag() {
  _pn=$(count "^DBGEVT: ButtonPress")
  [ -n "$5" ] && xdotool keydown "$5"
  xdotool mousemove --window "$win" "$1" "$2" mousedown 1
  until_ok '[ "$(count "^DBGEVT: ButtonPress")" -gt $_pn ]' 150 || fail "drag: press not seen"
  xdotool mousemove --window "$win" "$3" "$4"
  _sel="DBGSEL: $6"
  until_ok 'grep -qF "$_sel" "$T/err"' 50 || fail "drag to $3,$4: no '$_sel' in the trace"
  xdotool mouseup 1
  [ -n "$5" ] && xdotool keyup "$5"
  sync_qz
}
