#!/usr/bin/env python3
# measure.py RUNS COMMAND... : runs COMMAND (output discarded) RUNS times and
# prints "CPU_MS PEAK_KB": the best CPU time (user + system, steadier than
# wall-clock time on a shared machine) and the peak resident memory of a run.
import resource, subprocess, sys

runs = int(sys.argv[1])
best = None
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
    best = t if best is None else min(best, t)
print(round(best), resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
