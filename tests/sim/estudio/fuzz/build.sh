#!/bin/sh
# Builds the libFuzzer target of velmora-estudio --reunir with clang,
# AddressSanitizer and UBSan, on the simulator library of the assembler's
# fuzz build, and its seed corpus from a real study.
#   tests/sim/estudio/fuzz/build.sh [build-folder]
#   cp -r tests/sim/estudio/fuzz/corpus /tmp/c-reunir
#   <build-folder>/fuzz_reunir -close_fd_mask=2 -rss_limit_mb=1024 -max_total_time=600 \
#       /tmp/c-reunir tests/sim/estudio/fuzz/corpus
set -eu
raiz=$(cd "$(dirname "$0")/../../../.." && pwd)
dir=${1:-$raiz/build-fuzz-sim}
"$raiz/tests/sim/asm/fuzz/build.sh" "$dir" >/dev/null
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
clang++ -std=c++20 -fsanitize=fuzzer $san -I"$raiz/sim/estudio" -I"$raiz/sim/core" \
        -I"$raiz/sim/asm" -I"$dir/sim/asm" \
        "$raiz/tests/sim/estudio/fuzz/fuzz_reunir.cpp" "$raiz/sim/estudio/estudio.cpp" \
        "$raiz/sim/estudio/informe_estudio.cpp" "$dir/sim/libvelmora-core.a" -o "$dir/fuzz_reunir"
echo "$dir/fuzz_reunir"
