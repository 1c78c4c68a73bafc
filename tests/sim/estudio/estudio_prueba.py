#!/usr/bin/env python3
"""velmora-estudio against velmora itself.

  filas     every row of two 3x3 grids equals the statistics of `velmora -s`
            with the same options, run as a separate process and parsed
            here; -j 1 and -j 2 give the same files; failed runs (assembly
            error, cycle limit, a bad varied value) are rows with their
            message and the exit status is 1; bad study options end with a
            message, status 1 and nothing written.
  plan      a --plan run by GNU parallel (local jobs) and merged with
            --reunir gives the same resultados.csv as the in-process run.
  grafica   resultados.svg is valid for xmllint and headless Chromium draws
            index.html (chart and table) with ink, not a blank page.

  estudio_prueba.py PARTE --estudio BIN --velmora BIN --ejemplos DIR
Exit status 77 when a peer (parallel, xmllint, chromium) is missing."""
import argparse
import csv
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

AQUI = os.path.dirname(os.path.abspath(__file__))

# Two grids on two bundled programs, each with its own base machine.
REJILLAS = [
    ("bucle_double.s", [], ["-r 4,16,64", "-p 1,2h,p"]),
    ("bucle_enteros.s", ["-b", "16", "-r", "8"], ["-v 1:1:1,2:2:2,4:4:4", "-G 2:s:1,3:h:2,2:s:4"]),
]

# velmora's statistics lines -> CSV columns.
CONTADORES = {"Ciclos": "ciclos", "Instrucciones confirmadas": "instrucciones",
              "IPC (instrucciones por ciclo)": "ipc", "Saltos buscados": "saltos_buscados",
              "Saltos ejecutados": "saltos_ejecutados", "Saltos acertados": "saltos_acertados",
              "tasa de acierto": "tasa_acierto"}
OCUPACION = {"E.R. enteros": "er_enteros", "E.R. suma/resta": "er_sumrest",
             "E.R. multiplicación/división": "er_multdiv", "Buffers de carga": "buffer_carga",
             "Buffers de almacenamiento": "buffer_almacen", "Operadores de enteros": "op_enteros",
             "Operadores de suma/resta": "op_sumrest", "Operadores de mult./div.": "op_multdiv",
             "Operadores de memoria": "op_memoria", "Operadores de direcciones": "op_direcciones",
             "Reorder buffer": "reorder"}

# The stable keys of -x's causes: one huecos_<key> column each.
CLAVES_HUECOS = ["retiradas", "prediccion", "busqueda", "carga", "entera", "sumrest", "multdiv",
                 "operador", "bus", "rob_lleno", "estaciones_llenas", "tampones_llenos", "llamada",
                 "movimiento", "fin"]

fallos = []


