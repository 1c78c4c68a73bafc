// HTML report: the page set of a run. "index.html" before the first cycle;
// for every visualised cycle the chronogram, state and predictor pages;
// "final.html" after the last one. With -j every page becomes one key of a
// JavaScript object inside "index.htm" instead of a file of its own. This
// unit writes the frame every page shares, the chronogram and the index and
// final pages; the state and predictor pages are presentacion-html-estado.
//
// Invariants: one page is open at a time, from abre_pagina to
// cierra_pagina; every text that comes from the user (file names, labels,
// data bytes) goes through escapa_html; while the per-cycle pages are
// written every state cell goes through the signatures, and the text
// printed is the one they return.
#include "presentacion-html.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fatal.h"
#include "celdas.h"
#include "ficheros.h"
#include "explica.h"
#include "firma.h"
#include "html-marco.h"
#include "memoria.h"
#include "programa.h"
#include "salida.h"
#include "simbolos.h"

using namespace marco_html;

std::array<fila_crono_t, FILAS_CRONO> crono;
int32_t primera_instruccion = 1;
uint32_t primer_ciclo = 1;
int32_t maxima_columna_visible = COLUMNAS_MINIMAS;

namespace {
// Pages are written for the cycles of the window (visible_desde to
// visible_hasta) only. The chronogram store is kept from cycle 1, so the
// window's first page shows the instructions already in flight; past the
// window it is never shown again and is no longer kept.
bool hay_pagina(int64_t ciclo) { return ciclo >= visible_desde && ciclo <= visible_hasta; }

constexpr const char *SEPARADOR = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n";
FILE *f_merge = nullptr;       // -j: "index.htm", open for the whole run
char *texto_pagina = nullptr;  // -j: the page, written to memory first
size_t largo_pagina = 0;
char nombre_pagina[32];
char buffer_pagina[1 << 18];   // one page open at a time
char campo[256];               // cell name handed to the signatures
std::string marcada;           // a cell that differs from the signatures
}  // namespace

namespace marco_html {
FILE *f_salida = nullptr;
bool firmando = false;
char valor[512];
uint32_t ciclo_marcas = 0;
std::vector<int32_t> buscadas;
std::vector<reorder_t> confirmadas;
}  // namespace marco_html

// ================================================================ texts

char *texto_direccion_html(char *buf, size_t n, int64_t dir) {
    char hex[32];
    const char *t = texto_direccion(hex, sizeof hex, dir);
    std::snprintf(buf, n, "%s", t == hex ? hex : escapa_html(t).c_str());
    return buf;
}

const char *color_etiqueta_memdatos(int64_t dir) {
    static const char *const colores[] = {"#0000c0", "#c00000", "#008000", "#a000a0",
                                          "#c06000", "#008080", "#606000", "#6060ff"};
    if (!mmem || dir_a_region(mmem, dir) != REGION_DATOS) return "black";
    // The labels lie sorted by address: the one at or below `dir` gives
    // the colour, by its rank among the data labels.
    int rango = -1;
    for (const simbolo_t *s = programa.ts; s; s = s->sig)
        if (s->region == REGION_DATOS && s->valor <= dir) rango++;
    return rango < 0 ? "black" : colores[rango % 8];
}

// ================================================================ pages

// A template literal of the single file holds the page unchanged: the
// characters that would end or interpolate it are escaped, and so are
// the sequences that would end the script element around it.
static void escribe_literal(const char *t, size_t largo) {
    size_t inicio = 0;
    for (size_t i = 0; i < largo; i++) {
        const char *sustituto = nullptr;
        char c = t[i];
        if (c == '`') sustituto = "\\`";
        else if (c == '\\') sustituto = "\\\\";
        else if (c == '$' && i + 1 < largo && t[i + 1] == '{') sustituto = "\\$";
        else if (c == '<' && i + 1 < largo && t[i + 1] == '!') sustituto = "\\x3C";
        else if (c == '<' && i + 1 < largo && t[i + 1] == '/') sustituto = "<\\";
        if (!sustituto) continue;
        std::fwrite(t + inicio, 1, i - inicio, f_merge);
        std::fputs(sustituto, f_merge);
        inicio = i + 1;
    }
    std::fwrite(t + inicio, 1, largo - inicio, f_merge);
}

static const char *const PREAMBULO_MERGE =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "<head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
    "<title>HTML merge</title>\n"
    "<script type=\"text/javascript\">\n"
    "var files={";

