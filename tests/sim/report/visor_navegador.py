#!/usr/bin/env python3
"""The data.js viewer (sim/report/visor.html) in headless Chromium.

For every example program, on the default machine and on a 4-way -M one:
velmora writes data.js (-J) and the HTML pages of the same run; the viewer,
served over HTTP and opened with ?datos=, must show in every cycle the same
register, reorder-buffer, station and buffer cells as estado%03u.html; a
walk forward with the keyboard to the end and back to cycle 0 must show at
every cycle what the forward walk showed. Then: a file cut in the middle,
a file that is not JSON, a foreign JSON file and an empty one, opened with
the file field, give their messages; a missing ?datos= file too; hovering a
tag highlights the reorder-buffer entry it names.

Also measured (printed, not asserted): loading a 16-way -M run of 100
cycles, and a jump from cycle 100 to cycle 1.

  visor_navegador.py --velmora BIN --visor PAGE --ejemplos DIR [--captura PNG]
Exit status 77 when Chromium is not installed."""
import argparse
import functools
import json
import http.server
import os
import re
import resource
import time
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

MAQUINAS = {"base": [], "m4": ["-v", "4:4:4", "-M"]}
AQUI = os.path.dirname(os.path.abspath(__file__))

# A walk through every cycle, with the viewer's own keys, fingerprinting
# every cell (text, classes) and every chronogram row (shown or not).
HUELLAS = r"""
(() => {
  const celdas = Array.from(document.querySelectorAll('[id^="v-"]'));
  const filas = Array.from(document.querySelectorAll('#t-crono tbody tr'));
  const huella = () => {
    let h = 2166136261, n = 0;
    const mezcla = (s) => {
      for (let i = 0; i < s.length; i++) { h ^= s.charCodeAt(i); h = Math.imul(h, 16777619) >>> 0; }
      n += s.length;
    };
    for (const el of celdas) mezcla(el.id + el.textContent + el.className + '|');
    for (const tr of filas) mezcla(tr.hidden ? 'o' : 'v');
    return h + ':' + n;
  };
  const tecla = (key) => document.dispatchEvent(new KeyboardEvent('keydown', {key: key, bubbles: true}));
  const fallos = [], ida = [];
  tecla('Home');
  if (visor.ciclo() !== 0) fallos.push('Inicio no lleva al ciclo 0');
  ida.push(huella());
  while (visor.ciclo() < visor.ultimo()) {
    const antes = visor.ciclo();
    tecla('ArrowRight');
    if (visor.ciclo() !== antes + 1) { fallos.push('→ en el ciclo ' + antes); break; }
    ida.push(huella());
  }
  tecla('End');
  for (let n = visor.ultimo(); n >= 0; n--) {
    if (visor.ciclo() !== n) { fallos.push('← no llega al ciclo ' + n); break; }
    if (huella() !== ida[n]) fallos.push('ciclo ' + n + ': hacia atrás no es lo mismo que hacia delante');
    tecla('ArrowLeft');
  }
  // Jumps from anywhere land on the same state.
  for (const [de, a] of [[visor.ultimo(), 1], [3, visor.ultimo() - 2], [0, 17], [25, 12]]) {
    if (a < 0 || a > visor.ultimo()) continue;
    visor.ir_a(de); visor.ir_a(a);
    if (huella() !== ida[a]) fallos.push('salto ' + de + '→' + a + ' distinto del paso a paso');
  }
  return {ciclos: ida.length, fallos: fallos};
})()
"""

