#!/usr/bin/env python3
"""Runs two velmora binaries side by side and reports any difference in
what they write: standard output and error, exit status and every file
left in the working folder (pages, index.htm, data.js, signatures, the
console, log and trace files).

   tests/sim/compara_salidas.py --antes OLD/velmora --despues build/sim/velmora
                                [--rapido] [--solo TEXT] [-j N]
                                [--aleatorios N] [--semilla S]

The runs cover the bundled examples on several machines and with every
report kind, a signature recorded and checked, the fuzz seed corpora
(programs with the machine of their ";!" line, option vectors with a fixed
program), and randomly generated programs (integer, memory with late
addresses, FP, branches, loops, calls, conditional moves, system calls,
some ending in an exception) on the default, the smallest, middle and
largest machines, with every predictor kind and both memory policies. The
programs come from --semilla, so a run can be repeated. Both binaries run
under the same name, in folders of the same path length, with the same
standard input. Exit status 0 when every run matches, 1 otherwise (the
first lines of each difference are printed).

To build the binary of an earlier commit without touching the worktree:
   mkdir -p build-antes/src && git archive <commit> | tar -x -C build-antes/src
   cmake -S build-antes/src -B build-antes/b && cmake --build build-antes/b -t velmora
"""
import argparse
import concurrent.futures
import difflib
import os
import random
import shutil
import subprocess
import sys
import tempfile

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EJEMPLOS = os.path.join(RAIZ, "examples")
CORPUS_EJECUCION = os.path.join(RAIZ, "tests/sim/fuzz/corpus/ejecucion")
CORPUS_OPCIONES = os.path.join(RAIZ, "tests/sim/fuzz/corpus/opciones")
CORPUS_ENSAMBLADOR = os.path.join(RAIZ, "tests/sim/asm/fuzz/corpus")

ENTRADA = b"5\n7\nhola\n3.5\n-2\n12\n"
LIMITE_SEGUNDOS = 600

# Machines: a name and the options that build it.
MAQUINAS = {
    "omision": [],
    "2vias-2s": ["-v", "2:2:2", "-p", "2s"],
    "4vias-c": ["-v", "4:4:4", "-M", "-r", "32", "-p", "c", "-b", "4"],
    "local": ["-L", "2:h:4:2", "-r", "12"],
    "global": ["-G", "2:s:3", "-v", "2:1:1"],
    "hibrido": ["-H", "2", "-v", "2:1:2", "-d", "f", "-L", "3:s:8:3"],
    "perfecto": ["-p", "p", "-v", "2:2:2"],
    "pnt-conv": ["-p", "pnt", "-e", "2:2:c:3", "-a", "1:3:c:2", "-m", "2:5:s:2",
                 "-l", "2:3:c:4:4", "-r", "8"],
    "1via-c": ["-p", "c", "-r", "6"],
}

# Machines of the random programs: the default, the smallest, middle ones
# and the largest; every predictor kind and both memory policies appear.
MINIMA = ["-r", "1", "-e", "1:1:s:1", "-a", "1:1:s:1", "-m", "1:1:s:1", "-l", "1:1:s:1:1", "-b", "0"]
MAYOR = ["-r", "4096", "-v", "16:16:16", "-M", "-b", "16"]
MAQUINAS_ALEATORIOS = {
    "omision": [],
    "minima": MINIMA,
    "minima-f": MINIMA + ["-d", "f", "-p", "2s"],
    "media-2h": ["-v", "4:4:4", "-M", "-r", "64", "-p", "2h", "-d", "f"],
    "media-c": ["-v", "2:2:2", "-r", "24", "-p", "c", "-e", "2:2:s:4", "-l", "2:3:c:3:2"],
    "media-p": ["-v", "3:2:1", "-r", "16", "-p", "p", "-d", "f"],
    "media-pnt": ["-v", "8:8:8", "-M", "-r", "128", "-p", "pnt"],
    "local-h": ["-L", "3:h:8:4", "-v", "2:1:2", "-r", "12", "-d", "f"],
    "global-s": ["-G", "2:s:2", "-v", "4:2:2", "-M"],
    "hibrido": ["-H", "3", "-L", "2:s:4:2", "-G", "2:h:3", "-v", "2:2:1"],
    "mayor": MAYOR,
    "mayor-f": MAYOR + ["-d", "f", "-p", "1"],
    "mayor-c": MAYOR + ["-p", "c"],
}


