# Sourced by the benchmark scripts. ms CMD...: the CPU time (user + system)
# of a command, best of $BEST runs (default 5), in milliseconds; steadier
# than wall-clock time on a machine shared with other work.
ms() {
  python3 - "${BEST:-5}" "$@" <<'PY'
import resource, subprocess, sys
best = None
for _ in range(int(sys.argv[1])):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
    best = t if best is None else min(best, t)
print(round(best))
PY
}