// The page named in the address's fragment (or the index) is written into
// the frame; a click on a link to a page of the object loads that page;
// the window's title follows the page shown.
static const char *const GUION_MERGE =
    "function get_iframedoc(iframe) {\n"
    "  if (iframe.contentDocument) return iframe.contentDocument;\n"
    "  return iframe.contentWindow.document;\n"
    "}\n"
    "function load_file(name) {\n"
    "  if (!Object.prototype.hasOwnProperty.call(files, name)) return false;\n"
    "  var doc = get_iframedoc(document.getElementById('pagina'));\n"
    "  doc.open();\n"
    "  doc.write(files[name]);\n"
    "  doc.close();\n"
    "  doc.addEventListener('click', check_anchor_click, false);\n"
    "  document.title = doc.title;\n"
    "  return true;\n"
    "}\n"
    "function check_anchor_click(e) {\n"
    "  var a = e.target;\n"
    "  while (a) {\n"
    "    if (a.tagName) {\n"
    "      if (a.tagName.toLowerCase() == 'a') break;\n"
    "    }\n"
    "    a = a.parentNode;\n"
    "  }\n"
    "  if (!a) return;\n"
    "  var name = a.getAttribute('href');\n"
    "  if (!name) return;\n"
    "  if (/^[a-z]+[0-9]*[.]html$/.test(name)) {\n"
    "    e.preventDefault();\n"
    "    if (!Object.prototype.hasOwnProperty.call(files, name)) return;\n"
    "    if (window.location.hash == '#' + name) load_file(name);\n"
    "    else window.location.hash = name;\n"
    "  }\n"
    "}\n"
    "function page_from_hash() {\n"
    "  var name = decodeURIComponent(window.location.hash.substring(1));\n"
    "  if (!load_file(name)) load_file('index.html');\n"
    "}\n"
    "function init_page() {\n"
    "  page_from_hash();\n"
    "  window.onhashchange = page_from_hash;\n"
    "}\n"
    "</script>\n"
    "</head>\n"
    "<body style=\"margin:0; overflow:hidden\" onload=\"init_page()\">\n"
    "<iframe id=\"pagina\" style=\"position:absolute; top:0; left:0; width:100%; "
    "height:100%; border:0\"></iframe>\n"
    "</body>\n"
    "</html>\n";

static void cierra_merge(const char *fin_objeto);

// A stage that stops the run leaves a complete single file behind.
static void cierra_merge_al_terminar() {
    if (f_merge) cierra_merge("};\n");
}

static void abre_merge() {
    char nombre[32];
    std::snprintf(nombre, sizeof nombre, "%s", FICHERO_MERGE);
    if (f_merge) std::fclose(f_merge);  // a trace-recording run left it open
    f_merge = abre_salida(nombre, "w");
    if (!f_merge) error_fatal("Error creando %s\n", nombre);
    al_terminar(cierra_merge_al_terminar);
    std::fputs(PREAMBULO_MERGE, f_merge);
}

// Ends the object and appends the loader: the single file is complete.
static void cierra_merge(const char *fin_objeto) {
    std::fputs(fin_objeto, f_merge);
    std::fputs(GUION_MERGE, f_merge);
    FILE *f = f_merge;
    f_merge = nullptr;
    if (std::ferror(f) | std::fclose(f)) error_fatal("Error escribiendo %s\n", FICHERO_MERGE);
}

static void abre_pagina(const char *patron, uint32_t ciclo) {
    std::snprintf(nombre_pagina, sizeof nombre_pagina, patron, ciclo);
    FILE *f = html_merge ? open_memstream(&texto_pagina, &largo_pagina)
                         : abre_salida(nombre_pagina, "w");
    if (!f) error_fatal("Error creando %s\n", nombre_pagina);
    if (!html_merge) std::setvbuf(f, buffer_pagina, _IOFBF, sizeof buffer_pagina);
    f_salida = f;
}

// `fin` closes the value of the page's key in the single file.
void marco_html::cierra_pagina(const char *fin) {
    FILE *f = f_salida;
    f_salida = nullptr;
    bool error = std::ferror(f) != 0;
    error |= std::fclose(f) != 0;
    if (!html_merge) {
        if (error) error_fatal("Error escribiendo %s\n", nombre_pagina);
        return;
    }
    if (error || !f_merge) error_fatal("Error escribiendo %s\n", FICHERO_MERGE);
    std::fprintf(f_merge, "'%s':`", nombre_pagina);
    escribe_literal(texto_pagina, largo_pagina);
    std::fputs(fin, f_merge);
    std::free(texto_pagina);
    texto_pagina = nullptr;
}

