#!/bin/sh
# Runs a command against a private Xvfb server: picks a free display number,
# waits until the server answers, and stops it (by its process id) afterwards.
#   with-xvfb.sh COMMAND [ARGS...]
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "with-xvfb.sh: Xvfb is not installed" >&2; exit 1; }

n=90
while [ $n -lt 190 ]; do
  # A display is free when neither its lock file nor its socket exists.
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pid=$!
    i=0
    while [ $i -lt 100 ]; do
      if ! kill -0 $pid 2>/dev/null; then break; fi   # lost a race for :$n
      if [ -e /tmp/.X11-unix/X$n ] && xdpyinfo -display :$n >/dev/null 2>&1; then
        DISPLAY=:$n "$@"
        status=$?
        kill $pid 2>/dev/null
        wait $pid 2>/dev/null
        exit $status
      fi
      sleep 0.05
      i=$((i + 1))
    done
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
  fi
  n=$((n + 1))
done
echo "with-xvfb.sh: could not start Xvfb" >&2
exit 1
