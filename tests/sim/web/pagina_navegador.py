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
Faults found in class stay mended: Enter in the rename dialog, the line
numbers beside a horizontal scrollbar, errors found at a line's end,
Deshacer for many closes, signature files out of the run's folder, links
pasted into an open page. The keyboard path from the top to Ejecutar, the
accessibility tree, contrast (and axe-core when installed), 44 px touch
targets, the replay viewer on phones, and the console panel first.

  pagina_navegador.py --velmora BIN --pagina velmora.html --ejemplos DIR
                      [--cifras]
--cifras also prints the figures of the closing note (page size, time to
the first cycle, cycles per second in the page against native). Exit
status 77 when Chromium is not installed."""
import argparse
import base64
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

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
# Its error is on line 4, found at the line's end: velmora names line 5.
LINEA_ERRONEA = 4
INFINITO = "\t.text\n_start:\nbucle:\n\tdaddi r1, r1, 1\n\tj bucle\n"
# A program that prints a line forever: the page stops it at 32 MB.
HABLADOR = ("\t.data\nlinea:  .asciiz \"" + "0123456789" * 6 + "\"\n"
            "\t.text\n_start:\n\tdaddi r2, r0, 4\n\tla r4, linea\nbucle:\n\tsyscall\n\tj bucle\n")
# Long cycles: the progress line must still move by time.
MAQUINA_LENTA = ["-v", "16:16:16", "-M", "-r", "4096", "-C", "1000000000"]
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
    return json.dumps(valor)


def nativo(velmora, nombre, texto, opciones, entrada=ENTRADA):
    """velmora run as the page runs it: the file in an empty folder, the
    same argv[0] and argument order, the same input."""
    return nativo_varios(velmora, {nombre: texto}, opciones + ["-J", "-f", nombre], entrada)


def nativo_varios(velmora, ficheros, argumentos, entrada=ENTRADA):
    """velmora ARGUMENTOS in an empty folder holding ficheros ({name: text
    or bytes}) and entrada.txt, the input on standard input. Also every
    file the run left in the folder ({name: bytes}, the given ones aside)."""
    d = tempfile.mkdtemp(prefix="velmora-nativo-")
    try:
        for nombre, texto in ficheros.items():
            with open(os.path.join(d, nombre), "wb") as f:
                f.write(texto if isinstance(texto, bytes) else texto.encode())
        with open(os.path.join(d, "entrada.txt"), "w") as f:
            f.write(entrada)
        with open(os.path.join(d, "entrada.txt"), "rb") as e:
            r = subprocess.run(["velmora"] + argumentos, executable=velmora,
                               cwd=d, stdin=e, capture_output=True, timeout=120)
        escritos = {}
        for nombre in os.listdir(d):
            if nombre not in ficheros and nombre != "entrada.txt":
                with open(os.path.join(d, nombre), "rb") as f:
                    escritos[nombre] = f.read()
        return {"estado": r.returncode, "salida": r.stdout, "errores": r.stderr,
                "datos": escritos.get("data.js"), "escritos": escritos}
    finally:
        shutil.rmtree(d)


class Pagina:
    def __init__(self, nav):
        self.nav = nav
        self.cuenta = 0

    def prepara(self, nombre, texto, opciones, entrada=ENTRADA):
        """The editor holding that one file (none: the files stay), the
        options line and the input."""
        if nombre is not None:
            self.nav.evalua("velmora.ficheros([{nombre: %s, texto: %s}])" % (js(nombre), js(texto)))
        self.nav.evalua("(() => { const o = document.getElementById('opciones'); o.value = %s;"
                        " o.dispatchEvent(new Event('input')); const e = document.getElementById('entrada');"
                        " e.value = %s; e.dispatchEvent(new Event('input')); })()"
                        % (js(" ".join(opciones)), js(entrada)))

    def siguiente(self):
        """The number the next run will have: one more than the runs this
        page (reloaded or not) has counted."""
        self.cuenta = self.nav.evalua("Number(document.body.dataset.ejecuciones || 0)") + 1
        return self.cuenta

    def ejecuta(self, plazo=120):
        self.siguiente()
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


def clic(nav, selector):
    nav.evalua("document.querySelector(%s).click()" % js(selector))


def elige_ejemplo(nav, nombre):
    nav.evalua("(() => { const s = document.getElementById('ejemplos'); s.value = %s;"
               " s.dispatchEvent(new Event('change')); })()" % js(nombre))


def pestanas(nav):
    """[name, text, linked mark] of every tab, in order."""
    return nav.evalua("Array.from(document.querySelectorAll('.pestana')).map((p) => p.dataset.nombre)")


def teclea(nav, texto, desde=None):
    """Types texto into the editor at offset desde (default: the end), as a
    user does (an input event with the text inserted)."""
    nav.evalua("(() => { const t = document.getElementById('texto'); t.focus();"
               " const p = %s === null ? t.value.length : %s; t.setSelectionRange(p, p);"
               " document.execCommand('insertText', false, %s); })()" % (js(desde), js(desde), js(texto)))


def texto_de(nav, nombre):
    """The text of the tab called nombre, shown by activating it."""
    nav.evalua("Array.from(document.querySelectorAll('.pestana')).find((p) => p.dataset.nombre === %s)"
               ".querySelector('.nombre').click()" % js(nombre))
    return nav.evalua("document.getElementById('texto').value")


def dialogo(nav, boton, valor=None):
    """Answers the page's open dialog: the field's value, then a button."""
    nav.espera("document.getElementById('dialogo').open", plazo=5, paso="diálogo abierto")
    if valor is not None:
        nav.evalua("document.getElementById('dialogo-campo').value = %s" % js(valor))
    nav.evalua("document.querySelector('#dialogo-botones [data-valor=%s]').click()" % js(boton))


def descarga(nav, selector, clic_antes=True):
    """The bytes and the file name of a download link (clicked first, as
    the links that make their file when clicked need)."""
    if clic_antes:
        nav.evalua("(() => { const a = document.querySelector(%s); const f = (e) => e.preventDefault();"
                   " window.addEventListener('click', f, {once: true}); a.click(); })()" % js(selector))
    r = nav.evalua("(async () => { const a = document.querySelector(%s);"
                   " const b = new Uint8Array(await (await fetch(a.href)).arrayBuffer()); let s = '';"
                   " for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));"
                   " return [a.download, btoa(s)]; })()" % js(selector))
    return r[0], base64.b64decode(r[1])


class OtraPestana:
    """A second tab of the same browser, hence of the same profile and
    local storage: the driver's calls made in its session."""

    def __init__(self, nav, url):
        self.nav = nav
        self.destino = nav.orden("Target.createTarget", url=url)["targetId"]
        self.sesion = nav.orden("Target.attachToTarget", targetId=self.destino, flatten=True)["sessionId"]
        self.llama("orden", "Runtime.enable")
        self.espera("document.readyState === 'complete' && window.velmora", paso="segunda copia abierta")

    def llama(self, metodo, *args, **kw):
        antes = self.nav.sesion
        self.nav.sesion = self.sesion
        try:
            return getattr(self.nav, metodo)(*args, **kw)
        finally:
            self.nav.sesion = antes

    def evalua(self, expresion):
        return self.llama("evalua", expresion)

    def espera(self, condicion, plazo=10, paso="condición"):
        return self.llama("espera", condicion, plazo=plazo, paso=paso)

    def cierra(self):
        self.nav.orden("Target.closeTarget", targetId=self.destino)


