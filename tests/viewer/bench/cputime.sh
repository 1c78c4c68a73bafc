# Sourced by the benchmark scripts (after setting root). ms CMD...: the CPU
# time (user + system) of a command, best of $BEST runs (default 5), in
# milliseconds; measure.py does the measuring for every script.
ms() { python3 "$root/tests/viewer/bench/measure.py" "${BEST:-5}" "$@" | awk '{print $1}'; }
