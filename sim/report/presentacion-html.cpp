// HTML report: the page set of a run. "index.html" before the first cycle;
// for every visualised cycle the chronogram, state and predictor pages;
// "final.html" after the last one. With -j every page becomes one key of a
// JavaScript object inside "index.htm" instead of a file of its own.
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
#include "firma.h"
#include "main.h"
#include "memoria.h"
#include "programa.h"
#include "simbolos.h"

std::array<fila_crono_t, FILAS_CRONO> crono;
int32_t primera_instruccion = 1;
uint32_t primer_ciclo = 1;
int32_t maxima_columna_visible = COLUMNAS_MINIMAS;

namespace {
// Pages are written for the first CICLOS_VISUALIZADOS cycles only: past
// them the chronogram store is never shown again and is no longer kept.
constexpr uint32_t ULTIMO_CICLO_VISIBLE = CICLOS_VISUALIZADOS;

constexpr const char *VACIO = "&nbsp;";
constexpr const char *SEPARADOR = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n";
constexpr const char *TABLA = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n";

FILE *f_salida = nullptr;      // the page being written
FILE *f_merge = nullptr;       // -j: "index.htm", open for the whole run
char *texto_pagina = nullptr;  // -j: the page, written to memory first
size_t largo_pagina = 0;
char nombre_pagina[32];
char buffer_pagina[1 << 18];   // one page open at a time
bool firmando = false;         // a per-cycle page is being written

char campo[256];               // cell name handed to the signatures
char valor[512];               // cell text

// Slots fetched ("IF") and entries committed ("C") in cycle ciclo_marcas,
// for the predictor page.
uint32_t ciclo_marcas = 0;
std::vector<int32_t> buscadas;
std::vector<reorder_t> confirmadas;
}  // namespace

// ================================================================ texts

std::string escapa_html(const char *texto) {
    std::string r;
    const auto *p = reinterpret_cast<const unsigned char *>(texto);
    char ref[16];
    while (*p) {
        unsigned c = *p;
        switch (c) {
        case '<': r += "&lt;"; p++; continue;
        case '>': r += "&gt;"; p++; continue;
        case '&': r += "&amp;"; p++; continue;
        case '"': r += "&quot;"; p++; continue;
        case '\'': r += "&#39;"; p++; continue;
        case '`': r += "&#96;"; p++; continue;
        case '\\': r += "&#92;"; p++; continue;
        case '$': r += "&#36;"; p++; continue;
        default: break;
        }
        if (c < 0x80) {
            r += static_cast<char>(c >= 0x20 && c != 0x7f ? c : ' ');
            p++;
            continue;
        }
        // UTF-8 sequence: its code point as a reference, U+FFFD if invalid.
        int largo = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        if (c >= 0xf5) largo = 0;
        uint32_t cp = largo == 4 ? c & 0x07 : largo == 3 ? c & 0x0f : c & 0x1f;
        int i = 1;
        for (; i < largo && (p[i] & 0xc0) == 0x80; i++) cp = (cp << 6) | (p[i] & 0x3f);
        bool valido = largo > 0 && i == largo && !(largo == 3 && cp < 0x800) &&
                      !(largo == 4 && (cp < 0x10000 || cp > 0x10ffff)) &&
                      !(cp >= 0xd800 && cp <= 0xdfff);
        std::snprintf(ref, sizeof ref, "&#%u;", valido ? cp : 0xfffdu);
        r += ref;
        p += valido ? largo : std::max(i, 1);
    }
    return r;
}

