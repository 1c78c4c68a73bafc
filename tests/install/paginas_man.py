#!/usr/bin/env python3
"""The man pages: each renders through man-db and groff without a warning,
and names every option its program's own usage text lists.

  paginas_man.py --man DIR --version V --programa NAME=BINARY ...

The usage text comes from the program itself (velmora, velmora-io,
velmora-estudio and fondo print it when run with no argument, qz with
--help). Each page's .TH line names the toolkit's version V. A
page with a known fault is rendered first, so the check
is shown to see warnings at all.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ENTORNO = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
OPCION = re.compile(r"(?<![\w-])(--?[A-Za-z][A-Za-z0-9-]*)")


def avisos(pagina):
    r = subprocess.run(["man", "--warnings", "-l", pagina], env=ENTORNO,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return r.returncode, r.stderr.strip()


def uso(binario):
    """The usage text: no argument, or --help for qz."""
    args = [binario, "--help"] if os.path.basename(binario) == "qz" else [binario]
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       timeout=30, stdin=subprocess.DEVNULL)
    return r.stdout


def texto_fuente(pagina):
    """The roff source with minus signs and font changes undone."""
    t = open(pagina, encoding="utf-8").read()
    t = t.replace("\\-", "-")
    return re.sub(r"\\f[BIRP]", "", t)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--man", required=True)
    a.add_argument("--version", required=True)
    a.add_argument("--programa", action="append", default=[])
    op = a.parse_args()
    fallos = []

    with tempfile.TemporaryDirectory() as tmp:
        mala = os.path.join(tmp, "mala.1")
        with open(mala, "w") as f:
            f.write('.TH MALA 1\n.SH NAME\nmala \\- a fault\n.SH DESCRIPTION\n.BADMACRO x\n\\*[nostring]\n')
        _, err = avisos(mala)
        if not err:
            fallos.append("a page with an unknown macro rendered without a warning:"
                          " the check sees nothing")

    for par in op.programa:
        nombre, binario = par.split("=", 1)
        pagina = os.path.join(op.man, nombre + ".1")
        estado, err = avisos(pagina)
        if estado != 0 or err:
            fallos.append("%s: man --warnings (status %d):\n%s" % (pagina, estado, err))
        fuente = texto_fuente(pagina)
        th = re.search(r"^\.TH .*$", fuente, re.M)
        if not th or '"velmora %s"' % op.version not in th.group(0):
            fallos.append("%s: the .TH line does not name velmora %s" % (pagina, op.version))
        texto = uso(binario)
        opciones = sorted(set(OPCION.findall(texto)))
        if not opciones:
            fallos.append("%s printed no usage text:\n%s" % (binario, texto))
        for o in opciones:
            if not re.search(r"(?<![\w-])" + re.escape(o) + r"(?![\w-])", fuente):
                fallos.append("%s: option %s of the usage text is not in the page" % (pagina, o))
        print("%s: %d options of the usage text, all in the page" % (nombre, len(opciones))
              if not any(pagina in x for x in fallos) else "%s: FAILED" % nombre)

    for x in fallos:
        print("FALLO:", x)
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
