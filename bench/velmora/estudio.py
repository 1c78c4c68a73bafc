#!/usr/bin/env python3
"""Wall and CPU time of a 400-run study: velmora-estudio -j 2 against the
shell loop it replaces (400 velmora -s processes one after the other), side
by side on the same machine.

   bench/velmora/estudio.py [--estudio build/sim/velmora-estudio]
                            [--velmora build/sim/velmora] [--veces 3]

The grid: examples/bucle_enteros.s (a small program) over 20 reorder-buffer
sizes and 20 widths (issue:bus:commit); the loop both as velmora -s and as
velmora -s -x, which gives the study's own figures (its rows carry -x's
lost-slot columns). Both sides run in fresh folders,
alternating, --veces times; the figures are the ratios of the median wall
times and of the median CPU times (user + system of every process), loop /
study; goal >= 3 for the wall time on 2 cores. The CPU ratio does not
depend on what else the machine runs; the wall ratio does."""
import argparse
import os
import resource
import statistics
import subprocess
import tempfile
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.normpath(os.path.join(AQUI, "..", ".."))
PROGRAMA = os.path.join(RAIZ, "examples", "bucle_enteros.s")
R = [str(n) for n in range(1, 21)]
V = ["%d:%d:%d" % (i, b, c) for i in (1, 2, 3, 4) for b, c in ((1, 1), (1, 2), (2, 1), (2, 2), (4, 4))]


def cpu_hijos():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--estudio", default=os.path.join(RAIZ, "build", "sim", "velmora-estudio"))
    a.add_argument("--velmora", default=os.path.join(RAIZ, "build", "sim", "velmora"))
    a.add_argument("--veces", type=int, default=3)
    op = a.parse_args()
    bucle = ("for r in %s; do for v in %s; do %s -s -f %s -r $r -v $v > /dev/null; done; done"
             % (" ".join(R), " ".join(V), op.velmora, PROGRAMA))
    # The study's rows carry -x's huecos_ columns: the loop that gives the
    # same figures runs velmora -s -x.
    bucle_x = bucle.replace(" -s -f ", " -s -x -f ")
    estudio = [op.estudio, "-f", PROGRAMA, "--variar", "-r " + ",".join(R),
               "--variar", "-v " + ",".join(V), "-j", "2", "--salida", "estudio"]
    pared = {"bucle": [], "bucle_x": [], "estudio": []}
    cpu = {"bucle": [], "bucle_x": [], "estudio": []}
    for _ in range(op.veces):
        for lado, orden in (("bucle", ["sh", "-c", bucle]), ("bucle_x", ["sh", "-c", bucle_x]),
                            ("estudio", estudio)):
            with tempfile.TemporaryDirectory() as tmp:
                c, t = cpu_hijos(), time.monotonic()
                subprocess.run(orden, cwd=tmp, check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                pared[lado].append(time.monotonic() - t)
                cpu[lado].append(cpu_hijos() - c)
    m = {lado: (statistics.median(pared[lado]), statistics.median(cpu[lado])) for lado in pared}
    print("%d simulaciones de bucle_enteros.s (mediana de %d):" % (len(R) * len(V), op.veces))
    print("  bucle del shell, velmora -s:  %.3f s de reloj, %.3f s de CPU" % m["bucle"])
    print("  bucle del shell, velmora -s -x: %.3f s de reloj, %.3f s de CPU" % m["bucle_x"])
    print("  velmora-estudio -j 2:         %.3f s de reloj, %.3f s de CPU" % m["estudio"])
    print("  cociente: %.2f de reloj (objetivo >= 3), %.2f de CPU"
          % (m["bucle"][0] / m["estudio"][0], m["bucle"][1] / m["estudio"][1]))
    print("  cociente con -x (las mismas cifras): %.2f de reloj, %.2f de CPU"
          % (m["bucle_x"][0] / m["estudio"][0], m["bucle_x"][1] / m["estudio"][1]))


if __name__ == "__main__":
    main()