char *texto_direccion(char *buf, size_t n, int64_t dir) {
    const char *etiqueta = f_etiquetas ? ts_simbolo_direccion(programa.ts, dir) : nullptr;
    if (etiqueta)
        std::snprintf(buf, n, "%s", escapa_html(etiqueta).c_str());
    else
        std::snprintf(buf, n, "0x%04" PRIx64, static_cast<uint64_t>(dir));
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

char *itobin(int32_t v, char *texto, int32_t bits) {
    int32_t n = std::clamp(bits, 0, 31);
    for (int32_t i = 0; i < n; i++) texto[i] = (v >> (n - 1 - i)) & 1 ? '1' : '0';
    texto[n] = '\0';
    return texto;
}

// Room the counter text needs.
constexpr size_t TAM_TEXTO_CONTADOR = 64;

char *imprime_estado_predictor_n_html(char *texto, int32_t contador, int32_t bits) {
    int64_t umbral = int64_t{1} << std::clamp(bits - 1, 0, 30);
    if (contador < umbral)
        std::snprintf(texto, TAM_TEXTO_CONTADOR, "<font color=\"orange\">(%d) NO Salta</font>",
                      contador);
    else
        std::snprintf(texto, TAM_TEXTO_CONTADOR, "<font color=\"green\">(%d) Salta</font>",
                      contador);
    return texto;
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
    std::snprintf(nombre, sizeof nombre, "%s.htm", "index");
    if (f_merge) std::fclose(f_merge);  // a trace-recording run left it open
    f_merge = std::fopen(nombre, "w");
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
    if (std::ferror(f) | std::fclose(f)) error_fatal("Error escribiendo %s\n", "index.htm");
}

static void abre_pagina(const char *patron, uint32_t ciclo) {
    std::snprintf(nombre_pagina, sizeof nombre_pagina, patron, ciclo);
    FILE *f = html_merge ? open_memstream(&texto_pagina, &largo_pagina)
                         : std::fopen(nombre_pagina, "w");
    if (!f) error_fatal("Error creando %s\n", nombre_pagina);
    if (!html_merge) std::setvbuf(f, buffer_pagina, _IOFBF, sizeof buffer_pagina);
    f_salida = f;
}

// `fin` closes the value of the page's key in the single file.
static void cierra_pagina(const char *fin = "`,") {
    FILE *f = f_salida;
    f_salida = nullptr;
    bool error = std::ferror(f) != 0;
    error |= std::fclose(f) != 0;
    if (!html_merge) {
        if (error) error_fatal("Error escribiendo %s\n", nombre_pagina);
        return;
    }
    if (error || !f_merge) error_fatal("Error escribiendo %s\n", "index.htm");
    std::fprintf(f_merge, "'%s':`", nombre_pagina);
    escribe_literal(texto_pagina, largo_pagina);
    std::fputs(fin, f_merge);
    std::free(texto_pagina);
    texto_pagina = nullptr;
}

static void pie_pagina() { std::fputs("<address>Zorbel</address>\n</body></html>\n", f_salida); }

// The first difference with the signature file stops the run once the
// page that shows it is complete.
static void comprueba_firma() {
    if (!error_firma) return;
    if (html_merge && f_merge) cierra_merge("};\n");  // keep the pages readable
    std::fprintf(stderr,
                 "ERROR. Existen diferencias entre la ejecución actual y el fichero de firmas.\n"
                 "Analice el fichero de estado 'estado%03u.html'\n",
                 Ciclo);
    termina(1);
}

// ---------------------------------------------------------------- frame

enum tipo_pagina : int { PAGINA_ESTADO, PAGINA_CRONO, PAGINA_PREDICTOR };

struct clase_pagina_t {
    const char *patron;
    const char *enlace;
    const char *deshabilitado;
};
constexpr std::array<clase_pagina_t, 3> clases_pagina{{
    {"estado%03u.html", "<a href=\"estado%03u.html\">Estado</a>\n",
     "<!a href=\"estado%03u.html\">Estado<!/a>\n"},
    {"crono%03u.html", "<a href=\"crono%03u.html\">Crono</a>\n",
     "<!a href=\"crono%03u.html\">Crono<!/a>\n"},
    {"predictor%03u.html", "<a href=\"predictor%03u.html\">BTB</a>\n",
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
        bool existe = p.delta < 0 ? ciclo >= 1 : !final && ciclo <= ULTIMO_CICLO_VISIBLE;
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
static void abre_pagina_ciclo(tipo_pagina tipo, const char *titulo, const char *cabeza) {
    abre_pagina(clases_pagina[tipo].patron, Ciclo);
    std::fprintf(f_salida, "<html><head><title>%s: %s. Ciclo %u</title>", titulo,
                 escapa_html(nombre_fich).c_str(), Ciclo);
    std::fputs(cabeza, f_salida);
    imprime_marco(tipo);
}

// ---------------------------------------------------------------- cells

// A state cell: on per-cycle pages its text goes through the signatures
// under the name prefijo+indice+sufijo (built only when they are active).
static const char *texto_celda(const char *prefijo, int64_t indice, const char *sufijo,
                               const char *texto) {
    if (!*texto) texto = VACIO;
    if (!firmando || !firma_activa()) return texto;
    std::snprintf(campo, sizeof campo, "%s%" PRId64 "%s", prefijo, indice, sufijo);
    return firma_celda(campo, texto);
}

static void td(const char *atributos, const char *prefijo, int64_t indice, const char *sufijo,
               const char *texto) {
    std::fprintf(f_salida, "<td%s>%s</td>", atributos,
                 texto_celda(prefijo, indice, sufijo, texto));
}

static void fila_cabecera(std::initializer_list<const char *> columnas) {
    std::fputs("<tr bgcolor=\"#ccddff\">", f_salida);
    for (const char *c : columnas) std::fprintf(f_salida, "<td>%s</td>", c);
    std::fputs("</tr>\n", f_salida);
}

// Tables of the per-cycle pages start a record in the signatures.
static void nueva_tabla(const char *tabla) {
    if (firmando) firma_nueva_tabla(tabla);
}

static const char *etiqueta_rob(char *buf, size_t n, int32_t rob) {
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

static bool crono_visible() { return f_depuracion && Ciclo <= ULTIMO_CICLO_VISIBLE; }

void init_instruc_html(int64_t PC, int32_t orden) {
    if (!crono_visible()) return;
    if (int64_t{orden} == int64_t{primera_instruccion} + FILAS_CRONO) baja_ventana();
    int64_t fila = int64_t{orden} - primera_instruccion;
    if (fila < 0 || fila >= FILAS_CRONO) return;
    crono[fila].PC = PC;
    imprime_instruccion_color(crono[fila].texto, sizeof crono[fila].texto, PC, 1);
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

void muestra_fase_html(const char *texto, int32_t orden, int32_t resaltado) {
    if (!crono_visible()) return;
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
        if (ciclo <= ULTIMO_CICLO_VISIBLE)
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
        if (hay) texto_direccion(direccion, sizeof direccion, r.PC);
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

// ================================================================ state page

static bool es_almacenamiento(int32_t op) {
    switch (op) {
    case OP_SB: case OP_SH: case OP_SW: case OP_SD: case OP_S_S: case OP_S_D: case OP_S_PS:
        return true;
    default: return false;
    }
}

static bool es_comparacion(int32_t op) {
    return (op >= OP_C_GT_S && op <= OP_C_GE_S) || (op >= OP_C_GT_D && op <= OP_C_GE_D);
}

static bool es_salto(int32_t op) { return es_salto_condicional(op) || es_salto_incondicional(op); }

static bool es_salto_registro(int32_t op) { return op == OP_JR || op == OP_JALR; }

// Data type of the operands of an operation: compares read singles or
// doubles although their result is a flag.
static int32_t tipo_operandos(int32_t op) {
    if (op >= OP_C_GT_S && op <= OP_C_GE_S) return TIPO_FLOAT;
    if (op >= OP_C_GT_D && op <= OP_C_GE_D) return TIPO_DOUBLE;
    return obtener_tipo(op);
}

static void imprime_registros(bool fp) {
    const char *letra = fp ? "F" : "R";
    nueva_tabla(fp ? "Rfp" : "Rint");
    FILE *f = f_salida;
    std::fputs(TABLA, f);
    std::fputs("<tr bgcolor=\"#ccddff\"><td bgcolor=\"white\">&nbsp;</td>", f);
    for (int i = 0; i < TAM_REGISTROS; i++) {
        if (fp) std::fprintf(f, "<td>F%d</td>", i);
        else std::fprintf(f, "<td>R%d<br>(%s)</td>", i, nombre_int_reg[i]);
    }
    std::fputs("</tr>\n<tr><td bgcolor=\"#ddeeff\">rob</td>", f);
    char texto[64];
    for (int i = 0; i < TAM_REGISTROS; i++) {
        int32_t rob = fp ? Rfp[i].rob : Rint[i].rob;
        bool pendiente = rob != MARCA_NULA;
        td(pendiente ? " bgcolor=\"#ffddaa\"" : " bgcolor=\"#eeeeee\"", letra, i, ".rob",
           etiqueta_rob(texto, sizeof texto, rob));
    }
    std::fputs("</tr>\n<tr><td bgcolor=\"#ddeeff\">valor</td>", f);
    for (int i = 0; i < TAM_REGISTROS; i++) {
        int32_t rob = fp ? Rfp[i].rob : Rint[i].rob;
        int32_t tipo = 0;
        valor_t v;
        if (fp) {
            v.int_d = lee_fp_reg(i, &tipo, nullptr);
            valor2str(texto, sizeof texto, v, tipo ? tipo : TIPO_DOUBLE);  // never written: 0.00
        } else {
            std::snprintf(texto, sizeof texto, "%" PRId64, lee_int_reg(i, &tipo, nullptr));
        }
        td(rob != MARCA_NULA ? " bgcolor=\"#ffddaa\"" : " bgcolor=\"#eeeeee\"", letra, i,
           ".valor", texto);
    }
    std::fputs("</tr>\n</table>\n", f);
}

// An entry that is free but held an instruction keeps it, shown greyed.
static const char *clase_fila(bool ocupada, bool usada) {
    return ocupada || !usada ? "normal" : "old";
}

static void imprime_reorder() {
    nueva_tabla("ROB");
    FILE *f = f_salida;
    std::fputs(TABLA, f);
    fila_cabecera({"Cod", "Ocup.", "Instrucci&oacute;n", "Complet.", "Destino", "Valor", "Pred.",
                   "Exc.", "PC"});
    char inst[TAM_TEXTO_INSTRUCCION], destino[512], v[256], pred[16], exc[16], pc[256], dir[256];
    for (int32_t i = INICIO_REORDER; i <= FIN_REORDER; i++) {
        const reorder_t &e = RB[i];
        const bool usada = e.ocupado || e.orden != 0 || e.pc != -1;
        std::fprintf(f, "<tr class=\"%s\"><td bgcolor=\"%s\">%d</td>", clase_fila(e.ocupado, usada),
                     i == RB_inicio ? "#ffddaa" : "#ddeeff", i);
        const char *nombre_destino = ".dest", *nombre_valor = ".valor";
        inst[0] = destino[0] = v[0] = pred[0] = exc[0] = pc[0] = '\0';
        if (usada) {
            imprime_instruccion_color(inst, sizeof inst, e.pc, 1);
            texto_direccion(pc, sizeof pc, e.pc);
            if (e.exc) std::snprintf(exc, sizeof exc, "%d", e.exc);
            const int32_t op = e.op;
            if (es_almacenamiento(op)) {
                imprime_codigo(destino, sizeof destino, static_cast<int32_t>(e.dest));
            } else if (es_salto(op)) {
                nombre_destino = ".dir";
                nombre_valor = ".cond";
                texto_direccion(dir, sizeof dir, e.dir);
                if (op == OP_JAL || op == OP_JALR) {
                    if (e.completado)
                        std::snprintf(destino, sizeof destino, "R%" PRId64 ",%s", e.dest, dir);
                    else
                        std::snprintf(destino, sizeof destino, "R%" PRId64, e.dest);
                } else if (op != OP_JR || e.completado) {
                    std::snprintf(destino, sizeof destino, "%s", dir);
                }
                if (e.completado) {
                    if (es_salto_registro(op)) std::snprintf(v, sizeof v, "%s", e.cond ? "Fallo" : "Acierto");
                    else std::snprintf(v, sizeof v, "%s", e.cond ? "Salta" : "No salta");
                }
                std::snprintf(pred, sizeof pred, "%s", e.pred ? "Salta" : "No salta");
            } else if (es_comparacion(op)) {
                std::snprintf(destino, sizeof destino, "fpsr");
                if (e.completado) std::snprintf(v, sizeof v, "%s", e.valor.int_d ? "Cierto" : "Falso");
            } else if (op == OP_MOVN || op == OP_MOVZ) {
                std::snprintf(destino, sizeof destino, "R%" PRId64, e.dest);
                if (e.completado)
                    std::snprintf(v, sizeof v, "%" PRId64 " (%s)", e.valor.int_d,
                                  e.cond ? "Cierto" : "Falso");
            } else if (op != OP_NOP && op != OP_TRAP) {
                std::snprintf(destino, sizeof destino, "%s%" PRId64,
                              es_coma_flotante(op) ? "F" : "R", e.dest);
                if (e.completado) valor2str(v, sizeof v, e.valor, obtener_tipo(op));
            }
        }
        td("", "ROB", i, ".ocupado", e.ocupado ? "SI" : "NO");
        td("", "ROB", i, ".inst", inst);
        td("", "ROB", i, ".completado", usada && e.completado ? "SI" : (usada ? "NO" : ""));
        td("", "ROB", i, nombre_destino, destino);
        td("", "ROB", i, nombre_valor, v);
        td("", "ROB", i, ".pred", pred);
        td("", "ROB", i, ".exc", exc);
        td("", "ROB", i, ".pc", pc);
        std::fputs("</tr>\n", f);
    }
    std::fputs("</table>\n", f);
}

enum clase_estacion { ESTACION_ENTERA, ESTACION_FP, BUFFER_CARGA, BUFFER_ALMACEN };

// Operand as two cells: its producer's tag, or the value present.
struct operando_t {
    char q[32];
    char v[128];
};

static void texto_operando(operando_t &o, int32_t q, valor_t v, int32_t tipo) {
    o.q[0] = o.v[0] = '\0';
    if (q != MARCA_NULA) std::snprintf(o.q, sizeof o.q, "#&nbsp;%d", q);
    else if (tipo) valor2str(o.v, sizeof o.v, v, tipo);
    else std::snprintf(o.v, sizeof o.v, "%" PRId64, v.int_d);
}

static void imprime_estacion(int32_t i, clase_estacion clase) {
    const estacion_t &s = RS[i];
    const bool usada = s.ocupado || s.orden != 0 || s.op != 0;
    FILE *f = f_salida;
    char cod[16], op[32] = "", rob[32] = "", resultado[512] = "", estado[32] = "", desp[256] = "",
                  dir[256] = "";
    operando_t o1{}, o2{};
    const char *nombre_resultado = ".result";
    imprime_codigo(cod, sizeof cod, i);
    std::fprintf(f, "<tr class=\"%s\">", clase_fila(s.ocupado, usada));
    td(s.ocupado ? " bgcolor=\"#ffddaa\"" : " bgcolor=\"#ddeeff\"", "RS", i, ".cod", cod);
    td("", "RS", i, ".ocupado", s.ocupado ? "SI" : "NO");
    if (usada) {
        imprime_operacion(op, sizeof op, s.op);
        // Integer operands and memory bases as integers; FP by data type.
        texto_operando(o1, s.Q1, s.V1, clase == ESTACION_FP ? tipo_operandos(s.op) : 0);
        int32_t tipo2 = clase == ESTACION_FP        ? tipo_operandos(s.op)
                        : clase == BUFFER_ALMACEN ? obtener_tipo(s.op)
                                                  : 0;
        texto_operando(o2, s.Q2, s.V2, tipo2);
        etiqueta_rob(rob, sizeof rob, s.rob);
        if (s.rob == MARCA_NULA) rob[0] = '\0';
        if (s.desp_texto[0] && std::strcmp(s.desp_texto, std::to_string(s.desp).c_str()) != 0)
            std::snprintf(desp, sizeof desp, "%" PRId64 " (%s)", s.desp,
                          escapa_html(s.desp_texto).c_str());
        else
            std::snprintf(desp, sizeof desp, "%" PRId64, s.desp);
        if (s.est != EST_ESPERA || !s.ocupado) texto_direccion(dir, sizeof dir, s.dir);
        if (s.est == EST_EJECUCION) {
            const operador_t *o = s.operador >= 0 && s.operador < MAX_OPERADORES ? &Op[s.operador]
                                                                                 : nullptr;
            if (o) std::snprintf(estado, sizeof estado, "%u/%u", o->ciclo, o->Teval);
        } else if (s.est == EST_FINALIZADA) {
            std::snprintf(estado, sizeof estado, "end");
            if (s.tipo_result == RES_EXCEPCION && s.excepcion) {
                std::snprintf(resultado, sizeof resultado, "Exc.&nbsp;%d", s.excepcion);
            } else if (es_salto_condicional(s.op) || s.op == OP_J || s.op == OP_JAL) {
                nombre_resultado = ".cond";
                std::snprintf(resultado, sizeof resultado, "%s", s.cond ? "SI" : "NO");
            } else if (es_salto_registro(s.op)) {
                nombre_resultado = ".dir.cond";
                char destino[256];
                std::snprintf(resultado, sizeof resultado, "%s,%s", s.cond ? "Fallo" : "Acierto",
                              texto_direccion(destino, sizeof destino, s.result.int_d));
            } else {
                valor2str(resultado, sizeof resultado, s.result, obtener_tipo(s.op));
            }
        }
    }
    td("", "RS", i, ".op", op);
    td("", "RS", i, ".Q1", o1.q);
    td("", "RS", i, ".V1", o1.v);
    if (clase == BUFFER_CARGA || clase == BUFFER_ALMACEN) {
        td("", "RS", i, ".desp", desp);
        td("", "RS", i, ".dir", dir);
    } else {
        td("", "RS", i, ".Q2", o2.q);
        td("", "RS", i, ".V2", o2.v);
    }
    td("", "RS", i, ".rob", rob);
    if (clase == BUFFER_ALMACEN) {
        td("", "RS", i, ".Q2", o2.q);
        td("", "RS", i, ".V2", o2.v);
        td("", "RS", i, ".conf", usada ? (s.conf ? "SI" : "NO") : "");
    } else {
        td("", "RS", i, nombre_resultado, resultado);
    }
    td("", "RS", i, ".est", estado);
    std::fputs("</tr>\n", f);
}

static void imprime_estaciones(const char *tabla, int32_t inicio, int32_t fin,
                               clase_estacion clase) {
    if (fin < inicio) return;
    nueva_tabla(tabla);
    std::fputs(TABLA, f_salida);
    if (clase == BUFFER_CARGA)
        fila_cabecera({"Cod", "Ocup.", "Op", "Q1", "V1", "Desp(etiq)", "Direc.", "rob",
                       "Resultado", "Estado"});
    else if (clase == BUFFER_ALMACEN)
        fila_cabecera({"Cod", "Ocup.", "Op", "Q1", "V1", "Desp(etiq)", "Direc.", "rob", "Q2", "V2",
                       "Confirm.", "Estado"});
    else
        fila_cabecera({"Cod", "Ocup.", "Op", "Q1", "V1", "Q2", "V2", "rob", "Resultado", "Estado"});
    for (int32_t i = inicio; i <= fin; i++) imprime_estacion(i, clase);
    std::fputs("</table>\n", f_salida);
}

// ---------------------------------------------------------------- data memory

// One data item: its text and how many bytes it covers.
static int texto_dato(char *buf, size_t n, const memoria_t *m, int64_t dir, int64_t fin) {
    int32_t tipo = mem_tipo_dato(m, dir);
    int tam = tam_dato(tipo);
    if (tam == 0 || dir + tam > fin) {
        buf[0] = '\0';
        return 1;
    }
    int64_t x = lee_mem_datos(m, dir, tipo);
    switch (tipo) {
    case TIPO_BYTE: {
        char c = static_cast<char>(x);
        if (c > ' ' && c < 0x7f) {
            char uno[2] = {c, '\0'};
            std::snprintf(buf, n, "%hhX %s", static_cast<unsigned char>(x), escapa_html(uno).c_str());
        } else {
            std::snprintf(buf, n, "%hhX", static_cast<unsigned char>(x));
        }
        break;
    }
    case TIPO_HALF: std::snprintf(buf, n, "%hd", static_cast<short>(x)); break;
    case TIPO_WORD: std::snprintf(buf, n, "%d", static_cast<int>(x)); break;
    case TIPO_DWORD: std::snprintf(buf, n, "%" PRId64, x); break;
    default: {
        valor_t v;
        v.int_d = x;
        valor2str(buf, n, v, tipo);
    }
    }
    return tam;
}

static void imprime_region_datos(const memoria_t *m, int r) {
    const region_t &reg = m->region[r];
    nueva_tabla(r == REGION_DATOS ? "MD" : "MD pila");
    FILE *f = f_salida;
    std::fputs(TABLA, f);
    fila_cabecera({"Dir", "+0", "+1", "+2", "+3"});
    char texto[256], dir[64];
    int64_t resto = 0;          // bytes of an item begun in an earlier row
    bool bajo_item = false;     // the whole row belongs to a two-row item
    for (int64_t a = reg.inicio; a < reg.final; a += 4) {
        const char *etiqueta = ts_simbolo_direccion(programa.ts, a);
        std::snprintf(dir, sizeof dir, "0x%04" PRIx64, static_cast<uint64_t>(a));
        std::fprintf(f, "<tr bgcolor=\"#eeeeee\"><td bgcolor=\"#ddeeff\"><font color=\"%s\">%s%s%s</font></td>",
                     color_etiqueta_memdatos(a), dir, etiqueta ? "&nbsp;" : "",
                     etiqueta ? escapa_html(etiqueta).c_str() : "");
        int col = 0;
        if (bajo_item) {
            col = 4;
            bajo_item = false;
        }
        while (resto > 0 && col < 4) {
            int64_t n = std::min<int64_t>(resto, 4 - col);
            std::fprintf(f, "<td colspan=\"%d\">&nbsp;</td>", static_cast<int>(n));
            col += static_cast<int>(n);
            resto -= n;
        }
        while (col < 4) {
            int64_t d = a + col;
            int tam = texto_dato(texto, sizeof texto, m, d, reg.final);
            const char *t = texto_celda("MD", d, "", texto);
            if (col == 0 && tam == 8) {
                std::fprintf(f, "<td colspan=\"4\" rowspan=\"2\">%s</td>", t);
                bajo_item = true;
                col = 4;
            } else {
                int n = std::min(tam, 4 - col);
                if (n > 1) std::fprintf(f, "<td colspan=\"%d\">%s</td>", n, t);
                else std::fprintf(f, "<td>%s</td>", t);
                resto = tam - n;
                col += n;
            }
        }
        std::fputs("</tr>\n", f);
    }
    std::fputs("</table>\n", f);
}

void imprime_DMem_html() {
    if (!mmem) return;
    for (int r = REGION_DATOS; r <= REGION_PILA; r++)
        if (mmem->region[r].final != mmem->region[r].inicio) imprime_region_datos(mmem, r);
}

void imprime_estado_html() {
    firmando = true;
    abre_pagina_ciclo(PAGINA_ESTADO, "Estado",
                      "\n<style type='text/css'>\n.old td {color:#aaa; font-style: italic;}\n"
                      "</style>\n</head>\n");
    FILE *f = f_salida;
    std::fputs("<p>Estado al final del ciclo\n", f);
    std::fputs("<table border=\"0\"><tr><td valign=\"top\">\n", f);
    imprime_registros(true);
    imprime_registros(false);
    std::fputs("<table bgcolor=\"white\"><tr><td valign=\"top\">\n", f);
    imprime_reorder();
    std::fputs("</td><td valign=\"top\">\n", f);
    imprime_estaciones("RS enteros", INICIO_RS_ENTEROS, FIN_RS_ENTEROS, ESTACION_ENTERA);
    imprime_estaciones("RS suma/resta", INICIO_RS_SUMREST, FIN_RS_SUMREST, ESTACION_FP);
    imprime_estaciones("RS mult/div", INICIO_RS_MULTDIV, FIN_RS_MULTDIV, ESTACION_FP);
    std::fputs("</td></tr></table>\n<table bgcolor=\"white\"><tr><td valign=\"top\">\n", f);
    imprime_estaciones("LB", INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA, BUFFER_CARGA);
    std::fputs("</td><td valign=\"top\">\n", f);
    imprime_estaciones("SB", INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN, BUFFER_ALMACEN);
    std::fputs("</td></tr></table>\n</td><td valign=\"top\">\n", f);
    imprime_DMem_html();
    std::fputs("</td></tr></table>\n", f);
    pie_pagina();
    cierra_pagina();
    firmando = false;
    comprueba_firma();
}

// ================================================================ predictor page

static bool historia_local() {
    return tipo_predictor == PRED_HIBRIDO || tipo_predictor == PRED_LOCAL_SAT ||
           tipo_predictor == PRED_LOCAL_HIST;
}

static bool historia_global() {
    return tipo_predictor == PRED_HIBRIDO || tipo_predictor == PRED_GLOBAL_SAT ||
           tipo_predictor == PRED_GLOBAL_HIST;
}

static int32_t patrones(int32_t bits) { return int32_t{1} << std::clamp(bits, 0, 4); }

static void lineas_prediccion(const char *formato, int64_t pc, int32_t prediccion,
                              const int32_t *condicion, const info_pred_t &info) {
    char inst[TAM_TEXTO_INSTRUCCION];
    imprime_instruccion_color(inst, sizeof inst, pc, 1);
    if (condicion)
        std::fprintf(f_salida, formato, pc, inst, prediccion, *condicion, info.mask_local,
                     info.mask_global);
    else
        std::fprintf(f_salida, formato, pc, inst, prediccion, info.mask_local, info.mask_global);
    std::fprintf(f_salida, "<p>    Pred local=%d; Pred global=%d\n", info.pred_local,
                 info.pred_global);
}

// Branches fetched and committed in this cycle.
static void imprime_saltos_ciclo() {
    if (ciclo_marcas != Ciclo) return;
    for (int32_t orden : buscadas)
        for (int w = 0; w < NUM_VIAS_ISSUE && w < MAX_VIAS; w++) {
            const IF_ISS_t &l = M_IF_ISS_1[w];
            if (l.orden != orden || l.anulada || !es_salto(l.instruccion.codop)) continue;
            lineas_prediccion("<p>IF: PC= %ld; Instr=%s; Prediccion=%d; BHR local=%d; BHR global=%d\n",
                              l.PC, l.prediccion, nullptr, l.info_pred);
            break;
        }
    for (const reorder_t &e : confirmadas)
        if (es_salto(e.op))
            lineas_prediccion("<p>&rarr;C: PC=%ld; Instr=%s, Prediccion=%d; Condicion=%d; BHR "
                              "local=%d; BHR global=%d\n",
                              e.pc, e.pred, &e.cond, e.info_pred);
}

static void imprime_btb() {
    nueva_tabla("BTB");
    FILE *f = f_salida;
    const bool local = historia_local();
    const bool contador = !local && !historia_global();
    const int32_t n_patrones = patrones(n_bits_branch_mask_local);
    std::fputs(TABLA, f);
    std::fputs("<tr bgcolor=\"#ccddff\"><td>PC (instr.)</td>", f);
    if (contador) std::fputs("<td>Estado</td>", f);
    if (local)
        for (int32_t k = 0; k < n_patrones; k++) std::fprintf(f, "<td>V. Estado [%d]</td>", k);
    if (tipo_predictor == PRED_HIBRIDO) std::fputs("<td>Selector</td>", f);
    std::fputs("<td>Dir. Destino</td><td>(Ultimo acceso)</td></tr>\n", f);
    char dir[256], inst[TAM_TEXTO_INSTRUCCION], t[TAM_TEXTO_CONTADOR];
    for (int32_t i = 0; i < TAM_BUFFER_PREDIC && i < MAX_BUFFER_PREDIC; i++) {
        const btb_t &b = BTB[i];
        if (b.pc == -1) continue;
        std::fputs("<tr bgcolor=\"#eeeeee\">", f);
        texto_direccion(dir, sizeof dir, b.pc);
        imprime_instruccion_color(inst, sizeof inst, b.pc, 1);
        std::snprintf(valor, sizeof valor, "%s (%s)", dir, inst);
        td(" bgcolor=\"#ddeeff\"", "BTB", i, ".pc", valor);
        if (contador) td("", "BTB", i, ".estado", imprime_estado_predictor_n_html(t, b.estado, 2));
        if (local)
            for (int32_t k = 0; k < n_patrones; k++)
                td("", "BTB", i, ".v_estado",
                   imprime_estado_predictor_n_html(t, b.v_estado[k], n_bits_pred_local));
        if (tipo_predictor == PRED_HIBRIDO) {
            int64_t umbral = int64_t{1} << std::clamp(n_bits_pred_hybrid - 1, 0, 30);
            if (b.selector < umbral)
                std::snprintf(t, sizeof t, "<font color=\"orange\">(%d) Global</font>", b.selector);
            else
                std::snprintf(t, sizeof t, "<font color=\"green\">(%d) Local</font>", b.selector);
            td("", "BTB", i, ".selector", t);
        }
        td("", "BTB", i, ".destino", texto_direccion(dir, sizeof dir, b.destino));
        std::snprintf(valor, sizeof valor, "%u", static_cast<uint32_t>(b.orden));
        td("", "BTB", i, ".orden", valor);
        std::fputs("</tr>\n", f);
    }
    std::fputs("</table>\n", f);
}

static void imprime_global() {
    FILE *f = f_salida;
    const int32_t n_patrones = patrones(n_bits_branch_mask_global);
    char bits[40], t[TAM_TEXTO_CONTADOR];
    std::fputs("<p>Predictor global\n", f);
    std::fprintf(f, "<p>BHR global: %s(%d)\n",
                 itobin(branch_mask_global, bits, n_bits_branch_mask_global), branch_mask_global);
    nueva_tabla("Global");
    std::fputs(TABLA, f);
    std::fputs("<tr bgcolor=\"#ccddff\">", f);
    for (int32_t k = 0; k < n_patrones; k++) std::fprintf(f, "<td>V. Estado [%d]</td>", k);
    std::fputs("</tr>\n<tr bgcolor=\"#eeeeee\">", f);
    for (int32_t k = 0; k < n_patrones; k++)
        td(k == branch_mask_global ? " bgcolor=\"#ffddaa\"" : "", "Global", k, "",
           imprime_estado_predictor_n_html(t, Global[k], n_bits_pred_global));
    std::fputs("</tr>\n</table>\n", f);
}

void imprime_predictor_html() {
    firmando = true;
    abre_pagina_ciclo(PAGINA_PREDICTOR, "Predictor", "</head>\n");
    imprime_saltos_ciclo();
    std::fputs("<p>BTB\n", f_salida);
    imprime_btb();
    if (historia_global()) imprime_global();
    pie_pagina();
    cierra_pagina();
    firmando = false;
    comprueba_firma();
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
static void enlaces_portada() {
    FILE *f = f_salida;
    std::fputs("<body bgcolor=\"white\">\n", f);
    std::fputs("<a href=\"index.html\">INICIO</a>&nbsp;\n", f);
    std::fputs("<a href=\"final.html\">FINAL</a>&nbsp;\n", f);
    if (f_depuracion) {
        std::fputs(SEPARADOR, f);
        std::fprintf(f, "<a href=\"estado%03d.html\">Estado</a>\n", 1);
        std::fputs(SEPARADOR, f);
        std::fprintf(f, "<a href=\"crono%03d.html\">Cronograma</a>\n", 1);
        std::fputs(SEPARADOR, f);
        std::fprintf(f, "<a href=\"predictor%03d.html\">BTB</a>\n", 1);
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
                         texto_direccion(dir, sizeof dir, a),
                         imprime_instruccion_color(inst, sizeof inst, a, 1));
    }
    std::fputs("</table>\n</td></tr></table>\n", f);
}

void imprime_inicio_html() {
    reinicia_crono();
    if (html_merge) abre_merge();
    abre_pagina("index.html", 0);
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
    std::fprintf(f, "<td>%ld</td>", static_cast<long>(estat.ciclos));
    std::fprintf(f, "<td>%ld</td>", static_cast<long>(estat.instrucciones));
    std::fprintf(f, "<td>%1.2f / %1.2f</td>", cociente(estat.ciclos, estat.instrucciones),
                 cociente(estat.instrucciones, estat.ciclos));
    std::fprintf(f, "<td>%ld</td>", static_cast<long>(estat.op_cf));
    std::fprintf(f, "<td>%1.2f</td>", cociente(estat.op_cf, estat.ciclos));
    std::fprintf(f, "<td>%ld </td>", static_cast<long>(estat.saltos_buscados));
    std::fprintf(f, "<td>%ld (%2.1f%%)</td>", static_cast<long>(estat.saltos_btb),
                 porcentaje(estat.saltos_btb, estat.saltos_buscados));
    std::fprintf(f, "<td>%ld (%2.1f%%)</td>", static_cast<long>(estat.saltos_ejecutados),
                 porcentaje(estat.saltos_ejecutados, estat.instrucciones));
    std::fprintf(f, "<td>%ld (%2.1f%%)</td>", static_cast<long>(estat.saltos_acertados),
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
    abre_pagina("final.html", 0);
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
    muestra_fase_html,   muestra_datos_null,
};
