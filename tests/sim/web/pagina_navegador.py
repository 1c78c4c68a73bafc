#!/usr/bin/env python3
"""velmora.html (the browser build) in headless Chromium, opened from a file
URL, against the native program of the same sources.

Every bundled example runs in the page on the default machine, on
-v 4:4:4 -M, with -p c and with -d f, and a few bad option values: the
page's data.js must equal native `velmora -J`'s byte for byte, and its
standard output, standard error and exit status those of the native run.
The example menu puts the file's exact text in the editor; the fields
follow the options line; the replay viewer in the page opens the run.
An assembly error shows the native message on its line of the editor.
A program that never ends keeps the page responsive and Stop ends it
within a second.

  pagina_navegador.py --velmora BIN --pagina velmora.html --ejemplos DIR
                      [--cifras]
--cifras also prints the figures of the closing note (page size, time to
the first cycle, cycles per second in the page against native). Exit
status 77 when Chromium is not installed."""
import argparse
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "report"))
import cdp  # noqa: E402

ENTRADA = "5\n7\nhola\n3.5\n-2\n12\n"
MAQUINAS = [[], ["-v", "4:4:4", "-M"], ["-p", "c"], ["-d", "f"]]
# Bad values: the page must give the native messages and status.
MALAS = [["-r", "-5"], ["-r", "muchas"], ["-C", "99999999999999999999"], ["-v", "4:4"],
         ["-e", "1:1:x:1"], ["-L", "0:s:4:2"]]
# Any text in the editor: the native messages.
RAROS = {"vacio.s": "", "letras.s": "ñandú: .data\n\t.word ñ\n", "largo.s": "\t.text\n" + "x" * 5000 + "\n",
         "sin_syscall.s": "\t.text\n_start:\n\tdaddi r1, r0, 1\n"}
ERRONEO = "\t.text\n_start:\n\tdaddi r1, r0, 1\n\tdadd r2, r1\n\tsyscall\n"
INFINITO = "\t.text\n_start:\nbucle:\n\tdaddi r1, r1, 1\n\tj bucle\n"
# A program that prints a line forever: the page stops it at 32 MB.
HABLADOR = ("\t.data\nlinea:  .asciiz \"" + "0123456789" * 6 + "\"\n"
            "\t.text\n_start:\n\tdaddi r2, r0, 4\n\tla r4, linea\nbucle:\n\tsyscall\n\tj bucle\n")
MENSAJE_SALIDA = "velmora: La salida del programa supera 32 MB: ejecución detenida\n"

# What the page's last run left, its bytes in base64.
ULTIMA = r"""
(() => {
  const u = velmora.ultima();
  if (!u) return null;
  const b64 = (a) => {
    if (!a) return null;
    let s = '';
    for (let i = 0; i < a.length; i += 0x8000) s += String.fromCharCode.apply(null, a.subarray(i, i + 0x8000));
    return btoa(s);
  };
  return {estado: u.estado, fallo: u.fallo || null, salida: b64(u.salida), errores: b64(u.errores),
          datos: b64(u.datos), ms: u.ms, primer: u.primer_ciclo_ms, orden: u.orden};
})()
"""


def js(valor):
    import json
    return json.dumps(valor)


def nativo(velmora, nombre, texto, opciones):
    """velmora run as the page runs it: the file in an empty folder, the
    same argv[0] and argument order, the same input."""
    d = tempfile.mkdtemp(prefix="velmora-nativo-")
    try:
        with open(os.path.join(d, nombre), "w") as f:
            f.write(texto)
        with open(os.path.join(d, "entrada.txt"), "w") as f:
            f.write(ENTRADA)
        with open(os.path.join(d, "entrada.txt"), "rb") as entrada:
            r = subprocess.run(["velmora"] + opciones + ["-J", "-f", nombre], executable=velmora,
                               cwd=d, stdin=entrada, capture_output=True, timeout=120)
        datos = None
        if os.path.exists(os.path.join(d, "data.js")):
            with open(os.path.join(d, "data.js"), "rb") as f:
                datos = f.read()
        return {"estado": r.returncode, "salida": r.stdout, "errores": r.stderr, "datos": datos}
    finally:
        shutil.rmtree(d)


