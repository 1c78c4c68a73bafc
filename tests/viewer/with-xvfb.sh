#!/bin/sh
# Runs a command against a private Xvfb server and stops the server (by its
# process id) afterwards. Xvfb picks a free display number itself, so runs
# in parallel never share or steal a server.
#   with-xvfb.sh [-screen WxHxD] [-cc CLASS] [-as BYTES] [-ui 24|8] COMMAND [ARGS...]
# -ui names the two screens the viewer's UI tests run on: 24 is 1024x768
# TrueColor, 8 is 800x600 PseudoColor.
# -screen sets the screen (default 1024x768x24); -cc the default visual class
# (0 StaticGray, 1 GrayScale, 2 StaticColor, 3 PseudoColor, 4 TrueColor,
# 5 DirectColor). Xvfb has screens of depth 8, 15, 16, 24 and 30 only.
# -as limits the server's address space, so a large pixmap fails as on a
# server short of memory. The server never resets: a client that connects
# just as the previous last one leaves would otherwise be refused.
set -u
screen=1024x768x24
cc=""
as=""
while [ $# -gt 0 ]; do
  case "$1" in
    -screen) screen=$2; shift 2 ;;
    -cc) cc="-cc $2"; shift 2 ;;
    -as) as="prlimit --as=$2"; shift 2 ;;
    -ui)
      case "$2" in
        24) screen=1024x768x24 cc="-cc 4" ;;
        8) screen=800x600x8 cc="-cc 3" ;;
        *) echo "with-xvfb.sh: -ui 24 or 8" >&2; exit 2 ;;
      esac
      shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: with-xvfb.sh [-screen WxHxD] [-cc CLASS] [-as BYTES] [-ui 24|8] COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null 2>&1 || { echo "with-xvfb.sh: Xvfb is not installed" >&2; exit 1; }

tmp=$(mktemp -d)
mkfifo "$tmp/display"
$as Xvfb -displayfd 3 -screen 0 "$screen" $cc -nolisten tcp -noreset 3>"$tmp/display" >/dev/null 2>&1 &
pid=$!
# The server writes its display number once it accepts connections.
num=$(timeout 20 head -n 1 "$tmp/display")
rm -rf "$tmp"
if [ -z "$num" ]; then
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  echo "with-xvfb.sh: could not start Xvfb" >&2
  exit 1
fi
DISPLAY=:$num "$@"
status=$?
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit $status