void marco_html::pie_pagina() { std::fputs("<address>Zorbel</address>\n</body></html>\n", f_salida); }

// The first difference with the signature file stops the run once the
// page that shows it is complete.
void marco_html::comprueba_firma() {
    if (!error_firma) return;
    if (html_merge && f_merge) cierra_merge("};\n");  // keep the pages readable
    std::fprintf(stderr,
                 "ERROR. Existen diferencias entre la ejecución actual y el fichero de firmas.\n"
                 "Analice el fichero de estado 'estado%03u.html'\n",
                 Ciclo);
    termina(1);
}

// ---------------------------------------------------------------- frame

struct clase_pagina_t {
    const char *patron;
    const char *enlace;
    const char *deshabilitado;
};
constexpr std::array<clase_pagina_t, 3> clases_pagina{{
    {PATRON_ESTADO, "<a href=\"estado%03u.html\">Estado</a>\n",
     "<!a href=\"estado%03u.html\">Estado<!/a>\n"},
    {PATRON_CRONO, "<a href=\"crono%03u.html\">Crono</a>\n",
     "<!a href=\"crono%03u.html\">Crono<!/a>\n"},
    {PATRON_PREDICTOR, "<a href=\"predictor%03u.html\">BTB</a>\n",
     "<!a href=\"predictor%03u.html\">BTB<!/a>\n"},
}};

struct paso_t {
    int delta;
    const char *enlace;  // format with the page name
    const char *texto;   // when there is no such page
};
constexpr std::array<paso_t, 6> pasos{{
    {-10, "<a href=\"%s\">[-10]</a>&nbsp;\n", "[-10]&nbsp;\n"},
    {-5, "<a href=\"%s\">[-5]</a>&nbsp;\n", "[-5]&nbsp;\n"},
    {-1, "<a href=\"%s\">[-1]</a>&nbsp;\n", "[-1]\n"},
    {1, "<a href=\"%s\">[+1]</a>\n", "[+1]&nbsp;\n"},
    {5, "<a href=\"%s\">[+5]</a>\n", "[+5]&nbsp;\n"},
    {10, "<a href=\"%s\">[+10]</a>\n", "[+10]&nbsp;\n"},
}};

static void programa_y_ciclo(bool con_ciclo) {
    std::fprintf(f_salida, "<tt><b>Programa: %s</b></tt>\n", escapa_html(nombre_fich).c_str());
    if (con_ciclo) std::fprintf(f_salida, "<b>Ciclo: %u</b>\n", Ciclo);
    std::fputs("<br>\n", f_salida);
}

// Body start and navigation bar of a per-cycle page.
static void imprime_marco(tipo_pagina tipo) {
    std::fputs("<body bgcolor=\"white\">\n", f_salida);
    std::fputs("<a href=\"index.html\">INICIO</a>&nbsp;\n", f_salida);
    std::fputs("<a href=\"final.html\">FINAL</a>&nbsp;\n", f_salida);
    char nombre[32];
    for (const paso_t &p : pasos) {
        int64_t ciclo = int64_t{Ciclo} + p.delta;
        // Pages past the last visualised cycle are never written.
        bool existe = p.delta < 0 ? hay_pagina(ciclo) : !final && hay_pagina(ciclo);
        if (existe) {
            std::snprintf(nombre, sizeof nombre, clases_pagina[tipo].patron,
                          static_cast<uint32_t>(ciclo));
            std::fprintf(f_salida, p.enlace, nombre);
        } else {
            std::fputs(p.texto, f_salida);
        }
    }
    for (int t : {PAGINA_ESTADO, PAGINA_CRONO, PAGINA_PREDICTOR})
        std::fprintf(f_salida, t == tipo ? clases_pagina[t].deshabilitado : clases_pagina[t].enlace,
                     Ciclo);
    std::fputs(SEPARADOR, f_salida);
    programa_y_ciclo(true);
}

// Opens the page of kind `tipo` for the current cycle: title, the rest of
// the head (`cabeza`) and the navigation bar.
void marco_html::abre_pagina_ciclo(tipo_pagina tipo, const char *titulo, const char *cabeza) {
    abre_pagina(clases_pagina[tipo].patron, Ciclo);
    std::fprintf(f_salida, "<html><head><title>%s: %s. Ciclo %u</title>", titulo,
                 escapa_html(nombre_fich).c_str(), Ciclo);
    std::fputs(cabeza, f_salida);
    imprime_marco(tipo);
}

