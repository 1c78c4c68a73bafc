#!/usr/bin/env python3
"""Builds velmora.html: the page template with everything it needs put
inside, so the page is one static file that also works opened from disk.

  arma_pagina.py --plantilla pagina.html --trabajador trabajador.js
                 --motor velmora-web.js --wasm velmora-web.wasm --visor visor.html
                 --salida velmora.html
                 EJEMPLO.s...

The template holds four marks, each replaced by a JavaScript literal: the
worker's script (the simulator's module followed by trabajador.js), the
wasm deflated (zlib) in base64, the replay viewer's page as it is, and the
examples {name: text}."""
import argparse
import base64
import json
import os
import zlib


def literal(valor):
    # A JavaScript literal that cannot end the <script> element it sits in.
    return json.dumps(valor, ensure_ascii=False).replace("</", "<\\/")


def main():
    p = argparse.ArgumentParser()
    for nombre in ("plantilla", "trabajador", "motor", "wasm", "visor", "salida"):
        p.add_argument("--" + nombre, required=True)
    p.add_argument("ejemplos", nargs="*")
    a = p.parse_args()

    def texto(ruta):
        with open(ruta, encoding="utf-8") as f:
            return f.read()

    with open(a.wasm, "rb") as f:
        wasm = base64.b64encode(zlib.compress(f.read(), 9)).decode("ascii")
    ejemplos = {os.path.basename(r): texto(r) for r in sorted(a.ejemplos)}
    pagina = texto(a.plantilla)
    marcas = {
        "/*@TRABAJADOR@*/": literal(texto(a.motor) + "\n" + texto(a.trabajador)),
        "/*@WASM@*/": literal(wasm),
        "/*@VISOR@*/": literal(texto(a.visor)),
        "/*@EJEMPLOS@*/": literal(ejemplos),
    }
    for marca, valor in marcas.items():
        if pagina.count(marca) != 1:
            raise SystemExit("arma_pagina: la plantilla debe tener %s una vez" % marca)
        pagina = pagina.replace(marca, valor)
    temporal = a.salida + ".tmp"
    with open(temporal, "w", encoding="utf-8") as f:
        f.write(pagina)
    os.replace(temporal, a.salida)


if __name__ == "__main__":
    main()
