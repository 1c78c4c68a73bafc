#!/usr/bin/env python3
"""Wall time of a 64-run study: velmora-estudio -j 2 against the shell loop
it replaces (64 velmora -s processes one after the other), side by side.

   bench/velmora/estudio.py [--estudio build/sim/velmora-estudio]
                            [--velmora build/sim/velmora] [--veces 5]

The grid: examples/bucle_double.s over 8 reorder-buffer sizes and 8 issue
widths. Both sides run in fresh folders, alternating, --veces times; the
figure is the ratio of the median wall times (loop / study), goal >= 1.5
on 2 cores."""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.normpath(os.path.join(AQUI, "..", ".."))
PROGRAMA = os.path.join(RAIZ, "examples", "bucle_double.s")
R = ["4", "8", "16", "32", "64", "128", "256", "512"]
V = ["%d:%d:%d" % (n, n, n) for n in range(1, 9)]


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--estudio", default=os.path.join(RAIZ, "build", "sim", "velmora-estudio"))
    a.add_argument("--velmora", default=os.path.join(RAIZ, "build", "sim", "velmora"))
    a.add_argument("--veces", type=int, default=5)
    op = a.parse_args()
    bucle = ("for r in %s; do for v in %s; do %s -s -f %s -r $r -v $v > /dev/null; done; done"
             % (" ".join(R), " ".join(V), op.velmora, PROGRAMA))
    estudio = [op.estudio, "-f", PROGRAMA, "--variar", "-r " + ",".join(R),
               "--variar", "-v " + ",".join(V), "-j", "2", "--salida", "estudio"]
    t_bucle, t_estudio = [], []
    for _ in range(op.veces):
        for tiempos, orden in ((t_bucle, ["sh", "-c", bucle]), (t_estudio, estudio)):
            with tempfile.TemporaryDirectory() as tmp:
                t = time.monotonic()
                subprocess.run(orden, cwd=tmp, check=True, stdout=subprocess.DEVNULL)
                tiempos.append(time.monotonic() - t)
    mb, me = statistics.median(t_bucle), statistics.median(t_estudio)
    print("64 simulaciones de bucle_double.s (mediana de %d):" % op.veces)
    print("  bucle del shell, velmora -s:  %.3f s" % mb)
    print("  velmora-estudio -j 2:         %.3f s" % me)
    print("  cociente: %.2f (objetivo >= 1.5)" % (mb / me))


if __name__ == "__main__":
    main()