// ---------------------------------------------------------------- cells

// A state cell: on per-cycle pages its text goes through the signatures
// under the name prefijo+indice+sufijo (built only when they are active).
const char *marco_html::texto_celda(const char *prefijo, int64_t indice, const char *sufijo,
                               const char *texto) {
    if (!*texto) texto = VACIO;
    if (!firmando || !firma_activa()) return texto;
    std::snprintf(campo, sizeof campo, "%s%" PRId64 "%s", prefijo, indice, sufijo);
    const char *grabado = firma_celda(campo, texto);
    if (!grabado) return texto;
    marcada = marca_diferencia(texto, grabado);
    return marcada.c_str();
}

// "<td%s>%s</td>" in pieces: a state page has a cell per field of every
// station and entry, and formatting each through fprintf would cost more
// than the simulation of the cycle.
void marco_html::td(const char *atributos, const char *prefijo, int64_t indice, const char *sufijo,
               const char *texto) {
    const char *t = texto_celda(prefijo, indice, sufijo, texto);
    FILE *f = f_salida;
    fputs_unlocked("<td", f);
    fputs_unlocked(atributos, f);
    putc_unlocked('>', f);
    fputs_unlocked(t, f);
    fputs_unlocked("</td>", f);
}

void marco_html::fila_cabecera(std::initializer_list<const char *> columnas) {
    std::fputs("<tr bgcolor=\"#ccddff\">", f_salida);
    for (const char *c : columnas) std::fprintf(f_salida, "<td>%s</td>", c);
    std::fputs("</tr>\n", f_salida);
}

// Tables of the per-cycle pages start a record in the signatures.
void marco_html::nueva_tabla(const char *tabla) {
    if (firmando) firma_nueva_tabla(tabla);
}

const char *marco_html::etiqueta_rob(char *buf, size_t n, int32_t rob) {
    if (rob == MARCA_NULA) return VACIO;
    std::snprintf(buf, n, "#&nbsp;%d", rob);
    return buf;
}

// ================================================================ chronogram

void reinicia_crono() {
    for (fila_crono_t &f : crono) {
        f.PC = -1;
        f.texto[0] = '\0';
        for (auto &c : f.celda) c[0] = '\0';
    }
    primera_instruccion = 1;
    primer_ciclo = 1;
    maxima_columna_visible = COLUMNAS_MINIMAS;
    ciclo_marcas = 0;
    buscadas.clear();
    confirmadas.clear();
}

// Row `origen`, its cells moved `i` columns to the left, into row `destino`.
static void copia_fila(fila_crono_t &destino, const fila_crono_t &origen, int i) {
    if (&destino != &origen) {
        destino.PC = origen.PC;
        std::strcpy(destino.texto, origen.texto);
    }
    for (int j = 0; j < COLUMNAS_CRONO; j++) {
        if (j + i < COLUMNAS_CRONO)
            std::strcpy(destino.celda[j].data(), origen.celda[j + i].data());
        else
            destino.celda[j][0] = '\0';
    }
}

// The window is full: it moves down one instruction, and left to the
// first mark of the new first row.
static void baja_ventana() {
    int i = 1;
    for (int j = 0; j < COLUMNAS_CRONO; j++)
        if (crono[1].celda[j][0]) {
            i = j;
            break;
        }
    for (int k = 0; k + 1 < FILAS_CRONO; k++) copia_fila(crono[k], crono[k + 1], i);
    fila_crono_t &ultima = crono[FILAS_CRONO - 1];
    ultima.PC = -1;
    ultima.texto[0] = '\0';
    for (auto &c : ultima.celda) c[0] = '\0';
    primera_instruccion += 1;
    primer_ciclo += static_cast<uint32_t>(i);
    maxima_columna_visible -= i;
}

static bool crono_visible() { return f_depuracion && Ciclo <= visible_hasta; }

[[gnu::noinline]] static void init_instruc_visible(int64_t PC, int32_t orden) {
    if (int64_t{orden} == int64_t{primera_instruccion} + FILAS_CRONO) baja_ventana();
    int64_t fila = int64_t{orden} - primera_instruccion;
    if (fila < 0 || fila >= FILAS_CRONO) return;
    crono[fila].PC = PC;
    imprime_instruccion_color(crono[fila].texto, sizeof crono[fila].texto, PC, 1);
}

// Past the last page only the test remains: these run for every stage of
// every instruction.
void init_instruc_html(int64_t PC, int32_t orden) {
    if (crono_visible()) init_instruc_visible(PC, orden);
}