class Pagina:
    def __init__(self, nav):
        self.nav = nav
        self.cuenta = 0

    def prepara(self, nombre, texto, opciones):
        self.nav.evalua("velmora.ficheros([{nombre: %s, texto: %s}])" % (js(nombre), js(texto)))
        self.nav.evalua("(() => { const o = document.getElementById('opciones'); o.value = %s;"
                        " o.dispatchEvent(new Event('input')); const e = document.getElementById('entrada');"
                        " e.value = %s; e.dispatchEvent(new Event('input')); })()"
                        % (js(" ".join(opciones)), js(ENTRADA)))

    def ejecuta(self, plazo=120):
        self.cuenta += 1
        self.nav.evalua("document.getElementById('ejecuta').click()")
        self.nav.espera("Number(document.body.dataset.ejecuciones || 0) >= %d" % self.cuenta,
                        plazo=plazo, paso="ejecución %d" % self.cuenta)
        u = self.nav.evalua(ULTIMA)
        for k in ("salida", "errores", "datos"):
            if u.get(k) is not None:
                u[k] = base64.b64decode(u[k])
        return u


def primera_diferencia(a, b):
    if a is None or b is None:
        return "uno de los dos no existe"
    n = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return "byte %d (%d y %d bytes): %r / %r" % (n, len(a), len(b), a[n:n + 60], b[n:n + 60])


