#!/bin/sh
# Every bundled example prints the same on velmora-io, under every hazard
# policy that keeps program order, as on velmora: the console records of
# the two runs ("_consola.txt", one line per system call) must be equal.
# Usage: compara_con_velmora.sh <velmora> <velmora-io> <examples folder>
set -u
velmora=$1
io=$2
ejemplos=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
entrada="21 hola x"
fallos=0
for fuente in "$ejemplos"/*.s; do
    nombre=$(basename "$fuente" .s)
    mkdir "$dir/v" "$dir/io"
    (cd "$dir/v" && echo "$entrada" | "$velmora" -s -f "$fuente" >salida.txt 2>&1)
    for datos in p c; do
        for control in p3 p2 p1 pnt3 pnt2 pnt1; do
            (cd "$dir/io" && rm -f _consola.txt &&
                echo "$entrada" | "$io" -s -d "$datos" -b "$control" -f "$fuente" >salida.txt 2>&1)
            estado=$?
            if [ $estado -ne 0 ] || ! cmp -s "$dir/v/_consola.txt" "$dir/io/_consola.txt"; then
                echo "DISTINTO: $nombre -d $datos -b $control (estado $estado)"
                diff "$dir/v/_consola.txt" "$dir/io/_consola.txt" | head -5
                fallos=$((fallos + 1))
            fi
        done
    done
    if ! grep -q "syscall 10: Programa terminado" "$dir/v/_consola.txt"; then
        echo "velmora no terminó $nombre"
        fallos=$((fallos + 1))
    fi
    rm -rf "$dir/v" "$dir/io"
done
[ $fallos -eq 0 ] && echo "Todos los ejemplos imprimen lo mismo"
exit $((fallos != 0))
