# The common start of the viewer's benchmarks, sourced after `set -eu` with
# $targets naming the extra build targets a script needs: root, build (the
# script's argument, default build/), qz, a scratch folder $tmp removed on
# exit, photo() and measure().
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build}
# The speed helpers live in the test tree: turn it on when one is needed.
[ -n "${targets:-}" ] && cmake -S "$root" -B "$build" -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --target qz ${targets:-} >/dev/null
qz=$build/viewer/qz
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# photo W H OUT [convert options]: smooth areas and noise, like a photograph.
photo() {
  _w=$1 _h=$2 _out=$3
  shift 3
  convert -seed 7 -size "${_w}x${_h}" plasma:fractal -attenuate 0.3 +noise Gaussian "$@" "$_out"
}
# "CPU_MS PEAK_KB" of a command: CPU time best of 3, the largest peak.
measure() { python3 "$root/tests/viewer/bench/measure.py" 3 "$@"; }
