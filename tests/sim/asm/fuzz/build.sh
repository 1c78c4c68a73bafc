#!/bin/sh
# Builds the assembler's libFuzzer target with clang: the simulator library
# (flex and bison output generated in the build folder) compiled with
# coverage and AddressSanitizer + UBSan, linked with the harness.
#   tests/sim/asm/fuzz/build.sh [build-folder]
#   <build-folder>/fuzz_ensamblador -close_fd_mask=2 -max_total_time=600 corpus-copy/ tests/sim/asm/fuzz/corpus
set -eu
raiz=$(cd "$(dirname "$0")/../../../.." && pwd)
dir=${1:-$raiz/build-fuzz-asm}
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
cmake -S "$raiz" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" >/dev/null
cmake --build "$dir" -j2 --target velmora-core
clang++ -std=c++20 -fsanitize=fuzzer $san \
        -I"$raiz/sim/core" -I"$raiz/sim/asm" -I"$dir/sim/asm" \
        "$raiz/tests/sim/asm/fuzz/fuzz_ensamblador.cpp" "$dir/sim/libvelmora-core.a" \
        -o "$dir/fuzz_ensamblador"
echo "$dir/fuzz_ensamblador"
