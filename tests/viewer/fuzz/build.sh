#!/bin/sh
# Builds the viewer fuzz targets (every fuzz_*.cpp here) with clang and libFuzzer (plus ASan/UBSan).
#   tests/viewer/fuzz/build.sh [OUTDIR]     (default: build-viewer/fuzz)
# Run one for ten minutes on a copy of its seed corpus, for example:
#   mkdir -p /tmp/gif && cp tests/viewer/fuzz/corpus/gif/* /tmp/gif
#   build-viewer/fuzz/fuzz_gif -max_total_time=600 -malloc_limit_mb=128 -rss_limit_mb=384 /tmp/gif
# (128 MiB is the targets' decoding budget, FUZZ_BUDGET_MB in fuzz_common.h.)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build-viewer/fuzz}
mkdir -p "$out"
viewer=$root/viewer
# Every unit of the library and the main unit; new units are picked up.
srcs=$(ls "$viewer"/core/*.cpp "$viewer"/ui/*.cpp "$viewer"/ops/*.cpp "$viewer"/formats/*.cpp \
  "$viewer"/app/mainunit.cpp "$viewer"/app/shared.cpp "$viewer"/app/defaults.cpp \
  "$viewer"/app/look.cpp "$viewer"/app/colors.cpp 2>/dev/null || true)
flags="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
# The units once, into one archive; then one program per fuzz_*.cpp here.
mkdir -p "$out/obj"
objs=""
for src in $srcs; do
  o="$out/obj/$(echo "$src" | sed "s|$viewer/||; s|/|_|g").o"
  clang++ $flags -I"$viewer" -c "$src" -o "$o"
  objs="$objs $o"
done
built=""
for f in "$here"/fuzz_*.cpp; do
  t=$(basename "$f" .cpp)
  clang++ $flags -fsanitize=fuzzer -I"$viewer" -I"$here" "$f" $objs -lX11 -ljpeg -lgif -lpng16 -ltiff -lwebp -lwebpdemux -o "$out/$t"
  built="$built $out/$t"
done
echo "built$built"
