// Runs inside the viewer page. For every cycle the viewer holds, compares
// the text of every register, reorder-buffer, station and buffer cell the
// viewer shows with the same cell of estado%03u.html of an HTML run of the
// same program and machine (fetched from `carpeta`, parsed by the browser).
//
// The pages are cut into tables, rows and cells by their mark-up (the
// writer's own: no nesting among the bordered tables) rather than through
// DOMParser, which costs ten times more; cell texts are decoded as a
// browser would (tags dropped, character references resolved).
//
// With a file of -J -x, the data memory too: every item the state page's
// memory tables show, at its address (bytes evened out: hexadecimal and
// character on the page, decimal in the file), and every label with its
// colour, row by row of 8 bytes (the viewer's rows).
//
// The two reports spell a few things differently by design, and only
// those are evened out before comparing: blanks (&nbsp;), the busy and
// completed words ("sí"/"SÍ" against "SI"), reorder-buffer tags ("3", "#3"
// against "#&nbsp;3"), and the outcome of jr/jalr in the reorder buffer,
// where the data file adds the target ("Acierto,0x0040" against "Acierto").
async function cruce(carpeta, con_memoria) {
  const CAMPOS = {
    'Cod': 'id', 'Ocup.': 'busy', 'Op': 'op', 'Q1': 'qj', 'V1': 'vj', 'Q2': 'qk', 'V2': 'vk',
    'rob': 'rob', 'Resultado': 'result', 'Estado': 'state', 'Desp(etiq)': 'desp',
    'Direc.': 'addr', 'Confirm.': 'confirm', 'Instrucción': 'instruc', 'Complet.': 'completed',
    'Destino': 'dest', 'Valor': 'value', 'Pred.': 'pred', 'Exc.': 'excep', 'PC': 'pc',
  };
  const ETIQUETAS = {qj: 1, qk: 1, rob: 1};
  const PALABRAS = {'sí': 'SI', 'SÍ': 'SI', 'no': 'NO'};
  const limpia = (t) => (t || '').replace(/\u00a0/g, ' ').replace(/\s+/g, ' ').trim();
  // Differences are grouped by table and field: a few examples of each.
  const decodificador = document.createElement('textarea');
  const referencias = {nbsp: '\u00a0', amp: '&', lt: '<', gt: '>', quot: '"'};
  const texto_html = (t) => t.replace(/<[^>]*>/g, '').replace(/&(#?\w+);/g, (todo, n) => {
    if (referencias[n] === undefined) {
      decodificador.innerHTML = todo;
      referencias[n] = decodificador.value;
    }
    return referencias[n];
  });
  const tablas_de = (pagina) => pagina.split('<table border="1"').slice(1).map((t) =>
    (t.split('</table>')[0].match(/<tr[^>]*>[\s\S]*?<\/tr>/g) || []).map((f) =>
      (f.match(/<td[^>]*>[\s\S]*?<\/td>/g) || []).map((c) =>
        texto_html(c.replace(/^<td[^>]*>/, '').replace(/<\/td>$/, '')))));
  const r = {comparadas: 0, fallos: [], grupos: {}, ciclos: 0, sin_pagina: [], sin_celda: 0};
  const celda = (id) => {
    const el = document.getElementById('v-' + id);
    return el ? limpia(el.textContent) : null;
  };
  const compara = (n, id, campo, html) => {
    let v = celda(id);
    if (v === null) { r.sin_celda++; return; }
    let h = limpia(html);
    if (PALABRAS[v] !== undefined) v = PALABRAS[v];
    if (ETIQUETAS[campo]) { v = v.replace(/[#\s]/g, ''); h = h.replace(/[#\s]/g, ''); }
    if (id.startsWith('rob-value-') && /^(Acierto|Fallo)$/.test(h) && v.startsWith(h + ','))
      v = h;
    r.comparadas++;
    if (v === h) return;
    const grupo = id.replace(/-\d+$/, '');
    r.grupos[grupo] = (r.grupos[grupo] || 0) + 1;
    if (r.grupos[grupo] <= 3) r.fallos.push({ciclo: n, celda: id, visor: v, html: h});
  };
  // Memory of a state page: item text by address, and the labels of each
  // 8-byte row as [name, colour], in address order.
  const memoria_html = (pagina) => {
    const datos = new Map(), etiquetas = new Map();
    for (const t of pagina.split('<table border="1"').slice(1)) {
      const cuerpo = t.split('</table>')[0];
      if (!/<td>Dir<\/td>/.test(cuerpo)) continue;
      for (const f of cuerpo.match(/<tr[^>]*>[\s\S]*?<\/tr>/g) || []) {
        const celdas = f.match(/<td[^>]*>[\s\S]*?<\/td>/g) || [];
        const m = /<font color="([^"]*)">0x([0-9a-f]+)(?:&nbsp;([^<]*))?<\/font>/.exec(celdas[0] || '');
        if (!m) continue;
        const dir = parseInt(m[2], 16);
        const fila = dir - dir % 8;
        if (m[3] !== undefined) {
          if (!etiquetas.has(fila)) etiquetas.set(fila, []);
          etiquetas.get(fila).push(texto_html(m[3]) + ' ' + m[1]);
        }
        let col = 0;
        for (const c of celdas.slice(1)) {
          const texto = limpia(texto_html(c.replace(/^<td[^>]*>/, '').replace(/<\/td>$/, '')));
          if (texto) datos.set(dir + col, texto);
          col += Number((/colspan="(\d+)"/.exec(c) || [0, 1])[1]);
        }
      }
    }
    return {datos: datos, etiquetas: etiquetas};
  };
  // The same from the viewer's memory tables.
  const memoria_visor = () => {
    const datos = new Map(), etiquetas = new Map();
    for (const el of document.querySelectorAll('[id^="v-m"][id*="-addr-"]')) {
      const fila = parseInt((/0x([0-9a-f]+)/.exec(el.textContent) || [0, 'x'])[1], 16);
      if (!(fila >= 0)) continue;
      const nombres = Array.from(el.querySelectorAll('font')).map((f) =>
        limpia(f.textContent) + ' ' + f.getAttribute('color'));
      if (nombres.length) etiquetas.set(fila, nombres);
      const celda_datos = document.getElementById(el.id.replace('-addr-', '-data-'));
      for (const s of celda_datos ? celda_datos.querySelectorAll('span') : []) {
        const estilo = s.getAttribute('style') || '';
        const i = Number((/grid-column:\s*(\d+)/.exec(estilo) || [0, 0])[1]) - 1;
        let texto = limpia(s.textContent);
        // A byte: the page writes it in hexadecimal, with its character
        // when printable; the data file in decimal.
        if (/span 1\b/.test(estilo) && /^-?\d+$/.test(texto)) {
          const b = (Number(texto) & 0xff);
          const c = String.fromCharCode(b);
          texto = b.toString(16).toUpperCase() + (b > 32 && b < 127 ? ' ' + c : '');
        }
        if (i >= 0 && texto) datos.set(fila + i, texto);
      }
    }
    return {datos: datos, etiquetas: etiquetas};
  };
  const compara_mapas = (n, grupo, html, visor) => {
    for (const clave of new Set([...html.keys(), ...visor.keys()])) {
      const h = html.has(clave) ? String(html.get(clave)) : '(nada)';
      const v = visor.has(clave) ? String(visor.get(clave)) : '(nada)';
      r.comparadas++;
      if (h === v) continue;
      r.grupos[grupo] = (r.grupos[grupo] || 0) + 1;
      if (r.grupos[grupo] <= 3)
        r.fallos.push({ciclo: n, celda: grupo + '-' + clave, visor: v, html: h});
    }
  };

  // Station rows of the viewer by their code name (INT1, ADD2, LB1...).
  const filas = {};
  for (const t of ['rs', 'tl', 'te'])
    for (let i = 0; celda(t + '-id-' + i) !== null; i++) filas[celda(t + '-id-' + i)] = [t, i];

  // All pages first: the walk below then never yields to the browser,
  // which would lay the whole viewer out again between two cycles.
  const textos = await Promise.all(Array.from({length: visor.ultimo()}, (_, i) =>
    fetch(carpeta + '/estado' + String(i + 1).padStart(3, '0') + '.html')
      .then((resp) => (resp.ok ? resp.text() : null))));
  for (let n = 1; n <= visor.ultimo(); n++) {
    const nombre = 'estado' + String(n).padStart(3, '0') + '.html';
    if (textos[n - 1] === null) { r.sin_pagina.push(nombre); continue; }
    visor.ir_a(n);
    r.ciclos++;
    if (con_memoria) {
      const mh = memoria_html(textos[n - 1]), mv = memoria_visor();
      compara_mapas(n, 'memoria', mh.datos, mv.datos);
      compara_mapas(n, 'etiquetas', mh.etiquetas, mv.etiquetas);
    }
    for (const filas_html of tablas_de(textos[n - 1])) {
      if (!filas_html.length) continue;
      const cab = filas_html[0].map(limpia);
      if (cab[1] === 'F0' || /^R0\b/.test(cab[1] || '')) {
        const t = cab[1] === 'F0' ? 'rfp' : 'rint';
        for (const f of filas_html.slice(1)) {
          const campo = limpia(f[0]) === 'rob' ? 'rob' : 'value';
          for (let i = 1; i < f.length; i++) compara(n, t + '-' + campo + '-' + (i - 1), campo, f[i]);
        }
      } else if (cab.includes('Instrucción')) {
        filas_html.slice(1).forEach((f, i) => {
          cab.forEach((nombre_col, j) => {
            const campo = CAMPOS[nombre_col];
            if (campo && j < f.length) compara(n, 'rob-' + campo + '-' + i, campo, f[j]);
          });
        });
      } else if (cab[0] === 'Cod' && cab.includes('Q1')) {
        for (const f of filas_html.slice(1)) {
          const cod = limpia(f[0]);
          const dest = filas[cod];
          if (!dest) {
            r.grupos[cod] = (r.grupos[cod] || 0) + 1;
            r.fallos.push({ciclo: n, celda: cod, visor: '(no está)', html: cod});
            continue;
          }
          cab.forEach((nombre_col, j) => {
            const campo = CAMPOS[nombre_col];
            const id = dest[0] + '-' + campo + '-' + dest[1];
            // The store buffers of the data file have no rob column.
            if (campo && j < f.length && !(dest[0] === 'te' && campo === 'rob'))
              compara(n, id, campo, f[j]);
          });
        }
      }
    }
  }
  return r;
}