# Hovering the first waiting operand of a station must highlight the
# reorder-buffer entry it names; a changed cell shows its earlier content.
DEPENDENCIAS = r"""
(() => {
  const sobre = (el) => el.dispatchEvent(new MouseEvent('mouseover', {bubbles: true, clientX: 50, clientY: 50}));
  for (let n = 1; n <= visor.ultimo(); n++) {
    visor.ir_a(n);
    for (const td of document.querySelectorAll('#t-rs td.etiqueta, #t-tl td.etiqueta, #t-te td.etiqueta')) {
      if (!/q[jk]/.test(td.id) || !td.textContent.trim()) continue;
      const tag = Number(td.textContent.replace('#', ''));
      sobre(td);
      const fila = document.getElementById('f-rob-' + tag);
      const info = document.getElementById('info');
      const r = {ciclo: n, celda: td.id, tag: tag, marcada: !!fila && fila.classList.contains('marcado'),
                 info: info.hidden ? '' : info.textContent, antes: ''};
      const cambiada = document.querySelector('#t-rob td.cambiado, #t-rs td.cambiado');
      if (cambiada) { sobre(cambiada); r.antes = info.hidden ? '' : info.textContent; }
      return r;
    }
  }
  return null;
})()
"""


DIBUJADO = "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))"


def ejecuta(orden, carpeta):
    os.makedirs(carpeta, exist_ok=True)
    with open(os.path.join(carpeta, "salida.txt"), "wb") as f:
        r = subprocess.run(orden, cwd=carpeta, stdin=subprocess.DEVNULL, stdout=f,
                           stderr=subprocess.STDOUT, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("%s terminó con %d en %s" % (" ".join(orden), r.returncode, carpeta))


class Silencioso(http.server.SimpleHTTPRequestHandler):
    disable_nagle_algorithm = True  # else every page waits for a delayed ACK

    def log_message(self, *args):
        pass


def sirve(carpeta):
    manejador = functools.partial(Silencioso, directory=carpeta)
    servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), manejador)
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    return servidor, "http://127.0.0.1:%d" % servidor.server_address[1]