def compara(nombre, u, n, fallos):
    if u.get("fallo"):
        fallos.append("%s: la página falló: %s" % (nombre, u["fallo"]))
        return
    for k in ("estado", "salida", "errores", "datos"):
        if u[k] != n[k]:
            fallos.append("%s: %s distinto del nativo: %s" % (nombre, k, primera_diferencia(u[k], n[k])
                                                              if k != "estado" else (u[k], n[k])))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--velmora", required=True)
    p.add_argument("--pagina", required=True)
    p.add_argument("--ejemplos", required=True)
    p.add_argument("--cifras", action="store_true")
    a = p.parse_args()
    a.velmora = os.path.abspath(a.velmora)
    if not os.path.exists(cdp.CHROMIUM):
        print("Chromium no está instalado")
        return 77
    if not os.path.exists(a.pagina):
        print("No existe %s: constrúyala con make web" % a.pagina)
        return 1
    ejemplos = sorted(f for f in os.listdir(a.ejemplos) if f.endswith(".s"))
    perfil = tempfile.mkdtemp(prefix="velmora-perfil-")
    registro = open(os.path.join(perfil, "chromium.log"), "w")
    nav = cdp.Navegador(perfil, registro)
    fallos = []
    paso = "abrir la página"
    try:
        nav.abre("file://" + os.path.abspath(a.pagina))
        pag = Pagina(nav)

        paso = "menú de ejemplos"
        for e in ejemplos:
            with open(os.path.join(a.ejemplos, e)) as f:
                texto = f.read()
            nav.evalua("(() => { const s = document.getElementById('ejemplos'); s.value = %s;"
                       " s.dispatchEvent(new Event('change')); })()" % js(e))
            if nav.evalua("document.getElementById('texto').value") != texto:
                fallos.append("menú: %s no aparece tal cual en el editor" % e)
            lineas = texto.count("\n") + 1
            if nav.evalua("document.querySelectorAll('#numeros span').length") != lineas:
                fallos.append("menú: %s sin sus %d números de línea" % (e, lineas))

        paso = "campos y línea de opciones"
        nav.evalua("(() => { const o = document.getElementById('opciones'); o.value = '-v 4:2:1 -M -p c -L 2:h:8:3';"
                   " o.dispatchEvent(new Event('input')); })()")
        campos = nav.evalua("['o-v-0','o-v-1','o-v-2','o-L-0','o-L-1','o-L-2','o-L-3']"
                            ".map((i) => document.getElementById(i).value).concat("
                            "[document.getElementById('o-M').checked, document.getElementById('o-p').value])")
        if campos != ["4", "2", "1", "2", "h", "8", "3", True, "c"]:
            fallos.append("los campos no siguen a la línea: %r" % campos)
        nav.evalua("(() => { const r = document.getElementById('o-r-0'); r.value = '32';"
                   " r.dispatchEvent(new Event('input', {bubbles: true})); })()")
        linea = nav.evalua("document.getElementById('opciones').value")
        if linea != "-v 4:2:1 -M -r 32 -p c -L 2:h:8:3":
            fallos.append("la línea no sigue a los campos: %r" % linea)

        # Every example on every machine, and the bad values on one.
        casos = [(e, m) for e in ejemplos for m in MAQUINAS] + [(ejemplos[0], m) for m in MALAS]
        for e, m in casos:
            paso = "%s %s" % (e, " ".join(m))
            with open(os.path.join(a.ejemplos, e)) as f:
                texto = f.read()
            pag.prepara(e, texto, m)
            u = pag.ejecuta()
            compara(paso, u, nativo(a.velmora, e, texto, m), fallos)
            if m in MAQUINAS and u.get("datos") and e == ejemplos[0]:
                nav.espera("document.getElementById('visor').contentWindow.visor &&"
                           " document.getElementById('visor').contentWindow.visor.ultimo() > 0",
                           paso="visor de " + paso)

        for nombre, texto in RAROS.items():
            paso = "texto raro " + nombre
            pag.prepara(nombre, texto, [])
            compara(paso, pag.ejecuta(), nativo(a.velmora, nombre, texto, []), fallos)

        paso = "la orden para repetirla"
        orden = nav.evalua("document.getElementById('orden').textContent")
        if orden != "velmora -J -f sin_syscall.s":
            fallos.append("orden para repetir la ejecución: %r" % orden)

        paso = "descargas"
        pag.prepara(ejemplos[0], open(os.path.join(a.ejemplos, ejemplos[0])).read(), [])
        u = pag.ejecuta()
        for enlace, clave in (("d-estadisticas", "salida"), ("d-datos", "datos")):
            descargado = nav.evalua("fetch(document.getElementById('%s').href).then((r) => r.arrayBuffer())"
                                    ".then((b) => btoa(String.fromCharCode.apply(null, new Uint8Array(b).subarray(0, 60000))))"
                                    % enlace)
            if base64.b64decode(descargado) != u[clave][:60000]:
                fallos.append("la descarga %s no es %s de la ejecución" % (enlace, clave))
        guion = nav.evalua("fetch(document.getElementById('d-orden').href).then((r) => r.text())")
        if guion != "#!/bin/sh\nvelmora -J -f %s\n" % ejemplos[0]:
            fallos.append("la orden descargada: %r" % guion)

        paso = "error de ensamblado"
        pag.prepara("erroneo.s", ERRONEO, [])
        u = pag.ejecuta()
        n = nativo(a.velmora, "erroneo.s", ERRONEO, [])
        compara(paso, u, n, fallos)
        m = re.match(r"erroneo\.s:(\d+)\. Error: (.*)\n", n["errores"].decode())
        if not m:
            fallos.append("el nativo no da un error de ensamblado: %r" % n["errores"])
        else:
            marcadas = nav.evalua("Array.from(document.querySelectorAll('#numeros span.error'))"
                                  ".map((s) => [s.textContent, s.title])")
            if marcadas != [[m.group(1), m.group(2)]]:
                fallos.append("error de ensamblado: marcado %r, esperado la línea %s con %r"
                              % (marcadas, m.group(1), m.group(2)))
            mensaje = nav.evalua("document.getElementById('error-ensamblador').textContent")
            if mensaje != "erroneo.s, línea %s: %s" % (m.group(1), m.group(2)):
                fallos.append("error de ensamblado bajo el editor: %r" % mensaje)

        paso = "Detener"
        pag.prepara("infinito.s", INFINITO, ["-s", "-C", "1000000000"])
        pag.cuenta += 1
        nav.evalua("document.getElementById('ejecuta').click()")
        nav.espera("/Ciclo [1-9]/.test(document.getElementById('progreso').textContent)", plazo=60,
                   paso="progreso del bucle infinito")
        # The page answers while the worker runs.
        t = time.monotonic()
        nav.evalua("document.getElementById('texto').value.length")
        respuesta = time.monotonic() - t
        if respuesta > 0.5:
            fallos.append("la página tarda %.2f s en responder durante una ejecución" % respuesta)
        t = time.monotonic()
        nav.evalua("document.getElementById('detiene').click()")
        nav.espera("!document.getElementById('ejecuta').disabled && velmora.ultima() &&"
                   " velmora.ultima().detenida", plazo=5, paso="fin tras Detener")
        parada = time.monotonic() - t
        if parada > 1.0:
            fallos.append("Detener tarda %.2f s" % parada)
        if nav.evalua("document.getElementById('texto').value") != INFINITO:
            fallos.append("el editor perdió su texto al detener")

        paso = "salida sin fin"
        pag.prepara("hablador.s", HABLADOR, ["-s", "-C", "1000000000"])
        pag.cuenta += 1
        nav.evalua("document.getElementById('ejecuta').click()")
        nav.espera("Number(document.body.dataset.ejecuciones || 0) >= %d" % pag.cuenta, plazo=300,
                   paso="fin de la salida sin fin")
        t = time.monotonic()
        u = nav.evalua("(() => { const u = velmora.ultima(); return {estado: u.estado, bytes: u.salida.length,"
                       " errores: new TextDecoder().decode(u.errores),"
                       " mostrado: document.getElementById('salida').textContent.length}; })()")
        if time.monotonic() - t > 1.0:
            fallos.append("salida sin fin: la página tarda %.2f s en responder" % (time.monotonic() - t))
        if u["estado"] != 1 or not u["errores"].endswith(MENSAJE_SALIDA):
            fallos.append("salida sin fin: estado %r, mensajes %r" % (u["estado"], u["errores"][-200:]))
        elif not 32 << 20 <= u["bytes"] < 40 << 20:
            fallos.append("salida sin fin: %d bytes de salida" % u["bytes"])
        if u["mostrado"] > (1 << 20) + 200:
            fallos.append("salida sin fin: la página muestra %d caracteres" % u["mostrado"])

        paso = "texto guardado"
        linea = nav.evalua("document.getElementById('opciones').value")
        nav.abre("file://" + os.path.abspath(a.pagina))
        pag.cuenta = 0  # a new page counts its runs from 0
        if nav.evalua("document.getElementById('texto').value") != HABLADOR:
            fallos.append("el texto del editor no sobrevive a recargar la página")
        if nav.evalua("document.getElementById('opciones').value") != linea or linea != "-s -C 1000000000":
            fallos.append("la línea de opciones no sobrevive a recargar la página: %r" % linea)

        if a.cifras:
            paso = "cifras"
            cifras(a, nav, pag, ejemplos)
        if nav.excepciones:
            fallos.append("excepciones de JavaScript: %r" % nav.excepciones)
    except cdp.ErrorNavegador as e:
        fallos.append("%s: %s" % (paso, e))
    finally:
        nav.cierra()
        registro.close()
        shutil.rmtree(perfil, ignore_errors=True)
    for f in fallos:
        print("FALLO:", f)
    print("%d ejemplos, %d fallos" % (len(ejemplos), len(fallos)))
    return 1 if fallos else 0