// Marks the predictor page reports.
static void anota_marca(const char *texto, int32_t orden) {
    if (ciclo_marcas != Ciclo) {
        ciclo_marcas = Ciclo;
        buscadas.clear();
        confirmadas.clear();
    }
    if (!std::strcmp(texto, "IF")) {
        buscadas.push_back(orden);
    } else if (!std::strcmp(texto, "C") && RB_cab >= 0 && RB_cab < MAX_REORDER &&
               RB[RB_cab].orden == orden) {
        confirmadas.push_back(RB[RB_cab]);  // commit may free and reuse it this cycle
    }
}

[[gnu::noinline]] static void muestra_fase_visible(const char *texto, int32_t orden,
                                                   int32_t resaltado) {
    anota_marca(texto, orden);
    // A cycle without marks may leave the window more than one column
    // behind: it catches up before the mark is placed.
    while (Ciclo >= primer_ciclo + COLUMNAS_CRONO) {
        for (fila_crono_t &f : crono) copia_fila(f, f, 1);
        primer_ciclo += 1;
    }
    int64_t fila = int64_t{orden} - primera_instruccion;
    int64_t columna = int64_t{Ciclo} - primer_ciclo;
    if (fila < 0 || columna < 0 || fila >= FILAS_CRONO || columna >= COLUMNAS_CRONO) return;
    char *celda = crono[fila].celda[columna].data();
    if (resaltado)
        std::snprintf(celda, TAM_CELDA_CRONO, "<font color='red'>%s</font>", texto);
    else
        std::snprintf(celda, TAM_CELDA_CRONO, "%s", texto);
    maxima_columna_visible = std::max(maxima_columna_visible, static_cast<int32_t>(columna + 1));
}

void muestra_fase_html(const char *texto, int32_t orden, int32_t resaltado) {
    if (crono_visible()) muestra_fase_visible(texto, orden, resaltado);
}

// Past the last page (or with -s) the two calls above do nothing: the
// stages then skip them, and the stage texts they would be given.
static bool sin_fases_html() { return !crono_visible(); }

void imprime_crono_html() {
    abre_pagina_ciclo(PAGINA_CRONO, "Cronograma",
                      "\n<style type=\"text/css\">\ntd.address {font-family: monospace;}\n"
                      "</style>\n</head>\n");
    FILE *f = f_salida;
    std::fputs("<p>Estado al final del ciclo\n", f);
    std::fputs("<style type=\"text/css\">\n"
               ".sticky {position: sticky; top: 0; background-color: #ccddff;}\n"
               "</style>\n",
               f);

    const int columnas = std::clamp(maxima_columna_visible, COLUMNAS_MINIMAS, COLUMNAS_CRONO);
    std::fputs("  <!-- T-Cronograma -->\n", f);
    std::fputs(TABLA, f);
    std::fputs("  <!-- T-Linea -->\n<tr>\n", f);
    std::fputs("<th class=\"sticky\">PC</th>\n  <!-- T-PC PC -->\n", f);
    std::fputs("<th class=\"sticky\">Instruc.</th>\n  <!-- T-Instr Instruc. -->\n", f);
    for (int j = 0; j < columnas; j++) {
        uint32_t ciclo = primer_ciclo + static_cast<uint32_t>(j);
        if (hay_pagina(ciclo))
            std::fprintf(f, "<th class=\"sticky\"><a href=\"crono%03u.html\">%u</a></th>\n",
                         ciclo, ciclo);
        else
            std::fprintf(f, "<th class=\"sticky\">%u</th>\n", ciclo);
        std::fprintf(f, "  <!-- T-Ciclo-H %u %u -->\n", j + 1, ciclo);
    }
    std::fputs("</tr>\n  <!-- T-Fin-Linea -->\n", f);

    int primera = 0;
    auto con_marcas = [columnas](const fila_crono_t &r) {
        for (int j = 0; j < columnas; j++)
            if (r.celda[j][0]) return true;
        return false;
    };
    while (primera < FILAS_CRONO && !con_marcas(crono[primera])) primera++;
    char direccion[TAM_TEXTO_INSTRUCCION];
    for (int k = primera; k < FILAS_CRONO; k++) {
        const fila_crono_t &r = crono[k];
        const char *fondo = k % 2 == 0 ? "#eeeeee" : "#dddddd";
        const char *indice = k % 2 == 0 ? "#ddeeff" : "#ccddff";
        const bool hay = r.PC != -1;
        if (hay) texto_direccion_html(direccion, sizeof direccion, r.PC);
        else direccion[0] = '\0';
        std::fputs("  <!-- T-Linea -->\n", f);
        std::fprintf(f, "<tr bgcolor=\"%s\">\n", fondo);
        std::fprintf(f, "<td class=\"address\" bgcolor=\"%s\">%s</td>\n  <!-- T-PC %s -->\n",
                     indice, hay ? direccion : VACIO, direccion);
        std::fprintf(f, "<td bgcolor=\"%s\">%s</td>\n  <!-- T-Instr  %s -->\n", indice,
                     hay && r.texto[0] ? r.texto : VACIO, hay ? r.texto : "");
        for (int j = 0; j < columnas; j++) {
            const char *c = r.celda[j].data();
            std::fprintf(f, "<td>%s</td>\n  <!-- T-Ciclo-D %d %s -->\n", *c ? c : VACIO, j + 1,
                         *c ? c : "BLANCO");
        }
        std::fputs("</tr>\n  <!-- T-Fin-Linea -->\n", f);
    }
    std::fputs("</table>\n  <!-- T-Fin-Cronograma -->\n", f);
    pie_pagina();
    cierra_pagina();
}

