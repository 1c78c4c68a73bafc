#!/bin/sh
# A program linked with qz-lower and the test host holds no window unit and
# no main unit: no function or variable that the archives of qz-units or
# qz-main define is defined in it, but those the host defines itself (the
# main unit's contract, core/host.h, and the browser's answers to the
# colour code).
#   link-check.sh LIBQZ-UNITS.a LIBQZ-MAIN.a LIBQZ-TEST-HOST.a PROGRAM...
# Prints each program's units it should not hold; status 1 when any does.
set -u
export LC_ALL=C
[ $# -ge 4 ] || { echo "usage: $0 LIBQZ-UNITS.a LIBQZ-MAIN.a LIBQZ-TEST-HOST.a PROGRAM..." >&2; exit 2; }
units=$1 main=$2 host=$3
shift 3
t=$(mktemp -d) || exit 2
trap 'rm -rf "$t"' EXIT
# The strong global definitions of each archive, with the object that
# makes them (weak ones, inline functions of shared headers, prove nothing).
for a in "$units" "$main"; do
  nm -A --defined-only --extern-only "$a" || exit 2
done | awk 'NF >= 2 && $(NF-1) ~ /^[TDBR]$/ { split($1, p, ":"); print $NF, p[2] }' | sort -u >"$t/both"
nm --defined-only --extern-only "$host" | awk 'NF >= 2 && $(NF-1) ~ /^[TDBR]$/ { print $NF }' | sort -u >"$t/host" || exit 2
join -v 1 "$t/both" "$t/host" >"$t/upper"
bad=0
for prog in "$@"; do
  nm --defined-only --extern-only "$prog" | awk 'NF >= 2 && $(NF-1) ~ /^[TDBRVW]$/ { print $NF }' | sort -u >"$t/prog" || exit 2
  join "$t/upper" "$t/prog" | awk '{ print $2 }' | sort -u >"$t/found"
  if [ -s "$t/found" ]; then
    echo "$(basename "$prog"): holds $(tr '\n' ' ' <"$t/found")"
    bad=1
  fi
done
[ "$bad" = 0 ] && echo "no window unit and no main unit in $# programs"
exit "$bad"
