#!/bin/sh
# Compares what two qz builds write for the same inputs: `qz --convert` of
# every image fixture and every fuzz-corpus file, its output file, standard
# output and error, and exit status. Use it before and after a change that
# must not change behaviour:
#   tests/viewer/scripts/compare-convert.sh OLD_QZ NEW_QZ [INPUT_DIR...]
# Prints one line per difference and a count; exits 1 when any differ.
set -u
[ $# -ge 2 ] || { echo "usage: $0 OLD_QZ NEW_QZ [INPUT_DIR...]" >&2; exit 2; }
old=$(realpath "$1") new=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- "$here/../../fixtures/images" "$here/../fuzz/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=0 bad=0
for f in $(find "$@" -type f | sort); do
  f=$(realpath "$f")
  n=$((n + 1))
  for side in old new; do
    eval qz=\$$side
    # The temporary directory is named in no message, so both runs share it.
    (cd "$work" && "$qz" --convert "$f" "$work/$side.out" >"$work/$side.stdout" 2>"$work/$side.stderr"
     echo $? >"$work/$side.status")
    [ -f "$work/$side.out" ] || : >"$work/$side.out"
  done
  for part in out stdout stderr status; do
    if ! cmp -s "$work/old.$part" "$work/new.$part"; then
      echo "differs ($part): $f"
      bad=$((bad + 1))
      break
    fi
  done
  rm -f "$work"/old.* "$work"/new.*
done
echo "$n inputs, $bad differ"
[ "$bad" -eq 0 ]