// ================================================================ index and final pages

void imprime_config_html() {
    FILE *f = f_salida;
    char predictor[160];
    imprime_tipo_predictor(predictor, sizeof predictor);
    struct fila_t {
        const char *nombre;
        int32_t valor;
    };
    const fila_t estructuras[] = {
        {"Num v&iacuteas Issue", NUM_VIAS_ISSUE},
        {"Num v&iacuteas Writeback", NUM_VIAS_BUS},
        {"Num v&iacuteas Commit", NUM_VIAS_COMMIT},
        {"Registros", TAM_REGISTROS},
        {"Reorder&nbsp;Buffer", TAM_REORDER},
        {"E.R.&nbsp;Suma/Resta", TAM_RS_SUMREST},
        {"E.R.&nbsp;Multiplicaci&oacute;n/Divisi&oacute;n", TAM_RS_MULTDIV},
        {"E.R.&nbsp;Enteros", TAM_RS_ENTEROS},
        {"Buffers de carga", TAM_BUFFER_CARGA},
        {"Buffers de almacen.", TAM_BUFFER_ALMACEN},
    };
    std::fputs("<table><tr><td valign=\"top\">\n", f);
    std::fputs(TABLA, f);
    fila_cabecera({"Estructura", "N&uacute;mero"});
    for (const fila_t &e : estructuras)
        std::fprintf(f, "<tr><td bgcolor=\"#ddeeff\">%s</td><td bgcolor=\"#eeeeee\" align=\"center\">%d</td></tr>\n",
                     e.nombre, e.valor);
    std::fprintf(f, "<tr><td bgcolor=\"#ddeeff\">%s</td><td bgcolor=\"#eeeeee\" align=\"center\">%s</td></tr>\n",
                 "Tipo&nbsp;de&nbsp;predictor", escapa_html(predictor).c_str());
    std::fprintf(f, "<tr><td bgcolor=\"#ddeeff\">%s</td><td bgcolor=\"#eeeeee\" align=\"center\">%d</td></tr>\n",
                 "Buffer&nbsp;predictor", TAM_BUFFER_PREDIC);
    std::fputs("</table>\n</td><td valign=\"top\">\n", f);
    struct operador_fila_t {
        const char *nombre;
        int32_t cantidad, latencia;
    };
    const operador_fila_t operadores[] = {
        {"Suma/Resta", NUM_OPER_SUMREST, TEVAL_SUMREST},
        {"Multiplicaci&oacute;n/Divisi&oacute;n", NUM_OPER_MULTDIV, TEVAL_MULTDIV},
        {"Enteros", NUM_OPER_ENTEROS, TEVAL_ENTEROS},
        {"Memoria de datos", NUM_OPER_MEMDATOS, TEVAL_MEMDATOS},
    };
    std::fputs(TABLA, f);
    fila_cabecera({"Operador", "Cantidad", "Latencia"});
    for (const operador_fila_t &o : operadores)
        std::fprintf(f, "<tr><td bgcolor=\"#ddeeff\">%s</td><td bgcolor=\"#eeeeee\" align=\"center\">%d</td>"
                        "<td bgcolor=\"#eeeeee\" align=\"center\">%d</td></tr>\n",
                     o.nombre, o.cantidad, o.latencia);
    std::fputs("</table>\n</td></tr></table>\n", f);
}

