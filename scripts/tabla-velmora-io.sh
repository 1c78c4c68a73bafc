#!/bin/sh
# Prints the README's table of cycles and CPI of the bundled examples on
# velmora-io (stalls and forwarding, branches with 3 stall cycles) and on
# velmora (its default machine and 4-way with -v 4:4:4 -M), as Markdown.
# Usage: scripts/tabla-velmora-io.sh [build folder]   (default: build)
set -eu
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$raiz/build}" && pwd)
io="$build/inorder/velmora-io"
velmora="$build/sim/velmora"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
entrada="21 hola x"

# "cycles CPI" of a velmora-io run and of a velmora run.
io_cifras() {
    echo "$entrada" | "$io" -s "$@" | awk '/^Ciclos=/ {c = $2} /^CPI=/ {p = $2} END {print c, p}'
}
velmora_cifras() {
    echo "$entrada" | "$velmora" -s "$@" |
        awk '/^  Ciclos / {c = $NF} /^  CPI / {p = $NF} END {printf "%s %.2f\n", c, p}'
}

echo "| Example | velmora-io stalls | velmora-io forwarding | velmora default | velmora 4-way |"
echo "|---|---|---|---|---|"
for fuente in "$raiz"/examples/*.s; do
    set -- $(io_cifras -d p -f "$fuente") $(io_cifras -d c -f "$fuente") \
        $(velmora_cifras -f "$fuente") $(velmora_cifras -v 4:4:4 -M -f "$fuente")
    printf '| %s | %s (%s) | %s (%s) | %s (%s) | %s (%s) |\n' "$(basename "$fuente" .s)" \
        "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8"
done
