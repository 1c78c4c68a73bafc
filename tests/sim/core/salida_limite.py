#!/usr/bin/env python3
"""The output budget (-O) and the perfect predictors' trace.

  limite    each output that grows with the run (per-cycle pages with a
            signature, the merged index.htm, data.js, the program's console
            output and its record, the branch trace of -p p) stops the run
            with status 1 and a message naming -O once the bytes written
            pass the budget; what is left in the folder plus standard
            output stays within the budget plus one cycle's output. Bad
            values of -O are configuration errors.
  traza     -p p and -p c keep no per-line record of the trace: the peak
            heap (massif) of a run 8 times longer grows by at most 64 kB (it
            grew by 8 bytes a trace line), and the trace stays text, one
            branch a line. Status 77 without valgrind.

  salida_limite.py PARTE --velmora BIN"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ALMACEN = """        .data
v:      .space 64
        .text
_start: la      r10, v
bucle:  sd      r11, 0(r10)
        daddi   r11, r11, 1
        j       bucle
"""
IMPRIME = """        .text
_start: daddi   r2, r0, 1
        daddi   r4, r0, 12345
bucle:  syscall
        j       bucle
"""
SALTOS = """        .text
_start: daddi   r11, r0, 0
bucle:  daddi   r11, r11, 1
        andi    r12, r11, 1
        beqz    r12, par
        daddi   r13, r13, 1
par:    j       bucle
"""
MB = 1 << 20
fallos = []


def falla(texto):
    fallos.append(texto)
    print("FALLO: " + texto)


def ejecuta(velmora, programa, opciones, carpeta):
    """velmora in `carpeta` on `programa`: status and standard error
    (standard output goes to salida.bin)."""
    with open(os.path.join(carpeta, "p.s"), "w") as f:
        f.write(programa)
    with open(os.path.join(carpeta, "salida.bin"), "wb") as salida, \
            open(os.path.join(carpeta, "errores.txt"), "wb") as errores:
        r = subprocess.run([velmora] + opciones + ["-f", "p.s"], cwd=carpeta, stdin=subprocess.DEVNULL,
                           stdout=salida, stderr=errores, timeout=600)
    with open(os.path.join(carpeta, "errores.txt"), errors="replace") as f:
        err = f.read()
    return r.returncode, err


def escrito(carpeta):
    """Bytes velmora wrote: every file of the folder but our own two and
    the source (standard output included, as salida.bin)."""
    return sum(os.path.getsize(os.path.join(carpeta, n)) for n in os.listdir(carpeta)
               if n not in ("errores.txt", "p.s"))


def parte_limite(velmora):
    grande = ["-i", "1:1000", "-v", "16:16:16", "-r", "4096", "-M"]
    casos = [
        ("páginas y firma", ALMACEN, grande + ["-g", "f.sign"]),
        ("index.htm", ALMACEN, ["-j"] + grande),
        ("data.js", ALMACEN, ["-J", "-i", "1:1000", "-v", "4:4:4", "-r", "64"]),
        ("consola", IMPRIME, ["-s", "-C", "100000000"]),
        ("traza", SALTOS, ["-s", "-p", "p", "-C", "100000000"]),
    ]
    for nombre, programa, opciones in casos:
        with tempfile.TemporaryDirectory() as d:
            estado, err = ejecuta(velmora, programa, ["-O", "2"] + opciones, d)
            total = escrito(d)
            print("%s: estado %d, %d bytes escritos" % (nombre, estado, total))
            if estado != 1 or "supera 2 MB (límite de -O): ejecución detenida" not in err:
                falla("%s: estado %d, %r" % (nombre, estado, err[-300:]))
            # One cycle of the largest machine writes about 1.2 MB of pages.
            if not 2 * MB <= total <= 2 * MB + 3 * MB // 2:
                falla("%s: %d bytes escritos con -O 2" % (nombre, total))
    for valor in ("0", "x", "1048577", ""):
        with tempfile.TemporaryDirectory() as d:
            estado, err = ejecuta(velmora, IMPRIME, ["-O", valor], d)
            if estado != 1 or "Límite de salida inválido (de 1 a 1048576 MB)" not in err:
                falla("-O %r: estado %d, %r" % (valor, estado, err[:200]))


def pico_montculo(velmora, opciones, carpeta):
    """Peak heap bytes of a run under massif (deterministic, unlike the
    resident size)."""
    salida = os.path.join(carpeta, "massif.out")
    r = subprocess.run(["valgrind", "--tool=massif", "--massif-out-file=" + salida, velmora] + opciones,
                       cwd=carpeta, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
    with open(salida) as f:
        pico = max(int(l.split("=")[1]) for l in f if l.startswith("mem_heap_B="))
    os.unlink(salida)
    return r.returncode, r.stderr, pico


def parte_traza(velmora):
    if not shutil.which("valgrind"):
        print("se salta: falta valgrind (scripts/install-deps.sh test)")
        return 77
    for opcion in ("p", "c"):
        picos = []
        for ciclos in (20000, 160000):
            with tempfile.TemporaryDirectory() as d:
                with open(os.path.join(d, "p.s"), "w") as f:
                    f.write(SALTOS)
                estado, err, pico = pico_montculo(velmora, ["-s", "-p", opcion, "-C", str(ciclos), "-f", "p.s"], d)
                with open(os.path.join(d, "_branch_trace.txt")) as f:
                    lineas = f.read().splitlines()
                picos.append(pico)
                print("-p %s -C %d: estado %d, montículo %d bytes, traza de %d líneas"
                      % (opcion, ciclos, estado, pico, len(lineas)))
                if estado != 0:
                    falla("-p %s -C %d: estado %d: %s" % (opcion, ciclos, estado, err[-300:]))
                # orden PC tomado destino, then the two end lines.
                if len(lineas) < ciclos // 10 or lineas[-2:] != ["-1 -1 -1 -1", "-2 -2 -2 -2"] or \
                        any(len(l.split()) != 4 or not all(c.lstrip("-").isdigit() for c in l.split())
                            for l in lineas[:1000]):
                    falla("-p %s -C %d: la traza no es de texto: %r" % (opcion, ciclos, lineas[:3]))
        # 8 bytes a trace line would be about 500 kB here.
        if picos[1] - picos[0] > 65536:
            falla("-p %s: 8 veces los ciclos suben el montículo %d bytes" % (opcion, picos[1] - picos[0]))
    return 0


def main():
    a = argparse.ArgumentParser()
    a.add_argument("parte", choices=["limite", "traza"])
    a.add_argument("--velmora", required=True)
    op = a.parse_args()
    velmora = os.path.abspath(op.velmora)
    r = {"limite": parte_limite, "traza": parte_traza}[op.parte](velmora)
    return 1 if fallos else (r or 0)


if __name__ == "__main__":
    sys.exit(main())