// INICIO and FINAL, the first cycle's pages and the program name.
void marco_html::abre_pagina_fija(const char *nombre) { abre_pagina(nombre, 0); }

void marco_html::enlaces_portada() {
    FILE *f = f_salida;
    std::fputs("<body bgcolor=\"white\">\n", f);
    std::fputs("<a href=\"index.html\">INICIO</a>&nbsp;\n", f);
    std::fputs("<a href=\"final.html\">FINAL</a>&nbsp;\n", f);
    // The window's first cycle (1 without -i), unless the run ended before
    // it (then the index is written again without these links).
    if (f_depuracion && (!final || Ciclo >= visible_desde)) {
        std::fputs(SEPARADOR, f);
        const unsigned primero = visible_desde;
        std::fprintf(f, "<a href=\"estado%03u.html\">Estado</a>\n", primero);
        std::fputs(SEPARADOR, f);
        std::fprintf(f, "<a href=\"crono%03u.html\">Cronograma</a>\n", primero);
        std::fputs(SEPARADOR, f);
        std::fprintf(f, "<a href=\"predictor%03u.html\">BTB</a>\n", primero);
    }
    if (f_explica) {
        std::fputs(SEPARADOR, f);
        std::fprintf(f, "<a href=\"%s\">P&eacute;rdidas</a>\n", PAGINA_PERDIDAS);
    }
    std::fputs(SEPARADOR, f);
    programa_y_ciclo(false);
}

static void imprime_memorias() {
    FILE *f = f_salida;
    std::fputs("<p>\n", f);
    std::fputs(TABLA, f);
    fila_cabecera({"Memoria&nbsp;de&nbsp;datos", "Memoria&nbsp;de&nbsp;instrucciones"});
    std::fputs("<tr><td valign=\"top\">\n", f);
    imprime_DMem_html();
    std::fputs("</td><td valign=\"top\">\n", f);
    std::fputs(TABLA, f);
    fila_cabecera({"Direcci&oacute;n", "Instrucciones"});
    if (mmem) {
        const region_t &codigo = mmem->region[REGION_CODIGO];
        char dir[256], inst[TAM_TEXTO_INSTRUCCION];
        for (int64_t a = codigo.inicio; a < codigo.final; a += 4)
            std::fprintf(f,
                         "<tr><td bgcolor=\"#ddeeff\"><span class=\"address\">%s</span>"
                         "&nbsp;&nbsp;&nbsp;&nbsp;</td><td bgcolor=\"#eeeeee\">%s</td></tr>\n",
                         texto_direccion_html(dir, sizeof dir, a),
                         imprime_instruccion_color(inst, sizeof inst, a, 1));
    }
    std::fputs("</table>\n</td></tr></table>\n", f);
}

static void escribe_indice() {
    abre_pagina(PAGINA_INDICE, 0);
    std::fprintf(f_salida, "<html><head><title>velmora: %s. Ciclo %u</title>\n",
                 escapa_html(nombre_fich).c_str(), Ciclo);
    std::fputs("<style type=\"text/css\">\ntd .address {font-family: monospace;}\n</style>\n"
               "</head>\n",
               f_salida);
    enlaces_portada();
    imprime_config_html();
    imprime_memorias();
    pie_pagina();
    cierra_pagina();
}

void imprime_inicio_html() {
    reinicia_crono();
    if (html_merge) abre_merge();
    escribe_indice();
}

// Ratios in single precision; a zero divisor prints what printf makes of
// the result ("nan", "inf").
static float cociente(int64_t a, int64_t b) {
    return static_cast<float>(a) / static_cast<float>(b);
}

static float porcentaje(int64_t a, int64_t b) {
    return 100.0f * static_cast<float>(a) / static_cast<float>(b);
}

