#!/bin/bash
# The full matrix of extreme configurations: every example program on the
# default, largest, smallest and a middle machine, with each of the eleven
# predictor kinds (history ones with 31-bit counters), both memory
# policies, and reports off, HTML, merged HTML and JSON. Every run must end
# with status 0, print what the default machine prints, and leave nothing
# on its error stream but the cycle-99 page warning. Meant for the
# sanitizer build:
#   tests/sim/fuzz/extremos.sh build-san/sim/velmora [example.s ...]
# (about 3200 runs: minutes on the plain build, an hour or more on the
# sanitizer one, where naming a few examples keeps it shorter).
# Exit status 1 when some run failed; each failure is listed.
set -u
raiz=$(cd "$(dirname "$0")/../../.." && pwd)
velmora=$(realpath "${1:-$raiz/build-san/sim/velmora}")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
entrada="21 hola x"

maquinas=(
    ""
    "-r 4096 -v 16:16:16 -M -b 16"
    "-r 1 -v 1:1:1 -e 1:1:c:1 -a 1:1:c:1 -m 1:1:c:1 -l 1:1:c:1:1 -b 0"
    "-r 7 -v 3:2:1 -e 2:3:s:2 -a 1:5:s:1 -m 2:9:c:1 -l 1:4:s:1:2 -b 1"
)
predictores=(
    "-L 31:s:16:4 -G 31:h:4 -H 31" "-G 31:s:4" "-G 31:h:4" "-L 31:s:16:4" "-L 31:h:16:4"
    "-p 1" "-p 2h" "-p 2s" "-p p" "-p c" "-p pnt"
)
informes=("-s" "" "-j -w" "-J")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
impreso() {  # what the program printed in the last execution of a run
    sed -n '/^\*\*\* EJECUCIÓN \*\*\*$/{h;d};H;${x;p}' "$1" | sed '/^\*\*\* ESTADÍSTICAS \*\*\*$/,$d'
}

runs=0
fallos=0
shift || true
ejemplos=("$@")
[ ${#ejemplos[@]} -eq 0 ] && ejemplos=("$raiz"/examples/*.s)
for f in "${ejemplos[@]}"; do
    f=$(realpath "$f")
    mkdir -p "$tmp/ref"
    (cd "$tmp/ref" && echo "$entrada" | "$velmora" -s -n -f "$f" >salida 2>errores)
    impreso "$tmp/ref/salida" >"$tmp/ref/impreso"
    for m in "${maquinas[@]}"; do
        for p in "${predictores[@]}"; do
            for d in b f; do
                for r in "${informes[@]}"; do
                    opciones="$r $m $p -d $d"
                    dir="$tmp/run"
                    rm -rf "$dir"
                    mkdir -p "$dir"
                    # shellcheck disable=SC2086
                    (cd "$dir" && echo "$entrada" | "$velmora" $opciones -f "$f" >salida 2>errores)
                    estado=$?
                    runs=$((runs + 1))
                    errores=$(sed "/^$/d" "$dir/errores" | grep -v -e '^ATENCION: Numero de ciclos (100) excesivo$' -e '^          No se generan más ciclos para visualizar$')
                    if [ $estado -ne 0 ] || [ -n "$errores" ] ||
                       ! diff -q <(impreso "$dir/salida") "$tmp/ref/impreso" >/dev/null; then
                        fallos=$((fallos + 1))
                        echo "FALLO: $(basename "$f") $opciones (estado $estado)"
                        head -5 "$dir/errores"
                    fi
                done
            done
        done
    done
    echo "$(basename "$f"): $runs ejecuciones, $fallos fallos" >&2
done
echo "$((runs - fallos)) passed, $fallos failed"
[ $fallos -eq 0 ]
