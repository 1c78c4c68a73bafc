#!/bin/sh
# Builds velmora's two libFuzzer targets with clang, AddressSanitizer and
# UBSan, on the libraries the assembler's fuzz build makes: fuzz_ejecucion
# (assembly in, bounded run) and fuzz_opciones (argument vectors), and a
# replay program for each, without libFuzzer, for a debugger.
#   tests/sim/fuzz/build.sh [build-folder]
#   cp -r tests/sim/fuzz/corpus/ejecucion /tmp/c-ej
#   <build-folder>/fuzz_ejecucion -close_fd_mask=3 -max_total_time=3600 \
#       -dict=tests/sim/fuzz/ejecucion.dict /tmp/c-ej tests/sim/fuzz/corpus/ejecucion
#   <build-folder>/reproduce_ejecucion crash-<hash>
set -eu
raiz=$(cd "$(dirname "$0")/../../.." && pwd)
dir=${1:-$raiz/build-fuzz-sim}
"$raiz/tests/sim/asm/fuzz/build.sh" "$dir" >/dev/null
cmake --build "$dir" -j2 --target velmora-report >/dev/null
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
inc="-DRAIZ_FUENTES=\"$raiz\" -I$raiz/sim/core -I$raiz/sim/report -I$raiz/sim/asm -I$dir/sim/asm -I$raiz/tests/sim/fuzz"
for t in ejecucion opciones; do
    clang++ -std=c++20 -fsanitize=fuzzer $san $inc "$raiz/tests/sim/fuzz/fuzz_$t.cpp" \
            "$dir/sim/libvelmora-report.a" "$dir/sim/libvelmora-core.a" -o "$dir/fuzz_$t"
    clang++ -std=c++20 $san $inc "$raiz/tests/sim/fuzz/fuzz_$t.cpp" \
            "$raiz/tests/sim/asm/fuzz/reproduce.cpp" "$dir/sim/libvelmora-report.a" \
            "$dir/sim/libvelmora-core.a" \
            -o "$dir/reproduce_$t"
    echo "$dir/fuzz_$t"
done
