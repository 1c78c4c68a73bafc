// The Web Worker of velmora.html: one run per worker. It follows the
// simulator's module (crea_velmora) in the same script. The page sends
// {modulo, ficheros: [{nombre, texto}], argumentos: [...], entrada}, where
// modulo is the wasm the page compiled once (so a run starts without
// compiling, and code the engine optimised in one run serves the next) and
// texto is a string or bytes (a signature file for -t). The worker answers
// {tipo: 'progreso', ciclo} while the run goes on (the module reports by
// time) and one {tipo: 'fin', estado, salida, errores, datos, escritos} at
// the end: the bytes of standard output and error and of data.js, as
// Uint8Array, every file of the folder the run wrote ({name: bytes},
// the three above included), and fin_de_linea (an assembly error was found
// on a newline: its message names the line after the one to mark); or
// {tipo: 'fallo', texto} when the module itself stops (out of memory).
// Stop is the page ending the worker: nothing here needs to watch for it.
'use strict';

const CARPETA = '/trabajo';
const SIN_MEMORIA = 'velmora: La ejecución necesita más memoria de la que tiene la página (512 MB): detenida';
const interno = (motivo) => 'velmora: La ejecución se detuvo por un error interno (' + motivo + ')';

self.velmora_progreso = (ciclo) => self.postMessage({tipo: 'progreso', ciclo: ciclo});

function lee(FS, nombre) {
  try {
    return FS.readFile(CARPETA + '/' + nombre);
  } catch (e) {
    return null;
  }
}

self.onmessage = (ev) => {
  const orden = ev.data;
  let modulo = null;
  let avisado = false;
  const fallo = (texto) => {
    if (avisado) return;
    avisado = true;
    self.postMessage({tipo: 'fallo', texto: texto});
  };
  const sin_memoria = (t) => /memory|memoria|OOM|Cannot enlarge/i.test(String(t));
  crea_velmora({
    thisProgram: 'velmora',
    instantiateWasm: (importaciones, recibe) => {
      WebAssembly.instantiate(orden.modulo, importaciones).then(
        (instancia) => recibe(instancia, orden.modulo),
        (e) => fallo('velmora: No se pudo iniciar el simulador (' + (e && e.message ? e.message : e) + ')'));
      return {};
    },
    print: () => {},
    printErr: () => {},
    onAbort: (motivo) => fallo(sin_memoria(motivo) ? SIN_MEMORIA : interno(motivo)),
  }).then((m) => {
    modulo = m;
    const FS = m.FS;
    FS.mkdir(CARPETA);
    for (const f of orden.ficheros) FS.writeFile(CARPETA + '/' + f.nombre, f.texto);
    FS.writeFile(CARPETA + '/entrada.txt', orden.entrada || '');
    FS.chdir(CARPETA);
    self.postMessage({tipo: 'inicio'});
    let estado;
    try {
      estado = m.callMain(orden.argumentos);
    } catch (e) {
      if (e && e.name === 'ExitStatus') estado = e.status;
      else {
        const motivo = e && e.message ? e.message : e;
        fallo(sin_memoria(motivo) ? SIN_MEMORIA : interno(motivo));
        return;
      }
    }
    if (avisado) return;
    // What the run wrote: every file but the ones given to it.
    const dados = new Set(orden.ficheros.map((f) => f.nombre).concat(['entrada.txt']));
    const escritos = {};
    for (const nombre of FS.readdir(CARPETA)) {
      if (nombre === '.' || nombre === '..' || dados.has(nombre)) continue;
      const b = lee(FS, nombre);
      if (b) escritos[nombre] = b;
    }
    const salida = escritos['salida.txt'] || new Uint8Array(0);
    const errores = escritos['errores.txt'] || new Uint8Array(0);
    const datos = escritos['data.js'] || null;
    // One buffer per file: the three above are entries of escritos.
    self.postMessage({tipo: 'fin', estado: estado, salida: salida, errores: errores, datos: datos,
                      escritos: escritos, fin_de_linea: !!self.velmora_error_fin_linea},
                     Object.values(escritos).map((b) => b.buffer));
  }, (e) => fallo('velmora: No se pudo iniciar el simulador (' + (e && e.message ? e.message : e) + ')'));
};