def abre_visor(nav, url):
    nav.abre(url)
    nav.espera("window.visor && (visor.ultimo() >= 0 || !document.getElementById('mensaje').hidden)",
               paso="cargar " + url)
    return nav.evalua("document.getElementById('mensaje').hidden ? '' : "
                      "document.getElementById('mensaje').textContent")


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--velmora", required=True)
    a.add_argument("--visor", required=True)
    a.add_argument("--ejemplos", required=True)
    a.add_argument("--captura")
    a.add_argument("--casos", default="", help="only the cases matching this expression")
    op = a.parse_args()
    if not os.path.exists(cdp.CHROMIUM):
        print("chromium no está instalado (%s)" % cdp.CHROMIUM)
        return 77
    velmora = os.path.abspath(op.velmora)
    op.ejemplos = os.path.abspath(op.ejemplos)
    ejemplos = sorted(os.path.join(op.ejemplos, f) for f in os.listdir(op.ejemplos)
                      if f.endswith(".s"))
    fallos = []
    tmp = tempfile.mkdtemp(prefix="visor_")
    try:
        shutil.copy(op.visor, os.path.join(tmp, "visor.html"))
        casos = []
        for programa in ejemplos:
            nombre = os.path.splitext(os.path.basename(programa))[0]
            for maquina, opciones in MAQUINAS.items():
                caso = "%s-%s" % (nombre, maquina)
                # -x adds the memory of every cycle, the labels and the commit slots.
                ejecuta([velmora, "-J", "-x"] + opciones + ["-f", programa], os.path.join(tmp, "json-" + caso))
                ejecuta([velmora] + opciones + ["-f", programa], os.path.join(tmp, "html-" + caso))
                if re.search(op.casos, caso):
                    casos.append(caso)
        ejecuta([velmora, "-J", "-v", "16:16:16", "-M", "-f",
                 os.path.join(op.ejemplos, "bucle_enteros.s")], os.path.join(tmp, "m16"))
        # A window of cycles: the file's cycles are 0 and 120 to 126.
        ejecuta([velmora, "-J", "-x", "-v", "2:1:2", "-i", "120:125", "-f",
                 os.path.join(op.ejemplos, "bucle_enteros.s")], os.path.join(tmp, "ventana"))
        datos = open(os.path.join(tmp, "json-suma-base", "data.js"), encoding="utf-8").read()
        malos = {"cortado.js": datos[:len(datos) // 2], "texto.js": "Esto no es JSON.\n",
                 "ajeno.js": '{"nombre": "otra cosa", "valores": [1, 2]}\n', "vacio.js": ""}
        # Mark-up and huge rows from the file must stay text and be ignored.
        hostil = {"info": {"file": "<img src=x onerror=window.mal=1>"},
                  "structures": [{"id": "rob", "label": "<b onclick=x>ROB</b>", "type": "table",
                                  "layout": "vertical", "size": 2,
                                  "fields": [{"id": 'x" onmouseover="window.mal=1', "label": "X"},
                                             {"id": "instruc", "label": "I"}]},
                                 {"id": "crono", "label": "C", "type": "crono", "layout": "xy",
                                  "size": 0, "fields": [{"id": "pc", "label": "PC"}]}],
                  "cycles": [{"cycle": 0, "values": [
                      {"id": 'rob-x" onmouseover="window.mal=1-0', "value": "a"},
                      {"id": "rob-instruc-1", "value": '<font color="red">add</font><img src=x onerror=window.mal=1>'},
                      {"id": "rob-instruc-99999999", "value": "lejos"},
                      {"id": "crono-99999-1", "value": "IF"}]}]}
        malos["hostil.js"] = json.dumps(hostil)
        for f, t in malos.items():
            with open(os.path.join(tmp, f), "w", encoding="utf-8") as s:
                s.write(t)

        hijos = resource.getrusage(resource.RUSAGE_CHILDREN)
        print("CPU de velmora: %.1f s" % (hijos.ru_utime + hijos.ru_stime))
        servidor, raiz = sirve(tmp)
        registro = open(os.path.join(tmp, "chromium.txt"), "wb")
        nav = cdp.Navegador(os.path.join(tmp, "perfil"), registro)
        try:
            codigo_cruce = open(os.path.join(AQUI, "visor_cruce.js"), encoding="utf-8").read()
            total = 0
            for caso in casos:
                msg = abre_visor(nav, "%s/visor.html?datos=json-%s/data.js" % (raiz, caso))
                if msg:
                    fallos.append("%s: el visor dice: %s" % (caso, msg))
                    continue
                t0 = time.monotonic()
                r = nav.evalua(codigo_cruce + "\ncruce('html-%s', true)" % caso, plazo=120)
                total += r["comparadas"]
                # Pages are written for cycles 1 to 99; the data file's cycle
                # 100 holds chronogram marks only.
                faltan = [p for p in r["sin_pagina"] if p != "estado100.html"]
                if faltan or r["sin_celda"] or r["comparadas"] == 0:
                    fallos.append("%s: %d páginas que faltan (%s), %d celdas sin par, %d comparadas"
                                  % (caso, len(faltan), " ".join(faltan[:3]),
                                     r["sin_celda"], r["comparadas"]))
                for f in r["fallos"]:
                    fallos.append("%s ciclo %d %s: visor %r, html %r (%d celdas así)"
                                  % (caso, f["ciclo"], f["celda"], f["visor"], f["html"],
                                     r["grupos"][re.sub(r"-\d+$", "", f["celda"])]))
                t1 = time.monotonic()
                # The walk on every program on the default machine, and on the
                # 4-way one for the program that fills the most tables.
                if caso.endswith("-base") or caso == "copia_memoria-m4":
                    h = nav.evalua(HUELLAS, plazo=120)
                    if h["ciclos"] < 2:
                        fallos.append("%s: el recorrido vio %d ciclos" % (caso, h["ciclos"]))
                    for f in h["fallos"][:5]:
                        fallos.append("%s: %s" % (caso, f))
                t2 = time.monotonic()
                print("%-32s %3d ciclos, %6d celdas comparadas, %d diferencias (%.1f s + %.1f s)"
                      % (caso, r["ciclos"], r["comparadas"], sum(r["grupos"].values()), t1 - t0, t2 - t1))
            print("celdas comparadas en total: %d" % total)

            # The real keys, on the last case loaded.
            nav.evalua("visor.ir_a(0)")
            for tecla, codigo, mayus, esperado in (("ArrowRight", 39, False, "1"),
                                                   ("ArrowRight", 39, True, "6"),
                                                   ("PageDown", 34, False, "16"),
                                                   ("ArrowLeft", 37, False, "15"),
                                                   ("End", 35, False, "visor.ultimo()"),
                                                   ("PageUp", 33, False, "visor.ultimo() - 10"),
                                                   ("Home", 36, False, "0")):
                nav.tecla(tecla, codigo, mayus)
                if not nav.evalua("visor.ciclo() === Math.max(0, Math.min(visor.ultimo(), %s))" % esperado):
                    fallos.append("la tecla %s%s no lleva al ciclo %s (está en %s)"
                                  % ("Mayús+" if mayus else "", tecla, esperado, nav.evalua("visor.ciclo()")))

            # The last cycle of a long run has chronogram marks only, and says so.
            abre_visor(nav, "%s/visor.html?datos=json-llamada_funcion-base/data.js" % raiz)
            if nav.evalua("visor.ultimo()") == 100:
                nav.evalua("visor.ir_a(100)")
                if "solo del cronograma" not in nav.evalua("document.getElementById('titulo-ciclo').textContent"):
                    fallos.append("el ciclo 100, sin tablas, no lo dice")
            # Nor do the -x records of that cycle hide it: its commit slots
            # are there, its data memory is not (the registers are not).
            copia = json.load(open(os.path.join(tmp, "json-copia_memoria-base", "data.js"), encoding="utf-8"))
            ultimo = copia["cycles"][-1]
            if ultimo["cycle"] != 100 or "commit" not in ultimo or "memory" in ultimo:
                fallos.append("copia_memoria -J -x: el ciclo %s trae %s" % (ultimo["cycle"], sorted(ultimo)))
            abre_visor(nav, "%s/visor.html?datos=json-copia_memoria-base/data.js&ciclo=100" % raiz)
            if "solo del cronograma" not in nav.evalua("document.getElementById('titulo-ciclo').textContent"):
                fallos.append("copia_memoria -J -x, ciclo 100: no dice que no trae las tablas")

            # Following a dependence.
            abre_visor(nav, "%s/visor.html?datos=json-bucle_double-base/data.js" % raiz)
            d = nav.evalua(DEPENDENCIAS)
            if not d:
                fallos.append("bucle_double: ninguna estación espera un operando")
            else:
                if not d["marcada"]:
                    fallos.append("ciclo %d, %s: la entrada %d del ROB no se resalta"
                                  % (d["ciclo"], d["celda"], d["tag"]))
                if "Espera a #%d" % d["tag"] not in d["info"]:
                    fallos.append("ciclo %d, %s: la ayuda no dice a qué espera: %r"
                                  % (d["ciclo"], d["celda"], d["info"]))
                if "Antes:" not in d["antes"]:
                    fallos.append("ciclo %d: una celda cambiada no muestra su contenido anterior: %r"
                                  % (d["ciclo"], d["antes"]))

            # -x: the strip of commit slots under the chronogram, one cell per
            # cycle and way, coloured and explained on hover by its cause.
            datos_x = json.load(open(os.path.join(tmp, "json-bucle_double-base", "data.js"), encoding="utf-8"))
            perdidos = sum(1 for c in datos_x["cycles"][1:] for x in c.get("commit", []) if x)
            causas = {c["key"]: c for c in datos_x["causes"]}
            primera = next((c["cycle"], x) for c in datos_x["cycles"][1:] for x in c.get("commit", []) if x)
            abre_visor(nav, "%s/visor.html?datos=json-bucle_double-base/data.js&ciclo=7" % raiz)
            if nav.evalua("visor.ciclo()") != 7:
                fallos.append("?ciclo=7 abre en el ciclo %s" % nav.evalua("visor.ciclo()"))
            vistos = nav.evalua("document.querySelectorAll('#t-crono td.slot.perdido').length")
            if vistos != perdidos or perdidos == 0:
                fallos.append("franja de confirmación: %d huecos perdidos dibujados, %d en el fichero"
                              % (vistos, perdidos))
            info = nav.evalua("""(() => {
                const td = document.querySelector('#t-crono td.slot[data-ciclo="%d"][data-via="0"]');
                if (!td) return {texto: '', color: ''};
                td.dispatchEvent(new MouseEvent('mouseover', {bubbles: true, clientX: 40, clientY: 40}));
                const i = document.getElementById('info');
                return {texto: i.hidden ? '' : i.textContent, color: td.style.backgroundColor};
              })()""" % primera[0])
            esperado = "Ciclo %d, vía de confirmación 1: hueco perdido: %s" % (primera[0], causas[primera[1]]["label"])
            if info["texto"] != esperado:
                fallos.append("franja: la ayuda dice %r, se esperaba %r" % (info["texto"], esperado))
            def rgb(color):
                return "rgb(%d, %d, %d)" % tuple(int(color[i:i + 2], 16) for i in (1, 3, 5))
            if info["color"] != rgb(causas[primera[1]]["color"]):
                fallos.append("franja: color %r, se esperaba %r" % (info["color"], rgb(causas[primera[1]]["color"])))
            # A retired slot has the colour of the key "retiradas", which
            # differs clearly from every cause's (the FP add's above all).
            retirado = nav.evalua("""(() => {
                const td = document.querySelector('#t-crono td.slot.retirado');
                return td ? getComputedStyle(td).backgroundColor : '';
              })()""")
            if retirado != rgb(causas["retiradas"]["color"]):
                fallos.append("franja: una vía que confirma tiene el color %r, no el de retiradas" % retirado)
            def distancia(a, b):
                return sum((int(a[i:i + 2], 16) - int(b[i:i + 2], 16)) ** 2 for i in (1, 3, 5)) ** 0.5
            for clave, c in causas.items():
                if clave != "retiradas" and distancia(c["color"], causas["retiradas"]["color"]) < 100:
                    fallos.append("franja: %s tiene un color demasiado cercano al de retiradas" % clave)

            # A window of cycles: the viewer steps through the file's cycles
            # and names them by number; ?ciclo= takes a cycle number.
            msg = abre_visor(nav, "%s/visor.html?datos=ventana/data.js&ciclo=122" % raiz)
            v = nav.evalua("""({ultimo: visor.ultimo(), numero: visor.numero(),
                 cabecera: document.getElementById('k-1') && document.getElementById('k-1').textContent,
                 titulo: document.getElementById('titulo-ciclo').textContent,
                 filas: document.querySelectorAll('#t-crono tbody tr:not([hidden]):not(.franja)').length,
                 vias: document.querySelectorAll('#t-crono tr.franja').length})""")
            if msg or v["ultimo"] != 7 or v["numero"] != 122 or v["cabecera"] != "120" or \
               v["titulo"] != "Estado al final del ciclo 122" or v["filas"] == 0 or v["vias"] != 2:
                fallos.append("ventana -i 120:125: %r %r" % (msg, v))

            # Files that are not a whole data.js, through the file field.
            for fichero, texto in (("cortado.js", "está incompleto"), ("texto.js", "no es JSON"),
                                   ("ajeno.js", "no es un data.js de velmora"), ("vacio.js", "está vacío"),
                                   ("json-suma-base/data.js", "")):
                nav.abre(raiz + "/visor.html")
                nav.ficheros("#fichero", [os.path.join(tmp, fichero)])
                nav.espera("visor.ultimo() >= 0 || !document.getElementById('mensaje').hidden",
                           paso="abrir " + fichero)
                msg = nav.evalua("document.getElementById('mensaje').hidden ? '' : "
                                 "document.getElementById('mensaje').textContent")
                if (texto and texto not in msg) or (not texto and msg):
                    fallos.append("%s: mensaje %r, se esperaba %r" % (fichero, msg, texto or "ninguno"))
            if abre_visor(nav, raiz + "/visor.html?datos=hostil.js") or \
               nav.evalua("visor.ultimo()") != 0 or \
               nav.evalua("!!(window.mal || document.querySelector('#contenido img, [onmouseover], [onclick]'))") or \
               nav.evalua("document.querySelectorAll('#t-rob tbody tr').length") != 2 or \
               nav.evalua("document.querySelector('#t-rob font') === null") or \
               "2 registros" not in nav.evalua("document.getElementById('aviso').textContent"):
                fallos.append("hostil.js: el marcado del fichero llega a la página o las filas "
                              "desmesuradas se dibujan")
            # A file dropped on the page.
            nav.abre(raiz + "/visor.html")
            nav.evalua("""(() => {
                const dt = new DataTransfer();
                dt.items.add(new File(['{"structures": [], "cycles": [{"cycle": 0, "values": []}], '],
                                      'soltado.js'));
                document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true}));
              })()""")
            nav.espera("!document.getElementById('mensaje').hidden", paso="soltar un fichero")
            msg = nav.evalua("document.getElementById('mensaje').textContent")
            if "soltado.js está incompleto" not in msg:
                fallos.append("fichero soltado en la página: mensaje %r" % msg)
            msg = abre_visor(nav, raiz + "/visor.html?datos=no-existe/data.js")
            if "No se pudo obtener no-existe/data.js" not in msg:
                fallos.append("?datos= de un fichero que no existe: mensaje %r" % msg)

            # Figures: a 16-way -M run of 100 cycles. Wall time as the page
            # sees it, and the main thread's CPU time, which does not depend
            # on what else the machine is running.
            nav.orden("Performance.enable", timeDomain="threadTicks")

            def cpu():
                m = nav.orden("Performance.getMetrics")["metrics"]
                return next(x["value"] for x in m if x["name"] == "TaskDuration") * 1000

            cargas, saltos, cpu_cargas, cpu_saltos = [], [], [], []
            for _ in range(3):
                msg = abre_visor(nav, raiz + "/visor.html?datos=m16/data.js")
                if msg:
                    fallos.append("m16: " + msg)
                    break
                cpu_cargas.append(cpu())
                cargas.append(nav.evalua("visor.carga_ms"))
                # From the call to the second frame after it: drawn.
                nav.evalua("visor.ir_a(100), " + DIBUJADO)
                c0 = cpu()
                saltos.append(nav.evalua("(async () => { const t = performance.now(); visor.ir_a(1); "
                                         "await " + DIBUJADO + "; return performance.now() - t; })()"))
                cpu_saltos.append(cpu() - c0)
            if cargas:
                tam = os.path.getsize(os.path.join(tmp, "m16", "data.js"))
                med = lambda v: "%s (mediana %.0f)" % (" ".join("%.0f" % x for x in v), statistics.median(v))
                print("MEDIDA 16 vías -M, %d ciclos, data.js de %.1f MB: carga %s ms, CPU %s ms; "
                      "salto 100→1 %s ms, CPU %s ms"
                      % (nav.evalua("visor.ultimo()"), tam / 1e6, med(cargas), med(cpu_cargas),
                         med(saltos), med(cpu_saltos)))

            if op.captura:
                abre_visor(nav, raiz + "/visor.html?datos=json-bucle_double-base/data.js")
                nav.evalua("""(() => {
                    visor.ir_a(12);
                    const td = Array.from(document.querySelectorAll('#t-rs td.etiqueta'))
                                    .find((t) => /q[jk]/.test(t.id) && t.textContent.trim());
                    if (td) {
                      const r = td.getBoundingClientRect();
                      td.scrollIntoView({block: 'nearest'});
                      td.dispatchEvent(new MouseEvent('mouseover', {bubbles: true,
                        clientX: r.left + 4, clientY: r.top + 4}));
                    }
                  })()""")
                nav.captura(op.captura)
                print("captura: " + op.captura)
            print("CPU de Chromium: %.1f s" % nav.cpu())
            for e in nav.excepciones[:5]:
                fallos.append("excepción en la página: %s" % e)
        finally:
            nav.cierra()
            servidor.shutdown()
            registro.close()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    propia = resource.getrusage(resource.RUSAGE_SELF)
    print("CPU de este guion y su servidor: %.1f s" % (propia.ru_utime + propia.ru_stime))
    for f in fallos[:60]:
        print("FALLO " + f)
    print("%d fallos" % len(fallos))
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