def cifras(a, nav, pag, ejemplos):
    print("Tamaño de la página: %d bytes" % os.path.getsize(a.pagina))
    with open(os.path.join(a.ejemplos, "suma.s")) as f:
        suma = f.read()
    pag.prepara("suma.s", suma, ["-s"])
    u = pag.ejecuta()
    print("Primer ciclo tras Ejecutar: %.0f ms (ejecución entera de suma.s: %.0f ms)" % (u["primer"], u["ms"]))
    # The same run on both sides (the page adds -J, nativo too), best of
    # three: the machine may be shared.
    for nombre, m, ciclos in (("omisión", [], 5000000), ("16 vías -M", ["-v", "16:16:16", "-M"], 1000000)):
        opciones = m + ["-s", "-C", str(ciclos)]
        pag.prepara("infinito.s", INFINITO, opciones)
        pagina = nat = float("inf")
        for _ in range(3):
            u = pag.ejecuta(plazo=600)
            pagina = min(pagina, u["ms"] / 1000)
            t = time.monotonic()
            n = nativo(a.velmora, "infinito.s", INFINITO, opciones)
            nat = min(nat, time.monotonic() - t)
            if u["salida"] != n["salida"] or u["datos"] != n["datos"]:
                print("  (salidas distintas)")
        print("%s: %d ciclos en la página %.2f s, nativo %.2f s; página/nativo = %.2f"
              % (nombre, ciclos, pagina, nat, nat / pagina))


if __name__ == "__main__":
    sys.exit(main())
