#!/bin/sh
# A background pixmap the server cannot hold: with -nolimits a 5000x5000
# picture mirrored asks for a 10000x10000 pixmap from a server whose address
# space with-xvfb.sh -as has limited. qz reports it in its notice dialog
# and the background put there before stays.
#   qz-root-nomem.sh QZ PICTURE   (DISPLAY set; server limited to ~400 MB)
set -u
qz=$1 file=$2
tmp=$(mktemp -d)
# A client that stays connected, so the server does not reset between runs.
xprop -root -spy >/dev/null 2>&1 &
spy=$!
trap 'kill $spy 2>/dev/null; rm -rf "$tmp"' EXIT
readroot() {
  timeout 20 xwd -silent -root | xwdtopnm 2>/dev/null | pamdepth 255 2>/dev/null | pamtopnm >"$1" ||
    { echo "step: xwd -root"; exit 1; }
}
timeout 20 "$qz" -quit -root 0 "$file" >/dev/null || { echo "step: first background"; exit 1; }
readroot "$tmp/before.ppm"
"$qz" -quit -root 2 -nolimits -size 5000x5000 "$file" >/dev/null 2>"$tmp/err" &
qzpid=$!
trap 'kill $spy $qzpid 2>/dev/null; rm -rf "$tmp"' EXIT
# The notice is a dialog with one button ("Darn!", chosen by Return).
pop=$(timeout 30 xdotool search --sync --name '^qz confirm$' | head -n 1)
[ -n "$pop" ] || { echo "step: waiting for the notice"; cat "$tmp/err"; exit 1; }
xdotool mousemove --window "$pop" 200 60 key Return
n=0
while kill -0 $qzpid 2>/dev/null; do
  [ $n -ge 200 ] && { echo "step: qz still running after the notice"; exit 1; }
  sleep 0.05; n=$((n + 1))
done
wait $qzpid || { echo "step: huge background: qz exit status $?"; cat "$tmp/err"; exit 1; }
readroot "$tmp/after.ppm"
d=$(compare -metric AE "$tmp/before.ppm" "$tmp/after.ppm" null: 2>&1)
[ "$d" = 0 ] || { echo "background changed: $d pixels differ"; exit 1; }
exit 0
