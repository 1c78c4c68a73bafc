#!/usr/bin/env python3
"""With -X (-x's table without the reruns that measure the gains, which
sim.core.ganancias checks), the commit-slot table of every run adds up: the slots retired
plus the slots of every cause equal cycles x commit width, the "Total" row
says so, every row's key is a known one, and the retired slots are the
committed instructions. Runs every
bundled example on several machines and N random programs (the generator
of compara_salidas.py) with both memory policies, several predictors and
every commit width from 1 to 16.

   suma_huecos.py --velmora build/sim/velmora [--aleatorios 200]

Prints the number of runs and of slots checked; status 1 on any mismatch.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(RAIZ, "tests", "sim"))
from compara_salidas import ENTRADA, programa_aleatorio  # noqa: E402

# The stable keys of the causes (the table may add finer ones; these must exist).
CLAVES = {"retiradas", "prediccion", "busqueda", "carga", "entera", "sumrest", "multdiv", "operador",
          "bus", "rob_lleno", "estaciones_llenas", "tampones_llenos", "llamada", "movimiento", "fin"}

PREDICTORES = [["-p", "1"], ["-p", "2s"], ["-p", "pnt"], ["-p", "c"], ["-p", "p"], ["-G", "2:s:2"], ["-H", "2"]]


def maquina(k):
    """The k-th machine: commit width 1 to 16, issue and bus widths that
    vary, both memory policies, a predictor in turn."""
    commit = k % 16 + 1
    issue = (k * 7) % 16 + 1
    bus = (k * 3) % 16 + 1
    m = ["-v", f"{issue}:{bus}:{commit}"]
    if k % 3 == 0:
        m += ["-M"]
    if k % 5 == 1:
        m += ["-r", str(1 + k % 8)]
    m += ["-d", "f" if k % 2 else "b"] + PREDICTORES[k % len(PREDICTORES)]
    return m


def numero(salida, etiqueta):
    m = re.search(r"^  " + re.escape(etiqueta) + r"\s+(\d+)$", salida, re.M)
    return int(m.group(1)) if m else None


def comprueba(velmora, fuente, opciones, carpeta):
    r = subprocess.run([velmora, "-X", "-s", "-n"] + opciones + ["-f", fuente], cwd=carpeta,
                       input=ENTRADA, capture_output=True, timeout=300)
    salida = r.stdout.decode("utf-8", "replace")
    if r.returncode != 0:
        return f"estado {r.returncode}: {r.stderr[-300:]!r}", 0
    ciclos = numero(salida, "Ciclos")
    instrucciones = numero(salida, "Instrucciones confirmadas")
    m = re.search(r"^  (\d+) ciclos x (\d+) vías de confirmación = (\d+) huecos$", salida, re.M)
    if ciclos is None or not m:
        return "sin tabla de huecos", 0
    ancho = int(m.group(2))
    tabla = salida[m.end():salida.index("*** SALTOS")]
    # Each row may end with its gain and the machine it was measured on.
    filas = re.findall(r"^  ([a-z_]+) +(.+?)\s+(\d+)\s+[\d.]+%\s+(?:[\d.]+|-)(?:\s+(?:-?\d+|-)\s.*)?$", tabla, re.M)
    valores = {clave: int(h) for clave, _, h in filas if clave != "Clave"}
    ajenas = set(valores) - CLAVES
    if ajenas:
        return f"claves desconocidas {sorted(ajenas)}", 0
    t = re.search(r"^ +Total\s+(\d+)\s+[\d.]+%\s+(?:[\d.]+|-)$", tabla, re.M)
    total = int(t.group(1)) if t else None
    suma = sum(valores.values())
    esperado = ciclos * ancho
    if int(m.group(1)) != ciclos or int(m.group(3)) != esperado:
        return f"cabecera {m.group(0)!r} con {ciclos} ciclos", 0
    if suma != esperado or total != esperado:
        return f"suma {suma}, total {total}, esperado {esperado}", 0
    if valores.get("retiradas", 0) != instrucciones:
        return f"retiradas {valores.get('retiradas')} != {instrucciones}", 0
    return None, esperado


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--velmora", required=True)
    p.add_argument("--aleatorios", type=int, default=200)
    a = p.parse_args()
    velmora = os.path.abspath(a.velmora)
    ejemplos = sorted(os.path.join(RAIZ, "examples", f)
                      for f in os.listdir(os.path.join(RAIZ, "examples")) if f.endswith(".s"))
    fallos = corridas = huecos = 0
    with tempfile.TemporaryDirectory() as carpeta:
        trabajos = [(e, maquina(k)) for k in range(16) for e in ejemplos[k % len(ejemplos):][:2]]
        trabajos += [(e, []) for e in ejemplos]
        for s in range(a.aleatorios):
            fuente = os.path.join(carpeta, f"aleatorio{s}.s")
            with open(fuente, "w") as f:
                f.write(programa_aleatorio(s + 1))
            trabajos.append((fuente, maquina(s)))
        for fuente, opciones in trabajos:
            error, n = comprueba(velmora, fuente, opciones, carpeta)
            corridas += 1
            huecos += n
            if error:
                fallos += 1
                print(f"{os.path.basename(fuente)} {' '.join(opciones)}: {error}")
    print(f"{corridas} ejecuciones, {huecos} huecos de confirmación comprobados, {fallos} fallos")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
