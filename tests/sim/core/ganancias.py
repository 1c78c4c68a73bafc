#!/usr/bin/env python3
"""-x's gains against separate runs: for every bundled example and the
programs of test_contrafactico.cpp, at commit widths 1 and 4, each measured
gain must be (the base's cycles - the cycles of a separate `velmora -s` run
on that cause's idealised machine) x commit width, exactly. The idealised
machines of prediccion, carga, entera, sumrest, multdiv, operador and
rob_lleno are written here from the base machine; the others are taken
from the table's "Máquina ideal" column. A "-" is accepted only with a
reason, and never for those seven (none of these runs hits a limit).

   ganancias.py --velmora build/sim/velmora

Prints one line per (program, width, cause); status 1 on any mismatch.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
ENTRADA = b"5\n7\nhola\n3.5\n-2\n12\n"
EJEMPLOS = ["bucle_double.s", "bucle_enteros.s", "copia_memoria.s", "dependencias_memoria.s",
            "entrada_salida.s", "llamada_funcion.s", "movimientos_condicionales.s", "pares_simples.s", "suma.s"]
ANCHOS = [["-v", "1:1:1"], ["-v", "4:4:4"]]

# The default machine, as the options write it: integer 1:1 with 5
# stations, add/subtract 1 conventional of latency 4 with 3, multiply/divide
# 1 conventional of latency 7 with 2, memory 1 conventional of latency 2
# with 3 load and 3 store buffers.
IDEALES = {
    "prediccion": ["-p", "p"],
    "carga": ["-l", "1:1:s:3:3"],
    "entera": ["-e", "1:1:s:5"],
    "sumrest": ["-a", "1:1:s:3"],
    "multdiv": ["-m", "1:1:s:2"],
    "operador": ["-e", "1:1:s:5", "-a", "1:4:s:3", "-m", "1:7:s:2", "-l", "1:2:s:3:3"],
    "rob_lleno": ["-r", "4096"],
}


def programas_contrafactico():
    texto = open(os.path.join(RAIZ, "tests/sim/core/test_contrafactico.cpp"), encoding="utf-8").read()
    bloque = texto[texto.index("const programa_t PROGRAMAS[] = {"):]
    bloque = bloque[:bloque.index("\n};")]
    v = []
    for m in re.finditer(r'\{"(\w+)",[^\n]*\n((?:\s*"(?:[^"\\]|\\.)*"\s*)+)\}', bloque):
        partes = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(2))
        v.append((m.group(1), "".join(partes).encode().decode("unicode_escape")))
    return v


def corre(velmora, carpeta, opciones, fuente):
    r = subprocess.run([velmora, "-s"] + opciones + ["-f", fuente], cwd=carpeta, input=ENTRADA,
                       capture_output=True, timeout=300)
    return r.stdout.decode("utf-8", "replace")


def ciclos(salida):
    m = re.search(r"\n\s*Ciclos\s+(\d+)", salida)
    return int(m.group(1)) if m else None


def filas(salida):
    """key -> (gain text, note) of every row of the -x table."""
    t = salida[salida.index("*** HUECOS DE CONFIRMACIÓN ***"):]
    t = t[:t.index("\n\n  Las filas")]
    v = {}
    for linea in t.splitlines():
        w = linea.split()
        if not w or not re.fullmatch(r"[a-z_]+", w[0]):
            continue
        for i in range(1, len(w) - 1):
            if w[i + 1].endswith("%") and re.fullmatch(r"\d+", w[i]):
                if i + 3 < len(w):
                    v[w[0]] = (w[i + 3], " ".join(w[i + 4:]))
                break
    return v


def callada(velmora, carpeta):
    """The reruns print nothing and write no file: a program that reads its
    input and writes to the console leaves the same files, the same console
    and the same output before the table with -x as with -X (no reruns);
    and a base run stopped at its cycle limit measures nothing."""
    fallos = 0
    fuente = os.path.join(RAIZ, "examples", "entrada_salida.s")
    vistos = {}
    for opcion in ("-x", "-X"):
        d = os.path.join(carpeta, "sola" + opcion)
        os.mkdir(d)
        r = subprocess.run([velmora, "-s", opcion, "-p", "p", "-f", fuente], cwd=d, input=ENTRADA,
                           capture_output=True, timeout=300)
        # perdidas.html has the gain column; every other file must match.
        ficheros = {n: open(os.path.join(d, n), "rb").read() if n != "perdidas.html" else b""
                    for n in sorted(os.listdir(d))}
        vistos[opcion] = (r.returncode, r.stdout[:r.stdout.index("*** HUECOS".encode())], r.stderr, ficheros)
    if vistos["-x"] != vistos["-X"]:
        print("con -x las reruns dejan rastro:", sorted(vistos["-x"][3]), sorted(vistos["-X"][3]))
        fallos += 1
    salida = subprocess.run([velmora, "-s", "-x", "-C", "20", "-f", fuente], cwd=carpeta, input=ENTRADA,
                            capture_output=True, timeout=300).stdout.decode("utf-8", "replace")
    for clave, (gana, nota) in filas(salida).items():
        if gana != "-" or "límite de ciclos" not in nota:
            print(f"base al límite: {clave} {gana} {nota}")
            fallos += 1
    return fallos


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    a = ap.parse_args()
    velmora = os.path.abspath(a.velmora)
    casos = [(e, os.path.join(RAIZ, "examples", e)) for e in EJEMPLOS]
    fallos = comprobadas = 0
    with tempfile.TemporaryDirectory() as carpeta:
        for nombre, fuente in programas_contrafactico():
            ruta = os.path.join(carpeta, nombre + ".s")
            open(ruta, "w").write(fuente)
            casos.append((nombre, ruta))
        if len(casos) < len(EJEMPLOS) + 6:
            print("no se leen los programas de test_contrafactico.cpp")
            return 1
        for nombre, ruta in casos:
            for ancho in ANCHOS:
                w = int(ancho[1].split(":")[2])
                salida = corre(velmora, carpeta, ancho + ["-x"], ruta)
                base = ciclos(corre(velmora, carpeta, ancho, ruta))
                if base is None or ciclos(salida) != base:
                    print(f"{nombre} {ancho[1]}: ciclos de la base {base}, con -x {ciclos(salida)}")
                    fallos += 1
                    continue
                for clave, (gana, nota) in sorted(filas(salida).items()):
                    ideal = IDEALES.get(clave)
                    if ideal is None and gana != "-":
                        ideal = nota.split()
                    if gana == "-":
                        ok = ideal is None and nota != ""
                        print(f"{nombre:28s} {ancho[1]}  {clave:18s} -  {nota}  {'ok' if ok else 'FALLA'}")
                        fallos += not ok
                        continue
                    otra = ciclos(corre(velmora, carpeta, ancho + ideal, ruta))
                    esperada = (base - otra) * w if otra is not None else None
                    ok = esperada is not None and str(esperada) == gana
                    comprobadas += 1
                    fallos += not ok
                    print(f"{nombre:28s} {ancho[1]}  {clave:18s} {gana:>8s} {str(esperada):>8s}  "
                          f"{' '.join(ideal)}  {'ok' if ok else 'FALLA'}")
        fallos += callada(velmora, carpeta)
    print(f"{comprobadas} ganancias comprobadas, {fallos} fallos")
    return 1 if fallos or comprobadas == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
