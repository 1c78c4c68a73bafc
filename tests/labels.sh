#!/bin/sh
# Every test of the tree carries one of the labels `make check` and
# docs/DEVELOPING.md name, so a new test cannot slip out of both.
#   labels.sh CTEST BUILD_DIR
ctest=$1
build=$2
out=$(cd "$build" && "$ctest" -N -LE '^(unit|x11|script|fuzz|browser|slow)$') || exit 1
n=$(printf '%s\n' "$out" | sed -n 's/^Total Tests: //p')
[ "$n" = 0 ] && exit 0
printf '%s\n' "$out" | grep 'Test *#' >&2
echo "labels.sh: $n tests without a label (unit, x11, script, fuzz, browser, slow)" >&2
exit 1
