#!/usr/bin/env python3
"""velmora-estudio against velmora itself.

  filas     every row of two 3x3 grids equals the statistics of `velmora -s`
            with the same options, run as a separate process and parsed
            here; -j 1 and -j 2 give the same files; what velmora refuses
            (an assembly error, once for 2,000 runs; a bad varied value) stops
            the study before the grid with one line and nothing written; runs
            that fail while running are rows with their message, one stderr
            line per kind, status 1, and charts that say "Sin datos"; bad
            study options end with one line, status 2 and nothing written.
  plan      a --plan run by GNU parallel (local jobs) and merged with
            --reunir gives the same resultados.csv as the in-process run.
  grafica   resultados.svg is valid for xmllint and headless Chromium draws
            index.html (chart and table) with ink, not a blank page;
            huecos.svg of 4 and 400 runs in a 1,200 px window: no wider,
            the legend's laid-out box inside the picture, every bar labelled.
  comandos  a value with a control character never reaches a plan (status 2,
            nothing written); names with blanks, quotes, $(...) and
            backticks run nothing but velmora through sh and GNU parallel;
            each plan line carries only its own run's values.
  carpetas  nothing is deleted or written through a link (DIR/filas,
            resultados.csv, a row), a non-empty folder that is not a
            study's is refused untouched, only row files are deleted.
  escritura a write that fails (RLIMIT_FSIZE, /dev/full) is a failure with
            its message and leaves no temporary; run folders go to TMPDIR.
  ejes      the charts read from their SVG coordinates: axis titles in
            words, proportional x (linear for -r 1..20, log2 for 2,4,16),
            categories without joining lines, 25 distinct series with the
            legend inside the picture, --metrica, and the lost-slot bars of
            a hand-made row folder against velmora's own key table (-J -x);
            huecos.svg in cycles against velmora over commit widths 1-8,
            one panel per second value for 400 runs, and one numeric field
            varied (-a 1:N:s:4, -v 8:8:N) drawn on a numeric axis.
  slurm     a one-node Slurm (munged, slurmctld, slurmd under a temporary
            folder) runs a grouped plan (--por-tarea 4) and one split in
            submissions (--max-array 4), each sent as its .sbatch says from
            the study folder; --reunir gives the bytes of the direct run;
            every daemon is stopped by its PID; when the node never comes
            up, each daemon's state and its log lines are printed. Needs
            root and the control groups mounted on /sys/fs/cgroup (slurmd
            stops without them): skipped (status 77, with the reason)
            otherwise.
  sbatch    plans run as Slurm would run their tasks (sh, from the study
            folder, SLURM_ARRAY_TASK_ID): --plan - alone on stdout, --sbatch,
            --sbatch-opcion lines, --por-tarea groups, --max-array and the
            1,000-task split with their offsets; refusals with status 2.
  cien_mil  100,000 rows (the most a grid has) gather: one real row
            hard-linked 100,000 times.
  reunir    crafted folders (FIFO, /dev/zero, links out, huge counts, rows
            and figures) end with a message, in bounded time and memory.

  estudio_prueba.py PARTE --estudio BIN --velmora BIN --ejemplos DIR
Exit status 77 when a peer (parallel, xmllint, chromium) is missing."""
import argparse
import csv
import functools
import http.server
import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

AQUI = os.path.dirname(os.path.abspath(__file__))

