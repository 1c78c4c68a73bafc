#!/usr/bin/env python3
"""A long line costs the assembler time in proportion to its length.

Each kind of long token (a comment, a run of blanks, an identifier) is put
on one line of N and of 4N bytes before a small program, and velmora runs
under callgrind; the host instructions spent beyond those of the program
alone must grow about 4 times (at most 6), not 16 as when the scanner
rescanned the line at every 16 kB read. Instruction counts, not time: the
figure is the same on a loaded machine.

  linea_larga.py --velmora BIN
Exit status 77 when valgrind is missing."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAMA = "\t.text\n_start: daddi r2, r0, 10\n\tsyscall\n"
N = 250000
CLASES = [("comentario", lambda n: ";" + "x" * n + "\n"),
          ("blancos", lambda n: " " * n + "\n"),
          ("identificador", lambda n: "x" * n + "\n")]


def instrucciones(velmora, fuente, tmp):
    salida = os.path.join(tmp, "callgrind.out")
    r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + salida,
                        velmora, "-s", "-f", fuente], cwd=tmp, capture_output=True, text=True,
                       timeout=600)
    with open(salida) as f:
        m = re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M)
    os.unlink(salida)
    return int(m.group(1)), r.returncode, r.stderr


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--velmora", required=True)
    op = a.parse_args()
    op.velmora = os.path.abspath(op.velmora)
    if not shutil.which("valgrind"):
        print("se salta: falta valgrind (scripts/install-deps.sh test)")
        return 77
    fallos = []
    with tempfile.TemporaryDirectory() as tmp:
        def cuenta(texto):
            fuente = os.path.join(tmp, "p.s")
            with open(fuente, "w") as f:
                f.write(texto + PROGRAMA)
            return instrucciones(op.velmora, fuente, tmp)
        base, estado, err = cuenta("")
        if estado != 0:
            print("FALLO: el programa solo: estado %d: %s" % (estado, err))
            return 1
        for nombre, linea in CLASES:
            corta, _, _ = cuenta(linea(N))
            larga, estado, err = cuenta(linea(4 * N))
            razon = (larga - base) / max(1, corta - base)
            print("%s: %d bytes %d, %d bytes %d instrucciones (programa solo %d): razón %.2f"
                  % (nombre, N, corta, 4 * N, larga, base, razon))
            if razon > 6:
                fallos.append("%s: 4 veces la línea cuesta %.1f veces las instrucciones"
                              % (nombre, razon))
            if nombre == "identificador" and "Texto demasiado largo" not in err:
                fallos.append("identificador largo: %r" % err)
    for f in fallos:
        print("FALLO: " + f)
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
