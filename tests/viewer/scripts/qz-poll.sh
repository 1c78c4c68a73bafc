#!/bin/sh
# qz -poll reloads the current file once a change has settled: the file is
# replaced and qz's report line for the new picture is awaited (bounded).
#   qz-poll.sh QZ FIXTURES      (under with-xvfb.sh)
set -eu
qz=$1 fixtures=$2
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
cp "$fixtures/pnm/grad50x37.p6.ppm" "$tmp/p.ppm"
# The output file exists before qz starts: the background job opens it
# only once it runs.
: > "$tmp/out"
"$qz" -poll "$tmp/p.ppm" > "$tmp/out" 2>&1 &
pid=$!
# Waits until qz has printed n lines; fails naming the step after 10 s.
wait_lines() {
  i=0
  while [ "$(grep -c '' "$tmp/out")" -lt "$1" ]; do
    i=$((i + 1))
    if [ $i -gt 200 ]; then echo "qz-poll: timed out at step: $2"; cat "$tmp/out"; exit 1; fi
    sleep 0.05
  done
}
wait_lines 1 "first load"
grep -q '50x37 PPM' "$tmp/out"
cp "$fixtures/pnm/grey19x11.p2.pgm" "$tmp/new.ppm"
mv "$tmp/new.ppm" "$tmp/p.ppm"
wait_lines 2 "reload after the change settled"
sed -n 2p "$tmp/out" | grep -q '19x11 PGM'
echo "qz-poll: reloaded"
