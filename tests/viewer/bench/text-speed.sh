#!/bin/sh
# Time and peak memory of reading and laying out a 100 MB text file, side by
# side with wc -l on the same file.
#   tests/viewer/bench/text-speed.sh BUILD_DIR
set -eu
b=${1:-build}
f=$(mktemp)
trap 'rm -f "$f"' EXIT
# Mixed lines: short ones, tabs, some high bytes.
awk 'BEGIN { for (i = 0; i < 1890000; i++) printf "%d\tline of text \351 number %d with some words\n", i, i }' > "$f"
ls -l "$f" | awk '{print $5 " bytes"}'
/usr/bin/time -f "wc -l: %e s, peak %M KB" wc -l "$f" > /dev/null
/usr/bin/time -f "layout: %e s, peak %M KB" "$b/tests/viewer/viewer_text_speed" "$f"
