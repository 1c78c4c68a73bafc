#!/bin/sh
# Runs a command against a private Xvfb server and stops the server (by its
# process id) afterwards. Xvfb picks a free display number itself, so runs
# in parallel never share or steal a server.
#   with-xvfb.sh COMMAND [ARGS...]
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "with-xvfb.sh: Xvfb is not installed" >&2; exit 1; }

tmp=$(mktemp -d)
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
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
