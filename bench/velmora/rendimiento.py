#!/usr/bin/env python3
"""Simulation speed and memory of velmora on bucle.s.

   bench/velmora/rendimiento.py [--velmora build/sim/velmora] [--veces 3]
                                [--sin-callgrind]

Prints, for the default machine, the 16-way -M machine, the largest one
(-r 4096 -v 16:16:16 -M -b 16) and the 16-way -M machine with 256 reorder
entries: simulated cycles per second of CPU time with -s over a run to the
100000-cycle limit (best of --veces runs: the machine is shared, so CPU
time, not wall time), host instructions per simulated cycle counted by
callgrind (the repeatable figure: the difference of a run of about 20,000
cycles and one twice as long, with -s), what the accounting alone (-X) adds
to it per simulated cycle beside its goal, and what -x with its reruns on
the idealised machines adds (per cycle of the base run), the peak resident memory with the reports on (HTML pages, and the
JSON data file with -J), and the CPU time of the run with the HTML pages.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

AQUI = os.path.dirname(os.path.abspath(__file__))
PROGRAMA = os.path.join(AQUI, "bucle.s")
MAQUINAS = {
    "omisión": [],
    "16vías": ["-v", "16:16:16", "-M"],
    "mayor": ["-r", "4096", "-v", "16:16:16", "-M", "-b", "16"],
    "16vías-r256": ["-v", "16:16:16", "-M", "-r", "256"],
}
# Iterations of bucle.s under callgrind: about 20,000 cycles (12,000 on the
# last machine), and twice as many; the difference of the two runs is the
# per-cycle figure, free of the start-up and the final reports.
ITERACIONES_CALLGRIND = {"omisión": 1342, "16vías": 2075, "mayor": 3390, "16vías-r256": 2075}
OBJETIVO_CICLOS_S = {"omisión": 10_000_000, "16vías": 2_000_000, "mayor": 300_000,
                     "16vías-r256": 300_000}
OBJETIVO_INSTRUCCIONES = {"omisión": 400, "16vías": 2_000, "mayor": 5_000, "16vías-r256": 5_000}
# Host instructions per simulated cycle the accounting alone (-X) may add.
OBJETIVO_CONTABILIDAD = 150
OBJETIVO_MEMORIA_MB = 100
OBJETIVO_HTML_S = {"16vías-r256": 0.5}


def ejecuta(orden, entrada, carpeta):
    """Runs `orden` in `carpeta`; returns (stdout, CPU seconds, peak KiB)."""
    with tempfile.TemporaryFile() as salida:
        proceso = subprocess.Popen(orden, cwd=carpeta, stdin=subprocess.PIPE, stdout=salida,
                                   stderr=subprocess.DEVNULL)
        proceso.stdin.write(entrada.encode())
        proceso.stdin.close()
        _, estado, uso = os.wait4(proceso.pid, 0)
        proceso.returncode = os.waitstatus_to_exitcode(estado)
        if proceso.returncode != 0:
            sys.exit(f"{' '.join(orden)}: estado {proceso.returncode}")
        salida.seek(0)
        texto = salida.read().decode(errors="replace")
    return texto, uso.ru_utime + uso.ru_stime, uso.ru_maxrss


def ciclos(texto):
    m = re.findall(r"^  Ciclos +(\d+)$", texto, re.M)
    if not m:
        sys.exit("no hay estadísticas de ciclos en la salida")
    return int(m[-1])


def velocidad(velmora, maquina, veces, carpeta):
    mejor, n = None, 0
    for _ in range(veces):
        texto, cpu, _ = ejecuta([velmora, "-s", "-n", *MAQUINAS[maquina], "-f", PROGRAMA], "",
                                carpeta)
        n = ciclos(texto)
        mejor = cpu if mejor is None else min(mejor, cpu)
    return n, mejor


def cuenta_callgrind(velmora, maquina, iteraciones, extra, carpeta):
    """(simulated cycles, host instructions) of one run under callgrind."""
    salida_cg = os.path.join(carpeta, "callgrind.out")
    orden = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={salida_cg}", velmora,
             "-s", "-n", *extra, *MAQUINAS[maquina], "-f", PROGRAMA]
    texto, _, _ = ejecuta(orden, f"{iteraciones}\n", carpeta)
    with open(salida_cg) as f:
        total = next(int(l.split()[1]) for l in f if l.startswith("summary:") or
                     l.startswith("totals:"))
    return ciclos(texto), total


def instrucciones_por_ciclo(velmora, maquina, carpeta, extra=()):
    """Host instructions per simulated cycle: the difference of a run of
    about 20,000 cycles and one twice as long."""
    n = ITERACIONES_CALLGRIND[maquina]
    c1, t1 = cuenta_callgrind(velmora, maquina, n, extra, carpeta)
    c2, t2 = cuenta_callgrind(velmora, maquina, 2 * n, extra, carpeta)
    return (t2 - t1) / (c2 - c1)


def memoria(velmora, maquina, informe, carpeta):
    """Peak MB and CPU seconds of a run with `informe`."""
    # Through /usr/bin/time: a child forked from this interpreter would
    # count the interpreter's own pages in its peak.
    medida = os.path.join(carpeta, "memoria.txt")
    ejecuta(["/usr/bin/time", "-f", "%M %U %S", "-o", medida, velmora, *informe, *MAQUINAS[maquina],
             "-f", PROGRAMA], "", carpeta)
    with open(medida) as f:
        kib, usuario, sistema = f.read().split()[-3:]
    return int(kib) / 1024, float(usuario) + float(sistema)


def main():
    raiz = os.path.dirname(os.path.dirname(AQUI))
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--velmora", default=os.path.join(raiz, "build", "sim", "velmora"))
    p.add_argument("--veces", type=int, default=3)
    p.add_argument("--sin-callgrind", action="store_true")
    a = p.parse_args()
    velmora = os.path.abspath(a.velmora)

    with tempfile.TemporaryDirectory() as carpeta:
        print(f"velmora: {velmora}\nprograma: bucle.s hasta el límite de 100000 ciclos\n")
        print(f"{'máquina':<12} {'ciclos/s (CPU)':>15} {'objetivo':>10} {'razón':>7}"
              f" {'instr./ciclo':>13} {'objetivo':>9} {'-X':>6} {'-x':>8} {'MB HTML':>8} {'MB JSON':>8}"
              f" {'s HTML':>7}")
        for maquina in MAQUINAS:
            n, cpu = velocidad(velmora, maquina, a.veces, carpeta)
            v = n / cpu if cpu > 0 else float("inf")
            if a.sin_callgrind:
                ipc = ipc_X = ipc_x = "-"
            else:
                sin_x = instrucciones_por_ciclo(velmora, maquina, carpeta)
                con_X = instrucciones_por_ciclo(velmora, maquina, carpeta, ["-X"])
                con_x = instrucciones_por_ciclo(velmora, maquina, carpeta, ["-x"])
                ipc, ipc_X, ipc_x = f"{sin_x:,.0f}", f"{con_X - sin_x:+,.0f}", f"{con_x - sin_x:+,.0f}"
            html, s_html = memoria(velmora, maquina, ["-n"], carpeta)
            json, _ = memoria(velmora, maquina, ["-n", "-J"], carpeta)
            print(f"{maquina:<12} {v:>15,.0f} {OBJETIVO_CICLOS_S[maquina]:>10,} "
                  f"{v / OBJETIVO_CICLOS_S[maquina]:>7.2f} {ipc:>13} {OBJETIVO_INSTRUCCIONES[maquina]:>9,}"
                  f" {ipc_X:>6} {ipc_x:>8} {html:>8.1f} {json:>8.1f} {s_html:>7.2f}")
        print(f"\n-X (contabilidad sola) objetivo: a lo sumo +{OBJETIVO_CONTABILIDAD} instrucciones por ciclo")
        print(f"memoria máxima objetivo: {OBJETIVO_MEMORIA_MB} MB")
        for maquina, s in OBJETIVO_HTML_S.items():
            print(f"CPU con las páginas HTML ({maquina}) objetivo: menos de {s} s")


if __name__ == "__main__":
    main()
