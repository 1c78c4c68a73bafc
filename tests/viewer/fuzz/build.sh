#!/bin/sh
# Builds the reader fuzz targets with clang and libFuzzer (plus ASan/UBSan).
#   tests/viewer/fuzz/build.sh [OUTDIR]     (default: build-viewer/fuzz)
# Run one for ten minutes on a copy of its seed corpus, for example:
#   mkdir -p /tmp/gif && cp tests/viewer/fuzz/corpus/gif/* /tmp/gif
#   build-viewer/fuzz/fuzz_gif -max_total_time=600 -rss_limit_mb=2048 /tmp/gif
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build-viewer/fuzz}
mkdir -p "$out"
viewer=$root/viewer
# Every unit of the library and the main unit; new units are picked up.
srcs=$(ls "$viewer"/core/*.cpp "$viewer"/ui/*.cpp "$viewer"/ops/*.cpp "$viewer"/formats/*.cpp \
  "$viewer"/app/mainunit.cpp "$viewer"/app/shared.cpp "$viewer"/app/defaults.cpp 2>/dev/null || true)
for t in pbm gif xbm xpm fits iff rle pds; do
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$viewer" -I"$here" "$here/fuzz_$t.cpp" $srcs -lX11 -o "$out/fuzz_$t"
done
echo "built the fuzz targets in $out"