def png_filas(datos, hasta):
    """The first `hasta` rows of an 8-bit RGB or RGBA PNG: (width, channels, rows)."""
    assert datos[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(datos):
        n, tipo = struct.unpack(">I4s", datos[pos:pos + 8])
        cuerpo = datos[pos + 8:pos + 8 + n]
        pos += 12 + n
        if tipo == b"IHDR":
            ancho, alto, profundidad, color = struct.unpack(">IIBB", cuerpo[:10])
        elif tipo == b"IDAT":
            idat += cuerpo
    canales = {2: 3, 6: 4}[color]
    assert profundidad == 8
    crudo = zlib.decompress(idat)
    fila = ancho * canales
    previa, filas, i = bytearray(fila), [], 0
    for _ in range(min(hasta, alto)):
        filtro, linea = crudo[i], bytearray(crudo[i + 1:i + 1 + fila])
        i += 1 + fila
        for x in range(fila):
            a = linea[x - canales] if x >= canales else 0
            b = previa[x]
            c = previa[x - canales] if x >= canales else 0
            if filtro == 1:
                linea[x] = (linea[x] + a) & 255
            elif filtro == 2:
                linea[x] = (linea[x] + b) & 255
            elif filtro == 3:
                linea[x] = (linea[x] + (a + b) // 2) & 255
            elif filtro == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                linea[x] = (linea[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        filas.append(bytes(linea))
        previa = linea
    return ancho, canales, filas


def pantalla(nav, ancho=None, alto=None, tactil=False):
    """The screen of the next loads: a phone of ancho×alto (with a touch
    screen if tactil), or without arguments the wide screen."""
    movil = ancho is not None
    nav.orden("Emulation.setDeviceMetricsOverride", width=ancho or 1366, height=alto or 768,
              deviceScaleFactor=1, mobile=movil)
    nav.orden("Emulation.setTouchEmulationEnabled", enabled=tactil, maxTouchPoints=5 if tactil else 1)


def recorte_boton(nav, ruta):
    """Ejecutar scrolled into view, the viewport captured to ruta: the
    button's rectangle, the page's widths, and the button's pixels (RGB)
    cut from the capture at that rectangle."""
    m = nav.evalua("(() => { const b = document.getElementById('ejecuta'); b.scrollIntoView({block: 'start'});"
                   " const r = b.getBoundingClientRect(); return {x: r.left, y: r.top, ancho: r.width, alto: r.height,"
                   " vista: window.innerWidth, vista_alto: window.innerHeight,"
                   " pagina: document.documentElement.scrollWidth}; })()")
    nav.captura(ruta)
    with open(ruta, "rb") as f:
        x0, y0 = int(round(m["x"])), int(round(m["y"]))
        x1, y1 = int(round(m["x"] + m["ancho"])), int(round(m["y"] + m["alto"]))
        ancho, canales, filas = png_filas(f.read(), y1)
    m["pixeles"] = [bytes(v for k, v in enumerate(fila[x0 * canales:x1 * canales]) if k % canales < 3)
                    for fila in filas[y0:y1]]
    m["captura_ancho"] = ancho
    return m


def prueba_movil(nav, url, capturas, fallos):
    """The page on a phone (390×844, mobile) against the wide screen: no
    horizontal scrolling, one column, Ejecutar in the viewport and drawn
    at the same size and with the same pixels as on the wide screen (a
    page shrunk to fit would draw it smaller)."""
    ancha = recorte_boton(nav, os.path.join(capturas, "ancha.png"))
    try:
        for ancho, alto in ((390, 844), (360, 740)):
            pantalla(nav, ancho, alto)
            nav.abre(url)
            movil = recorte_boton(nav, os.path.join(capturas, "movil-%d.png" % ancho))
            if movil["vista"] != ancho or movil["captura_ancho"] != ancho:
                fallos.append("móvil %d: la página se dibuja a %r px de ancho (captura %r)"
                              % (ancho, movil["vista"], movil["captura_ancho"]))
            if movil["pagina"] > ancho:
                fallos.append("móvil %d: desplazamiento horizontal (%d px de ancho)" % (ancho, movil["pagina"]))
            if not (0 <= movil["x"] and movil["x"] + movil["ancho"] <= ancho and
                    0 <= movil["y"] and movil["y"] + movil["alto"] <= alto):
                fallos.append("móvil %d: Ejecutar fuera de la vista: %r"
                              % (ancho, {k: v for k, v in movil.items() if k != "pixeles"}))
            columnas = nav.evalua("(() => { const a = document.getElementById('seccion-editor').getBoundingClientRect(),"
                                  " b = document.getElementById('seccion-maquina').getBoundingClientRect();"
                                  " return b.top >= a.bottom; })()")
            if not columnas:
                fallos.append("móvil %d: Programa y Máquina no van en una columna" % ancho)
            if (movil["ancho"], movil["alto"]) != (ancha["ancho"], ancha["alto"]):
                fallos.append("móvil %d: Ejecutar mide %rx%r px, en la pantalla ancha %rx%r"
                              % (ancho, movil["ancho"], movil["alto"], ancha["ancho"], ancha["alto"]))
            elif movil["pixeles"] != ancha["pixeles"]:
                distintos = sum(1 for a, b in zip(b"".join(movil["pixeles"]), b"".join(ancha["pixeles"])) if a != b)
                if distintos > len(b"".join(ancha["pixeles"])) // 20:
                    fallos.append("móvil %d: Ejecutar no se dibuja como en la pantalla ancha (%d valores distintos)"
                                  % (ancho, distintos))
            # Every field shows its placeholder and a usual value whole.
            cortados = nav.evalua(CORTADOS)
            if cortados:
                fallos.append("móvil %d: campos cortados: %r" % (ancho, cortados))
            # A touch screen: every control a 44 px target.
            pantalla(nav, ancho, alto, tactil=True)
            nav.abre(url)
            nav.evalua("velmora.ficheros([{nombre: 'a.s', texto: ''}, {nombre: 'b.s', texto: ''}])")
            pequenos = nav.evalua(TACTILES + "(document)")
            if pequenos:
                fallos.append("móvil %d táctil: controles de menos de 44 px: %r" % (ancho, pequenos))
            cortados = nav.evalua(CORTADOS)
            if cortados:
                fallos.append("móvil %d táctil: campos cortados: %r" % (ancho, cortados))
    finally:
        pantalla(nav)
        nav.abre(url)
    cortados = nav.evalua(CORTADOS)
    if cortados:
        fallos.append("pantalla ancha: campos cortados: %r" % cortados)


# Controls smaller than a finger (44 px each way), counting the label around them.
TACTILES = r"""
((doc) => {
  const malos = [];
  for (const e of doc.querySelectorAll('button, input, select, textarea, a[href]')) {
    if (!e.getClientRects().length || getComputedStyle(e).visibility !== 'visible') continue;
    const r = e.getBoundingClientRect(), l = e.closest('label');
    const q = l ? l.getBoundingClientRect() : r;
    const ancho = Math.max(r.width, q.width), alto = Math.max(r.height, q.height);
    if (ancho < 43.5 || alto < 43.5)
      malos.push((e.id || e.className || e.tagName) + ' ' + Math.round(ancho) + 'x' + Math.round(alto));
  }
  return malos;
})
"""


# Fields whose placeholder (or "100000" in the cycle limit) is wider than
# their box, measured with the field's own font.
CORTADOS = r"""
(() => {
  const c = document.createElement('canvas').getContext('2d');
  const malos = [];
  for (const i of document.querySelectorAll('#campos input[type=text]')) {
    const e = getComputedStyle(i);
    c.font = e.font;
    const texto = i.id === 'o-C-0' ? '1000000' : i.placeholder;
    const caja = i.clientWidth - parseFloat(e.paddingLeft) - parseFloat(e.paddingRight);
    if (c.measureText(texto).width > caja + 0.5) malos.push(i.id + ' (' + texto + ')');
  }
  return malos;
})()
"""


# What is wrong with the replay viewer in window `win` on a phone: a
# document wider than the window, controls of the bar off the screen, two
# headings' boxes overlapping, a group of tables narrower than the screen.
VISOR_MOVIL = r"""
((win) => {
  const doc = win.document, malos = [], ancho = win.innerWidth;
  const visible = (e) => e.getClientRects().length && win.getComputedStyle(e).visibility === 'visible';
  if (doc.documentElement.scrollWidth > ancho + 1)
    malos.push('documento de ' + doc.documentElement.scrollWidth + ' px en ' + ancho);
  for (const e of doc.querySelectorAll('#barra button, #barra input, #barra label, #barra span')) {
    if (!visible(e)) continue;
    const r = e.getBoundingClientRect();
    if (r.left < -0.5 || r.right > ancho + 0.5)
      malos.push((e.id || e.tagName) + ' fuera: ' + Math.round(r.left) + '..' + Math.round(r.right));
  }
  const titulos = Array.from(doc.querySelectorAll('#contenido h2')).filter(visible)
                       .map((h) => [h.textContent, h.getBoundingClientRect()]);
  titulos.forEach(([t, a], i) => titulos.slice(i + 1).forEach(([u, b]) => {
    if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
      malos.push('«' + t + '» y «' + u + '» se montan');
  }));
  for (const id of ['g-registros', 'g-rob', 'g-estaciones', 'g-carga', 'g-almacen', 'g-memoria']) {
    const g = doc.getElementById(id);
    if (g && g.children.length && g.getBoundingClientRect().width < ancho - 40)
      malos.push(id + ' de ' + Math.round(g.getBoundingClientRect().width) + ' px');
  }
  return malos;
})
"""


def visor_en_movil(nav, pag, a, url, temporal, fallos):
    """The replay viewer on phones with a touch screen, in the page's frame
    and alone (the same visor.html): nothing off the screen or overlapping,
    the tables one under the other at full width, 44 px controls."""
    with open(os.path.join(a.ejemplos, "suma.s")) as f:
        suma = f.read()
    solo = os.path.join(temporal, "visor.html")
    try:
        for ancho, alto in ((390, 844), (360, 740)):
            pantalla(nav, ancho, alto, tactil=True)
            nav.abre(url)
            pag.prepara("suma.s", suma, [])
            vistos = nav.evalua("Number(document.body.dataset.visor || 0)")
            u = pag.ejecuta()
            nav.espera("Number(document.body.dataset.visor || 0) > %d" % vistos, paso="visor en el móvil")
            marco = "document.getElementById('visor').contentWindow"
            for donde, ventana in (("en la página", marco), ("solo", "window")):
                if donde == "solo":
                    with open(solo, "w", encoding="utf-8") as f:
                        f.write(nav.evalua("document.getElementById('visor').srcdoc"))
                    nav.abre("file://" + solo)
                    nav.evalua("visor.cargar(%s, 'data.js')" % js(u["datos"].decode()))
                malos = nav.evalua(VISOR_MOVIL + "(%s)" % ventana) + \
                    nav.evalua(TACTILES + "(%s.document.getElementById('barra'))" % ventana)
                if malos:
                    fallos.append("visor %s a %dx%d: %r" % (donde, ancho, alto, malos))
                if donde == "solo" and ancho == 390:
                    axe(nav, a.axe, "el visor", fallos)
    finally:
        pantalla(nav)
        nav.abre(url)


def parte_de_ejecucion(salida):
    """What the program printed: the lines of velmora's output after the
    "*** EJECUCIÓN ***" line and its blank line, up to the blank line
    before "*** ESTADÍSTICAS ***"."""
    lineas = salida.decode().split("\n")
    if "*** EJECUCIÓN ***" not in lineas:
        return None
    i = lineas.index("*** EJECUCIÓN ***") + 2
    j = lineas.index("*** ESTADÍSTICAS ***") if "*** ESTADÍSTICAS ***" in lineas else len(lineas)
    return "\n".join(lineas[i:j - 1]) + "\n" if j - 1 > i else ""


# Runs and the start of how the page says each ended (hand-made: the
# cycles of suma.s are those of velmora's statistics).
FINALES = [("suma.s", None, [], "Terminada: el programa acabó en %s ciclos."),
           ("infinito.s", INFINITO, ["-C", "150"], "Detenida por el límite de ciclos: el programa no terminó en 150 ciclos"),
           ("infinito.s", INFINITO, ["-C", "300"], "Detenida por el límite de ciclos: el programa no terminó en 300 ciclos"),
           ("erroneo.s", ERRONEO, [], "Terminada con error (estado 1): erroneo.s:5. Error: syntax error")]


def consola_primero(nav, pag, a, url, fallos):
    """The results open with the program's console, then how the run
    ended, then the statistics; on a phone right after Ejecutar."""
    for nombre, texto, opciones, final in FINALES:
        if texto is None:
            with open(os.path.join(a.ejemplos, nombre)) as f:
                texto = f.read()
        pag.prepara(nombre, texto, opciones)
        u = pag.ejecuta()
        n = nativo(a.velmora, nombre, texto, opciones)
        compara("consola de %s %s" % (nombre, opciones), u, n, fallos)
        ciclos = re.search(rb"^\s*Ciclos\s+(\d+)\s*$", n["salida"], re.M)
        if "%s" in final:
            final %= ciclos.group(1).decode()
        ventana = "El visor muestra solo los ciclos hasta el 100"  # past the default window of 100 cycles
        r = nav.evalua("""(() => {
          const y = (i) => document.getElementById(i).getBoundingClientRect().top;
          return {consola: document.getElementById('consola').textContent,
                  consola_visible: !document.getElementById('consola').hidden,
                  acabo: document.getElementById('como-acabo').textContent,
                  estadisticas: document.getElementById('estadisticas').textContent,
                  ventana: document.getElementById('visor-ventana').hidden ? '' :
                           document.getElementById('visor-ventana').textContent,
                  orden: ['consola', 'como-acabo', 'estadisticas', 'errores', 'salida'].filter((i) =>
                    !document.getElementById(i).hidden).map(y)};
        })()""")
        consola = parte_de_ejecucion(n["salida"])
        estadisticas = n["salida"].decode().partition("\n*** ESTADÍSTICAS ***")
        estadisticas = estadisticas[1][1:] + estadisticas[2] if estadisticas[1] else ""
        if (consola or "") != (r["consola"] if r["consola_visible"] else "") or not r["acabo"].startswith(final) \
                or (ventana in r["acabo"]) != (nombre == "infinito.s") \
                or r["ventana"].startswith(ventana) != (nombre == "infinito.s") \
                or r["estadisticas"] != estadisticas or r["orden"] != sorted(r["orden"]):
            fallos.append("resultado de %s %s: %r (consola esperada %r, final %r, estadísticas %s)"
                          % (nombre, opciones, r, consola, final, r["estadisticas"] == estadisticas))
        if nombre == "suma.s" and "Suma: 36\n" not in r["consola"]:
            fallos.append("la consola de suma.s no trae «Suma: 36»: %r" % r["consola"])
    try:
        pantalla(nav, 390, 844)
        nav.abre(url)
        elige_ejemplo(nav, "suma.s")
        pag.ejecuta()
        hueco = nav.evalua("document.getElementById('resultado').getBoundingClientRect().top -"
                           " document.getElementById('ejecuta').getBoundingClientRect().bottom")
        if not 0 <= hueco <= 60:
            fallos.append("móvil: la consola empieza %r px bajo Ejecutar" % hueco)
    finally:
        pantalla(nav)
        nav.abre(url)


def primera_visita(nav, pag, a, fallos):
    """A new visitor: the viewer says what it will show; choosing an
    example and pressing Ejecutar runs that example alone, at once."""
    aviso = nav.evalua("[document.getElementById('visor').hidden,"
                       " document.getElementById('visor-aviso').hidden,"
                       " document.getElementById('visor-aviso').textContent]")
    if not aviso[0] or aviso[1] or "Aquí aparecerá el visor" not in aviso[2]:
        fallos.append("antes de la primera ejecución el visor no dice qué mostrará: %r" % aviso)
    barras = nav.evalua("['otra-copia', 'aviso', 'compartido', 'descargas', 'visor']"
                        ".filter((i) => document.getElementById(i).getBoundingClientRect().height > 0)")
    if barras:
        fallos.append("al abrir se ven barras vacías: %r" % barras)
    prevista = nav.evalua("document.getElementById('orden-prevista').textContent")
    if prevista != "velmora -J -f suma.s":
        fallos.append("orden prevista al abrir: %r" % prevista)
    elige_ejemplo(nav, "bucle_double.s")
    if pestanas(nav) != ["suma.s", "bucle_double.s"]:
        fallos.append("el ejemplo no se abre en su pestaña: %r" % pestanas(nav))
    prevista = nav.evalua("document.getElementById('orden-prevista').textContent")
    if prevista != "velmora -J -f bucle_double.s":
        fallos.append("orden prevista tras elegir el ejemplo: %r" % prevista)
    with open(os.path.join(a.ejemplos, "bucle_double.s")) as f:
        texto = f.read()
    compara("primera ejecución de un ejemplo", pag.ejecuta(),
            nativo(a.velmora, "bucle_double.s", texto, [], entrada=""), fallos)
    # Both marked: both linked, in tab order, and the command says so.
    marca = "for (const n of ['suma.s', 'bucle_double.s'])" \
            " document.querySelector('.pestana[data-nombre=\"' + n + '\"] .enlazar').click()"
    nav.evalua(marca)
    r = nav.evalua("[document.getElementById('orden-prevista').textContent,"
                   " document.querySelectorAll('.pestana.en-ejecucion').length]")
    if r != ["velmora -J -f suma.s -f bucle_double.s", 2]:
        fallos.append("dos pestañas marcadas: %r" % r)
    nav.evalua(marca)


def ejemplos_sin_pisar(nav, a, fallos):
    """An example never replaces a tab of its name holding another text;
    closing asks and Deshacer brings the tab back."""
    with open(os.path.join(a.ejemplos, "suma.s")) as f:
        suma = f.read()
    texto_de(nav, "suma.s")
    teclea(nav, "; mío\n")
    antes = pestanas(nav)
    elige_ejemplo(nav, "suma.s")
    despues = pestanas(nav)
    if despues != antes + ["suma_1.s"] or texto_de(nav, "suma_1.s") != suma:
        fallos.append("el ejemplo suma.s sobre una suma.s cambiada: pestañas %r" % despues)
    if texto_de(nav, "suma.s") != suma + "; mío\n":
        fallos.append("el ejemplo pisó el texto de suma.s")
    if "suma_1.s" not in nav.evalua("document.getElementById('aviso-texto').textContent"):
        fallos.append("no se avisa de que el ejemplo va a suma_1.s")
    elige_ejemplo(nav, "suma.s")
    if pestanas(nav) != despues or nav.evalua("document.querySelector('.pestana.activa').dataset.nombre") != "suma_1.s":
        fallos.append("elegir otra vez suma.s no vuelve a su pestaña: %r" % pestanas(nav))
    cierre = "Array.from(document.querySelectorAll('.pestana')).find((p) => p.dataset.nombre === 'suma_1.s').querySelector('.cierra').click()"
    nav.evalua(cierre)
    dialogo(nav, "no")
    if pestanas(nav) != despues:
        fallos.append("Cancelar cerró la pestaña")
    nav.evalua(cierre)
    dialogo(nav, "cierra")
    nav.espera("!document.querySelector('.pestana[data-nombre=\"suma_1.s\"]')", plazo=5, paso="Cerrar")
    clic(nav, "#aviso-deshacer")
    if pestanas(nav) != despues or texto_de(nav, "suma_1.s") != suma:
        fallos.append("Deshacer no devolvió la pestaña cerrada: %r" % pestanas(nav))


# Names a run refuses, with a word of the reason the page gives.
NOMBRES_MALOS = [("entrada.txt", "entrada del programa"), ("salida.txt", "salida"), ("errores.txt", "mensajes"),
                 ("data.js", "visor"), ("_consola.txt", "consola"), ("_log.txt", "registro"),
                 ("_branch_trace.txt", "traza"), ("indice.html", "rm *.html"), ("con espacio.s", "sin espacios"),
                 ("bucle_double.s", "Ya hay una pestaña")]


def renombrar(nav, fallos):
    texto_de(nav, "suma_1.s")
    clic(nav, "#renombra")
    for nombre, motivo in NOMBRES_MALOS:
        dialogo(nav, "cambia", nombre)
        dicho = nav.evalua("document.getElementById('dialogo').open && document.getElementById('dialogo-motivo').textContent")
        if not dicho or motivo not in dicho:
            fallos.append("Renombrar a %s: %r (se esperaba un motivo con %r)" % (nombre, dicho, motivo))
    dialogo(nav, "cambia", "mio.s")
    if nav.evalua("document.getElementById('dialogo').open") or "mio.s" not in pestanas(nav):
        fallos.append("Renombrar a mio.s no cambió el nombre: %r" % pestanas(nav))


def renombrar_con_intro(nav, fallos):
    """Renombrar pressed with Enter, the new name typed and Enter: the tab
    is renamed and the dialog stays closed (the key that closed it must not
    press the button the focus returns to)."""
    nav.evalua("velmora.ficheros([{nombre: 'a.s', texto: '; a\\n'}])")
    nav.evalua("document.getElementById('renombra').focus()")
    nav.pulsa("Enter", 13, "\r")
    nav.espera("document.getElementById('dialogo').open", plazo=5, paso="Renombrar con Intro")
    nav.evalua("document.getElementById('dialogo-campo').select()")
    nav.orden("Input.insertText", text="uno.s")
    nav.pulsa("Enter", 13, "\r")
    r = nav.evalua("new Promise((listo) => setTimeout(() => listo([document.getElementById('dialogo').open,"
                   " Array.from(document.querySelectorAll('.pestana')).map((p) => p.dataset.nombre)]), 200))")
    if r != [False, ["uno.s"]]:
        fallos.append("Renombrar con Intro: diálogo abierto %r, pestañas %r" % tuple(r))
    if r[0]:
        nav.evalua("document.querySelector('#dialogo-botones [data-valor=no]').click()")


def cierra_pestana(nav, nombre):
    nav.evalua("document.querySelector('.pestana[data-nombre=%s] .cierra').click()" % js(nombre))
    dialogo(nav, "cierra")
    nav.espera("!document.querySelector('.pestana[data-nombre=%s]')" % js(nombre), plazo=5, paso="cerrar " + nombre)


def deshacer_cierres(nav, fallos):
    """Two tabs closed in a row: Deshacer brings back the second, then the
    first; 25 closes keep the last 20 for Reabrir."""
    nav.evalua("velmora.ficheros(%s)" % js([{"nombre": n, "texto": "; %s\n" % n} for n in ("a.s", "b.s", "c.s")]))
    cierra_pestana(nav, "a.s")
    cierra_pestana(nav, "b.s")
    foco = nav.evalua(FOCO)["quien"]
    if foco != "c.s button.nombre":
        fallos.append("tras cerrar una pestaña el foco va a %r" % foco)
    clic(nav, "#aviso-deshacer")
    vistas = [pestanas(nav)]
    clic(nav, "#aviso-deshacer")
    vistas.append(pestanas(nav))
    if vistas != [["b.s", "c.s"], ["a.s", "b.s", "c.s"]] or texto_de(nav, "a.s") != "; a.s\n":
        fallos.append("Deshacer dos cierres seguidos: pestañas %r" % vistas)
    nombres = ["p%02d.s" % i for i in range(25)]
    nav.evalua("velmora.ficheros(%s)" % js([{"nombre": n, "texto": "; %s\n" % n} for n in nombres + ["queda.s"]]))
    for n in nombres:
        cierra_pestana(nav, n)
    for _ in range(25):
        if nav.evalua("document.getElementById('reabre').hidden"):
            break
        clic(nav, "#reabre")
    vuelven = sorted(pestanas(nav))
    if vuelven != sorted(nombres[5:] + ["queda.s"]):
        fallos.append("Reabrir tras 25 cierres: %r (se esperaban las 20 últimas)" % vuelven)


# A 200-line file with a line wider than the editor and an error at line 194 (in the middle of its line).
LARGO_CON_ERROR = "".join("\tdaddi r1, r1, 1\n" if n not in (1, 2, 100, 194, 200) else
                          {1: "\t.text\n", 2: "_start:\n", 100: "; " + "ancha " * 80 + "\n",
                           194: "\tdadd r4, , r3\n", 200: "\tsyscall\n"}[n] for n in range(1, 201))

# Where the number of a line sits against its text, in px (0: beside it).
DESFASE = r"""
((n) => {
  const t = document.getElementById('texto'), e = getComputedStyle(t);
  const s = Array.from(document.querySelectorAll('#numeros span')).find((x) => Number(x.textContent) === n);
  const texto = t.getBoundingClientRect().top + t.clientTop + parseFloat(e.paddingTop) +
                (n - 1) * parseFloat(e.lineHeight) - t.scrollTop;
  return {desfase: s.getBoundingClientRect().top - texto, barra: t.offsetHeight - t.clientHeight,
          marcada: s.classList.contains('error')};
})
"""


def numeros_alineados(nav, pag, a, fallos):
    """After an error near the end of a file with a long line, the marked
    number sits beside its line (the text's horizontal scrollbar aside)."""
    pag.prepara("largo.s", LARGO_CON_ERROR, [])
    u = pag.ejecuta()
    compara("error cerca del final", u, nativo(a.velmora, "largo.s", LARGO_CON_ERROR, []), fallos)
    if not u["errores"].startswith(b"largo.s:194. Error"):
        fallos.append("error cerca del final: el nativo no da la línea 194: %r" % u["errores"])
    nav.espera("document.getElementById('numeros').scrollTop > 0", plazo=5, paso="editor desplazado al error")
    r = nav.evalua(DESFASE + "(194)")
    if abs(r["desfase"]) > 1 or not r["marcada"] or r["barra"] <= 0:
        fallos.append("números tras un error al final con barra horizontal: %r" % r)


# Errors found at a line's end: velmora names the next line, the page marks line 17.
ERRORES_FIN_DE_LINEA = [("\tdadd r4, r3", 18), ("\tld r4, msg(r0", 18), ("\tdadd r4, , r3", 17)]


def error_al_final_de_linea(nav, pag, a, fallos):
    for linea, nativa in ERRORES_FIN_DE_LINEA:
        texto = "\t.data\nmsg: .word 1\n\t.text\n_start:\n" + "\tdaddi r1, r1, 1\n" * 12 + linea + "\n\tsyscall\n"
        pag.prepara("nuevo.s", texto, [])
        u = pag.ejecuta()
        compara("error en %r" % linea, u, nativo(a.velmora, "nuevo.s", texto, []), fallos)
        if not u["errores"].startswith(b"nuevo.s:%d. Error: syntax error" % nativa):
            fallos.append("error en %r: el nativo dice %r" % (linea, u["errores"]))
        r = nav.evalua("[Array.from(document.querySelectorAll('#numeros span.error')).map((s) => Number(s.textContent)),"
                       " document.getElementById('error-ensamblador').textContent]")
        if r != [[17], "nuevo.s, línea 17: syntax error"]:
            fallos.append("error en %r: la página marca %r" % (linea, r))


def firmas_fuera(nav, pag, fallos):
    """-g or -t with a path out of the run's folder: refused, with a message."""
    nav.evalua("velmora.ficheros([{nombre: 'a.s', texto: '\\t.text\\n_start:\\n\\tsyscall\\n'}])")
    for opciones in (["-g", "../fuera.sign"], ["-g", "sub/firma.sign"], ["-t", ".."]):
        pag.prepara(None, None, opciones)
        u = pag.ejecuta()
        mensaje = nav.evalua("document.getElementById('errores').textContent")
        if u["estado"] != -1 or "carpeta de la ejecución" not in mensaje or opciones[1] not in mensaje:
            fallos.append("%s: la página no lo rechaza: estado %r, %r" % (" ".join(opciones), u["estado"], mensaje))
    pag.prepara(None, None, [])


def enlace_en_pagina_abierta(nav, pag, fallos):
    """A share link pasted into a tab already showing the page opens its files."""
    nav.evalua("velmora.ficheros([{nombre: 'pegado.s', texto: '; pegado\\n'}])")
    enlace = nav.evalua("velmora.comparte()")
    nav.evalua("velmora.ficheros([{nombre: 'mio.s', texto: '; mío\\n'}])")
    nav.evalua("location.hash = %s" % js("#" + enlace.split("#", 1)[1]))
    nav.espera("document.querySelector('.pestana[data-nombre=\"pegado.s\"]')", plazo=5,
               paso="enlace pegado en la página abierta")
    if pestanas(nav) != ["mio.s", "pegado.s"] or nav.evalua("location.hash") != "":
        fallos.append("enlace pegado en la página abierta: pestañas %r" % pestanas(nav))


# The focused element, described; and whether it shows its focus.
FOCO = r"""
(() => {
  const e = document.activeElement, c = getComputedStyle(e);
  const p = e.closest('.pestana');
  return {quien: e.id ? '#' + e.id : (p ? p.dataset.nombre + ' ' : '') + e.tagName.toLowerCase() + '.' + e.className,
          visible: c.outlineStyle !== 'none' && parseFloat(c.outlineWidth) >= 1};
})()
"""

# Every control the keyboard can reach, in document order, up to Ejecutar.
CONTROLES = r"""
(() => {
  const lista = [];
  for (const e of document.querySelectorAll('button, input, select, textarea, a[href], iframe, [tabindex]')) {
    if (e.disabled || e.tabIndex < 0 || !e.getClientRects().length || getComputedStyle(e).visibility !== 'visible')
      continue;
    const p = e.closest('.pestana');
    lista.push(e.id ? '#' + e.id : (p ? p.dataset.nombre + ' ' : '') + e.tagName.toLowerCase() + '.' + e.className);
    if (e.id === 'ejecuta') break;
  }
  return lista;
})()
"""


def teclado(nav, url, fallos):
    """From the top of the page, Tab after Tab reaches Ejecutar through
    every control in document order, each showing its focus; in the
    editor Tab writes a tab and Escape then Tab or Shift+Tab leaves it."""
    nav.abre(url)
    nav.evalua("velmora.ficheros([{nombre: 'a.s', texto: 'x'}, {nombre: 'b.s', texto: 'y'}])")
    esperados = nav.evalua(CONTROLES)
    vistos, sin_foco, editor = [], [], None
    for _ in range(3 * len(esperados) + 10):
        nav.pulsa("Tab", 9)
        f = nav.evalua(FOCO)
        if not f["visible"]:
            sin_foco.append(f["quien"])
        if vistos and vistos[-1] == f["quien"]:
            break
        vistos.append(f["quien"])
        if f["quien"] == "#texto" and editor is None:
            nav.pulsa("Tab", 9)
            tras_tab = nav.evalua("[document.activeElement.id, document.getElementById('texto').value]")
            nav.pulsa("Escape", 27)
            nav.pulsa("Tab", 9, mayus=True)
            atras = nav.evalua(FOCO)["quien"]
            nav.pulsa("Tab", 9)
            nav.pulsa("Escape", 27)
            nav.pulsa("Tab", 9)
            editor = [tras_tab, atras == vistos[-2], nav.evalua(FOCO)["quien"]]
            vistos.append(editor[2])
        if vistos[-1] == "#ejecuta":
            break
    if vistos != esperados:
        fallos.append("teclado: de arriba a Ejecutar %r, se esperaba %r" % (vistos, esperados))
    i = esperados.index("#texto") if "#texto" in esperados else -1
    if editor is None or editor[0] != ["texto", "x\t"] or not editor[1] or \
            i < 0 or editor[2] != esperados[i + 1]:
        fallos.append("teclado en el editor: Tab escribe %r; Esc y Mayús+Tab vuelve atrás: %r; Esc y Tab va a %r"
                      % tuple(editor or [None] * 3))
    if sin_foco:
        fallos.append("teclado: sin foco visible en %r" % sin_foco)
    if vistos and vistos[-1] == "#ejecuta":
        n = nav.evalua("Number(document.body.dataset.ejecuciones || 0)") + 1
        nav.pulsa("Enter", 13, "\r")
        nav.espera("Number(document.body.dataset.ejecuciones || 0) >= %d" % n, plazo=60, paso="Ejecutar con Intro")
        foco = nav.evalua(FOCO)["quien"]
        if foco != "#ejecuta":
            fallos.append("tras Ejecutar el foco va a %r" % foco)
    # Code and names typed on a phone: no capital letters or corrections added.
    malos = nav.evalua("['texto', 'opciones', 'entrada', 'dialogo-campo'].filter((i) => { const e = document.getElementById(i);"
                       " return e.getAttribute('autocapitalize') !== 'off' || e.getAttribute('autocorrect') !== 'off' ||"
                       " e.spellcheck; })")
    if malos:
        fallos.append("campos que un teclado de móvil corrige: %r" % malos)


# Text whose contrast with its background is below AA (4.5:1, 3:1 when large).
CONTRASTE = r"""
(() => {
  const rgba = (c) => { const m = c.match(/[\d.]+/g).map(Number); return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1]; };
  const lin = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  const lum = (c) => 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
  const sobre = (a, b) => [0, 1, 2].map((i) => a[i] * a[3] + b[i] * (1 - a[3])).concat([1]);
  const fondo = (el) => {
    const capas = [];
    for (let e = el; e; e = e.parentElement) capas.push(rgba(getComputedStyle(e).backgroundColor));
    return capas.reverse().reduce((c, x) => sobre(x, c), [255, 255, 255, 1]);
  };
  const malos = [], vistos = new Set();
  const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n; (n = w.nextNode());) {
    const el = n.parentElement;
    if (!n.textContent.trim() || vistos.has(el) || el.closest('option, script, style, [hidden], :disabled')) continue;
    vistos.add(el);
    const e = getComputedStyle(el);
    if (!el.getClientRects().length || e.visibility !== 'visible') continue;
    const b = fondo(el), f = sobre(rgba(e.color), b);
    const [x, y] = [lum(f), lum(b)].sort((p, q) => q - p);
    const r = (x + 0.05) / (y + 0.05);
    const grande = parseFloat(e.fontSize) >= 24 || (parseFloat(e.fontSize) >= 18.66 && Number(e.fontWeight) >= 700);
    if (r < (grande ? 3 : 4.5))
      malos.push((el.id || el.className || el.tagName) + ' «' + n.textContent.trim().slice(0, 20) + '» ' + r.toFixed(2));
  }
  return malos;
})()
"""

# Roles whose nodes must carry a name a screen reader can say.
CON_NOMBRE = {"button", "checkbox", "textbox", "combobox", "link", "spinbutton", "slider", "Iframe", "radio"}


AXE = "/usr/local/share/velmora-pruebas/node_modules/axe-core/axe.min.js"


def axe(nav, ruta, que, fallos):
    """axe-core's WCAG 2.1 A and AA rules on the document shown (when
    scripts/install-deps.sh test could install it)."""
    if not os.path.exists(ruta):
        print("axe-core no está en %s: solo las comprobaciones propias" % ruta)
        return
    with open(ruta, encoding="utf-8") as f:
        nav.evalua(f.read())
    malos = nav.evalua("axe.run(document, {runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}).then((r) =>"
                       " r.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', ')))",
                       plazo=120)
    if malos:
        fallos.append("axe-core en %s: %r" % (que, malos))


def accesibilidad(nav, ruta_axe, fallos):
    """Chromium's accessibility tree (CDP): every control has a name
    beyond a sign, the tabs' close buttons say which; progress and
    notices are live regions. Text contrast at least AA."""
    nav.orden("Accessibility.enable")
    try:
        nodos = nav.orden("Accessibility.getFullAXTree")["nodes"]
    finally:
        nav.orden("Accessibility.disable")
    valor = lambda n, k: (n.get(k) or {}).get("value")
    sin_nombre, cierres, vivos = [], [], []
    for n in nodos:
        if n.get("ignored"):
            continue
        rol, nombre = valor(n, "role"), (valor(n, "name") or "").strip()
        if rol in CON_NOMBRE and len(nombre) < 2:
            sin_nombre.append((rol, nombre))
        if rol == "button" and nombre.startswith("Cerrar "):
            cierres.append(nombre)
        if any(p["name"] == "live" and p["value"]["value"] in ("polite", "assertive") for p in n.get("properties", [])):
            vivos.append(rol)
    esperados = ["Cerrar " + p for p in pestanas(nav)] if len(pestanas(nav)) > 1 else []
    if sin_nombre or cierres != esperados:
        fallos.append("accesibilidad: controles sin nombre %r; cierres %r (se esperaba %r)" % (sin_nombre, cierres, esperados))
    if vivos.count("status") < 2:
        fallos.append("accesibilidad: progreso y avisos no son regiones vivas: %r" % vivos)
    malos = nav.evalua(CONTRASTE)
    if malos:
        fallos.append("contraste por debajo de AA: %r" % malos)
    axe(nav, ruta_axe, "la página", fallos)


def marcas_y_avisos(nav, pag, a, linea, fallos):
    """After the assembly error run: the marks follow inserted lines, the
    viewer says there is no replay; routine notices are not errors; text
    wraps only at blanks."""
    visor = nav.evalua("[document.getElementById('visor').hidden, document.getElementById('visor-aviso').textContent]")
    if not visor[0] or "Sin visor para esta ejecución" not in visor[1]:
        fallos.append("tras una ejecución sin data.js el visor no lo dice: %r" % visor)
    marcadas = "Array.from(document.querySelectorAll('#numeros span.error')).map((s) => Number(s.textContent))"
    teclea(nav, "; dos líneas\n; nuevas\n", 0)
    if nav.evalua(marcadas) != [linea + 2]:
        fallos.append("la marca de error no sigue a las líneas insertadas: %r" % nav.evalua(marcadas))
    teclea(nav, "x", 0)
    nav.evalua("(() => { const t = document.getElementById('texto'); t.setSelectionRange(0, %d);"
               " document.execCommand('delete'); })()" % len("x; dos líneas\n"))
    if nav.evalua(marcadas) != [linea + 1]:
        fallos.append("la marca de error no sigue a una línea borrada: %r" % nav.evalua(marcadas))

    pag.prepara("infinito.s", INFINITO, ["-C", "150"])
    u = pag.ejecuta()
    compara("aviso de ciclos", u, nativo(a.velmora, "infinito.s", INFINITO, ["-C", "150"]), fallos)
    r = nav.evalua("(() => { const e = document.getElementById('errores');"
                   " const avisos = Array.from(e.querySelectorAll('.aviso'));"
                   " return {todo: e.textContent, avisos: avisos.map((s) => s.textContent).join(''),"
                   " color: avisos.length ? getComputedStyle(avisos[0]).color : null,"
                   " rojo: getComputedStyle(e).color}; })()")
    if r["todo"] != u["errores"].decode() or r["todo"].count("ATENCION") != 2 or r["avisos"] != r["todo"] \
            or r["color"] == r["rojo"]:
        fallos.append("los avisos ATENCION se muestran como errores: %r" % r)
    estilos = nav.evalua("['salida', 'errores'].map((i) => { const e = getComputedStyle(document.getElementById(i));"
                         " return [e.wordBreak, e.overflowWrap]; })")
    if estilos != [["normal", "normal"], ["normal", "normal"]]:
        fallos.append("el texto de la ejecución se corta dentro de las palabras: %r" % estilos)


# Records every text of the progress line with its time.
REGISTRA_PROGRESO = r"""
(() => {
  window.progreso_visto = [];
  const p = document.getElementById('progreso');
  new MutationObserver(() => progreso_visto.push([performance.now(), p.textContent]))
    .observe(p, {childList: true, characterData: true, subtree: true});
})()
"""


def progreso_por_tiempo(nav, pag, opciones, fallos):
    """While a run goes on, the seconds shown change at least 4 times a
    second and the cycle shown follows the run by time: it never stays
    more than 300 ms on one cycle while several cycles pass (a single
    cycle may take longer than that on a slow machine, and then every
    cycle is shown). Whatever the load, this holds for reports by time and
    fails for reports every so many cycles."""
    pag.prepara("infinito.s", INFINITO, opciones)
    pag.siguiente()
    nav.evalua(REGISTRA_PROGRESO)
    nav.evalua("document.getElementById('ejecuta').click()")
    nav.espera("/Ciclo [1-9]/.test(document.getElementById('progreso').textContent)", plazo=60,
               paso="progreso de " + " ".join(opciones))
    nav.evalua("progreso_visto.length = 0")
    time.sleep(2.0)
    vistos = nav.evalua("progreso_visto")
    segundos = set(x.split("(")[-1] for t, x in vistos)
    cambios = []
    for t, x in vistos:
        m = re.match(r"Ciclo (\d+) \(", x)
        if m and (not cambios or cambios[-1][1] != int(m.group(1))):
            cambios.append((t, int(m.group(1))))
    paradas = [(round(t2 - t1), c1, c2) for (t1, c1), (t2, c2) in zip(cambios, cambios[1:])
               if t2 - t1 > 300 and c2 - c1 > 1]
    nombre = " ".join(opciones)
    if len(segundos) < 8:
        fallos.append("progreso con %s: en 2 s, %d segundos distintos" % (nombre, len(segundos)))
    if len(cambios) < 3 or paradas:
        fallos.append("progreso con %s: el ciclo cambia %d veces en 2 s; paradas (ms, de, a): %r"
                      % (nombre, len(cambios) - 1, paradas))
    if [c for t, c in cambios] != sorted(c for t, c in cambios):
        fallos.append("el ciclo del progreso retrocede: %r" % cambios)


def repite_guion(guion, velmora):
    """The page's repeat script run by sh in an empty folder, with the
    native velmora first on PATH: what it printed and left there."""
    d = tempfile.mkdtemp(prefix="velmora-guion-")
    try:
        os.mkdir(os.path.join(d, "bin"))
        os.symlink(velmora, os.path.join(d, "bin", "velmora"))
        os.mkdir(os.path.join(d, "trabajo"))
        with open(os.path.join(d, "orden.sh"), "wb") as f:
            f.write(guion)
        entorno = dict(os.environ, PATH=os.path.join(d, "bin") + os.pathsep + os.environ.get("PATH", ""))
        r = subprocess.run(["sh", os.path.join(d, "orden.sh")], cwd=os.path.join(d, "trabajo"), env=entorno,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        ficheros = {}
        for nombre in os.listdir(os.path.join(d, "trabajo")):
            with open(os.path.join(d, "trabajo", nombre), "rb") as f:
                ficheros[nombre] = f.read()
        return {"estado": r.returncode, "salida": r.stdout, "errores": r.stderr, "datos": ficheros.get("data.js"),
                "ficheros": ficheros}
    finally:
        shutil.rmtree(d)


def mismos_ficheros(paso, repetida, esperados, fallos):
    """The script wrote every file of the run byte for byte."""
    for nombre, texto in esperados.items():
        if repetida["ficheros"].get(nombre) != (texto if isinstance(texto, bytes) else texto.encode()):
            fallos.append("%s: el guion no escribe %s tal cual: %r" % (paso, nombre, repetida["ficheros"].get(nombre)))


def escritos_de_la_pagina(nav):
    """Every file the last run wrote, as the page's links give them."""
    nombres = nav.evalua("Array.from(document.querySelectorAll('#d-escritos a')).map((a) => a.dataset.nombre)")
    return {n: descarga(nav, "#d-escritos a[data-nombre=%s]" % js(n), clic_antes=False)[1] for n in nombres}


# Two files for the script: no newline at the end of one, many in the
# other, and a line that is the script's usual end word.
PRINCIPAL = ("\t.data\nn: .word 0\n\t.text\n\t.globl _start\n_start:\n\tdaddi r2, r0, 5\n\tsyscall\n"
             "\tjal doble\n\tdaddi r2, r0, 1\n\tsyscall\n\tdaddi r2, r0, 10\n\tsyscall")
AUXILIAR = ("; FIN_VELMORA\n; 'comillas' \"dobles\" $HOME `date` \\ ) (\n\t.text\n\t.globl doble\n"
            "doble:\n\tdadd r4, r2, r2\n\tjr r31\n\n\n")


def ficheros_y_descargas(nav, pag, a, temporal, fallos):
    # Opening from disk: a new name opens as it is; a name taken with
    # another text opens under a free name.
    disco = os.path.join(temporal, "disco")
    os.mkdir(disco)
    tomado = nav.evalua("document.querySelector('.pestana.activa').dataset.nombre")
    otro = tomado[:-2] + "_1.s"
    for nombre, texto in (("disco.s", "; del disco\r\n\t.text\r\n"), (tomado, "; otro texto\n")):
        with open(os.path.join(disco, nombre), "w", newline="") as f:
            f.write(texto)
    antes = pestanas(nav)
    nav.ficheros("#abre-fichero", [os.path.join(disco, "disco.s"), os.path.join(disco, tomado)])
    nav.espera("document.querySelectorAll('.pestana').length >= %d" % (len(antes) + 2), paso="abrir del disco")
    nuevas = pestanas(nav)[len(antes):]
    if nuevas != ["disco.s", otro] or texto_de(nav, "disco.s") != "; del disco\n\t.text\n" \
            or texto_de(nav, otro) != "; otro texto\n":
        fallos.append("abrir del disco: pestañas nuevas %r" % nuevas)
    with open(os.path.join(disco, "binario.s"), "wb") as f:
        f.write(b"\xff\xfe\x00binario")
    clic(nav, "#aviso-cierra")
    nav.ficheros("#abre-fichero", [os.path.join(disco, "binario.s"), os.path.join(disco, "disco.s")])
    nav.espera("!document.getElementById('aviso').hidden &&"
               " /^Abierto: disco\\.s \\(/.test(document.getElementById('aviso-texto').textContent)",
               paso="abrir un binario")
    dicho = nav.evalua("document.getElementById('aviso-texto').textContent")
    if "Abierto: disco.s" not in dicho or "No se abre binario.s: no es un texto (UTF-8)." not in dicho:
        fallos.append("abrir un texto y un binario a la vez: %r" % dicho)
    nav.evalua("(() => { const d = new DataTransfer(); d.items.add(new File(['; soltado\\n'], 'soltado.s'));"
               " document.getElementById('editor').dispatchEvent(new DragEvent('drop', {dataTransfer: d,"
               " bubbles: true, cancelable: true})); })()")
    nav.espera("document.querySelector('.pestana[data-nombre=\"soltado.s\"]')", paso="soltar un fichero")
    if texto_de(nav, "soltado.s") != "; soltado\n":
        fallos.append("el fichero soltado no se abre con su texto")
    texto_de(nav, "disco.s")
    if descarga(nav, "#guarda") != ("disco.s", b"; del disco\n\t.text\n"):
        fallos.append("Guardar no descarga el fichero activo: %r" % (descarga(nav, "#guarda", False),))
    # The zip, read by Python's zipfile (its CRCs checked).
    nombre, datos = descarga(nav, "#zip")
    esperado = {n: texto_de(nav, n).encode() for n in pestanas(nav)}
    esperado["entrada.txt"] = nav.evalua("document.getElementById('entrada').value").encode()
    try:
        z = zipfile.ZipFile(io.BytesIO(datos))
        if z.testzip() is not None or {n: z.read(n) for n in z.namelist()} != esperado or nombre != "velmora.zip":
            fallos.append("el zip no tiene los ficheros: %r" % z.namelist())
    except zipfile.BadZipFile as e:
        fallos.append("el zip no se lee: %s" % e)

    # Every file a run writes, against the native run's.
    fuentes = {"principal.s": PRINCIPAL, "auxiliar.s": AUXILIAR}
    nav.evalua("velmora.ficheros(%s)" % js([{"nombre": n, "texto": t, "enlazar": True} for n, t in fuentes.items()]))
    opciones = ["-p", "p", "-g", "firma.sign"]
    pag.prepara(None, None, opciones)
    u = pag.ejecuta()
    argumentos = opciones + ["-J", "-f", "principal.s", "-f", "auxiliar.s"]
    n = nativo_varios(a.velmora, fuentes, argumentos)
    compara("ficheros escritos", u, n, fallos)
    escritos = escritos_de_la_pagina(nav)
    for k in ("data.js",):
        n["escritos"].pop(k)
    if escritos.get("errores.txt") != n["errores"]:
        fallos.append("errores.txt descargado distinto de los mensajes")
    escritos.pop("errores.txt", None)
    if escritos != n["escritos"] or not {"_consola.txt", "_branch_trace.txt", "firma.sign"} <= set(escritos):
        fallos.append("ficheros escritos: la página da %r, el nativo %r" % (sorted(escritos), sorted(n["escritos"])))
    firma = n["escritos"]["firma.sign"]
    r = repite_guion(descarga(nav, "#d-orden", False)[1], a.velmora)
    compara("guion de la ejecución", u, r, fallos)
    mismos_ficheros("guion de la ejecución", r, dict(fuentes, **{"entrada.txt": ENTRADA}), fallos)

    # The signature taken back for -t: on the same machine and on another.
    ruta = os.path.join(temporal, "firma.sign")
    with open(ruta, "wb") as f:
        f.write(firma)
    nav.ficheros("#carga-firma", [ruta])
    nav.espera("document.getElementById('o-t-0').value === 'firma.sign'", paso="cargar la firma")
    for opciones in (["-p", "p", "-t", "firma.sign"], ["-p", "p", "-v", "2:2:2", "-t", "firma.sign"]):
        pag.prepara(None, None, opciones)
        u = pag.ejecuta()
        argumentos = opciones + ["-J", "-f", "principal.s", "-f", "auxiliar.s"]
        compara("-t " + " ".join(opciones), u, nativo_varios(a.velmora, dict(fuentes, **{"firma.sign": firma}),
                                                             argumentos), fallos)
        r = repite_guion(descarga(nav, "#d-orden", False)[1], a.velmora)
        compara("guion con -t", u, r, fallos)
        mismos_ficheros("guion con -t", r, dict(fuentes, **{"entrada.txt": ENTRADA, "firma.sign": firma}), fallos)


def dos_copias(nav, url, fallos):
    """Two copies of the page on one profile: each sees the other's new
    files and changes, says that another copy is open, and a change made
    in both at once keeps both texts."""
    otra = OtraPestana(nav, url)
    try:
        for pagina, nombre in ((nav, "esta"), (otra, "la otra")):
            pagina.espera("!document.getElementById('otra-copia').hidden", paso="aviso de otra copia en " + nombre)
        pantalla(nav, 360, 740)
        alto = nav.evalua("document.getElementById('otra-copia').getBoundingClientRect().height")
        pantalla(nav)
        clic(nav, "#otra-copia-cierra")
        if alto > 70 or not nav.evalua("document.getElementById('otra-copia').hidden"):
            fallos.append("aviso de otra copia: %r px de alto a 360 px; se quita: %r"
                          % (alto, nav.evalua("document.getElementById('otra-copia').hidden")))
        nav.evalua("document.getElementById('nuevo').click()")
        uno = nav.evalua("document.querySelector('.pestana.activa').dataset.nombre")
        teclea(nav, "; uno\n")
        otra.espera("document.querySelector('.pestana[data-nombre=%s]')" % js(uno), paso="fichero nuevo en la otra")
        otra.evalua("document.getElementById('nuevo').click()")
        dos = otra.evalua("document.querySelector('.pestana.activa').dataset.nombre")
        otra.llama("evalua", "(() => { const t = document.getElementById('texto'); t.focus();"
                   " document.execCommand('insertText', false, '; dos\\n'); })()")
        nav.espera("document.querySelector('.pestana[data-nombre=%s]')" % js(dos), paso="fichero de la otra")
        if uno == dos or texto_de(nav, dos) != "; dos\n" or texto_de(nav, uno) != "; uno\n":
            fallos.append("dos copias: los ficheros nuevos no se juntan (%s, %s)" % (uno, dos))
        # A change in one reaches the other.
        texto_de(nav, dos)
        teclea(nav, "; más\n")
        otra.espera("(() => { const p = Array.from(document.querySelectorAll('.pestana')).find((x) => x.dataset.nombre === %s);"
                    " p.querySelector('.nombre').click(); return document.getElementById('texto').value === '; dos\\n; más\\n'; })()"
                    % js(dos), paso="un cambio llega a la otra copia")
        # Both changed the same file at once: the record of the other copy
        # wins (more changes) or loses (fewer); no text is lost either way.
        for copia, gana in (("zzzz", True), ("0000", False)):
            texto_de(nav, uno)
            teclea(nav, "; ronda %s\n" % copia)
            propio = nav.evalua("document.getElementById('texto').value")
            r = nav.evalua("""(() => {
              const clave = Object.keys(localStorage).find((k) => k.startsWith('velmora-pagina:f:') &&
                JSON.parse(localStorage.getItem(k)).nombre === %s);
              const l = JSON.parse(localStorage.getItem(clave));
              const ajeno = JSON.stringify(Object.assign({}, l, {texto: '; ajeno %s\\n', copia: %s,
                                                                 padre: [l.version - 1, 'x']}));
              localStorage.setItem(clave, ajeno);
              window.dispatchEvent(new StorageEvent('storage', {key: clave, newValue: ajeno, storageArea: localStorage}));
              return JSON.parse(localStorage.getItem(clave)).texto;
            })()""" % (js(uno), copia, js(copia)))
            visto = nav.evalua("document.getElementById('texto').value")
            if gana:
                guardado = [p for p in pestanas(nav) if p.startswith(uno[:-2] + "_")]
                if visto != "; ajeno zzzz\n" or not guardado or texto_de(nav, guardado[-1]) != propio:
                    fallos.append("dos copias a la vez, gana la otra: se ve %r, pestañas %r" % (visto, pestanas(nav)))
            elif visto != propio or r != propio:
                fallos.append("dos copias a la vez, gana esta: se ve %r, guardado %r" % (visto, r))
    finally:
        otra.cierra()
    nav.espera("document.getElementById('otra-copia').hidden", paso="la otra copia se cerró")


def compartir(nav, pag, a, url, fallos):
    """A shared link carries the linked files, the options and the input;
    opened, they come in new tabs and the student's own stay as they were."""
    compartidos = [{"nombre": "a.s", "texto": PRINCIPAL, "enlazar": True},
                   {"nombre": "b.s", "texto": AUXILIAR, "enlazar": True}]
    nav.evalua("velmora.ficheros(%s)" % js(compartidos))
    pag.prepara(None, None, ["-v", "2:2:2"], entrada="21\n")
    enlace = nav.evalua("velmora.comparte()")
    if not enlace.startswith(url + "#comparte="):
        fallos.append("enlace compartido: %r" % enlace[:80])
        return
    if nav.evalua("document.getElementById('compartido-local').hidden"):
        fallos.append("un enlace hecho desde file:// no avisa de que solo sirve en este ordenador")
    for roto, motivo in (("AAAA", "los datos comprimidos están cortados o dañados"), ("%%%", "no es texto en base64"),
                         (base64.urlsafe_b64encode(zlib.compress(b"[1]")).decode().rstrip("="), "no trae ficheros")):
        nav.abre("about:blank")
        nav.abre(url + "#comparte=" + roto)
        nav.evalua("velmora.compartido()")
        dicho = nav.evalua("document.getElementById('aviso-texto').textContent")
        if dicho != "El enlace compartido está incompleto o dañado: no se abre nada (%s)." % motivo:
            fallos.append("enlace dañado %s: %r" % (roto, dicho))
    # The fragment read without the page: base64url of zlib's deflate of the JSON.
    datos = enlace.split("#comparte=", 1)[1]
    try:
        leido = json.loads(zlib.decompress(base64.urlsafe_b64decode(datos + "=" * (-len(datos) % 4))))
        if leido != {"ficheros": [{"nombre": f["nombre"], "texto": f["texto"]} for f in compartidos],
                     "opciones": "-v 2:2:2", "entrada": "21\n"}:
            fallos.append("el enlace no lleva lo compartido: %r" % leido)
    except (ValueError, zlib.error) as e:
        fallos.append("el enlace no se lee con zlib: %s" % e)
    propios = [{"nombre": "a.s", "texto": "; mío\n"}, {"nombre": "c.s", "texto": "; otro\n"}]
    nav.evalua("velmora.ficheros(%s)" % js(propios))
    pag.prepara(None, None, ["-p", "2h"], entrada="mía\n")
    nav.abre("about:blank")
    nav.abre(enlace)
    nav.evalua("velmora.compartido()")
    r = nav.evalua("[location.hash, document.getElementById('opciones').value, document.getElementById('entrada').value,"
                   " document.getElementById('orden-prevista').textContent]")
    if r != ["", "-p 2h", "mía\n", "velmora -p 2h -J -f a_1.s -f b.s"]:
        fallos.append("al abrir el enlace: %r" % r)
    if [texto_de(nav, n) for n in ("a.s", "c.s", "a_1.s", "b.s")] != \
            [propios[0]["texto"], propios[1]["texto"], compartidos[0]["texto"], compartidos[1]["texto"]]:
        fallos.append("al abrir el enlace, pestañas %r" % pestanas(nav))
    clic(nav, "#aviso-deshacer")  # "Usar sus opciones y su entrada"
    r = nav.evalua("[document.getElementById('opciones').value, document.getElementById('entrada').value]")
    if r != ["-v 2:2:2", "21\n"]:
        fallos.append("las opciones y la entrada del enlace no se usan: %r" % r)
    u = pag.ejecuta()
    compara("ejecución del enlace", u, nativo_varios(a.velmora, {"a_1.s": compartidos[0]["texto"], "b.s": compartidos[1]["texto"]},
                                                     ["-v", "2:2:2", "-J", "-f", "a_1.s", "-f", "b.s"], "21\n"), fallos)
    clic(nav, "#aviso-deshacer")  # back to the student's own
    r = nav.evalua("[document.getElementById('opciones').value, document.getElementById('entrada').value]")
    if r != ["-p 2h", "mía\n"]:
        fallos.append("Deshacer no devuelve las opciones y la entrada propias: %r" % r)


def estado_antiguo(nav, url, fallos):
    """What an earlier page saved (one record for everything) opens as it was."""
    antiguo = {"ficheros": [{"nombre": "viejo.s", "texto": "; viejo\n"}, {"nombre": "otro.s", "texto": "; otro\n"}],
               "activo": 1, "opciones": "-p 2h", "entrada": "7\n"}
    nav.abre("about:blank")
    nav.abre(url)
    nav.evalua("localStorage.clear(); localStorage.setItem('velmora-pagina', %s)" % js(json.dumps(antiguo)))
    nav.abre("about:blank")
    nav.abre(url)
    r = nav.evalua("[document.getElementById('texto').value, document.getElementById('opciones').value,"
                   " document.getElementById('entrada').value, localStorage.getItem('velmora-pagina')]")
    if pestanas(nav) != ["viejo.s", "otro.s"] or r != ["; otro\n", "-p 2h", "7\n", None] \
            or texto_de(nav, "viejo.s") != "; viejo\n":
        fallos.append("lo guardado por una página anterior: pestañas %r, %r" % (pestanas(nav), r))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--velmora", required=True)
    p.add_argument("--pagina", required=True)
    p.add_argument("--ejemplos", required=True)
    p.add_argument("--cifras", action="store_true")
    p.add_argument("--axe", default=AXE, help="axe.min.js de axe-core (scripts/install-deps.sh test lo instala)")
    p.add_argument("--capturas", help="carpeta donde dejar las capturas del móvil y de la pantalla ancha")
    p.add_argument("--rapido", action="store_true", help="sin las ejecuciones de cada ejemplo en cada máquina")
    a = p.parse_args()
    a.velmora = os.path.abspath(a.velmora)
    if not os.path.exists(cdp.CHROMIUM):
        print("Chromium no está instalado")
        return 77
    if not os.path.exists(a.pagina):
        print("No existe %s: constrúyala con make web" % a.pagina)
        return 1
    ejemplos = sorted(f for f in os.listdir(a.ejemplos) if f.endswith(".s"))
    fallos = []
    if os.path.getsize(a.pagina) > 500 * 1000:
        fallos.append("la página ocupa %d bytes: el README dice menos de medio mega" % os.path.getsize(a.pagina))
    perfil = tempfile.mkdtemp(prefix="velmora-perfil-")
    registro = open(os.path.join(perfil, "chromium.log"), "w")
    nav = cdp.Navegador(perfil, registro, barras=True)
    paso = "abrir la página"
    url = "file://" + os.path.abspath(a.pagina)
    capturas = a.capturas or os.path.join(perfil, "capturas")
    os.makedirs(capturas, exist_ok=True)
    inicio = time.monotonic()
    try:
        nav.abre(url)
        pag = Pagina(nav)

        paso = "primera visita"
        primera_visita(nav, pag, a, fallos)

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

        paso = "un ejemplo no pisa una pestaña"
        ejemplos_sin_pisar(nav, a, fallos)
        paso = "renombrar"
        renombrar(nav, fallos)
        paso = "renombrar con Intro"
        renombrar_con_intro(nav, fallos)
        paso = "deshacer varios cierres"
        deshacer_cierres(nav, fallos)
        paso = "números de línea con barra horizontal"
        numeros_alineados(nav, pag, a, fallos)
        paso = "error al final de una línea"
        error_al_final_de_linea(nav, pag, a, fallos)
        paso = "firmas fuera de la carpeta"
        firmas_fuera(nav, pag, fallos)
        paso = "enlace pegado en la página abierta"
        enlace_en_pagina_abierta(nav, pag, fallos)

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
        if a.rapido:
            casos = casos[:1]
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
        compara("la orden descargada", u, repite_guion(descarga(nav, "#d-orden", False)[1], a.velmora), fallos)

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
            if marcadas != [[str(LINEA_ERRONEA), m.group(2)]]:
                fallos.append("error de ensamblado: marcado %r, esperado la línea %s con %r"
                              % (marcadas, LINEA_ERRONEA, m.group(2)))
            mensaje = nav.evalua("document.getElementById('error-ensamblador').textContent")
            if mensaje != "erroneo.s, línea %s: %s" % (LINEA_ERRONEA, m.group(2)):
                fallos.append("error de ensamblado bajo el editor: %r" % mensaje)
            paso = "accesibilidad tras el error"
            elige_ejemplo(nav, "suma.s")
            accesibilidad(nav, a.axe, fallos)
            texto_de(nav, "erroneo.s")
            paso = "marcas, avisos y visor tras el error"
            marcas_y_avisos(nav, pag, a, LINEA_ERRONEA, fallos)

        paso = "progreso de una máquina lenta"
        progreso_por_tiempo(nav, pag, MAQUINA_LENTA, fallos)
        nav.evalua("document.getElementById('detiene').click()")
        nav.espera("!document.getElementById('ejecuta').disabled", plazo=5, paso="detener la máquina lenta")

        paso = "Detener"
        progreso_por_tiempo(nav, pag, ["-s", "-C", "1000000000"], fallos)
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
        pag.siguiente()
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
        if nav.evalua("document.getElementById('texto').value") != HABLADOR:
            fallos.append("el texto del editor no sobrevive a recargar la página")
        if nav.evalua("document.getElementById('opciones').value") != linea or linea != "-s -C 1000000000":
            fallos.append("la línea de opciones no sobrevive a recargar la página: %r" % linea)

        paso = "ficheros y descargas"
        ficheros_y_descargas(nav, pag, a, perfil, fallos)
        paso = "dos copias de la página"
        dos_copias(nav, url, fallos)
        paso = "compartir por enlace"
        compartir(nav, pag, a, url, fallos)
        paso = "lo guardado por una página anterior"
        estado_antiguo(nav, url, fallos)
        paso = "móvil"
        prueba_movil(nav, url, capturas, fallos)
        paso = "teclado"
        teclado(nav, url, fallos)
        paso = "visor en el móvil"
        visor_en_movil(nav, pag, a, url, perfil, fallos)
        paso = "consola primero"
        consola_primero(nav, pag, a, url, fallos)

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
    print("%d ejemplos, %d fallos, %.0f s" % (len(ejemplos), len(fallos), time.monotonic() - inicio))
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
