#!/bin/sh
# A delete in the browser that fails is seen: a user who cannot write the
# folder selects p.gif, Ctrl-D, Ok: the notice "Can't delete 'p.gif':
# Permission denied." comes up and the status line keeps that text after
# the entry is selected again (it used to show the file's description at
# once). As root the test runs qz as user 1000 from a copy that user can
# reach (the build tree may sit under a 0700 home).
#   qz-browsedel.sh QZ XBELLS FIXTURES   (DISPLAY set by with-xvfb.sh)
set -u
QZ=$(readlink -f "$1") XBELLS=$2 fx=$(readlink -f "$3")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/qz-drive.sh"
W=$(mktemp -d /tmp/qzdelXXXXXX)
trap 'stop_qz; rm -rf "$T" "$W"' EXIT
chmod 755 "$W"
if [ "$(id -u)" = 0 ]; then
  cp "$QZ" "$W/qz"
  printf '#!/bin/sh\nexec setpriv --reuid 1000 --regid 1000 --clear-groups "%s" "$@"\n' "$W/qz" >"$W/qz-user"
  chmod 755 "$W/qz" "$W/qz-user"
  QZ=$W/qz-user
fi
mkdir "$W/ro"
cp "$fx/gif/pal100_30x20.87a.gif" "$W/ro/p.gif"
chmod 555 "$W/ro"
cd "$W" || exit 1

has() { grep -qF -- "$1" "$T/err"; }
status_line() { grep '^DBGBROW: status 0 ' "$T/err" | tail -n 1; }
start_qz -browse "$W/ro" "$W/ro/p.gif"
until_ok 'has "DBGBROW: drawn 0 "' 100 || fail "no browser window"
bw=$(timeout 5 xdotool search --class QZglimme | head -n 1)
[ -n "$bw" ] || fail "no browser window found"
# Right selects the first entry (".."), Right again p.gif.
KEYWIN=$bw key Right
KEYWIN=$bw key Right
until_ok 'grep -q "^DBGBROW: selected 0 1: p.gif" "$T/err"' 100 || fail "p.gif not selected"
KEYWIN=$bw key_nowait ctrl+d
until_ok 'has "DBGBROW: popup Delete file:  p.gif"' 100 || fail "no delete question"
until_ok '[ -n "$(visible "qz confirm")" ]' 100 || fail "delete question not shown"
xdotool mousemove --window "$(visible "qz confirm")" 5 5 key --window 0 Return
until_ok "has \"DBGBROW: popup Can't delete 'p.gif':  Permission denied\"" 100 ||
  fail "no notice of the failure: $(status_line)"
[ -f "$W/ro/p.gif" ] || fail "p.gif went"
case "$(status_line)" in
  *"Can't delete 'p.gif':  Permission denied"*) ;;
  *) fail "status line after the delete: $(status_line)" ;;
esac
until_ok '[ -n "$(visible "qz confirm")" ]' 100 || fail "notice not shown"
xdotool mousemove --window "$(visible "qz confirm")" 5 5 key --window 0 Return
stop_qz
echo "qz-browsedel: ok"