class Silencioso(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def falla(texto):
    fallos.append(texto)
    print("FALLO: " + texto)


def velmora_s(velmora, args, carpeta):
    """The statistics velmora -s -x prints, keyed by the CSV's column names
    (the commit slots as huecos_<key>, 0 for a cause without a row)."""
    r = subprocess.run([velmora] + args + ["-s", "-x"], cwd=carpeta, capture_output=True, text=True,
                       timeout=120)
    if r.returncode != 0:
        raise RuntimeError("velmora %s: %s" % (args, r.stderr))
    texto = r.stdout.split("*** ESTADÍSTICAS ***", 1)[1]
    datos = {}
    for linea in texto.splitlines():
        m = re.match(r"^\s+(\S.*?)\s+(-|[0-9.]+)$", linea)
        if m and m.group(1) in CONTADORES:
            datos[CONTADORES[m.group(1)]] = m.group(2)
        m = re.match(r"^\s+(\S.*?)\s+(\d+)\s+(\d+)\s+([0-9.]+)$", linea)
        if m and m.group(1) in OCUPACION:
            datos["max_" + OCUPACION[m.group(1)]] = m.group(3)
            datos["media_" + OCUPACION[m.group(1)]] = m.group(4)
    if len(datos) != len(CONTADORES) + 2 * len(OCUPACION):
        raise RuntimeError("estadísticas incompletas de velmora %s" % args)
    tabla = r.stdout.split("*** HUECOS DE CONFIRMACIÓN ***", 1)[1].split("*** SALTOS", 1)[0]
    for clave in CLAVES_HUECOS:
        datos["huecos_" + clave] = "0"
    for m in re.finditer(r"^  ([a-z_]+) +.+?\s+(\d+)\s+[\d.]+%\s+(?:[\d.]+|-)$", tabla, re.M):
        datos["huecos_" + m.group(1)] = m.group(2)
    m = re.search(r"^  (\d+) ciclos x (\d+) vías", tabla, re.M)
    datos["_huecos"] = int(m.group(1)) * int(m.group(2))
    return datos


def estudio(op, args, cwd):
    return subprocess.run([op.estudio] + args, cwd=cwd, capture_output=True, text=True, timeout=300)


def lee_csv(ruta):
    with open(ruta, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def args_rejilla(op, programa, base, variar):
    a = ["-f", os.path.join(op.ejemplos, programa)] + base
    for v in variar:
        a += ["--variar", v]
    return a


def parte_filas(op, tmp):
    for programa, base, variar in REJILLAS:
        a = args_rejilla(op, programa, base, variar)
        salidas = {}
        for j in ("1", "2"):
            d = os.path.join(tmp, "%s-j%s" % (programa, j))
            r = estudio(op, a + ["-j", j, "--salida", d], tmp)
            if r.returncode != 0:
                falla("%s -j %s: estado %d: %s" % (programa, j, r.returncode, r.stderr))
                continue
            salidas[j] = {n: open(os.path.join(d, n), "rb").read()
                          for n in ("resultados.csv", "resultados.svg")}
        if salidas.get("1") != salidas.get("2"):
            falla("%s: -j 1 y -j 2 dan ficheros distintos" % programa)
        if "1" not in salidas:
            continue
        filas = lee_csv(os.path.join(tmp, programa + "-j1", "resultados.csv"))
        columnas = [k for k in filas[0] if k.startswith("huecos_")] if filas else []
        if columnas != ["huecos_" + c for c in CLAVES_HUECOS] or list(filas[0])[-1] != "error":
            falla("%s: columnas huecos_ %s" % (programa, columnas))
        opciones = [v.split(" ")[0] for v in variar]
        valores = [v.split(" ", 1)[1].split(",") for v in variar]
        esperadas = [(x, y) for x in valores[0] for y in valores[1]]
        if [(f[opciones[0]], f[opciones[1]]) for f in filas] != esperadas:
            falla("%s: filas fuera del orden de la rejilla" % programa)
            continue
        for f, (x, y) in zip(filas, esperadas):
            args = ["-f", os.path.join(op.ejemplos, programa)] + \
                   base + [opciones[0], x, opciones[1], y]
            peer = velmora_s(op.velmora, args, tmp)
            huecos = peer.pop("_huecos")
            distintos = {k: (f[k], v) for k, v in peer.items() if f.get(k) != v}
            suma = sum(int(f[k]) for k in f if k.startswith("huecos_"))
            if suma != huecos:
                falla("%s %s %s %s %s: las columnas huecos_ suman %d, no %d" % (programa, opciones[0], x, opciones[1], y, suma, huecos))
            if distintos or f["error"]:
                falla("%s %s %s %s %s: %s %s" % (programa, opciones[0], x, opciones[1], y,
                                                distintos, f["error"]))
        print("%s: %d filas como velmora -s" % (programa, len(filas)))

    # Failed runs are rows with their message; the others go on.
    malo = os.path.join(tmp, "malo.s")
    with open(malo, "w") as s:
        s.write("        .text\n_start:\n        dadd r1, r2\n")
    sinfin = os.path.join(tmp, "sinfin.s")
    with open(sinfin, "w") as s:
        s.write("        .text\n        .globl _start\n_start:\n        daddi r1, r0, 1\n"
                "bucle:  bnez r1, bucle\n")
    casos = [  # program, variar, expected message of each row (None: a good row)
        (malo, "-r 4,8", [r"malo\.s:\d+\. Error"] * 2),
        (sinfin, "-r 4,8", [r"Numero de ciclos \(100000\) excesivo"] * 2),
        (os.path.join(op.ejemplos, "suma.s"), "-r 8,0,16",
         [None, r"Tamaño del reorder buffer inválido", None]),
    ]
    for programa, variar, mensajes in casos:
        d = os.path.join(tmp, "fallos-" + os.path.basename(programa))
        r = estudio(op, ["-f", programa, "--variar", variar, "--salida", d, "-j", "2"], tmp)
        if r.returncode != 1:
            falla("%s %s: estado %d, se esperaba 1" % (programa, variar, r.returncode))
        filas = lee_csv(os.path.join(d, "resultados.csv"))
        if len(filas) != len(mensajes):
            falla("%s %s: %d filas" % (programa, variar, len(filas)))
            continue
        for f, m in zip(filas, mensajes):
            if m is None and (f["error"] or not f["ciclos"]):
                falla("%s %s: fila buena esperada: %s" % (programa, variar, f))
            if m is not None and (not re.search(m, f["error"]) or f["ciclos"]):
                falla("%s %s: mensaje %r, se esperaba /%s/" % (programa, variar, f["error"], m))
    print("fallos de simulación: filas con su mensaje")

    # Bad study options: a message, status 1, nothing written.
    suma = os.path.join(op.ejemplos, "suma.s")
    malos = [
        (["-f", suma], r"Falta --variar"),
        (["-f", suma, "--variar", "-r"], r"Formato erroneo en --variar"),
        (["-f", suma, "--variar", "-r 4,,8"], r"Valor vacío"),
        (["-f", suma, "--variar", "-r 4", "--variar", "-r 8"], r"misma opción"),
        (["-f", suma, "--variar", "-r 4", "-j", "0"], r"Valor inválido en -j"),
        (["-f", suma, "--variar", "-r 4", "-j"], r"Falta el valor de -j"),
        (["-f", suma, "--variar", "-r 4", "-t", "x"], r"La opción -t no se admite"),
        (["-f", os.path.join(tmp, "no-existe.s"), "--variar", "-r 4"], r"no encontrado"),
        (["-f", suma, "-r", "0", "--variar", "-p 1"], r"Tamaño del reorder buffer inválido"),
        (["-f", suma, "--variar", "-r 4", "--bla"], r"Opción desconocida"),
        (["--reunir", os.path.join(tmp, "nada")], r"no es la carpeta de un estudio"),
    ]
    for args, mensaje in malos:
        d = os.path.join(tmp, "malas")
        r = estudio(op, ["--salida", d] + args, tmp) if "--reunir" not in args else estudio(op, args, tmp)
        if r.returncode != 1 or not re.search(mensaje, r.stderr) or os.path.exists(d):
            falla("%s: estado %d, %r" % (args, r.returncode, r.stderr[:200]))
    print("opciones malas: mensaje y estado 1")


def parte_plan(op, tmp):
    if not shutil.which("parallel"):
        print("GNU parallel no está instalado")
        return 77
    programa, base, variar = REJILLAS[0]
    a = args_rejilla(op, programa, base, variar)
    r = estudio(op, a + ["--salida", "directo", "-j", "2"], tmp)
    if r.returncode != 0:
        falla("estudio directo: %s" % r.stderr)
        return
    r = estudio(op, a + ["--salida", "plan", "--plan", "plan.txt"], tmp)
    if r.returncode != 0:
        falla("--plan: %s" % r.stderr)
        return
    lineas = open(os.path.join(tmp, "plan.txt")).read().splitlines()
    if len(lineas) != 9:
        falla("--plan: %d órdenes, se esperaban 9" % len(lineas))
    sbatch = open(os.path.join(tmp, "plan.txt.sbatch")).read()
    if "#SBATCH --array=1-9" not in sbatch:
        falla("plan.txt.sbatch sin --array=1-9")
    # From another folder: every command is self-contained.
    otra = os.path.join(tmp, "otra")
    os.mkdir(otra)
    r = subprocess.run(["parallel", "--will-cite", "-j", "2", "--halt", "never"],
                       stdin=open(os.path.join(tmp, "plan.txt")), cwd=otra,
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        falla("parallel: estado %d: %s" % (r.returncode, r.stderr))
    r = estudio(op, ["--reunir", "plan"], tmp)
    if r.returncode != 0:
        falla("--reunir: %s" % r.stderr)
        return
    for n in ("resultados.csv", "resultados.svg"):
        if open(os.path.join(tmp, "plan", n), "rb").read() != \
                open(os.path.join(tmp, "directo", n), "rb").read():
            falla("%s del plan distinto del directo" % n)
    # A missing row: --reunir says so and writes nothing new.
    os.remove(os.path.join(tmp, "plan", "filas", "00004.csv"))
    os.remove(os.path.join(tmp, "plan", "resultados.csv"))
    r = estudio(op, ["--reunir", "plan"], tmp)
    if r.returncode != 1 or "00004.csv" not in r.stderr or \
            os.path.exists(os.path.join(tmp, "plan", "resultados.csv")):
        falla("--reunir con una fila de menos: %d %r" % (r.returncode, r.stderr))
    print("plan por GNU parallel y --reunir: como el estudio directo")


def parte_grafica(op, tmp):
    sys.path.insert(0, os.path.join(AQUI, "..", "report"))
    import cdp  # noqa: E402
    if not shutil.which("xmllint") or not os.path.exists(cdp.CHROMIUM):
        print("falta xmllint o chromium")
        return 77
    programa, base, variar = REJILLAS[0]
    a = args_rejilla(op, programa, base, variar)
    r = estudio(op, a + ["--salida", "g"], tmp)
    if r.returncode != 0:
        falla("estudio: %s" % r.stderr)
        return
    d = os.path.join(tmp, "g")
    r = subprocess.run(["xmllint", "--noout", os.path.join(d, "resultados.svg")],
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        falla("xmllint: %s" % r.stderr)
    svg = open(os.path.join(d, "resultados.svg"), encoding="utf-8").read()
    for texto in ("IPC", "Tasa de acierto", "-p 2h", ">16<"):
        if texto not in svg:
            falla("la gráfica no muestra %r" % texto)
    # Served over HTTP: a file:// image would taint the canvas read below.
    servidor = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Silencioso, directory=d))
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    registro = open(os.path.join(tmp, "chromium.txt"), "wb")
    nav = cdp.Navegador(os.path.join(tmp, "perfil"), registro, 1000, 1200)
    try:
        nav.abre("http://127.0.0.1:%d/index.html" % servidor.server_address[1])
        nav.espera("document.images.length && document.images[0].complete && "
                   "document.images[0].naturalWidth > 0", paso="imagen de la gráfica")
        filas = nav.evalua("document.querySelectorAll('table tr').length")
        if filas != 10:
            falla("index.html: %s filas de tabla, se esperaban 10" % filas)
        if "--variar" not in nav.evalua("document.querySelector('pre').textContent"):
            falla("index.html no muestra la orden")
        # The chart alone, drawn on a canvas: its pixels must not be all
        # background.
        tinta = nav.evalua("""(() => {
            const im = document.images[0], c = document.createElement('canvas');
            c.width = im.naturalWidth; c.height = im.naturalHeight;
            const g = c.getContext('2d'); g.drawImage(im, 0, 0);
            const p = g.getImageData(0, 0, c.width, c.height).data;
            let n = 0, color = 0;
            for (let i = 0; i < p.length; i += 4) {
              if (p[i] < 200 || p[i+1] < 200 || p[i+2] < 200) n++;
              if (Math.abs(p[i] - p[i+2]) > 80) color++;
            }
            return [n, color, p.length / 4];
          })()""")
        print("píxeles con tinta: %d de %d, de color: %d" % (tinta[0], tinta[2], tinta[1]))
        if tinta[0] < 2000 or tinta[1] < 200:
            falla("la gráfica sale en blanco: %s" % tinta)
        nav.captura(os.path.join(tmp, "captura.png"))
        if os.path.getsize(os.path.join(tmp, "captura.png")) < 5000:
            falla("captura de index.html casi vacía")
    finally:
        nav.cierra()
        servidor.shutdown()
        registro.close()
    print("gráfica válida y dibujada")


def main():
    a = argparse.ArgumentParser()
    a.add_argument("parte", choices=["filas", "plan", "grafica"])
    a.add_argument("--estudio", required=True)
    a.add_argument("--velmora", required=True)
    a.add_argument("--ejemplos", required=True)
    op = a.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        r = {"filas": parte_filas, "plan": parte_plan, "grafica": parte_grafica}[op.parte](op, tmp)
    if r == 77:
        return 77
    print("%d fallos" % len(fallos))
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