def programa_aleatorio(semilla, n=90):
    """A random program (its text): integer, memory with fixed and late
    (data-dependent) addresses, FP, branches, counted loops, calls,
    conditional moves and system calls; it prints its registers and data.
    One in eight (the seeds that are multiples of 8) ends in a misaligned or
    illegal access instead."""
    g = random.Random(semilla)
    r = lambda: f"r{g.randint(1, 10)}"
    fr = lambda: f"f{2 * g.randint(1, 5)}"
    imprime = lambda n: (f"        daddi r2, r0, 1\n        dadd r4, r{n}, r0\n        syscall\n"
                         "        daddi r2, r0, 11\n        daddi r4, r0, 32\n        syscall\n")
    p = "        .data\nd:      .dword " + ", ".join(str(g.randint(-1000, 1000)) for _ in range(16))
    p += "\ne:      .double " + ", ".join(f"{g.randint(-100, 100)}.5" for _ in range(8))
    p += "\n        .text\n        .globl _start\n_start: la r20, d\n        la r23, e\n"
    for i in range(1, 11):
        p += f"        daddi r{i}, r0, {g.randint(-50, 50)}\n"
    for i in range(2, 11, 2):
        p += f"        l.d f{i}, {8 * g.randint(0, 7)}(r23)\n"
    alu = ["dadd", "dsub", "dmul", "ddiv", "and", "or", "xor", "slt", "seq", "sne", "sge", "dsllv",
           "dsrav", "dsrlv", "movn", "movz"]
    inm = ["daddi", "andi", "xori", "slti", "dsll", "dsra", "dsrl"]
    cargas = [("ld", 8), ("lw", 4), ("lwu", 4), ("lh", 2), ("lhu", 2), ("lb", 1), ("lbu", 1)]
    almacenes = [("sd", 8), ("sw", 4), ("sh", 2), ("sb", 1)]
    fp = ["add.d", "sub.d", "mul.d", "div.d"]
    etiqueta = 0
    pendientes = []
    for _ in range(n):
        quedan = []
        for nombre, distancia in pendientes:
            if distancia <= 1:
                p += nombre + ":\n"
            else:
                quedan.append((nombre, distancia - 1))
        pendientes = quedan
        c = g.randint(0, 99)
        rd, rs, rt = r(), r(), r()
        if c < 28:
            p += f"        {g.choice(alu)} {rd}, {rs}, {rt}\n"
        elif c < 38:
            i = g.choice(inm)
            valor = g.randint(0, 31) if i.startswith("ds") else g.randint(-40, 40)
            p += f"        {i} {rd}, {rs}, {valor}\n"
        elif c < 50:
            op, ancho = g.choice(cargas)
            p += f"        {op} {rd}, {ancho * g.randint(0, 128 // ancho - 1)}(r20)\n"
        elif c < 60:
            op, ancho = g.choice(almacenes)
            p += f"        {op} {rs}, {ancho * g.randint(0, 128 // ancho - 1)}(r20)\n"
        elif c < 68:
            etiqueta += 1
            p += f"        {g.choice(['beqz', 'bnez'])} {rs}, L{etiqueta}\n"
            pendientes.append((f"L{etiqueta}", g.randint(1, 4)))
        elif c < 78:
            # An address known late (it comes from memory), then accesses
            # that may touch the same place.
            p += (f"        ld r21, {8 * g.randint(0, 15)}(r20)\n        andi r21, r21, 120\n"
                  "        dadd r21, r21, r20\n")
            if g.randint(0, 1):
                p += f"        sd {rt}, 0(r21)\n        ld {rd}, {8 * g.randint(0, 15)}(r20)\n"
            else:
                p += f"        sw {rt}, {4 * g.randint(0, 1)}(r21)\n        lw {rd}, 4(r21)\n"
        elif c < 88:
            a, b = fr(), fr()
            etiqueta += 1
            caso = g.randint(0, 3)
            if caso == 0:
                p += f"        {g.choice(fp)} {fr()}, {a}, {b}\n"
            elif caso == 1:
                p += f"        s.d {a}, {8 * g.randint(0, 7)}(r23)\n"
            elif caso == 2:
                p += f"        l.d {a}, {8 * g.randint(0, 7)}(r23)\n"
            else:
                p += (f"        c.lt.d {a}, {b}\n        bc1t C{etiqueta}\n"
                      f"        add.d {a}, {a}, {b}\nC{etiqueta}:\n")
        elif c < 92:
            p += "        jal fun\n" if g.randint(0, 1) else "        la r22, fun\n        jalr r22\n"
        elif c < 94:
            p += imprime(g.randint(1, 10))
        else:
            etiqueta += 1
            p += (f"        daddi r15, r0, {g.randint(1, 6)}\nB{etiqueta}:  dadd {rd}, {rd}, {rs}\n"
                  f"        daddi r15, r15, -1\n        bnez r15, B{etiqueta}\n")
    for nombre, _ in pendientes:
        p += nombre + ":\n"
    if semilla % 8 == 0:
        p += ["        ld r5, 3(r20)\n", "        sd r5, 4(r20)\n",
              "        daddi r21, r0, -64\n        ld r5, 0(r21)\n"][semilla // 8 % 3]
    for i in range(1, 11):
        p += imprime(i)
    for off in range(0, 128, 8):
        p += f"        ld r16, {off}(r20)\n" + imprime(16)
    for i in range(2, 11, 2):
        p += f"        mov.d f12, f{i}\n        daddi r2, r0, 3\n        syscall\n"
    p += "        daddi r2, r0, 10\n        syscall\n"
    return p + "fun:    dadd r11, r11, r1\n        daddi r11, r11, 3\n        jr r31\n"


# Report kinds: options, and whether the run records then checks a signature.
INFORMES = {
    "s": ["-s"],
    "html": [],
    "html-w": ["-w"],
    "j": ["-j"],
    "J": ["-J"],
    "g": ["-g", "firma.sign"],
}


def casos(rapido, aleatorios=()):
    """(name, input files, arguments, record-then-check) of every run;
    `aleatorios` are the files of the generated programs."""
    lista = []
    maquinas_a = list(MAQUINAS_ALEATORIOS.items())
    for k, fuente in enumerate(aleatorios):
        nombre = os.path.basename(fuente)
        for nm, m in maquinas_a:
            lista.append((f"{nombre}/{nm}/s", [fuente], m + ["-s"], False))
        # The reports on two machines that change with the program.
        a, b = k % len(maquinas_a), (3 * k + 1) % len(maquinas_a)
        if b == a:
            b = (a + 1) % len(maquinas_a)
        for nm, m in (maquinas_a[a], maquinas_a[b]):
            lista.append((f"{nombre}/{nm}/html", [fuente], m, False))
            if not rapido:
                lista.append((f"{nombre}/{nm}/J", [fuente], m + ["-J"], False))
    ejemplos = sorted(f for f in os.listdir(EJEMPLOS) if f.endswith(".s"))
    maquinas = list(MAQUINAS.items())
    for e in ejemplos:
        fuente = os.path.join(EJEMPLOS, e)
        for nm, m in maquinas:
            lista.append((f"{e}/{nm}/s", [fuente], m + ["-s"], False))
        # Every report on a few machines; all of them with -rapido off.
        for i, (nm, m) in enumerate(maquinas):
            if rapido and i % 3 != ejemplos.index(e) % 3:
                continue
            for ni, inf in INFORMES.items():
                if ni == "s":
                    continue
                lista.append((f"{e}/{nm}/{ni}", [fuente], m + inf, False))
        lista.append((f"{e}/omision/t", [fuente], [], True))
        lista.append((f"{e}/c", [fuente], ["-c"], False))
    # Two files linked together.
    dos = [os.path.join(EJEMPLOS, "suma.s"), os.path.join(EJEMPLOS, "llamada_funcion.s")]
    lista.append(("dos-ficheros/J", dos, ["-J"], False))
    lista.append(("dos-ficheros/html", dos, [], False))

    for carpeta, conjunto in ((CORPUS_EJECUCION, "ejecucion"), (CORPUS_ENSAMBLADOR, "ensamblador")):
        if not os.path.isdir(carpeta):
            continue
        for f in sorted(os.listdir(carpeta)):
            ruta = os.path.join(carpeta, f)
            with open(ruta, "rb") as h:
                texto = h.read()
            args = opciones_de_linea(texto)
            lista.append((f"{conjunto}/{f}/s", [ruta], args + ["-s"], False))
            if not rapido:
                lista.append((f"{conjunto}/{f}/J", [ruta], args + ["-J"], False))
                lista.append((f"{conjunto}/{f}/html", [ruta], args, False))
    if os.path.isdir(CORPUS_OPCIONES):
        for f in sorted(os.listdir(CORPUS_OPCIONES)):
            with open(os.path.join(CORPUS_OPCIONES, f), "rb") as h:
                texto = h.read()
            lista.append((f"opciones/{f}", None, argumentos_opciones(texto), False))
    return lista


def opciones_de_linea(texto):
    """Machine options of a ";!" first line, as the fuzz target reads them."""
    if not texto.startswith(b";!"):
        return []
    linea = texto[2:].split(b"\n", 1)[0]
    palabras = [p.split(b"\0")[0].decode("latin-1") for p in linea.replace(b"\t", b" ").replace(b"\r", b" ").split(b" ") if p]
    args = []
    i = 0
    while i < len(palabras):
        p = palabras[i]
        if len(p) >= 2 and p[0] == "-" and p[1] in "ealmrvMpbLGHdjJw":
            args.append(p)
            if p[1] in "ftgealmrvpbLGHd" and i + 1 < len(palabras):
                i += 1
                args.append(palabras[i])
        i += 1
    return args


def argumentos_opciones(texto):
    """One argument per line; files name the fixed program, signatures firma.sign."""
    partes = texto.split(b"\n")
    if texto.endswith(b"\n"):
        partes.pop()
    args = [p.split(b"\0")[0].decode("latin-1") for p in partes][:64]
    i = 0
    while i + 1 < len(args):
        a = args[i]
        if len(a) >= 2 and a[0] == "-" and a[1] in "ftgealmrvpbLGHd":
            if a[1] == "f":
                args[i + 1] = "fijo.s"
            elif a[1] in "tg":
                args[i + 1] = "firma.sign"
            i += 1
        i += 1
    return args


def ejecuta(binario, carpeta, ficheros, args):
    """Runs one binary in `carpeta`; returns (status, stdout, stderr, files)."""
    os.makedirs(carpeta)
    nombres = []
    if ficheros is None:
        shutil.copy(os.path.join(EJEMPLOS, "suma.s"), os.path.join(carpeta, "fijo.s"))
    else:
        for k, f in enumerate(ficheros):
            nombre = os.path.basename(f) if f.endswith(".s") else f"entrada{k}.s"
            shutil.copy(f, os.path.join(carpeta, nombre))
            nombres += ["-f", nombre]
    try:
        r = subprocess.run(["velmora"] + args + nombres, executable=binario, cwd=carpeta,
                           input=ENTRADA, capture_output=True, timeout=LIMITE_SEGUNDOS)
        estado, salida, error = r.returncode, r.stdout, r.stderr
    except subprocess.TimeoutExpired:
        estado, salida, error = "tiempo agotado", b"", b""
    escritos = {}
    for raiz, _, nombres_f in os.walk(carpeta):
        for n in nombres_f:
            ruta = os.path.join(raiz, n)
            with open(ruta, "rb") as h:
                escritos[os.path.relpath(ruta, carpeta)] = h.read()
    return estado, salida, error, escritos


def diferencia(nombre, a, b):
    if a == b:
        return None
    la = a.decode("utf-8", "replace").splitlines()
    lb = b.decode("utf-8", "replace").splitlines()
    d = list(difflib.unified_diff(la, lb, "antes/" + nombre, "despues/" + nombre, n=1, lineterm=""))
    return "\n".join(x[:300] for x in d[:12]) or f"{nombre}: contenidos distintos"


def compara(caso, antes, despues, base):
    nombre, ficheros, args, con_firma = caso
    seguro = nombre.replace("/", "_")
    resultados = []
    for etiqueta, binario in (("a", antes), ("b", despues)):
        carpeta = os.path.join(base, etiqueta, seguro)
        if con_firma:
            r1 = ejecuta(binario, carpeta, ficheros, ["-g", "firma.sign", "-n"] + args)
            r2 = subprocess.run(["velmora", "-n", "-t", "firma.sign"] + args +
                                sum((["-f", os.path.basename(f)] for f in ficheros), []),
                                executable=binario, cwd=carpeta, input=ENTRADA,
                                capture_output=True, timeout=LIMITE_SEGUNDOS)
            resultados.append((r1, (r2.returncode, r2.stdout, r2.stderr)))
        else:
            resultados.append((ejecuta(binario, carpeta, ficheros, args), None))
    (ea, sa, era, fa), ta = resultados[0]
    (eb, sb, erb, fb), tb = resultados[1]
    difs = []
    if ea != eb:
        difs.append(f"estado de salida: {ea} / {eb}")
    for n, x, y in (("stdout", sa, sb), ("stderr", era, erb)):
        d = diferencia(n, x, y)
        if d:
            difs.append(d)
    for f in sorted(set(fa) | set(fb)):
        if f not in fa or f not in fb:
            difs.append(f"{f}: sólo {'después' if f in fb else 'antes'}")
            continue
        d = diferencia(f, fa[f], fb[f])
        if d:
            difs.append(d)
    if ta != tb:
        difs.append("comprobación de la firma (-t): " + str(ta[0]) + " / " + str(tb[0]))
    for etiqueta in ("a", "b"):
        shutil.rmtree(os.path.join(base, etiqueta, seguro), ignore_errors=True)
    return nombre, difs, len(fa)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--antes", required=True)
    p.add_argument("--despues", required=True)
    p.add_argument("--rapido", action="store_true", help="fewer report runs of the examples")
    p.add_argument("--solo", default="", help="only runs whose name contains this text")
    p.add_argument("-j", type=int, default=2, help="runs at the same time")
    p.add_argument("--aleatorios", type=int, default=30, help="random programs generated")
    p.add_argument("--semilla", type=int, default=1, help="seed of the first random program")
    o = p.parse_args()
    base = tempfile.mkdtemp(prefix="velmora-compara-")
    carpeta_p = os.path.join(base, "programas")
    os.makedirs(carpeta_p)
    aleatorios = []
    for semilla in range(o.semilla, o.semilla + o.aleatorios):
        ruta = os.path.join(carpeta_p, f"aleatorio{semilla}.s")
        with open(ruta, "w") as h:
            h.write(programa_aleatorio(semilla))
        aleatorios.append(ruta)
    lista = [c for c in casos(o.rapido, aleatorios) if o.solo in c[0]]
    distintos = 0
    ficheros = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(o.j) as ex:
            for nombre, difs, n in ex.map(lambda c: compara(c, os.path.abspath(o.antes),
                                                              os.path.abspath(o.despues), base), lista):
                ficheros += n
                if difs:
                    distintos += 1
                    print(f"DISTINTO {nombre}")
                    for d in difs[:4]:
                        print("  " + d.replace("\n", "\n  "))
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print(f"{len(lista)} ejecuciones, {ficheros} ficheros escritos, {distintos} con diferencias")
    return 1 if distintos else 0


if __name__ == "__main__":
    sys.exit(main())
