"""Headless Chromium driven through the DevTools protocol on a pipe
(--remote-debugging-pipe: JSON messages ended by a NUL byte on fds 3 and 4),
so the tests need nothing beyond python3 and the Debian chromium.

Every wait is bounded; a failed step raises with the step's name."""
import base64
import fcntl
import json
import os
import queue
import subprocess
import threading
import time

CHROMIUM = "/usr/bin/chromium"
OPCIONES = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-proxy-server", "--hide-scrollbars", "--remote-debugging-pipe"]


class ErrorNavegador(Exception):
    pass


def _alto(fd):
    """A copy of fd numbered above the two the child expects."""
    n = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return n


class Navegador:
    def __init__(self, perfil, registro, ancho=1366, alto=768, barras=False):
        """barras: the scrollbars drawn and taking their room, as a desktop user sees them."""
        a_hijo_r, a_hijo_w = (_alto(f) for f in os.pipe())
        de_hijo_r, de_hijo_w = (_alto(f) for f in os.pipe())

        def en_hijo():
            os.dup2(a_hijo_r, 3)   # dup2 leaves the copies inheritable
            os.dup2(de_hijo_w, 4)

        self.proceso = subprocess.Popen(
            [CHROMIUM] + [o for o in OPCIONES if not (barras and o == "--hide-scrollbars")] +
            ["--user-data-dir=" + perfil,
                                     "--window-size=%d,%d" % (ancho, alto), "about:blank"],
            stdin=subprocess.DEVNULL, stdout=registro, stderr=registro,
            close_fds=False, preexec_fn=en_hijo)
        os.close(a_hijo_r)
        os.close(de_hijo_w)
        self.salida = os.fdopen(a_hijo_w, "wb", buffering=0)
        self.entrada = os.fdopen(de_hijo_r, "rb", buffering=0)
        self.siguiente = 0
        self.respuestas = {}
        self.eventos = queue.Queue()
        self.excepciones = []  # uncaught JavaScript exceptions of the page
        self.cond = threading.Condition()
        self.lector = threading.Thread(target=self._lee, daemon=True)
        self.lector.start()
        self.sesion = None
        destinos = self.orden("Target.getTargets")["targetInfos"]
        pagina = next(t for t in destinos if t["type"] == "page")
        self.sesion = self.orden("Target.attachToTarget", targetId=pagina["targetId"],
                                 flatten=True)["sessionId"]
        self.orden("Page.enable")
        self.orden("Runtime.enable")
        self.orden("Emulation.setDeviceMetricsOverride", width=ancho, height=alto,
                   deviceScaleFactor=1, mobile=False)

    def _lee(self):
        resto = b""
        while True:
            trozo = self.entrada.read(1 << 16)
            if not trozo:
                with self.cond:
                    self.respuestas[None] = "cerrado"
                    self.cond.notify_all()
                return
            resto += trozo
            while b"\0" in resto:
                mensaje, resto = resto.split(b"\0", 1)
                m = json.loads(mensaje)
                if "id" in m:
                    with self.cond:
                        self.respuestas[m["id"]] = m
                        self.cond.notify_all()
                else:
                    if m.get("method") == "Runtime.exceptionThrown":
                        d = m["params"]["exceptionDetails"]
                        self.excepciones.append(d.get("exception", {}).get("description") or d.get("text"))
                    self.eventos.put(m)

    def orden(self, metodo, plazo=60, **parametros):
        self.siguiente += 1
        n = self.siguiente
        m = {"id": n, "method": metodo, "params": parametros}
        if self.sesion and not metodo.startswith("Target."):
            m["sessionId"] = self.sesion
        self.salida.write(json.dumps(m).encode() + b"\0")
        fin = time.monotonic() + plazo
        with self.cond:
            while n not in self.respuestas:
                if None in self.respuestas:
                    raise ErrorNavegador("%s: el navegador terminó" % metodo)
                if not self.cond.wait(max(0.0, fin - time.monotonic())):
                    raise ErrorNavegador("%s: sin respuesta en %d s" % (metodo, plazo))
            r = self.respuestas.pop(n)
        if "error" in r:
            raise ErrorNavegador("%s: %s" % (metodo, r["error"]))
        return r.get("result", {})

    def evalua(self, expresion, plazo=60):
        """The value of a JavaScript expression (promises awaited)."""
        r = self.orden("Runtime.evaluate", plazo=plazo, expression=expresion,
                       awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            texto = d.get("exception", {}).get("description") or d.get("text")
            raise ErrorNavegador("evaluación: %s" % texto)
        return r["result"].get("value")

    def abre(self, url, plazo=30):
        """Loads url and waits for its load event."""
        while not self.eventos.empty():
            self.eventos.get_nowait()
        r = self.orden("Page.navigate", url=url)
        if r.get("errorText"):
            raise ErrorNavegador("abrir %s: %s" % (url, r["errorText"]))
        fin = time.monotonic() + plazo
        while True:
            try:
                e = self.eventos.get(timeout=max(0.01, fin - time.monotonic()))
            except queue.Empty:
                raise ErrorNavegador("abrir %s: sin evento load en %d s" % (url, plazo))
            if e.get("method") == "Page.loadEventFired":
                return

    def espera(self, condicion, plazo=30, paso="condición"):
        """Polls a JavaScript condition until it is true."""
        fin = time.monotonic() + plazo
        while not self.evalua("!!(%s)" % condicion):
            if time.monotonic() > fin:
                raise ErrorNavegador("%s: no se cumplió en %d s" % (paso, plazo))
            time.sleep(0.02)

    def tecla(self, tecla, codigo, mayus=False):
        mods = 8 if mayus else 0
        for tipo in ("rawKeyDown", "keyUp"):
            self.orden("Input.dispatchKeyEvent", type=tipo, key=tecla, code=tecla,
                       windowsVirtualKeyCode=codigo, modifiers=mods)

    def pulsa(self, tecla, codigo, texto="", mayus=False):
        """A key pressed and released as a keyboard does it: keydown, the
        keypress of its text and the default actions, keyup."""
        mods = 8 if mayus else 0
        self.orden("Input.dispatchKeyEvent", type="keyDown", key=tecla, code=tecla, text=texto,
                   windowsVirtualKeyCode=codigo, modifiers=mods)
        self.orden("Input.dispatchKeyEvent", type="keyUp", key=tecla, code=tecla,
                   windowsVirtualKeyCode=codigo, modifiers=mods)

    def ficheros(self, selector, rutas):
        raiz = self.orden("DOM.getDocument")["root"]["nodeId"]
        nodo = self.orden("DOM.querySelector", nodeId=raiz, selector=selector)["nodeId"]
        self.orden("DOM.setFileInputFiles", nodeId=nodo, files=rutas)

    def captura(self, ruta):
        datos = self.orden("Page.captureScreenshot", format="png")["data"]
        with open(ruta, "wb") as f:
            f.write(base64.b64decode(datos))

    def cpu(self):
        """CPU seconds used so far by the browser and its live descendants."""
        padres, tiempos = {}, {}
        reloj = os.sysconf("SC_CLK_TCK")
        for n in os.listdir("/proc"):
            if not n.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % n) as f:
                    campos = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            padres[int(n)] = int(campos[1])
            tiempos[int(n)] = (int(campos[11]) + int(campos[12]) + int(campos[13]) + int(campos[14])) / reloj
        total = 0.0
        for pid in tiempos:
            p = pid
            while p in padres and p != self.proceso.pid:
                p = padres[p]
            if p == self.proceso.pid:
                total += tiempos[pid]
        return total

    def cierra(self):
        try:
            self.orden("Browser.close", plazo=5)
        except ErrorNavegador:
            pass
        try:
            self.proceso.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proceso.kill()
            self.proceso.wait()