static void imprime_estadisticas_html() {
    FILE *f = f_salida;
    std::fputs(TABLA, f);
    fila_cabecera({"Ciclos", "Instrucciones", "CPI / IPC", "Op. CF", "Op. CF/ciclo",
                   "Saltos buscados", "Saltos en BTB", "Saltos ejecutados (C)", "Saltos acertados"});
    std::fputs("<tr bgcolor=\"#eeeeee\" align=\"center\">", f);
    std::fprintf(f, "<td>%" PRId64 "</td>", static_cast<int64_t>(estat.ciclos));
    std::fprintf(f, "<td>%" PRId64 "</td>", static_cast<int64_t>(estat.instrucciones));
    std::fprintf(f, "<td>%1.2f / %1.2f</td>", cociente(estat.ciclos, estat.instrucciones),
                 cociente(estat.instrucciones, estat.ciclos));
    std::fprintf(f, "<td>%" PRId64 "</td>", static_cast<int64_t>(estat.op_cf));
    std::fprintf(f, "<td>%1.2f</td>", cociente(estat.op_cf, estat.ciclos));
    std::fprintf(f, "<td>%" PRId64 " </td>", static_cast<int64_t>(estat.saltos_buscados));
    std::fprintf(f, "<td>%" PRId64 " (%2.1f%%)</td>", static_cast<int64_t>(estat.saltos_btb),
                 porcentaje(estat.saltos_btb, estat.saltos_buscados));
    std::fprintf(f, "<td>%" PRId64 " (%2.1f%%)</td>", static_cast<int64_t>(estat.saltos_ejecutados),
                 porcentaje(estat.saltos_ejecutados, estat.instrucciones));
    std::fprintf(f, "<td>%" PRId64 " (%2.1f%%)</td>", static_cast<int64_t>(estat.saltos_acertados),
                 porcentaje(estat.saltos_acertados, estat.saltos_ejecutados));
    std::fputs("</tr>\n</table>\n", f);

    struct ocupacion_t {
        int indice;
        int32_t capacidad;
    };
    const ocupacion_t ocupacion[] = {
        {UTIL_RS_ENTEROS, TAM_RS_ENTEROS},       {UTIL_RS_SUMREST, TAM_RS_SUMREST},
        {UTIL_RS_MULTDIV, TAM_RS_MULTDIV},       {UTIL_BUFFER_CARGA, TAM_BUFFER_CARGA},
        {UTIL_BUFFER_ALMACEN, TAM_BUFFER_ALMACEN}, {UTIL_OP_ENTEROS, NUM_OPER_ENTEROS},
        {UTIL_OP_SUMREST, NUM_OPER_SUMREST},     {UTIL_OP_MULTDIV, NUM_OPER_MULTDIV},
        {UTIL_OP_DIRECCIONES, NUM_OPER_DIRECCIONES}, {UTIL_OP_MEMDATOS, NUM_OPER_MEMDATOS},
        {UTIL_REORDER, TAM_REORDER},
    };
    std::fputs("<p>\n", f);
    std::fputs(TABLA, f);
    std::fputs("<tr bgcolor=\"#ccddff\"><td colspan=\"11\" align=\"center\">Ocupacion de recursos "
               "</td></tr>\n",
               f);
    fila_cabecera({"RS Ent.", "RS S/R", "RS M/D", "RS Carga", "RS Almac.", "Op Ent.", "Op S/R",
                   "Op M/D", "Op AC", "Op Mem.", "RB"});
    std::fputs("<tr bgcolor=\"#eeeeee\" align=\"center\">", f);
    for (const ocupacion_t &o : ocupacion) {
        int32_t maximo = max_util[o.indice];
        // A class without entries cannot be in use: 0%, not a division by zero.
        int32_t pct = o.capacidad > 0 ? static_cast<int32_t>(int64_t{maximo} * 100 / o.capacidad) : 0;
        std::fprintf(f, "<td>%d (%d%%)</td>", maximo, pct);
    }
    std::fputs("</tr>\n</table>\n", f);
}

void imprime_final_html() {
    // Its links to the window's first cycle lead nowhere.
    if (f_depuracion && Ciclo < visible_desde) escribe_indice();
    if (f_explica) imprime_perdidas_html();
    abre_pagina(PAGINA_FINAL, 0);
    std::fprintf(f_salida, "<html><head><title>velmora: %s. Ciclo %u</title></head>\n",
                 escapa_html(nombre_fich).c_str(), Ciclo);
    enlaces_portada();
    imprime_estadisticas_html();
    std::fputs("<p>\n", f_salida);
    imprime_config_html();
    imprime_memorias();
    pie_pagina();
    cierra_pagina("`");
    if (html_merge) cierra_merge("};\n");
}

static void inicio_ciclo_null(uint32_t) {}
static void fin_ciclo_null(uint32_t) {}
static void muestra_datos_null(int, int64_t, int64_t, int) {}

const presentacion_t presentacion_html = {
    imprime_inicio_html, imprime_final_html, inicio_ciclo_null, fin_ciclo_null,
    imprime_estado_html, imprime_crono_html, imprime_predictor_html, init_instruc_html,
    muestra_fase_html,   muestra_datos_null, sin_fases_html,
};