# Two grids on two bundled programs, each with its own base machine.
REJILLAS = [
    ("bucle_double.s", [], ["-r 4,16,64", "-p 1,2h,p"]),
    ("bucle_enteros.s", ["-b", "16", "-r", "8"], ["-v 1:1:1,2:2:2,4:4:4", "-G 2:s:1,3:h:2,2:s:4"]),
    # One worker runs many machines in turn: nothing may carry over from a
    # wide machine to a narrow one, or from the two passes of the perfect
    # predictors to the next run.
    ("bucle_double.s", ["-v", "4:4:4", "-M"], ["-p c,pnt,p,2s,1", "-d b,f"]),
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


def velmora_s(velmora, args, carpeta, ganancias=False):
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
    # A row may end with its gain ("-": an empty cell) and its machine.
    for m in re.finditer(r"^  ([a-z_]+) +.+?\s+(\d+)\s+[\d.]+%\s+(?:[\d.]+|-)(?:\s+(-?\d+|-)\s.*)?$", tabla, re.M):
        datos["huecos_" + m.group(1)] = m.group(2)
        if ganancias and m.group(3) is not None:
            datos["gana_" + m.group(1)] = "" if m.group(3) == "-" else m.group(3)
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
        programa_id = "%s%d" % (programa, REJILLAS.index((programa, base, variar)))
        salidas = {}
        for j in ("1", "2"):
            d = os.path.join(tmp, "%s-j%s" % (programa_id, j))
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
        filas = lee_csv(os.path.join(tmp, programa_id + "-j1", "resultados.csv"))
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
    # What velmora refuses is found before the grid: one line on stderr,
    # nothing written. The assembler's line (status 1) comes from velmora
    # itself, run here as a separate process.
    ensamblador = subprocess.run([op.velmora, "-f", malo, "-s"], cwd=tmp, capture_output=True,
                                 text=True, timeout=60).stderr.strip().splitlines()[-1]
    suma = os.path.join(op.ejemplos, "suma.s")
    antes = [  # program, variar, status, whole stderr line after "velmora-estudio: "
        (malo, ["-r 4,8"], 1, re.escape(ensamblador)),
        (None, ["-f %s,%s" % (suma, malo), "-r 4,8"], 1, re.escape(ensamblador)),
        (suma, ["-r 8,0,16"], 2, r"Opción de velmora -r '0': Tamaño del reorder buffer inválido"),
        (suma, ["-p 1,9"], 2, r"Opción de velmora -p '9' inválida"),
        (suma, ["-p 2x,1"], 2, r"Opción de velmora -p '2x' inválida"),
    ]
    for programa, variar, estado, mensaje in antes:
        d = os.path.join(tmp, "antes")
        args = (["-f", programa] if programa else []) + ["--salida", d, "-j", "2"] + \
            sum((["--variar", v] for v in variar), [])
        r = estudio(op, args, tmp)
        if r.returncode != estado or not re.fullmatch(r"\S+: " + mensaje + r"\n", r.stderr) or \
                os.path.exists(d) or r.stdout:
            falla("%s %s: estado %d, %r, se esperaba %d /%s/" % (programa, variar, r.returncode,
                                                               r.stderr, estado, mensaje))
    # 2,000 runs of a program that does not assemble: found once.
    t = time.monotonic()
    r = estudio(op, ["-f", malo, "--variar", "-C " + ",".join(str(50000 + i) for i in range(2000)),
                     "--salida", os.path.join(tmp, "dosmil")], tmp)
    if r.returncode != 1 or len(r.stderr.splitlines()) != 1 or time.monotonic() - t > 10 or \
            os.path.exists(os.path.join(tmp, "dosmil")):
        falla("2000 corridas de un programa erróneo: estado %d en %.1f s, %r"
              % (r.returncode, time.monotonic() - t, r.stderr[:300]))
    print("lo que velmora rechaza, antes de la rejilla: una línea, nada escrito")

    # Runs that fail while running are rows with their message; the others
    # go on; one line per kind of failure on stderr; charts say "Sin datos".
    casos = [  # program, variar, expected message of each row (None: a good row), stderr
        (sinfin, ["-r 4,8"], [r"Numero de ciclos \(100000\) excesivo"] * 2,
         [r"2 de 2 simulaciones fallaron: ATENCION: Numero de ciclos \(100000\) excesivo; "
          r"ver \S*/fallos-sinfin\.s/resultados\.csv"]),
        (sinfin, ["-r 4,8,16", "-C 3000,100000"], [r"\(3000\)", r"\(100000\)"] * 3,
         [r"3 de 6 simulaciones fallaron: .*\(3000\) excesivo; ver ",
          r"3 de 6 simulaciones fallaron: .*\(100000\) excesivo; ver "]),
    ]
    for programa, variar, mensajes, errores in casos:
        d = os.path.join(tmp, "fallos-" + os.path.basename(programa))
        shutil.rmtree(d, ignore_errors=True)
        args = ["-f", programa, "--salida", d, "-j", "2"] + sum((["--variar", v] for v in variar), [])
        r = estudio(op, args, tmp)
        if r.returncode != 1:
            falla("%s %s: estado %d, se esperaba 1" % (programa, variar, r.returncode))
        lineas = r.stderr.splitlines()
        if len(lineas) != len(errores) or not all(re.search(e, x) for e, x in zip(errores, lineas)):
            falla("%s %s: stderr %r, se esperaba %s" % (programa, variar, r.stderr, errores))
        filas = lee_csv(os.path.join(d, "resultados.csv"))
        if len(filas) != len(mensajes):
            falla("%s %s: %d filas" % (programa, variar, len(filas)))
            continue
        for f, m in zip(filas, mensajes):
            if m is None and (f["error"] or not f["ciclos"]):
                falla("%s %s: fila buena esperada: %s" % (programa, variar, f))
            if m is not None and (not re.search(m, f["error"]) or f["ciclos"]):
                falla("%s %s: mensaje %r, se esperaba /%s/" % (programa, variar, f["error"], m))
        for n in ("resultados.svg", "huecos.svg"):
            textos = [t.text for t in svg_de(os.path.join(d, n)).iter(SVG + "text")
                      if t.get("class") == "sin-datos"]
            if not textos or "Sin datos" not in textos[0]:
                falla("%s sin datos no lo dice: %s" % (n, textos))
        # --reunir of the same rows says the same, status 1.
        r2 = estudio(op, ["--reunir", d], tmp)
        if r2.returncode != 1 or r2.stderr != r.stderr:
            falla("--reunir %s: estado %d, %r, no %r" % (d, r2.returncode, r2.stderr, r.stderr))
    # A good study says what it wrote, on stderr.
    d = os.path.join(tmp, "buena")
    r = estudio(op, ["-f", suma, "--variar", "-r 4,8", "--salida", d], tmp)
    if r.returncode != 0 or r.stdout or not re.fullmatch(
            r"\S+: 2 simulaciones en '\S*/buena': resultados\.csv, resultados\.svg, huecos\.svg, "
            r"index\.html\n", r.stderr):
        falla("estudio bueno: estado %d, %r %r" % (r.returncode, r.stdout, r.stderr))
    print("fallos de simulación: filas con su mensaje")

    # -M sizes the operators from the ways and velmora wants it after -v:
    # the study puts it right after each varied -v value; another varied
    # option comes after it and wins. Peer: velmora -v V -M [-a A].
    bucle = os.path.join(op.ejemplos, "bucle_double.s")
    for variar, peer in (
            (["-v 1:1:1,2:2:2,4:4:4", "-a 1:1:s:4,1:3:s:2"],
             lambda f: ["-v", f["-v"], "-M", "-a", f["-a"]]),
            (["-r 4,16", "-v 1:1:1,4:4:4"], lambda f: ["-r", f["-r"], "-v", f["-v"], "-M"])):
        d = os.path.join(tmp, "vias-M")
        shutil.rmtree(d, ignore_errors=True)
        r = estudio(op, ["-f", bucle, "-M", "--salida", d] + sum((["--variar", v] for v in variar), []), tmp)
        filas = lee_csv(os.path.join(d, "resultados.csv")) if r.returncode == 0 else []
        if len(filas) != len(variar[0].split(",")) * len(variar[1].split(",")):
            falla("-M con -v variada %s: estado %d %r" % (variar, r.returncode, r.stderr))
        for f in filas:
            esperado = velmora_s(op.velmora, ["-f", bucle] + peer(f), tmp)
            if (f["ciclos"], f["ipc"]) != (esperado["ciclos"], esperado["ipc"]):
                falla("-M %s: %s %s, velmora %s %s" % (peer(f), f["ciclos"], f["ipc"],
                                                      esperado["ciclos"], esperado["ipc"]))
    print("-M con -v variada: como velmora -v V -M")

    # The program itself varied, named from the study's folder.
    d = os.path.join(tmp, "programas")
    r = estudio(op, ["--variar", "-f suma.s,bucle_enteros.s", "--variar", "-r 4,16", "--salida", d],
                op.ejemplos)
    filas = lee_csv(os.path.join(d, "resultados.csv")) if r.returncode == 0 else []
    if len(filas) != 4:
        falla("--variar -f: estado %d %r" % (r.returncode, r.stderr))
    for f in filas:
        peer = velmora_s(op.velmora, ["-f", os.path.join(op.ejemplos, f["-f"]), "-r", f["-r"]], tmp)
        if f["ciclos"] != peer["ciclos"] or f["ipc"] != peer["ipc"]:
            falla("--variar -f %s -r %s: %s, velmora -s %s" % (f["-f"], f["-r"], f, peer))
    print("--variar -f con nombres relativos: como velmora -s")

    # Bad command lines: a message, status 2, nothing written; a folder
    # that is not a study's: status 1.
    suma = os.path.join(op.ejemplos, "suma.s")
    malos = [
        (["-f", suma], r"Falta --variar", 2),
        (["-f", suma, "--variar", "-r"], r"^\S+: Faltan los valores en --variar '-r'", 2),
        (["-f", suma, "--variar", "-r "], r"^\S+: Faltan los valores en --variar '-r '", 2),
        (["-f", suma, "--variar", "r 4"], r"^\S+: Formato erróneo en --variar 'r 4'", 2),
        (["-f", suma, "--varia", "-r 4"], r"^\S+: Opción desconocida '--varia'", 2),
        (["-f", suma, "--variar", "-r 4", "-c"], r"^\S+: La opción -c no se admite", 2),
        (["-f", suma, "--variar", "-r 4", "--salida"], r"^\S+: Falta el valor de --salida$", 2),
        (["-f", suma, "--variar", "-r 4", "--metrica", "huecos_nada"],
         r"^\S+: Métrica desconocida 'huecos_nada'", 2),
        (["-f", suma, "--variar", "-r 4," + "1" * 257], r"^\S+: Valor de más de 256 bytes", 2),
        (["-f", suma, "--variar", "-r 4,8\u0085"], r"^\S+: Carácter de control en '-r 4,8\\xc2\\x85'", 2),
        (["-f", suma, "--variar", "-r 4,8\udcff"], r"^\S+: UTF-8 inválido en '-r 4,8\\xff'", 2),
        (["-f", suma, "--variar", "-r 4,,8"], r"Valor vacío", 2),
        (["-f", suma, "--variar", "-r 4", "--variar", "-r 8"], r"misma opción", 2),
        (["-f", suma, "--variar", "-r 4", "-j", "0"], r"Valor inválido en -j", 2),
        (["-f", suma, "--variar", "-r 4", "-j"], r"Falta el valor de -j", 2),
        (["-f", suma, "--variar", "-r 4", "-t", "x"], r"La opción -t no se admite", 2),
        (["-f", os.path.join(tmp, "no-existe.s"), "--variar", "-r 4"],
         r"^\S+: Opción de velmora -f '[^']*no-existe.s': Fichero de entrada .* no encontrado\.$", 2),
        (["-f", suma, "-r", "0", "--variar", "-p 1"],
         r"^\S+: Opción de velmora -r '0': Tamaño del reorder buffer inválido$", 2),
        (["-f", suma, "-b", "16", "-p", "2x", "--variar", "-r 4"],
         r"^\S+: Opción de velmora -p '2x' inválida$", 2),
        (["-f", suma, "--variar", "-z 2,4"],
         r"^\S+: Opción de velmora desconocida '-z' en --variar '-z 2,4'$", 2),
        (["-f", suma, "-Q", "--variar", "-r 4"], r"^\S+: Opción de velmora desconocida '-Q'$", 2),
        (["-f", suma, "--variar", "-M 1,2"], r"^\S+: La opción de velmora -M no lleva valor", 2),
        (["-f", suma, "-r", "--variar", "-p 1"], r"^\S+: Falta el valor de -r$", 2),
        (["-f", suma, "8", "--variar", "-r 4"], r"^\S+: Argumento inesperado '8'", 2),
        (["-f", suma, "--variar", "-r 4", "--bla"], r"Opción desconocida", 2),
        (["-f", suma, "--variar", "-r " + ",".join(str(i) for i in range(1, 1001)),
          "--variar", "-p " + ",".join(["1"] * 101)], r"Demasiadas simulaciones .*100000", 2),
        (["--reunir", os.path.join(tmp, "nada")], r"no es la carpeta de un estudio", 1),
    ]
    for args, mensaje, estado in malos:
        d = os.path.join(tmp, "malas")
        r = estudio(op, ["--salida", d] + args, tmp) if "--reunir" not in args else estudio(op, args, tmp)
        if r.returncode != estado or not re.search(mensaje, r.stderr, re.M) or os.path.exists(d):
            falla("%s: estado %d, %r" % (args, r.returncode, r.stderr[:200]))
        # One line, never a usage text.
        if estado == 2 and (len(r.stderr.splitlines()) != 1 or "OPCIONES" in r.stderr):
            falla("%s: más de una línea: %r" % (args, r.stderr[:300]))
    # --help: the usage on stdout, status 0.
    r = estudio(op, ["--help"], tmp)
    if r.returncode != 0 or not r.stdout.startswith("Uso: ") or "--variar" not in r.stdout or r.stderr:
        falla("--help: estado %d, %r %r" % (r.returncode, r.stdout[:100], r.stderr))
    # A system error in Spanish: --salida under a regular file.
    open(os.path.join(tmp, "fichero"), "w").write("x")
    r = estudio(op, ["-f", suma, "--variar", "-r 4", "--salida", os.path.join(tmp, "fichero", "d")], tmp)
    if r.returncode != 1 or "no es una carpeta" not in r.stderr or "Not a directory" in r.stderr:
        falla("--salida bajo un fichero: estado %d, %r" % (r.returncode, r.stderr))
    print("opciones malas: mensaje y estado 2")


def directo_y_plan(op, tmp, salida):
    """The first grid run directly into tmp/directo and planned into
    tmp/salida (plan.txt and plan.txt.sbatch in tmp)."""
    programa, base, variar = REJILLAS[0]
    a = args_rejilla(op, programa, base, variar)
    r = estudio(op, a + ["--salida", "directo", "-j", "2"], tmp)
    if r.returncode != 0:
        falla("estudio directo: %s" % r.stderr)
        return False
    r = estudio(op, a + ["--salida", salida, "--plan", "plan.txt"], tmp)
    if r.returncode != 0:
        falla("--plan: %s" % r.stderr)
        return False
    return True


def igual_al_directo(tmp, carpeta, como):
    for n in ("resultados.csv", "resultados.svg"):
        if open(os.path.join(tmp, carpeta, n), "rb").read() != \
                open(os.path.join(tmp, "directo", n), "rb").read():
            falla("%s por %s distinto del directo" % (n, como))


def parte_plan(op, tmp):
    if not shutil.which("parallel"):
        print("GNU parallel no está instalado")
        return 77
    if not directo_y_plan(op, tmp, "plan"):
        return
    lineas = open(os.path.join(tmp, "plan.txt")).read().splitlines()
    if len(lineas) != 9:
        falla("--plan: %d órdenes, se esperaban 9" % len(lineas))
    sbatch = open(os.path.join(tmp, "plan.txt.sbatch")).read()
    if "#SBATCH --array=1-1\n" not in sbatch:  # 200 runs a task by default
        falla("plan.txt.sbatch sin --array=1-1")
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
    igual_al_directo(tmp, "plan", "parallel")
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
    # The lost-slot chart too: rows given huecos_<key> columns by hand.
    causas = claves_velmora(op, tmp) or []
    anade_huecos(d, 9, [c["key"] for c in causas[:6]])
    r = estudio(op, ["--reunir", d], tmp)
    if r.returncode != 0:
        falla("--reunir con huecos: %s" % r.stderr)
        return
    r = subprocess.run(["xmllint", "--noout", os.path.join(d, "resultados.svg")],
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        falla("xmllint: %s" % r.stderr)
    svg = open(os.path.join(d, "resultados.svg"), encoding="utf-8").read()
    for texto in ("IPC", "Tasa de acierto", "Predictor (-p)", ">2h<", ">16<"):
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
        nav.espera("document.images.length == 2 && [...document.images].every("
                   "i => i.complete && i.naturalWidth > 0)", paso="imágenes de las gráficas")
        filas = nav.evalua("document.querySelectorAll('table tr').length")
        if filas != 10:
            falla("index.html: %s filas de tabla, se esperaban 10" % filas)
        if "--variar" not in nav.evalua("document.querySelector('pre').textContent"):
            falla("index.html no muestra la orden")
        for imagen in (0, 1):
            tinta_de(nav, imagen)
        nav.captura(os.path.join(tmp, "captura.png"))
        if os.path.getsize(os.path.join(tmp, "captura.png")) < 5000:
            falla("captura de index.html casi vacía")
    finally:
        nav.cierra()
        servidor.shutdown()
        registro.close()
    print("gráficas válidas y dibujadas")
    huecos_en_chromium(op, tmp, cdp)


def huecos_en_chromium(op, tmp, cdp):
    """huecos.svg of 4 and of 400 runs drawn by Chromium in a 1,200 px
    window: the picture no wider than the window, the legend's box (as the
    browser lays it out) inside the picture, every bar labelled."""
    programa = os.path.join(op.ejemplos, "bucle_double.s")
    vias = ["%d:%d:%d" % (v, v, v) for v in range(1, 9)] + \
        ["%d:%d:%d" % t for t in [(1, 2, 1), (1, 1, 2), (2, 1, 1), (3, 1, 1), (1, 3, 1), (1, 1, 3),
                                  (4, 1, 1), (1, 4, 1), (1, 1, 4), (2, 2, 1), (2, 1, 2), (1, 2, 2)]]
    estudios = [("4", ["-M", "--variar", "-v 1:1:1,2:2:2,4:4:4,8:8:8"]),
                ("400", ["--variar", "-r " + ",".join(str(i) for i in range(2, 22)),
                         "--variar", "-v " + ",".join(vias)])]
    registro = open(os.path.join(tmp, "chromium-huecos.txt"), "wb")
    nav = cdp.Navegador(os.path.join(tmp, "perfil-huecos"), registro, 1200, 900)
    try:
        for n, args in estudios:
            d = os.path.join(tmp, "huecos" + n)
            r = estudio(op, ["-f", programa, "--salida", d] + args, tmp)
            if r.returncode != 0:
                falla("huecos de %s: %s" % (n, r.stderr))
                continue
            servidor = http.server.ThreadingHTTPServer(
                ("127.0.0.1", 0), functools.partial(Silencioso, directory=d))
            threading.Thread(target=servidor.serve_forever, daemon=True).start()
            try:
                nav.abre("http://127.0.0.1:%d/huecos.svg" % servidor.server_address[1])
                nav.espera("document.documentElement.tagName == 'svg'", paso="huecos.svg de %s" % n)
                ancho, alto, caja, barras, sin_etiqueta, ventana = nav.evalua("""(() => {
                    const s = document.documentElement, g = document.querySelector('g.leyenda');
                    const b = g ? g.getBBox() : {x: 0, y: 0, width: 0, height: 0};
                    const barras = [...document.querySelectorAll('g.barra')];
                    return [s.width.baseVal.value, s.height.baseVal.value, [b.x, b.y, b.width, b.height],
                            barras.length,
                            barras.filter(g => !g.querySelector('text.valor-x')).length,
                            window.innerWidth];
                  })()""")
                nav.captura(os.path.join(tmp, "huecos%s.png" % n))
            finally:
                servidor.shutdown()
            x, y, w, h = caja
            print("huecos.svg de %s: %gx%g en una ventana de %d; leyenda en (%g,%g) %gx%g"
                  % (n, ancho, alto, ventana, x, y, w, h))
            if ancho > 1200:
                falla("huecos.svg de %s mide %g px de ancho" % (n, ancho))
            if x < 0 or y < 0 or x + w > ancho or y + h > alto or w == 0:
                falla("huecos.svg de %s: la leyenda (%g,%g %gx%g) sale de %gx%g" % (n, x, y, w, h, ancho, alto))
            if barras != int(n) or sin_etiqueta:
                falla("huecos.svg de %s: %d barras, %d sin etiqueta" % (n, barras, sin_etiqueta))
    finally:
        nav.cierra()
        registro.close()


def tinta_de(nav, imagen):
    """The chart alone, drawn on a canvas: its pixels must not be all
    background."""
    tinta = nav.evalua("""(() => {
            const im = document.images[%d], c = document.createElement('canvas');
            c.width = im.naturalWidth; c.height = im.naturalHeight;
            const g = c.getContext('2d'); g.drawImage(im, 0, 0);
            const p = g.getImageData(0, 0, c.width, c.height).data;
            let n = 0, color = 0;
            for (let i = 0; i < p.length; i += 4) {
              if (p[i] < 200 || p[i+1] < 200 || p[i+2] < 200) n++;
              if (Math.abs(p[i] - p[i+2]) > 80) color++;
            }
            return [n, color, p.length / 4];
          })()""" % imagen)
    print("imagen %d: píxeles con tinta: %d de %d, de color: %d"
          % (imagen, tinta[0], tinta[2], tinta[1]))
    if tinta[0] < 2000 or tinta[1] < 200:
        falla("la gráfica %d sale en blanco: %s" % (imagen, tinta))


# ------------------------------------------------------------ hostile input

CARGA = "touch PWNED"


def pwned(raiz):
    """Files named PWNED anywhere under raiz (every command runs there)."""
    hallados = []
    for base, _, ficheros in os.walk(raiz):
        hallados += [os.path.join(base, f) for f in ficheros if f == "PWNED"]
    return hallados


def parte_comandos(op, tmp):
    if not shutil.which("parallel"):
        print("GNU parallel no está instalado")
        return 77
    suma = os.path.join(op.ejemplos, "suma.s")
    # Control characters: refused wherever they are, status 2, one line
    # naming the value, nothing written.
    evil = os.path.join(tmp, "evil\ntouch PWNED #.s")
    shutil.copy(suma, evil)
    casos = [
        ["-f", evil, "--variar", "-r 4,8"],
        ["-f", suma, "--variar", "-r 4,8", "--variar", "-p 1,2h\ntouch PWNED"],
        ["-f", suma, "--variar", "-r 4,8", "--salida", "o4\ntouch PWNED\n"],
        ["-f", suma, "--variar", "-r 4\t8"],
        ["-f", suma, "-b", "16\r", "--variar", "-r 4,8"],
        ["-f", suma, "--variar", "-r 4,8", "--plan", "p\x1b[2J.txt"],
    ]
    for args in casos:
        d = os.path.join(tmp, "ctl")
        os.mkdir(d)
        r = subprocess.run([op.estudio] + args + ["--plan", "plan.txt"], cwd=d,
                           capture_output=True, text=True, timeout=60)
        lineas = r.stderr.splitlines()
        if r.returncode != 2 or len(lineas) != 1 or "Carácter de control" not in lineas[0] or \
                not re.search(r"\\(n|t|x0d|x1b)", lineas[0]):
            falla("%r: estado %d, %r" % (args, r.returncode, r.stderr))
        if os.listdir(d):
            falla("%r: escribió %s" % (args, os.listdir(d)))
        shutil.rmtree(d)

    # Hostile but printable names: the plan's quoting holds.
    raro = "a b'c\"d $(%s) `%s` ;%s; '$(%s)'" % ((CARGA,) * 4)
    trabajo = os.path.join(tmp, "tra " + raro)
    os.mkdir(trabajo)
    programa = os.path.join(trabajo, "prog " + raro + ".s")
    shutil.copy(os.path.join(op.ejemplos, "bucle_double.s"), programa)
    salida = "sal " + raro
    variar = ["--variar", "-r 4,16", "--variar", "-p 1,2h,p"]
    directo = estudio(op, ["-f", programa] + variar + ["--salida", "directo", "-j", "2"], trabajo)
    if directo.returncode != 0:
        falla("estudio directo con nombres raros: %s" % directo.stderr)
        return
    # parallel --sshlogin : is the README's recipe for other machines, run
    # on this one: the commands go through parallel's remote quoting.
    for ejecutor in ("sh", "parallel", "parallel --sshlogin :"):
        sal = salida + " " + ejecutor
        r = estudio(op, ["-f", programa] + variar + ["--salida", sal, "--plan", "plan " + raro],
                    trabajo)
        if r.returncode != 0:
            falla("--plan con nombres raros: %s" % r.stderr)
            continue
        plan = os.path.join(trabajo, "plan " + raro)
        if ejecutor == "sh":
            r = subprocess.run(["sh", plan], cwd=tmp, capture_output=True, text=True, timeout=300)
        else:
            r = subprocess.run(ejecutor.split() + ["--will-cite", "-j", "2"], stdin=open(plan),
                               cwd=tmp, capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            falla("%s: estado %d: %s" % (ejecutor, r.returncode, r.stderr))
        r = estudio(op, ["--reunir", sal], trabajo)
        if r.returncode != 0:
            falla("--reunir tras %s: %s" % (ejecutor, r.stderr))
            continue
        if open(os.path.join(trabajo, sal, "resultados.csv"), "rb").read() != \
                open(os.path.join(trabajo, "directo", "resultados.csv"), "rb").read():
            falla("%s: resultados.csv distinto del directo" % ejecutor)
    if pwned(tmp):
        falla("se ejecutó algo más que velmora: %s" % pwned(tmp))
    print("nombres con comillas, $(...) y `...`: sólo velmora, por sh, parallel y "
          "parallel --sshlogin :")

    # Each line carries only its own values: the plan grows with the grid.
    valores = [str(i) for i in range(1, 201)]
    r = estudio(op, ["-f", suma, "--variar", "-r " + ",".join(valores), "--variar", "-p 1,2h",
                     "--salida", "grande", "--plan", "grande.txt"], tmp)
    lineas = open(os.path.join(tmp, "grande.txt")).read().splitlines() if r.returncode == 0 else []
    if len(lineas) != 400:
        falla("plan de 400: %d líneas (%s)" % (len(lineas), r.stderr))
    for k, l in enumerate(lineas):
        esperado = "--fila %d " % k
        propios = "--variar '-r %s' --variar '-p %s'" % (valores[k // 2], ["1", "2h"][k % 2])
        if esperado not in l or not l.endswith(propios) or l.count("--variar") != 2:
            falla("línea %d del plan: %r" % (k, l[:300]))
            break
    if lineas and max(len(l) for l in lineas) > 600:
        falla("una línea del plan mide %d bytes" % max(len(l) for l in lineas))
    print("plan de 400 órdenes: cada una con sus valores (%d bytes la mayor)"
          % max([len(l) for l in lineas] or [0]))


def arbol(d):
    """Every path under d with its kind and content (what must not change)."""
    r = {}
    for base, carpetas, ficheros in os.walk(d):
        for n in carpetas + ficheros:
            p = os.path.join(base, n)
            if os.path.islink(p):
                r[p] = ("enlace", os.readlink(p))
            elif os.path.isfile(p):
                r[p] = ("fichero", open(p, "rb").read())
            else:
                r[p] = ("carpeta",)
    return r


def parte_carpetas(op, tmp):
    suma = os.path.join(op.ejemplos, "suma.s")
    base = ["-f", suma, "--variar", "-r 4,8"]
    tesis = os.path.join(tmp, "tesis")
    os.mkdir(tesis)
    for n in ("00000.csv", "capitulo1.tex", "notas.txt"):
        open(os.path.join(tesis, n), "w").write("mío " + n)
    antes = arbol(tesis)

    # DIR/filas is a link: refused, nothing deleted through it.
    s1 = os.path.join(tmp, "s1")
    r = estudio(op, base + ["--salida", s1], tmp)
    if r.returncode != 0:
        falla("primer estudio: %s" % r.stderr)
    shutil.rmtree(os.path.join(s1, "filas"))
    os.symlink(tesis, os.path.join(s1, "filas"))
    for extra in ([], ["--plan", os.path.join(tmp, "p1.txt")]):
        r = estudio(op, base + ["--salida", s1] + extra, tmp)
        if r.returncode != 1 or "filas" not in r.stderr or "enlace" not in r.stderr:
            falla("filas enlazada %s: estado %d %r" % (extra, r.returncode, r.stderr))
    r = estudio(op, ["--reunir", s1], tmp)
    if r.returncode != 1:
        falla("--reunir con filas enlazada: estado %d" % r.returncode)
    if arbol(tesis) != antes:
        falla("la carpeta enlazada cambió: %s" % sorted(arbol(tesis)))

    # A non-empty folder that is not a study's (say ~ or .) is refused
    # untouched, its filas/ and index.html too.
    casa = os.path.join(tmp, "casa")
    os.makedirs(os.path.join(casa, "filas"))
    for n in ("filas/00000.csv", "filas/00001.csv", "index.html", "resultados.csv"):
        open(os.path.join(casa, n), "w").write("de otro " + n)
    antes = arbol(casa)
    for salida, cwd in ((casa, tmp), (".", casa)):
        r = estudio(op, base + ["--salida", salida], cwd)
        if r.returncode != 1 or "no es la carpeta de un estudio" not in r.stderr:
            falla("--salida %s: estado %d %r" % (salida, r.returncode, r.stderr))
        r = estudio(op, base + ["--salida", salida, "--fila", "0"], cwd)
        if r.returncode != 1:
            falla("--fila en %s: estado %d" % (salida, r.returncode))
    if arbol(casa) != antes:
        falla("una carpeta ajena cambió")

    # --fila K is a row of the study --plan prepared, however few values
    # its own command carries.
    r = estudio(op, base[:2] + ["--variar", "-r 4", "--salida", "f1", "--plan", "f1.txt"], tmp)
    for fila, estado in (("5", 2), ("1", 2), ("0", 0)):
        r = estudio(op, base[:2] + ["--variar", "-r 4", "--salida", "f1", "--fila", fila], tmp)
        if r.returncode != estado or (estado and "fuera de la rejilla" not in r.stderr):
            falla("--fila %s en una rejilla de 1: estado %d %r" % (fila, r.returncode, r.stderr))
    if sorted(os.listdir(os.path.join(tmp, "f1", "filas"))) != ["00000.csv"]:
        falla("--fila fuera de la rejilla escribió %s" % os.listdir(os.path.join(tmp, "f1", "filas")))

    # In a study's own folder only row files go; links planted at its
    # outputs and rows are replaced, never written through.
    victima = os.path.join(tmp, "victima")
    open(victima, "w").write("intacta")
    s2 = os.path.join(tmp, "s2")
    r = estudio(op, base + ["--variar", "-p 1,2h", "--salida", s2], tmp)
    filas = os.path.join(s2, "filas")
    open(os.path.join(filas, "notas.txt"), "w").write("mía")
    os.mkdir(os.path.join(filas, "00007.csv"))  # not a regular file: kept
    os.symlink(victima, os.path.join(filas, "00009.csv"))
    for n in ("resultados.csv", "index.html"):
        os.remove(os.path.join(s2, n))
        os.symlink(victima, os.path.join(s2, n))
    os.remove(os.path.join(filas, "00000.csv"))
    os.symlink(victima, os.path.join(filas, "00000.csv"))
    r = estudio(op, base + ["--salida", s2], tmp)
    if r.returncode != 0:
        falla("segundo estudio en s2: %s" % r.stderr)
    if open(victima).read() != "intacta":
        falla("se escribió a través de un enlace")
    quedan = sorted(os.listdir(filas))
    if quedan != ["00000.csv", "00001.csv", "00007.csv", "00009.csv", "notas.txt"]:
        falla("filas de s2 tras el segundo estudio: %s" % quedan)
    for n in ("resultados.csv", "index.html", "filas/00000.csv"):
        if os.path.islink(os.path.join(s2, n)):
            falla("%s sigue siendo un enlace" % n)
    print("enlaces y carpetas ajenas: nada borrado ni escrito a través de ellos")


def temporales(d):
    return [os.path.join(b, f) for b, _, fs in os.walk(d) for f in fs if f.startswith(".")]


def parte_escritura(op, tmp):
    suma = os.path.join(op.ejemplos, "suma.s")
    base = ["-f", suma, "--variar", "-r 4,8"]
    # A file-size limit in the child: rows fit, index.html does not.
    for limite, que in ((1500, "resultados.svg"), (200, "filas")):
        d = os.path.join(tmp, "limite%d" % limite)

        def limita(n=limite):
            resource.setrlimit(resource.RLIMIT_FSIZE, (n, n))
        r = subprocess.run([op.estudio] + base + ["--salida", d], cwd=tmp, capture_output=True,
                           text=True, timeout=120, preexec_fn=limita)
        if r.returncode != 1 or "No se puede escribir" not in r.stderr or que not in r.stderr:
            falla("RLIMIT_FSIZE %d: estado %d %r" % (limite, r.returncode, r.stderr))
        if temporales(d):
            falla("RLIMIT_FSIZE %d: quedan temporales %s" % (limite, temporales(d)))
        if os.path.exists(os.path.join(d, "index.html")):
            falla("RLIMIT_FSIZE %d: index.html a medias" % limite)
    # A plan that does not fit (written line by line): a failure, said so,
    # no temporary left and no plan.
    d = os.path.join(tmp, "plan-grande")
    os.mkdir(d)
    r = subprocess.run([op.estudio, "-f", suma, "--variar", "-r " + ",".join(
        str(i) for i in range(1, 401)), "--salida", "s", "--plan", "plan.txt"], cwd=d,
        capture_output=True, text=True, timeout=120,
        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000)))
    if r.returncode != 1 or "plan.txt" not in r.stderr or temporales(d) or \
            os.path.exists(os.path.join(d, "plan.txt")):
        falla("plan mayor que RLIMIT_FSIZE: estado %d %r, quedan %s"
              % (r.returncode, r.stderr, temporales(d)))
    # A plan to /dev/full: a failure, said so.
    r = estudio(op, base + ["--salida", "pf", "--plan", "/dev/full"], tmp)
    if r.returncode != 1 or "/dev/full" not in r.stderr:
        falla("--plan /dev/full: estado %d %r" % (r.returncode, r.stderr))
    # A plan to standard output: written in place.
    r = estudio(op, base + ["--salida", "ps", "--plan", "/dev/stdout"], tmp)
    if r.returncode != 0 or r.stdout.count("--fila") != 2:
        falla("--plan /dev/stdout: estado %d %r" % (r.returncode, r.stdout[:200]))
    # Run folders under TMPDIR.
    propia = os.path.join(tmp, "propia")
    os.mkdir(propia)
    entorno = dict(os.environ, TMPDIR=os.path.join(tmp, "no-existe"))
    r = subprocess.run([op.estudio] + base + ["--salida", "t1"], cwd=tmp, capture_output=True,
                       text=True, timeout=120, env=entorno)
    if r.returncode != 1 or "no-existe" not in r.stderr:
        falla("TMPDIR inexistente: estado %d %r" % (r.returncode, r.stderr))
    entorno["TMPDIR"] = propia
    r = subprocess.run([op.estudio] + base + ["--salida", "t2"], cwd=tmp, capture_output=True,
                       text=True, timeout=120, env=entorno)
    if r.returncode != 0 or os.listdir(propia):
        falla("TMPDIR propia: estado %d, quedan %s" % (r.returncode, os.listdir(propia)))
    print("escrituras fallidas: estado 1, mensaje y ningún temporal")

    # Stopped by a signal half-way (Ctrl-C to the whole group, or a kill
    # to the study alone): its workers end and their folders go.
    sinfin = os.path.join(tmp, "sinfin.s")
    with open(sinfin, "w") as s:
        s.write("        .text\n        .globl _start\n_start:\n        daddi r1, r0, 1\n"
                "bucle:  bnez r1, bucle\n")
    for senal, grupo in ((signal.SIGINT, True), (signal.SIGTERM, False)):
        propia = os.path.join(tmp, "senal%d" % senal)
        os.mkdir(propia)
        salida = os.path.join(tmp, "corte%d" % senal)
        p = subprocess.Popen([op.estudio, "-f", sinfin, "--variar", "-r " + ",".join(
            str(i) for i in range(1, 200)), "-j", "2", "--salida", salida], cwd=tmp,
            env=dict(os.environ, TMPDIR=propia), start_new_session=True,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        espera(lambda: os.path.isdir(os.path.join(salida, "filas")) and
               len(os.listdir(os.path.join(salida, "filas"))) >= 2, 60, "dos filas")
        if grupo:
            os.killpg(p.pid, senal)
        else:
            p.send_signal(senal)
        try:
            estado = p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            estado = p.wait()
            falla("señal %d: el estudio no terminó" % senal)
        if estado != -senal:
            falla("señal %d: estado %d" % (senal, estado))
        if os.listdir(propia):
            falla("señal %d: quedan %s en TMPDIR" % (senal, os.listdir(propia)))
        vivos = [q for q in os.listdir("/proc") if q.isdigit() and
                 salida.encode() in open_proc_cmdline(q)]
        if vivos:
            falla("señal %d: procesos vivos %s" % (senal, vivos))
    print("cortado por una señal: sin trabajadores ni carpetas temporales")


def open_proc_cmdline(pid):
    try:
        with open("/proc/%s/cmdline" % pid, "rb") as f:
            return f.read()
    except OSError:
        return b""


def reunir_acotado(op, d, cwd):
    """--reunir d under a 20 s watchdog; its wall time and peak memory."""
    t = time.monotonic()
    p = subprocess.Popen([op.estudio, "--reunir", d], cwd=cwd, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    try:
        salida, errores = p.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        return None, "", time.monotonic() - t, 0
    uso = resource.getrusage(resource.RUSAGE_CHILDREN)
    return p.returncode, errores.decode("utf-8", "replace"), time.monotonic() - t, uso.ru_maxrss


def parte_reunir(op, tmp):
    suma = os.path.join(op.ejemplos, "suma.s")
    modelo = os.path.join(tmp, "modelo")
    r = estudio(op, ["-f", suma, "--variar", "-r 4,8,16", "--salida", modelo], tmp)
    if r.returncode != 0:
        falla("estudio modelo: %s" % r.stderr)
        return
    fila1 = open(os.path.join(modelo, "filas", "00001.csv")).read()
    cab, datos = fila1.splitlines()
    campos = datos.split(",")
    col_ipc = cab.split(",").index("ipc")

    def con_ipc(v):
        c = list(campos)
        c[col_ipc] = v
        return cab + "\n" + ",".join(c) + "\n"

    def con_campo(i, v):
        c = list(campos)
        c[i] = v
        return cab + "\n" + ",".join(c) + "\n"

    def fifo(p):
        os.mkfifo(p)

    def enlace(destino):
        return lambda p: os.symlink(destino, p)

    def texto(t):
        return lambda p: open(p, "w").write(t)

    def disperso(n):
        def hace(p):
            with open(p, "w") as f:
                f.write(cab + "\n")
                f.truncate(n)
        return hace

    casos = [  # (what, file under the folder, how to make it, expected message)
        ("fila FIFO", "filas/00001.csv", fifo, r"no es un fichero regular"),
        ("fila /dev/zero", "filas/00001.csv", enlace("/dev/zero"), r"no es un fichero regular"),
        ("fila enlazada fuera", "filas/00001.csv", enlace(os.path.join(modelo, "filas", "00000.csv")),
         r"no es un fichero regular"),
        ("fila de 50 MB", "filas/00001.csv", disperso(50 << 20), r"demasiado grande"),
        ("estudio.txt /dev/zero", "estudio.txt", enlace("/dev/zero"), r"no es la carpeta"),
        ("estudio.txt FIFO", "estudio.txt", fifo, r"no es la carpeta"),
        ("estudio.txt de 2 GB", "estudio.txt", disperso(2 << 30), r"no es la carpeta"),
        ("9e18 filas", "estudio.txt", texto("9000000000000000000\nx\n"), r"dañado"),
        ("200000 filas", "estudio.txt", texto("200000\nx\n"), r"dañado"),
        ("IPC 1.7e308", "filas/00001.csv", texto(con_ipc("1.7e308")), r"fuera de rango"),
        ("IPC inf", "filas/00001.csv", texto(con_ipc("inf")), r"fuera de rango"),
        ("IPC nan", "filas/00001.csv", texto(con_ipc("nan")), r"fuera de rango"),
        ("IPC negativo", "filas/00001.csv", texto(con_ipc("-1")), r"fuera de rango"),
        ("IPC texto", "filas/00001.csv", texto(con_ipc("<svg>")), r"fuera de rango"),
        ("cabecera ajena", "filas/00001.csv", texto(cab.replace("ipc", "cpi") + "\n" + datos + "\n"),
         r"dañada"),
        ("filas enlace", "filas", enlace("/dev"), r"no es una carpeta"),
        # Never copied into an output: an escape sequence or a C1 control in
        # a crafted row, bytes that are not UTF-8; the row named as itself.
        ("ESC en el error", "filas/00001.csv", texto(con_campo(-1, "\x1b[2J")),
         r"fila '\S*/filas/00001\.csv' \(caracteres de control"),
        ("C1 en un valor", "filas/00002.csv", texto(con_campo(0, "4\u009b")),
         r"fila '\S*/filas/00002\.csv' \(caracteres de control"),
        ("UTF-8 inválido", "filas/00001.csv", lambda p: open(p, "wb").write(
            con_campo(-1, "x").encode()[:-3] + b"\xff\n"), r"fila '\S*/filas/00001\.csv'"),
        ("fila 0 ajena", "filas/00000.csv", texto(cab.replace("ipc", "cpi") + "\n" + datos + "\n"),
         r"fila '\S*/filas/00000\.csv' \(no es una fila"),
        ("fila 0 fuera de rango", "filas/00000.csv", texto(con_ipc("inf")),
         r"fila '\S*/filas/00000\.csv' \(cifra fuera de rango"),
    ]
    for que, nombre, hace, mensaje in casos:
        d = os.path.join(tmp, "hostil")
        shutil.copytree(modelo, d)
        p = os.path.join(d, nombre)
        if os.path.isdir(p) and not os.path.islink(p):
            shutil.rmtree(p)
        elif os.path.lexists(p):
            os.remove(p)
        hace(p)
        estado, errores, segundos, kb = reunir_acotado(op, d, tmp)
        grande = max([os.path.getsize(os.path.join(d, n)) for n in
                      ("resultados.svg", "index.html") if os.path.isfile(os.path.join(d, n))])
        if estado != 1 or not re.search(mensaje, errores) or segundos > 10:
            falla("%s: estado %s en %.1f s, %r" % (que, estado, segundos, errores))
        if grande > 1 << 20:
            falla("%s: una salida de %d bytes" % (que, grande))
        shutil.rmtree(d)
    # A data line over its bound in a row file under the file's bound: the
    # row named as too large.
    d = os.path.join(tmp, "ancha")
    shutil.copytree(modelo, d)
    open(os.path.join(d, "filas", "00002.csv"), "w").write(con_campo(-1, '"' + "x" * 5000 + '"'))
    estado, errores, segundos, kb = reunir_acotado(op, d, tmp)
    if estado != 1 or not re.search(r"fila '\S*/filas/00002\.csv' \(demasiado grande", errores):
        falla("fila de 5 KB de datos: estado %s %r" % (estado, errores))
    # The widest row the tool writes reads back: two 256-byte values
    # (velmora reads "000...2000" as 2000) and a failed run's message.
    sinfin = os.path.join(tmp, "sinfin.s")
    with open(sinfin, "w") as f:
        f.write("        .text\n        .globl _start\n_start:\n        daddi r1, r0, 1\n"
                "bucle:  bnez r1, bucle\n")
    ciclos = ["0" * (256 - len(c)) + c for c in ("2000", "3000")]
    btb = "0" * 254 + "16"
    r = estudio(op, ["-f", sinfin, "--variar", "-C " + ",".join(ciclos), "--variar", "-b " + btb,
                     "--salida", "anchas"], tmp)
    filas = lee_csv(os.path.join(tmp, "anchas", "resultados.csv")) if r.returncode == 1 else []
    if [(f["-C"], f["-b"]) for f in filas] != [(c, btb) for c in ciclos] or \
            not all("excesivo" in f["error"] for f in filas):
        falla("la fila más ancha: estado %d %r" % (r.returncode, r.stderr))

    # A large but sane figure draws a chart of bounded size.
    d = os.path.join(tmp, "alto")
    shutil.copytree(modelo, d)
    open(os.path.join(d, "filas", "00001.csv"), "w").write(con_ipc("999999999999"))
    estado, errores, segundos, kb = reunir_acotado(op, d, tmp)
    if estado != 0 or os.path.getsize(os.path.join(d, "resultados.svg")) > 100000:
        falla("IPC 1e12: estado %s %r" % (estado, errores))
    pico = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if pico > 300 * 1024:
        falla("memoria de pico de --reunir: %d KB" % pico)
    print("carpetas hostiles: mensaje y estado 1, %d KB de pico" % pico)


SVG = "{http://www.w3.org/2000/svg}"


def svg_de(ruta):
    return ET.parse(ruta).getroot()


def series_de(panel):
    """{series value: [(x, y) of its markers]} and {value: style} of a panel."""
    puntos, estilos = {}, {}
    for g in panel.iter(SVG + "g"):
        if g.get("class") != "serie":
            continue
        v = g.get("data-serie")
        puntos[v] = [(float(u.get("x")), float(u.get("y"))) for u in g.iter(SVG + "use")]
        lineas = [c for c in g.iter(SVG + "path")]
        marcas = {u.get("href") for u in g.iter(SVG + "use")}
        colores = {u.get("fill") for u in g.iter(SVG + "use")}
        estilos[v] = (tuple(sorted(colores)), tuple(sorted(marcas)),
                      tuple(c.get("stroke-dasharray") for c in lineas), len(lineas))
    return puntos, estilos


def textos_dentro(op, raiz, que):
    """Every text of the picture inside it, and no two texts over each
    other (their boxes estimated at 0.55 em per character, a little under
    the sans-serif face's average)."""
    ancho, alto = float(raiz.get("width")), float(raiz.get("height"))
    cajas = []
    for t in raiz.iter(SVG + "text"):
        giro = re.fullmatch(r"translate\(([\d.]+) ([\d.]+)\) rotate\(-90\)", t.get("transform") or "")
        if giro:  # an axis title read upwards, centred on its point
            x, y, tam = float(giro.group(1)), float(giro.group(2)), float(t.get("font-size"))
            w = 0.55 * tam * len(t.text or "")
            if y - w / 2 < 0 or y + w / 2 > alto or x - tam < 0:
                falla("%s: el título girado %r sale del dibujo (%g,%g, %g de largo, en %gx%g)"
                      % (que, t.text, x, y, w, ancho, alto))
                return
            continue
        if t.get("transform"):
            continue
        x, y, tam = float(t.get("x")), float(t.get("y")), float(t.get("font-size"))
        w = 0.55 * tam * len(t.text or "")
        x0 = {"middle": x - w / 2, "end": x - w}.get(t.get("text-anchor"), x)
        if x0 < 0 or x0 + w > ancho or y - tam < 0 or y > alto:
            falla("%s: el texto %r sale del dibujo (%g,%g en %gx%g)" % (que, t.text, x, y, ancho, alto))
            return
        caja = (x0, y - 0.8 * tam, x0 + w, y, t.text)
        for c in cajas:
            if caja[0] < c[2] and c[0] < caja[2] and caja[1] < c[3] and c[1] < caja[3]:
                falla("%s: los textos %r y %r se pisan" % (que, c[4], caja[4]))
                return
        cajas.append(caja)


def proporcional(puntos, valores, que):
    """x of each point an affine function of its value."""
    if len(puntos) != len(valores) or len(valores) < 3:
        falla("%s: %d puntos para %d valores" % (que, len(puntos), len(valores)))
        return
    (x0, v0), (x1, v1) = (puntos[0][0], valores[0]), (puntos[-1][0], valores[-1])
    for (x, _), v in zip(puntos, valores):
        esperado = x0 + (x1 - x0) * (v - v0) / (v1 - v0)
        if abs(x - esperado) > 0.15:
            falla("%s: x=%g para %g, se esperaba %g" % (que, x, v, esperado))
            return


def claves_velmora(op, tmp):
    """velmora's own table of lost-slot causes, from its -J -x data file."""
    d = tempfile.mkdtemp(prefix="claves", dir=tmp)
    subprocess.run([op.velmora, "-f", os.path.join(op.ejemplos, "suma.s"), "-J", "-x"], cwd=d,
                   capture_output=True, timeout=120)
    texto = open(os.path.join(d, "data.js"), encoding="utf-8").read()
    datos = json.loads(texto[texto.index("{"):texto.rindex("}") + 1])

    def busca(x):
        if isinstance(x, dict):
            if "causes" in x:
                return x["causes"]
            x = list(x.values())
        if isinstance(x, list):
            for y in x:
                r = busca(y)
                if r:
                    return r
        return None
    return busca(datos)


def anade_huecos(d, n, claves):
    """Lost-slot columns huecos_<key> written by hand into the n rows of the
    study in d: row k, key j holds (k+1)(j+1)10 slots."""
    esperado = {}
    for k in range(n):
        ruta = os.path.join(d, "filas", "%05d.csv" % k)
        cab, fila = open(ruta).read().splitlines()
        # The study's own huecos_ columns (it runs with -x) give way to these.
        nombres, campos = cab.split(","), fila.split(",")
        quedan = [i for i, c in enumerate(nombres) if not c.startswith("huecos_") and c != "error"]
        valores = [(k + 1) * (j + 1) * 10 for j in range(len(claves))]
        cab = ",".join([nombres[i] for i in quedan] + ["huecos_" + c for c in claves] + ["error"])
        fila = ",".join([campos[i] for i in quedan] + ["%d" % v for v in valores] + [""])
        open(ruta, "w").write(cab + "\n" + fila + "\n")
        esperado[k] = valores
    return esperado


def parte_ejes(op, tmp):
    programa = os.path.join(op.ejemplos, "bucle_double.s")
    # The teacher's 20x20 grid.
    r_vals = [str(i) for i in range(1, 21)]
    v_vals = ["%d:%d:%d" % t for t in
              [(1, 1, 1), (2, 2, 2), (3, 3, 3), (4, 4, 4), (5, 5, 5), (6, 6, 6), (7, 7, 7), (8, 8, 8),
               (1, 2, 1), (1, 1, 2), (2, 1, 1), (3, 1, 1), (1, 3, 1), (1, 1, 3), (4, 1, 1), (1, 4, 1),
               (1, 1, 4), (2, 2, 1), (2, 1, 2), (1, 2, 2)]]
    d = os.path.join(tmp, "rejilla")
    r = estudio(op, ["-f", programa, "--variar", "-r " + ",".join(r_vals), "--variar",
                     "-v " + ",".join(v_vals), "--salida", d], tmp)
    if r.returncode != 0:
        falla("rejilla 20x20: %s" % r.stderr)
        return
    raiz = svg_de(os.path.join(d, "resultados.svg"))
    titulos = [t.text for t in raiz.iter(SVG + "text")]
    for t in ("Entradas del reorder buffer (-r)", "Vías de issue, bus y commit (-v)",
              "IPC (instrucciones por ciclo)"):
        if t not in titulos:
            falla("20x20: falta el título %r" % t)
    panel = [g for g in raiz.iter(SVG + "g") if g.get("class") == "panel"][0]
    if panel.get("data-eje") != "lineal":
        falla("20x20: eje %s, se esperaba lineal" % panel.get("data-eje"))
    puntos, estilos = series_de(panel)
    if sorted(puntos) != sorted(v_vals):
        falla("20x20: series %s" % sorted(puntos))
    if len(set(estilos.values())) != 20:
        falla("20x20: %d estilos distintos para 20 series" % len(set(estilos.values())))
    for v, p in puntos.items():
        proporcional(p, [float(x) for x in r_vals], "20x20 serie %s" % v)
    textos_dentro(op, raiz, "20x20")
    leyenda = [t.text for t in raiz.iter(SVG + "text") if t.get("class") == "leyenda"]
    if sorted(leyenda) != sorted(v_vals):
        falla("20x20: la leyenda dice %s" % leyenda)
    print("rejilla 20x20: eje proporcional, 20 estilos, leyenda dentro")

    # Powers of two: log2; categories: points only; 25 series.
    casos = [
        ("-r 2,4,16", "-p 1,2h,p", "log2", lambda v: [1.0, 2.0, 4.0]),
        ("-r 3,5,12,40", "-p 1,p", "lineal", lambda v: [3.0, 5.0, 12.0, 40.0]),
        ("-m 1:2:c:2,1:5:c:2,1:7:s:2", "-r 4,8,16", "categorias", None),
        ("-r 2,8,32", "-C " + ",".join(str(50000 + i) for i in range(1, 26)), "log2", lambda v: [1.0, 3.0, 5.0]),
    ]
    for x, serie, eje, posiciones in casos:
        d = os.path.join(tmp, "ejes")
        shutil.rmtree(d, ignore_errors=True)
        r = estudio(op, ["-f", programa, "--variar", x, "--variar", serie, "--salida", d], tmp)
        if r.returncode != 0:
            falla("%s %s: %s" % (x, serie, r.stderr))
            continue
        raiz = svg_de(os.path.join(d, "resultados.svg"))
        panel = [g for g in raiz.iter(SVG + "g") if g.get("class") == "panel"][0]
        if panel.get("data-eje") != eje:
            falla("%s: eje %s, se esperaba %s" % (x, panel.get("data-eje"), eje))
        puntos, estilos = series_de(panel)
        n = len(serie.split(" ", 1)[1].split(","))
        if len(set(estilos.values())) != n:
            falla("%s %s: %d estilos para %d series" % (x, serie, len(set(estilos.values())), n))
        textos_dentro(op, raiz, "%s %s" % (x, serie))
        for v, p in puntos.items():
            if posiciones:
                proporcional(p, posiciones(v), "%s serie %s" % (x, v))
            elif any(e[3] for e in estilos.values()):
                falla("%s: categorías unidas por líneas" % x)
                break
    print("ejes: log2, lineal, categorías sin líneas, 25 series distintas")

    # --metrica: the plotted column and its words; a bad one refused.
    d = os.path.join(tmp, "metrica")
    r = estudio(op, ["-f", programa, "--variar", "-r 4,8,16", "--metrica", "ciclos", "--salida", d], tmp)
    raiz = svg_de(os.path.join(d, "resultados.svg")) if r.returncode == 0 else None
    if raiz is None or "Ciclos" not in [t.text for t in raiz.iter(SVG + "text")]:
        falla("--metrica ciclos: %s" % r.stderr)
    else:
        filas = lee_csv(os.path.join(d, "resultados.csv"))
        puntos, _ = series_de([g for g in raiz.iter(SVG + "g") if g.get("class") == "panel"][0])
        ys = [y for _, y in list(puntos.values())[0]]
        ciclos = [float(f["ciclos"]) for f in filas]
        # y an affine function of the cycles, higher (smaller y) for more.
        pendiente = (ys[2] - ys[0]) / (ciclos[2] - ciclos[0]) if ciclos[2] != ciclos[0] else 0
        if pendiente >= 0 or abs(ys[0] + pendiente * (ciclos[1] - ciclos[0]) - ys[1]) > 0.15:
            falla("--metrica ciclos: puntos %s para %s ciclos" % (ys, ciclos))
    # The longest cause's words as the y title: still inside the picture.
    causas = claves_velmora(op, tmp) or []
    larga = max(causas, key=lambda c: len(c["label"]))["key"] if causas else "prediccion"
    r = estudio(op, ["-f", programa, "--variar", "-r 4,8,16", "--metrica", "huecos_" + larga,
                     "--salida", d + "3"], tmp)
    if r.returncode != 0:
        falla("--metrica huecos_%s: %s" % (larga, r.stderr))
    else:
        textos_dentro(op, svg_de(os.path.join(d + "3", "resultados.svg")), "--metrica huecos_" + larga)
    r = estudio(op, ["-f", programa, "--variar", "-r 4", "--metrica", "cpi", "--salida", d + "2"], tmp)
    if r.returncode != 2 or "Métrica desconocida 'cpi'" not in r.stderr or os.path.exists(d + "2"):
        falla("--metrica cpi: estado %d %r" % (r.returncode, r.stderr))
    r = estudio(op, ["--reunir", d, "--metrica", "huecos_nada"], tmp)
    if r.returncode != 1 or "huecos_nada" not in r.stderr:
        falla("--reunir --metrica huecos_nada: estado %d %r" % (r.returncode, r.stderr))
    print("--metrica: ciclos dibujados, cpi rechazada")

    # Lost slots: a hand-made row folder with huecos_<key> columns (the
    # keys of velmora's own table and one it does not know).
    causas = claves_velmora(op, tmp)
    if not causas:
        falla("velmora -J -x no da la tabla de causas")
        return
    claves = [c["key"] for c in causas[:4]] + ["desconocida"]
    color = {c["key"]: c["color"] for c in causas}
    color["desconocida"] = "#999999"
    d = os.path.join(tmp, "huecos")
    r = estudio(op, ["-f", programa, "--variar", "-r 4,8", "--variar", "-p 1,2h,p", "--salida", d], tmp)
    if r.returncode != 0:
        falla("estudio para huecos: %s" % r.stderr)
        return
    esperado = anade_huecos(d, 6, claves)
    r = estudio(op, ["--reunir", d, "--metrica", "huecos_" + claves[1]], tmp)
    if r.returncode != 0:
        falla("--reunir con huecos: %s" % r.stderr)
        return
    raiz = svg_de(os.path.join(d, "huecos.svg"))
    barras = [g for g in raiz.iter(SVG + "g") if g.get("class") == "barra"]
    if len(barras) != 6:
        falla("huecos.svg: %d barras" % len(barras))
        return
    escala = None
    tabla = lee_csv(os.path.join(d, "resultados.csv"))
    ciclos = [int(f["ciclos"]) for f in tabla]
    # Panels group bars by the second value: back to grid order.
    orden = [(f["-r"], f["-p"]) for f in tabla]
    barras.sort(key=lambda g: orden.index((g.get("data-x"), g.get("data-serie"))))
    for k, g in enumerate(barras):
        rects = list(g.iter(SVG + "rect"))
        if [x.get("data-causa") for x in rects] != claves:
            falla("barra %d: causas %s" % (k, [x.get("data-causa") for x in rects]))
            continue
        # In cycles: a cause's slots over the commit width, the width being
        # what the row's slots add up to per cycle.
        for x, c, v in zip(rects, claves, esperado[k]):
            if x.get("fill") != color[c]:
                falla("barra %d, %s: color %s, velmora usa %s" % (k, c, x.get("fill"), color[c]))
            h = float(x.get("height"))
            v = v * ciclos[k] / sum(esperado[k])
            escala = escala or h / v
            if abs(h - escala * v) > 0.05:
                falla("barra %d, %s: alto %g para %g ciclos" % (k, c, h, v))
        # Stacked: each piece starts where the one below ends.
        for abajo, arriba in zip(rects, rects[1:]):
            if abs(float(arriba.get("y")) + float(arriba.get("height")) - float(abajo.get("y"))) > 0.05:
                falla("barra %d: piezas no apiladas" % k)
    textos_dentro(op, raiz, "huecos.svg")
    leyenda = [t.text for t in raiz.iter(SVG + "text") if t.get("class") == "leyenda"]
    etiquetas = {c["key"]: c["label"] for c in causas}
    util = {"retiradas": "Trabajo útil: "}
    if sorted(leyenda) != sorted([util.get(c, "") + etiquetas[c] for c in claves[:4]] + ["desconocida"]):
        falla("leyenda de huecos.svg: %s" % leyenda)
    titulo = [t.text for t in svg_de(os.path.join(d, "resultados.svg")).iter(SVG + "text")]
    if "Huecos perdidos: " + etiquetas[claves[1]] not in titulo:
        falla("--metrica huecos_%s: títulos %s" % (claves[1], titulo))
    if "huecos.svg" not in open(os.path.join(d, "index.html"), encoding="utf-8").read():
        falla("index.html no muestra huecos.svg")
    print("huecos.svg: barras apiladas en los colores de velmora")

    # Fair across commit widths: each bar is its run's cycles (velmora's
    # own count), each piece its cause's slots over the width read from
    # the -v value; useful work at the bottom; the fastest bar the shortest.
    d = os.path.join(tmp, "anchos")
    vias = ["1:1:1", "2:2:2", "4:4:4", "8:8:8"]
    r = estudio(op, ["-f", programa, "-M", "--variar", "-v " + ",".join(vias), "--salida", d], tmp)
    if r.returncode != 0:
        falla("estudio de anchos: %s" % r.stderr)
        return
    barras = [g for g in svg_de(os.path.join(d, "huecos.svg")).iter(SVG + "g") if g.get("class") == "barra"]
    altos, escala = [], None
    for v, g in zip(vias, barras):
        peer = velmora_s(op.velmora, ["-f", programa, "-v", v, "-M"], tmp)
        ancho = int(v.split(":")[2])
        rects = list(g.iter(SVG + "rect"))
        if not rects or rects[0].get("data-causa") != "retiradas":
            falla("-v %s: abajo %s, no retiradas" % (v, rects[0].get("data-causa") if rects else None))
        total = sum(float(x.get("height")) for x in rects)
        escala = escala or total / int(peer["ciclos"])
        if abs(total - escala * int(peer["ciclos"])) > 0.05:
            falla("-v %s: barra de %g, %s ciclos" % (v, total, peer["ciclos"]))
        for x in rects:
            esperado = escala * int(peer["huecos_" + x.get("data-causa")]) / ancho
            if abs(float(x.get("height")) - esperado) > 0.05:
                falla("-v %s %s: alto %s, se esperaba %g" % (v, x.get("data-causa"), x.get("height"), esperado))
        altos.append((int(peer["ciclos"]), total))
    if altos and min(altos)[1] != min(a for _, a in altos):
        falla("la máquina más rápida no tiene la barra más corta: %s" % altos)
    print("huecos.svg en ciclos: %s" % ", ".join("%d ciclos %.1f px" % a for a in altos))

    # Small multiples: one panel per value of the second varied option, on
    # one scale, every bar labelled, every panel inside 1,200 px.
    d = os.path.join(tmp, "paneles")
    r_vals = [str(i) for i in range(2, 22)]
    r = estudio(op, ["-f", programa, "--variar", "-r " + ",".join(r_vals), "--variar",
                     "-v " + ",".join(v_vals), "--salida", d], tmp)
    raiz = svg_de(os.path.join(d, "huecos.svg")) if r.returncode == 0 else None
    if raiz is None:
        falla("400 corridas: %s" % r.stderr)
        return
    paneles = [g for g in raiz.iter(SVG + "g") if g.get("class") == "panel"]
    if float(raiz.get("width")) > 1200 or len(paneles) != len(v_vals) or \
            [p.get("data-serie") for p in paneles] != ["Vías de issue, bus y commit (-v): " + v for v in v_vals]:
        falla("400 corridas: %s de ancho, paneles %s" % (raiz.get("width"), [p.get("data-serie") for p in paneles]))
    for p in paneles:
        barras = [g for g in p.iter(SVG + "g") if g.get("class") == "barra"]
        etiquetas = [t.text for g in barras for t in g.iter(SVG + "text") if t.get("class") == "valor-x"]
        if [g.get("data-x") for g in barras] != r_vals or etiquetas != r_vals:
            falla("panel %s: barras %s" % (p.get("data-serie"), etiquetas))
            break
    textos_dentro(op, raiz, "huecos.svg de 400")
    print("huecos.svg de 400 corridas: %d paneles de 20 barras en %s px" % (len(paneles), raiz.get("width")))

    # One numeric field varied: a numeric axis named by the field.
    for variar, eje, titulo, valores in (
            ("-a 1:1:s:4,1:2:s:4,1:4:s:4,1:8:s:4", "log2", "Latencia de suma/resta (-a 1:N:s:4)", [1, 2, 4, 8]),
            ("-v 8:8:1,8:8:3,8:8:8", "lineal", "Vías de commit (-v 8:8:N)", [1, 3, 8])):
        d = os.path.join(tmp, "campo")
        shutil.rmtree(d, ignore_errors=True)
        r = estudio(op, ["-f", programa, "--variar", variar, "--variar", "-p 1,2h", "--salida", d], tmp)
        if r.returncode != 0:
            falla("%s: %s" % (variar, r.stderr))
            continue
        raiz = svg_de(os.path.join(d, "resultados.svg"))
        panel = [g for g in raiz.iter(SVG + "g") if g.get("class") == "panel"][0]
        titulos = [t.text for t in panel.iter(SVG + "text") if t.get("class") == "titulo-x"]
        marcas = [t.text for t in panel.iter(SVG + "text") if t.get("class") == "valor-x"]
        if panel.get("data-eje") != eje or titulos != [titulo] or marcas != [str(v) for v in valores]:
            falla("%s: eje %s, título %s, marcas %s" % (variar, panel.get("data-eje"), titulos, marcas))
        puntos, estilos = series_de(panel)
        for v, p in puntos.items():
            if eje == "log2":
                proporcional(p, [float(x.bit_length() - 1) for x in valores], "%s serie %s" % (variar, v))
            else:
                proporcional(p, [float(x) for x in valores], "%s serie %s" % (variar, v))
            if not any(e[3] for e in estilos.values()):
                falla("%s: puntos sin línea" % variar)
    print("un campo numérico variado: eje numérico con el nombre del campo")


def parte_cien_mil(op, tmp):
    """100,000 rows, the most a study runs, gather: a real row of a 1-run
    study, hard-linked 100,000 times (a file takes at most 65,000 links),
    and estudio.txt saying 100,000."""
    d = os.path.join(tmp, "cien")
    r = estudio(op, ["-f", os.path.join(op.ejemplos, "suma.s"), "--variar", "-r 4",
                     "--variar", "-p 1", "--salida", d], tmp)
    if r.returncode != 0:
        falla("estudio de una fila: %s" % r.stderr)
        return
    orden = open(os.path.join(d, "estudio.txt")).read().split("\n", 1)[1]
    open(os.path.join(d, "estudio.txt"), "w").write("100000\n" + orden)
    filas = os.path.join(d, "filas")
    for k in range(1, 100000):
        if k % 50000 == 0:
            shutil.copy(os.path.join(filas, "00000.csv"), os.path.join(filas, "modelo%d" % k))
        os.link(os.path.join(filas, "00000.csv" if k < 50000 else "modelo%d" % (k // 50000 * 50000)),
                os.path.join(filas, "%05d.csv" % k))
    for n in os.listdir(filas):
        if n.startswith("modelo"):
            os.remove(os.path.join(filas, n))
    t = time.monotonic()
    p = subprocess.Popen([op.estudio, "--reunir", d], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        salida, errores = p.communicate(timeout=240)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        falla("--reunir de 100000 filas: no terminó en 240 s")
        return
    pico = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    lineas = sum(1 for _ in open(os.path.join(d, "resultados.csv"), "rb")) if p.returncode == 0 else 0
    if p.returncode != 0 or lineas != 100001:
        falla("--reunir de 100000 filas: estado %d, %d líneas, %r" % (p.returncode, lineas, errores[:300]))
    print("100000 filas reunidas en %.1f s, %d MB de pico" % (time.monotonic() - t, pico // 1024))


# ------------------------------------------------------------ plans for Slurm

def tarea_slurm(script, carpeta, tarea, desde=None, espera=60):
    """One array task of a .sbatch as Slurm runs it: from the study folder
    (where sbatch was called), SLURM_ARRAY_TASK_ID set, the offset of a
    later submission as its argument."""
    return subprocess.run(["sh", script] + ([str(desde)] if desde is not None else []), cwd=carpeta,
                          env=dict(os.environ, SLURM_ARRAY_TASK_ID=str(tarea), SLURM_ARRAY_JOB_ID="7"),
                          capture_output=True, text=True, timeout=espera)


def lineas_sbatch(texto):
    return [l for l in texto.splitlines() if l.startswith("#SBATCH")]


def parte_sbatch(op, tmp):
    programa, base, variar = REJILLAS[0]
    a = args_rejilla(op, programa, base, variar)
    r = estudio(op, a + ["--salida", "directo", "-j", "2"], tmp)
    if r.returncode != 0:
        falla("estudio directo: %s" % r.stderr)
        return
    # The plan to standard output: only the plan there, its summary on
    # stderr, no .sbatch anywhere.
    d = os.path.join(tmp, "salida")
    os.mkdir(d)
    r = estudio(op, a + ["--salida", "est", "--plan", "-"], d)
    lineas = r.stdout.splitlines()
    if r.returncode != 0 or len(lineas) != 9 or not all(" --fila %d " % k in l for k, l in enumerate(lineas)) \
            or len(r.stderr.splitlines()) != 1 or sorted(os.listdir(d)) != ["est"]:
        falla("--plan -: estado %d, %d líneas, %r, %s" % (r.returncode, len(lineas), r.stderr, os.listdir(d)))
    # The hint is a command to paste: its folder quoted.
    if not r.stderr.strip().endswith("--reunir '%s'" % os.path.join(d, "est")):
        falla("--plan -: la pista de --reunir sin comillas: %r" % r.stderr)
    # A pipe named by path: the same, no .sbatch tried beside it.
    r = estudio(op, a + ["--salida", "est2", "--plan", "/proc/self/fd/1"], d)
    if r.returncode != 0 or len(r.stdout.splitlines()) != 9 or len(r.stderr.splitlines()) != 1:
        falla("--plan /proc/self/fd/1: estado %d, %r" % (r.returncode, r.stderr))

    # Grouped: --por-tarea 4 makes 3 tasks of 4, 4 and 1 runs; extra
    # #SBATCH lines; the log relative, no path on any #SBATCH line.
    r = estudio(op, a + ["--salida", "grupos", "--plan", "plan.txt", "--sbatch", "trabajo.sh",
                         "--por-tarea", "4", "--sbatch-opcion", "--time=5:00",
                         "--sbatch-opcion", "--partition=prueba"], tmp)
    if r.returncode != 0 or os.path.exists(os.path.join(tmp, "plan.txt.sbatch")):
        falla("--sbatch trabajo.sh: estado %d %r" % (r.returncode, r.stderr))
        return
    texto = open(os.path.join(tmp, "trabajo.sh")).read()
    esperadas = ["#SBATCH --job-name=velmora-estudio", "#SBATCH --array=1-3", "#SBATCH --ntasks=1",
                 "#SBATCH --cpus-per-task=1", "#SBATCH --output=slurm-%A_%a.txt", "#SBATCH --time=5:00",
                 "#SBATCH --partition=prueba"]
    if lineas_sbatch(texto) != esperadas:
        falla("trabajo.sh: %s" % lineas_sbatch(texto))
    carpeta = os.path.join(tmp, "grupos")
    hechas = []
    for t in (1, 2, 3):
        antes = set(os.listdir(os.path.join(carpeta, "filas")))
        r = tarea_slurm(os.path.join(tmp, "trabajo.sh"), carpeta, t)
        if r.returncode != 0:
            falla("tarea %d: estado %d %r" % (t, r.returncode, r.stderr))
        hechas.append(sorted(set(os.listdir(os.path.join(carpeta, "filas"))) - antes))
    if hechas != [["%05d.csv" % k for k in range(0, 4)], ["%05d.csv" % k for k in range(4, 8)], ["00008.csv"]]:
        falla("tareas de 4: filas %s" % hechas)
    r = estudio(op, ["--reunir", "grupos"], tmp)
    if r.returncode != 0:
        falla("--reunir tras las tareas: %s" % r.stderr)
    else:
        igual_al_directo(tmp, "grupos", "tareas de 4")

    # More tasks than one array holds: submissions of --max-array tasks,
    # the later ones with --array and their offset.
    r = estudio(op, a + ["--salida", "partes", "--plan", "partes.txt", "--por-tarea", "1",
                         "--max-array", "4"], tmp)
    texto = open(os.path.join(tmp, "partes.txt.sbatch")).read() if r.returncode == 0 else ""
    envios = re.findall(r"^#   cd '([^']*)' && sbatch --wait(.*)$", texto, re.M)
    carpeta = os.path.join(tmp, "partes")
    q = "'%s'" % os.path.join(tmp, "partes.txt.sbatch")
    if "#SBATCH --array=1-4" not in lineas_sbatch(texto) or \
            [(c, e) for c, e in envios if "--reunir" not in e] != \
            [(carpeta, " " + q), (carpeta, " --array=1-4 %s 4" % q), (carpeta, " --array=1-1 %s 8" % q)]:
        falla("--max-array 4: %s" % envios)
    for desde, ultima in ((0, 4), (4, 4), (8, 1)):
        for t in range(1, ultima + 1):
            r = tarea_slurm(os.path.join(tmp, "partes.txt.sbatch"), carpeta, t, desde or None)
            if r.returncode != 0:
                falla("parte %d tarea %d: %r" % (desde, t, r.stderr))
    r = estudio(op, ["--reunir", "partes"], tmp)
    if r.returncode != 0:
        falla("--reunir tras las partes: %s" % r.stderr)
    else:
        igual_al_directo(tmp, "partes", "partes de 4 tareas")
    # 1,200 tasks: split at 1,000 (Slurm's default MaxArraySize is 1001);
    # the second part's first and last tasks write rows 1000 and 1199.
    r = estudio(op, ["-f", os.path.join(op.ejemplos, "suma.s"), "--variar",
                     "-r " + ",".join(str(i) for i in range(1, 1201)), "--salida", "mil",
                     "--plan", "mil.txt", "--por-tarea", "1"], tmp)
    texto = open(os.path.join(tmp, "mil.txt.sbatch")).read() if r.returncode == 0 else ""
    if "#SBATCH --array=1-1000" not in lineas_sbatch(texto) or "sbatch --wait --array=1-200 " not in texto \
            or "MaxArraySize" not in texto:
        falla("1200 tareas: %r" % texto[:600])
    for t, k in ((1, 1000), (200, 1199)):
        tarea_slurm(os.path.join(tmp, "mil.txt.sbatch"), os.path.join(tmp, "mil"), t, 1000)
        fila = os.path.join(tmp, "mil", "filas", "%05d.csv" % k)
        if not os.path.exists(fila) or lee_csv(fila)[0]["-r"] != str(k + 1):
            falla("tarea %d de la segunda parte: sin la fila %d" % (t, k))

    # Refused: a control character, something that is not an option, a
    # .sbatch without a plan file, plan options without --plan.
    for extra in (["--plan", "p.txt", "--sbatch-opcion", "--time=1\n#SBATCH --chdir=/"],
                  ["--plan", "p.txt", "--sbatch-opcion", "/tmp/x"],
                  ["--plan", "-", "--sbatch", "s.sh"],
                  ["--plan", "/dev/stdout", "--sbatch", "s.sh"],
                  ["--por-tarea", "3"], ["--plan", "p.txt", "--por-tarea", "0"]):
        d = os.path.join(tmp, "rechazo")
        os.mkdir(d)
        r = estudio(op, a + ["--salida", "est"] + extra, d)
        if r.returncode != 2 or len(r.stderr.splitlines()) != 1 or os.listdir(d) or r.stdout:
            falla("%s: estado %d %r, escribió %s" % (extra, r.returncode, r.stderr, os.listdir(d)))
        shutil.rmtree(d)
    print("planes para Slurm: --plan -, --sbatch, tareas de --por-tarea, partes de --max-array y de 1000")


def planes_en_slurm(op, tmp, entorno):
    """The plans a running one-node Slurm is given: a grouped plan (3 tasks
    of 4 runs) and one split in submissions of 4 tasks (--max-array 4,
    offsets 4 and 8), each submitted as its .sbatch says, from the study
    folder; --reunir then equals the direct run byte for byte, and every
    task's log is in the study folder, empty. Returns the seconds taken."""
    if not directo_y_plan(op, tmp, "cluster"):
        return 0
    programa, base, variar = REJILLAS[0]
    a = args_rejilla(op, programa, base, variar)
    t = time.monotonic()
    for carpeta, extra, tareas in (("grupos", ["--por-tarea", "4"], 3),
                                   ("partes", ["--por-tarea", "1", "--max-array", "4"], 9)):
        r = estudio(op, a + ["--salida", carpeta, "--plan", carpeta + ".txt"] + extra, tmp)
        if r.returncode != 0:
            falla("--plan %s: %s" % (carpeta, r.stderr))
            continue
        texto = open(os.path.join(tmp, carpeta + ".txt.sbatch")).read()
        envios = re.findall(r"^#   cd '([^']*)' && (sbatch --wait.*)$", texto, re.M)
        if not envios:
            falla("%s.txt.sbatch no dice cómo enviarlo" % carpeta)
        for cwd, orden in envios:
            r = subprocess.run(orden, shell=True, cwd=cwd, env=entorno, capture_output=True, text=True,
                               timeout=240)
            if r.returncode != 0:
                falla("%s: estado %d: %s %s" % (orden, r.returncode, r.stdout, r.stderr))
        r = estudio(op, ["--reunir", carpeta], tmp)
        if r.returncode != 0:
            falla("--reunir %s tras Slurm: %s" % (carpeta, r.stderr))
            continue
        igual_al_directo(tmp, carpeta, "Slurm (%s)" % carpeta)
        salidas = [n for n in os.listdir(os.path.join(tmp, carpeta)) if n.startswith("slurm-")]
        if len(salidas) != tareas:
            falla("%s: %d registros de tareas, se esperaban %d" % (carpeta, len(salidas), tareas))
        for n in salidas:
            if os.path.getsize(os.path.join(tmp, carpeta, n)):
                falla("la tarea %s escribió: %r" % (n, open(os.path.join(tmp, carpeta, n)).read()))
    return time.monotonic() - t


def descendientes(pid):
    """Every process under pid, from /proc."""
    r, pendientes = [], [pid]
    while pendientes:
        p = pendientes.pop()
        try:
            for tarea in os.listdir("/proc/%d/task" % p):
                with open("/proc/%d/task/%s/children" % (p, tarea)) as f:
                    hijos = [int(x) for x in f.read().split()]
                r += hijos
                pendientes += hijos
        except OSError:
            pass
    return r


def detiene(procesos):
    """SIGTERM to each daemon we started (and what it started), by PID;
    SIGKILL to whatever is left after 10 s."""
    todos = []
    for p in procesos:
        todos += [p.pid] + descendientes(p.pid)
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in procesos:
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    for pid in todos:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def puerto_libre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def espera(condicion, segundos, que):
    fin = time.monotonic() + segundos
    while time.monotonic() < fin:
        if condicion():
            return True
        time.sleep(0.2)
    falla("no llegó: %s en %d s" % (que, segundos))
    return False


def estado_demonios(demonios, d, entorno):
    """Which daemon did not come up, and why: each one's exit status, the
    controller's answer to a ping, the node's state and reason, and the
    last lines of every log (printed when the cluster never gets ready)."""
    for nombre, p in demonios:
        print("%s: %s" % (nombre, "sigue en marcha" if p.poll() is None
                          else "terminó con estado %d" % p.returncode))
    for orden in (["scontrol", "ping"], ["sinfo", "-h", "-N", "-o", "%N %T %E"]):
        try:
            r = subprocess.run(orden, env=entorno, capture_output=True, text=True, timeout=20)
            print("%s: estado %d: %s" % (" ".join(orden), r.returncode,
                                          (r.stdout + r.stderr).strip()))
        except (OSError, subprocess.TimeoutExpired) as e:
            print("%s: %s" % (" ".join(orden), e))
    for registro in (os.path.join(d, "munge", "log"), os.path.join(d, "registro", "demonios.txt"),
                     os.path.join(d, "registro", "slurmctld.log"),
                     os.path.join(d, "registro", "slurmd.log")):
        try:
            with open(registro, errors="replace") as f:
                lineas = f.read().splitlines()[-40:]
        except OSError as e:
            lineas = ["(no se puede leer: %s)" % e.strerror]
        print("--- %s (últimas %d líneas)" % (registro, len(lineas)))
        for l in lineas:
            print("    " + l)


def parte_slurm(op, tmp):
    if os.geteuid() != 0:
        print("se salta: Slurm de un nodo necesita root (munged, slurmctld y slurmd)")
        return 77
    faltan = [b for b in ("munged", "mungekey", "slurmctld", "slurmd", "sbatch", "sinfo")
              if not shutil.which(b)]
    if faltan:
        print("se salta: faltan %s (scripts/install-deps.sh test)" % " ".join(faltan))
        return 77
    # slurmd reads the control groups as it starts, even with
    # proctrack/linuxproc: a root without them (a bare chroot) cannot run it.
    if not os.path.ismount("/sys/fs/cgroup"):
        print("se salta: slurmd necesita los grupos de control montados en /sys/fs/cgroup "
              "(como los tiene una máquina arrancada; en una raíz chroot: mount --rbind "
              "/sys/fs/cgroup RAIZ/sys/fs/cgroup)")
        return 77
    inicio = time.monotonic()
    d = os.path.join(tmp, "slurm")
    for sub in ("munge", "estado", "spool", "registro"):
        os.makedirs(os.path.join(d, sub))
    clave = os.path.join(d, "munge", "munge.key")
    subprocess.run(["mungekey", "--create", "--keyfile=" + clave], check=True, timeout=30)
    zocalo = os.path.join(d, "munge", "sock")
    conf = os.path.join(d, "slurm.conf")
    nodo = socket.gethostname().split(".")[0]
    with open(conf, "w") as f:
        f.write("\n".join([
            "ClusterName=prueba",
            "SlurmctldHost=%s(127.0.0.1)" % nodo,
            "SlurmctldPort=%d" % puerto_libre(),
            "SlurmdPort=%d" % puerto_libre(),
            "SlurmUser=root", "SlurmdUser=root",
            "StateSaveLocation=" + os.path.join(d, "estado"),
            "SlurmdSpoolDir=" + os.path.join(d, "spool"),
            "SlurmctldPidFile=" + os.path.join(d, "slurmctld.pid"),
            "SlurmdPidFile=" + os.path.join(d, "slurmd.pid"),
            "SlurmctldLogFile=" + os.path.join(d, "registro", "slurmctld.log"),
            "SlurmdLogFile=" + os.path.join(d, "registro", "slurmd.log"),
            "ProctrackType=proctrack/linuxproc", "TaskPlugin=task/none",
            "JobAcctGatherType=jobacct_gather/none", "AccountingStorageType=accounting_storage/none",
            "JobCompType=jobcomp/none", "SchedulerType=sched/backfill",
            "SelectType=select/cons_tres", "SelectTypeParameters=CR_CPU",
            "AuthType=auth/munge", "AuthInfo=socket=" + zocalo, "CredType=cred/munge",
            "MpiDefault=none", "SwitchType=switch/none", "ReturnToService=2",
            "NodeName=nodo NodeAddr=127.0.0.1 CPUs=%d State=UNKNOWN" % os.cpu_count(),
            "PartitionName=prueba Nodes=nodo Default=YES MaxTime=INFINITE State=UP", ""]))
    entorno = dict(os.environ, SLURM_CONF=conf)
    registro = open(os.path.join(d, "registro", "demonios.txt"), "wb")
    demonios = []
    try:
        demonios.append(subprocess.Popen(
            ["munged", "-F", "-f", "--socket=" + zocalo, "--key-file=" + clave,
             "--log-file=" + os.path.join(d, "munge", "log"),
             "--pid-file=" + os.path.join(d, "munge", "pid"),
             "--seed-file=" + os.path.join(d, "munge", "seed")], stdout=registro, stderr=registro))
        nombres = ["munged"]
        if not espera(lambda: os.path.exists(zocalo), 20, "el zócalo de munged"):
            estado_demonios(zip(nombres, demonios), d, entorno)
            return
        demonios.append(subprocess.Popen(["slurmctld", "-D", "-c", "-f", conf], env=entorno,
                                         stdout=registro, stderr=registro))
        demonios.append(subprocess.Popen(["slurmd", "-D", "-N", "nodo", "-f", conf], env=entorno,
                                         stdout=registro, stderr=registro))
        nombres += ["slurmctld", "slurmd"]

        def nodo_libre():
            r = subprocess.run(["sinfo", "-h", "-o", "%T"], env=entorno, capture_output=True,
                               text=True, timeout=20)
            return r.stdout.strip() == "idle"
        if not espera(nodo_libre, 60, "el nodo libre en sinfo"):
            registro.flush()
            estado_demonios(zip(nombres, demonios), d, entorno)
            return
        arranque = time.monotonic() - inicio

        trabajo = planes_en_slurm(op, tmp, entorno)
    finally:
        detiene(demonios)
        registro.close()
    # Nothing of ours left running.
    quedan = []
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                with open("/proc/%s/cmdline" % p, "rb") as f:
                    if d.encode() in f.read():
                        quedan.append(p)
            except OSError:
                pass
    if quedan:
        falla("procesos que siguen tras la prueba: %s" % quedan)
    print("Slurm de un nodo: arranque %.1f s, planes %.1f s, total %.1f s; "
          "--reunir igual al directo" % (arranque, trabajo, time.monotonic() - inicio))


def parte_ganancias(op, tmp):
    """--ganancias: every gana_<key> cell is what velmora -x shows for that
    machine (an empty cell for "-"); without it there is no gana_ column;
    --reunir takes a negative gain as it is."""
    programa, variar = "bucle_double.s", "-r 4,20"
    for con in (False, True):
        salida = os.path.join(tmp, "g%d" % con)
        r = estudio(op, args_rejilla(op, programa, [], [variar]) + ["--salida", salida, "-j", "1"] +
                    (["--ganancias"] if con else []), tmp)
        if r.returncode != 0:
            falla("--ganancias=%s: estado %d: %s" % (con, r.returncode, r.stderr))
            return
        filas = lee_csv(os.path.join(salida, "resultados.csv"))
        columnas = [c for c in filas[0] if c.startswith("gana_")]
        if not con:
            if columnas:
                falla("sin --ganancias hay columnas %s" % columnas)
            continue
        if len(columnas) != len(CLAVES_HUECOS):
            falla("columnas gana_: %s" % columnas)
        comprobadas = 0
        for f in filas:
            datos = velmora_s(op.velmora, ["-f", os.path.join(op.ejemplos, programa), "-r", f["-r"]], tmp, True)
            for clave, valor in datos.items():
                if clave.startswith("gana_"):
                    comprobadas += 1
                    if f.get(clave) != valor:
                        falla("-r %s %s: estudio %r, velmora -x %r" % (f["-r"], clave, f.get(clave), valor))
        if comprobadas < 8:
            falla("sólo %d ganancias comparadas" % comprobadas)
        fila = os.path.join(salida, "filas", sorted(os.listdir(os.path.join(salida, "filas")))[0])
        lineas = open(fila, encoding="utf-8").read().split("\n")
        cab = lineas[0].split(",")
        celdas = lineas[1].split(",")
        celdas[cab.index("gana_bus")] = "-8"
        lineas[1] = ",".join(celdas)
        open(fila, "w", encoding="utf-8").write("\n".join(lineas))
        r = estudio(op, ["--reunir", salida], tmp)
        if r.returncode != 0 or "-8" not in [x["gana_bus"] for x in lee_csv(os.path.join(salida, "resultados.csv"))]:
            falla("--reunir con una ganancia negativa: estado %d %s" % (r.returncode, r.stderr))
    print("ganancias: %d filas con --ganancias iguales a velmora -x" % len(filas))


PARTES = {"ganancias": parte_ganancias, "filas": parte_filas, "plan": parte_plan, "grafica": parte_grafica,
          "comandos": parte_comandos, "carpetas": parte_carpetas, "escritura": parte_escritura,
          "reunir": parte_reunir, "ejes": parte_ejes, "slurm": parte_slurm, "sbatch": parte_sbatch, "cien_mil": parte_cien_mil}


def main():
    a = argparse.ArgumentParser()
    a.add_argument("parte", choices=list(PARTES))
    a.add_argument("--estudio", required=True)
    a.add_argument("--velmora", required=True)
    a.add_argument("--ejemplos", required=True)
    op = a.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        r = PARTES[op.parte](op, tmp)
    if r == 77:
        return 77
    print("%d fallos" % len(fallos))
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
