// The results of a study: the row files of DIR/filas merged in grid order
// into resultados.csv, and drawn into resultados.svg and index.html. It
// reads only files, so the rows of a plan run elsewhere merge the same way
// as those of an in-process run. It trusts nothing there: regular files
// only, sizes and counts bounded, every figure a finite number in range,
// so a crafted folder costs bounded time and memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "estudio.h"
#include "explica.h"

using fila_csv_t = std::vector<std::string>;

// Lines of CSV: fields split on commas, quotes doubled inside quotes.
static std::vector<fila_csv_t> analiza_csv(const std::string &t) {
    std::vector<fila_csv_t> filas;
    fila_csv_t fila;
    std::string campo;
    bool entre = false, algo = false;
    for (size_t i = 0; i < t.size(); i++) {
        char c = t[i];
        algo = true;
        if (entre) {
            if (c == '"' && i + 1 < t.size() && t[i + 1] == '"') campo += t[++i];
            else if (c == '"') entre = false;
            else campo += c;
        } else if (c == '"') entre = true;
        else if (c == ',') { fila.push_back(campo); campo.clear(); }
        else if (c == '\n') {
            fila.push_back(campo);
            filas.push_back(fila);
            fila.clear();
            campo.clear();
            algo = false;
        } else campo += c;
    }
    if (algo) {
        fila.push_back(campo);
        filas.push_back(fila);
    }
    return filas;
}

static std::string escapa_xml(const std::string &s) {
    std::string r;
    for (char c : s) {
        if (c == '<') r += "&lt;";
        else if (c == '>') r += "&gt;";
        else if (c == '&') r += "&amp;";
        else if (c == '"') r += "&quot;";
        else r += c;
    }
    return r;
}

// Largest figure a row may hold: far above any count of a 100000-cycle
// run, far below what would make a chart's scale degenerate.
constexpr double MAX_CIFRA = 1e12;

static bool numero(const std::string &s, double &x) {
    if (s.empty()) return false;
    char *fin;
    x = std::strtod(s.c_str(), &fin);
    return *fin == '\0' && std::isfinite(x) && x >= 0 && x <= MAX_CIFRA;
}

// ----------------------------------------------------------------- chart

// Series are told apart by colour, dash and marker together.
static const char *const COLORES[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                      "#9467bd", "#8c564b", "#e377c2", "#17becf"};
static const char *const TRAZOS[] = {"", "7 4", "2 3"};
constexpr int NUM_MARCAS = 5;  // circle, square, triangle, diamond, cross
// The markers, centred on (0,0), filled with the series' colour.
static const char MARCAS[] =
    "<defs>\n"
    "<circle id=\"marca0\" r=\"4\"/>\n"
    "<rect id=\"marca1\" x=\"-3.5\" y=\"-3.5\" width=\"7\" height=\"7\"/>\n"
    "<path id=\"marca2\" d=\"M0 -5 L4.5 3.5 L-4.5 3.5 Z\"/>\n"
    "<path id=\"marca3\" d=\"M0 -5 L5 0 L0 5 L-5 0 Z\"/>\n"
    "<path id=\"marca4\" d=\"M-4 -4 L4 4 M4 -4 L-4 4\" stroke-width=\"2.5\"/>\n"
    "</defs>\n";

struct estilo_t {
    const char *color, *trazo;
    int marca;
};
// Colour, dash and marker all change from one series to the next (8, 3
// and 5 are coprime: no two of the first 120 series look alike), so two
// series that coincide still show both: the later one's dash gaps let
// the earlier line through.
static estilo_t estilo(size_t s) {
    return {COLORES[s % std::size(COLORES)], TRAZOS[s % std::size(TRAZOS)],
            static_cast<int>(s % NUM_MARCAS)};
}

static void marca(FILE *f, const estilo_t &e, double x, double y) {
    std::fprintf(f, "<use href=\"#marca%d\" x=\"%.1f\" y=\"%.1f\" fill=\"%s\" stroke=\"%s\"/>\n",
                 e.marca, x, y, e.color, e.color);
}

// Width of a text at `tam` px in the sans-serif face, generously: used to
// keep labels apart and the legend inside the picture.
static double ancho_texto(const std::string &t, double tam) {
    size_t letras = 0;
    for (unsigned char c : t) letras += (c & 0xc0) != 0x80;  // UTF-8 characters
    return 0.62 * tam * static_cast<double>(letras);
}

// The size of a title that must fit `largo` px: `maximo`, less for a long
// one ("Huecos perdidos: ...").
static double tam_que_cabe(const std::string &t, double largo, double maximo) {
    return std::min(maximo, std::floor(10 * largo / ancho_texto(t, 1)) / 10);
}

// A step of 1, 2 or 5 times a power of ten giving about five ticks.
static double paso_redondo(double maximo) {
    double bruto = maximo / 5;
    double p = std::pow(10, std::floor(std::log10(bruto)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= bruto) return m * p;
    return 10 * p;
}

// The words of an option's axis: "Entradas del reorder buffer (-r)".
static std::string titulo_opcion(const std::string &opcion) {
    const opcion_velmora_t *o = busca_opcion(opcion);
    return o ? std::string(o->titulo) + " (" + opcion + ")" : opcion;
}

// A lost-slot cause by its key: its words and colour as perdidas.html
// shows them, a neutral grey for a key this build does not know.
static texto_causa_t causa(const std::string &clave) {
    for (const texto_causa_t &c : textos_causa)
        if (clave == c.clave) return c;
    return {nullptr, nullptr, "#999999", nullptr, nullptr};
}

static std::string titulo_metrica(const std::string &m) {
    if (m == "ipc") return "IPC (instrucciones por ciclo)";
    if (m == "ciclos") return "Ciclos";
    if (m == "tasa_acierto") return "Tasa de acierto de saltos";
    const std::string clave = m.substr(std::strlen(PREFIJO_HUECOS));
    const texto_causa_t c = causa(clave);
    return "Huecos perdidos: " + (c.texto ? std::string(c.texto) : clave);
}

// The x axis: the first varied option's values in grid order, placed in
// proportion when every value is a number (log2 when every one is a power
// of two), else as evenly spaced categories. Values of several ':' fields
// of which only one changes and is a number (-a 1:N:s:4, -v 8:8:N) are
// that number, the axis named by the field.
struct eje_t {
    enum tipo_t { categorias, lineal, log2 } tipo = categorias;
    std::vector<std::string> valores;
    std::vector<std::string> etiquetas;  // what each value shows
    std::vector<double> pos;  // position of each value, 0..1
    std::string titulo;
};

static bool entero_positivo(const std::string &s, double &x) {
    if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    x = std::strtod(s.c_str(), nullptr);
    return true;
}

static std::vector<std::string> campos_de(const std::string &v, char sep) {
    std::vector<std::string> r(1);
    for (char c : v) {
        if (c == sep) r.emplace_back();
        else r.back() += c;
    }
    return r;
}

// The index of the one ':' field that changes among `valores`, numeric in
// all of them; -1 when there is none such.
static int campo_variado(const std::vector<std::string> &valores, size_t n_campos) {
    if (valores.size() < 2 || n_campos < 2) return -1;
    const std::vector<std::string> primero = campos_de(valores[0], ':');
    int cambia = -1;
    for (const std::string &v : valores) {
        const std::vector<std::string> c = campos_de(v, ':');
        if (c.size() != primero.size() || c.size() > n_campos) return -1;
        for (size_t i = 0; i < c.size(); i++)
            if (c[i] != primero[i]) {
                if (cambia >= 0 && cambia != static_cast<int>(i)) return -1;
                cambia = static_cast<int>(i);
            }
    }
    double x;
    for (const std::string &v : valores)
        if (cambia < 0 || !entero_positivo(campos_de(v, ':')[static_cast<size_t>(cambia)], x)) return -1;
    return cambia;
}

static eje_t eje_de(const std::string &opcion, const std::vector<std::string> &valores) {
    eje_t e;
    e.valores = e.etiquetas = valores;
    e.titulo = titulo_opcion(opcion);
    const opcion_velmora_t *o = busca_opcion(opcion);
    if (o && o->campos) {
        const std::vector<std::string> nombres = campos_de(o->campos, '|');
        const int c = campo_variado(valores, nombres.size());
        if (c >= 0) {
            std::vector<std::string> patron = campos_de(valores[0], ':');
            patron[static_cast<size_t>(c)] = "N";
            std::string p;
            for (const std::string &x : patron) p += (p.empty() ? "" : ":") + x;
            e.titulo = nombres[static_cast<size_t>(c)] + " (" + opcion + " " + p + ")";
            for (std::string &x : e.etiquetas) x = campos_de(x, ':')[static_cast<size_t>(c)];
        }
    }
    std::vector<double> v;
    bool potencias = true;
    for (const std::string &s : e.etiquetas) {
        double x;
        if (!entero_positivo(s, x)) {
            v.clear();
            break;
        }
        v.push_back(x);
        potencias = potencias && x >= 1 && std::exp2(std::round(std::log2(x))) == x;
    }
    if (v.empty()) {
        e.etiquetas = valores;
        e.titulo = titulo_opcion(opcion);
        for (size_t i = 0; i < valores.size(); i++)
            e.pos.push_back((static_cast<double>(i) + 0.5) / static_cast<double>(valores.size()));
        return e;
    }
    e.tipo = potencias && valores.size() > 1 ? eje_t::log2 : eje_t::lineal;
    if (e.tipo == eje_t::log2)
        for (double &x : v) x = std::log2(x);
    const double lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
    for (double x : v) e.pos.push_back(hi > lo ? 0.04 + 0.92 * (x - lo) / (hi - lo) : 0.5);
    return e;
}

struct datos_grafica_t {
    std::string opcion_x, opcion_serie;
    std::vector<std::string> xs, series;
    const std::vector<fila_csv_t> *filas;
    const fila_csv_t *cabecera;
    int n_variadas;
};

// The legend of the series, its top-left corner at (x, y): a title line,
// then one line per series with its dash and marker. Returns its height.
static double leyenda(FILE *f, const datos_grafica_t &d, double x, double y, bool con_linea) {
    std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"13\" font-weight=\"bold\">%s</text>\n", x,
                 y + 13, escapa_xml(titulo_opcion(d.opcion_serie)).c_str());
    for (size_t s = 0; s < d.series.size(); s++) {
        const estilo_t e = estilo(s);
        const double ly = y + 32 + 18 * static_cast<double>(s);
        if (con_linea)
            std::fprintf(f,
                         "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"%s\" "
                         "stroke-width=\"2\" stroke-dasharray=\"%s\"/>\n",
                         x, ly, x + 30, ly, e.color, e.trazo);
        marca(f, e, x + 15, ly);
        std::fprintf(f, "<text class=\"leyenda\" x=\"%g\" y=\"%g\" font-size=\"12\">%s</text>\n",
                     x + 38, ly + 4, escapa_xml(d.series[s]).c_str());
    }
    return 32 + 18 * static_cast<double>(d.series.size());
}

static double ancho_leyenda(const datos_grafica_t &d) {
    double w = ancho_texto(titulo_opcion(d.opcion_serie), 13);
    for (const std::string &s : d.series) w = std::max(w, 38 + ancho_texto(s, 12));
    return w;
}

// A chart with nothing to draw says so in the picture, centred at (x, y).
static void sin_datos(FILE *f, double x, double y) {
    std::fprintf(f,
                 "<text class=\"sin-datos\" x=\"%g\" y=\"%g\" font-size=\"14\" text-anchor=\"middle\" "
                 "fill=\"#b00\">Sin datos: ninguna simulación terminó</text>\n"
                 "<text class=\"sin-datos\" x=\"%g\" y=\"%g\" font-size=\"12\" text-anchor=\"middle\" "
                 "fill=\"#b00\">(el motivo, en la columna error de resultados.csv)</text>\n",
                 x, y, x, y + 18);
}

// Ticks of a value axis from 0 to `tope`, bounded in number whatever the data.
static void eje_y(FILE *f, double izq, double ancho, double arriba, double alto, double tope,
                  double paso) {
    for (int t = 0; t <= 12 && t * paso <= tope + 1e-9 * tope; t++) {
        double v = t * paso, y = arriba + alto - v / tope * alto;
        std::fprintf(f,
                     "<line x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\" stroke=\"#ddd\"/>\n"
                     "<text x=\"%g\" y=\"%.1f\" font-size=\"12\" text-anchor=\"end\">%g</text>\n",
                     izq, y, izq + ancho, y, izq - 6, y + 4, v);
    }
}

static double tope_de(double maximo, double &paso) {
    if (maximo <= 0) maximo = 1;
    paso = paso_redondo(maximo);
    return std::ceil(maximo / paso - 1e-9) * paso;
}

// One panel at height y0: `columna` of every row against the first varied
// option, one series per value of the second. Numeric x: lines join the
// points (a failed run leaves a gap); categories: points only, spread
// within each category. Returns the panel's height.
static double panel(FILE *f, const datos_grafica_t &d, int columna, const std::string &titulo,
                    double y0, bool fijo_1) {
    const eje_t eje = eje_de(d.opcion_x, d.xs);
    const bool categorias = eje.tipo == eje_t::categorias;
    const double ns = static_cast<double>(std::max<size_t>(d.series.size(), 1));
    const double nx = static_cast<double>(d.xs.size());
    const double izq = 80, arriba = y0 + 40, alto = 260;
    const double ancho = categorias ? std::max(520.0, nx * std::max(40.0, ns * 12)) : 560;
    double maximo = fijo_1 ? 1.0 : 0.0;
    for (const fila_csv_t &r : *d.filas) {
        double v;
        if (static_cast<int>(r.size()) > columna && numero(r[static_cast<size_t>(columna)], v))
            maximo = std::max(maximo, v);
    }
    double paso;
    const double tope = tope_de(maximo, paso);
    auto y_de = [&](double v) { return arriba + alto - v / tope * alto; };
    auto x_de = [&](size_t i, size_t s) {
        double x = izq + eje.pos[i] * ancho;
        // Categories: the series side by side within the category's band.
        if (categorias && d.series.size() > 1)
            x += (static_cast<double>(s) - (ns - 1) / 2) * (ancho / nx * 0.7 / ns);
        return x;
    };

    std::fprintf(f, "<g class=\"panel\" data-columna=\"%s\" data-eje=\"%s\">\n",
                 escapa_xml((*d.cabecera)[static_cast<size_t>(columna)]).c_str(),
                 categorias ? "categorias" : eje.tipo == eje_t::log2 ? "log2" : "lineal");
    std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"%.1f\" font-weight=\"bold\">%s</text>\n",
                 izq, y0 + 24, tam_que_cabe(titulo, ancho + 30, 16), escapa_xml(titulo).c_str());
    eje_y(f, izq, ancho, arriba, alto, tope, paso);
    // x labels in order of position, each drawn only clear of the last.
    std::vector<size_t> orden(d.xs.size());
    for (size_t i = 0; i < orden.size(); i++) orden[i] = i;
    std::stable_sort(orden.begin(), orden.end(), [&](size_t a, size_t b) { return eje.pos[a] < eje.pos[b]; });
    double libre = -1e9;
    for (size_t i : orden) {
        const double x = izq + eje.pos[i] * ancho, w = ancho_texto(eje.etiquetas[i], 12);
        std::fprintf(f, "<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\" stroke=\"#000\"/>\n", x,
                     arriba + alto, x, arriba + alto + 5);
        if (x - w / 2 < libre) continue;
        std::fprintf(f,
                     "<text class=\"valor-x\" x=\"%.1f\" y=\"%g\" font-size=\"12\" "
                     "text-anchor=\"middle\">%s</text>\n",
                     x, arriba + alto + 19, escapa_xml(eje.etiquetas[i]).c_str());
        libre = x + w / 2 + 6;
    }
    std::fprintf(f,
                 "<path d=\"M%g %g V%g H%g\" fill=\"none\" stroke=\"#000\"/>\n"
                 "<text class=\"titulo-x\" x=\"%g\" y=\"%g\" font-size=\"13\" "
                 "text-anchor=\"middle\">%s</text>\n"
                 "<text class=\"titulo-y\" transform=\"translate(%g %g) rotate(-90)\" "
                 "font-size=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                 izq, arriba, arriba + alto, izq + ancho, izq + ancho / 2, arriba + alto + 40,
                 escapa_xml(eje.titulo).c_str(), 18.0, arriba + alto / 2,
                 tam_que_cabe(titulo, alto + 60, 13), escapa_xml(titulo).c_str());

    std::map<std::pair<std::string, std::string>, const fila_csv_t *> punto;
    for (const fila_csv_t &x : *d.filas) punto[{x[0], d.n_variadas < 2 ? "" : x[1]}] = &x;
    for (size_t s = 0; s < d.series.size(); s++) {
        const estilo_t e = estilo(s);
        std::string camino;
        std::vector<std::pair<double, double>> puntos;
        bool corte = true;
        for (size_t i : orden) {
            double v;
            auto p = punto.find({d.xs[i], d.series[s]});
            const fila_csv_t *r = p == punto.end() ? nullptr : p->second;
            if (!r || static_cast<int>(r->size()) <= columna ||
                !numero((*r)[static_cast<size_t>(columna)], v)) {
                corte = true;
                continue;
            }
            char b[96];
            std::snprintf(b, sizeof b, "%s%.1f %.1f ", corte ? "M" : "L", x_de(i, s), y_de(v));
            camino += b;
            puntos.push_back({x_de(i, s), y_de(v)});
            corte = false;
        }
        std::fprintf(f, "<g class=\"serie\" data-serie=\"%s\">\n", escapa_xml(d.series[s]).c_str());
        if (!categorias && !camino.empty())
            std::fprintf(f,
                         "<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\" "
                         "stroke-dasharray=\"%s\"/>\n",
                         camino.c_str(), e.color, e.trazo);
        for (const auto &[x, y] : puntos) marca(f, e, x, y);
        std::fprintf(f, "</g>\n");
    }
    bool alguno = false;
    for (const fila_csv_t &r : *d.filas) {
        double v;
        alguno = alguno || (static_cast<int>(r.size()) > columna && numero(r[static_cast<size_t>(columna)], v));
    }
    if (!alguno) sin_datos(f, izq + ancho / 2, arriba + alto / 2);
    double alto_leyenda = 0;
    if (d.n_variadas > 1) alto_leyenda = leyenda(f, d, izq + ancho + 30, arriba, !categorias);
    std::fprintf(f, "</g>\n");
    return std::max(alto + 100, 40 + alto_leyenda + 20);
}

static bool es_predictor(const std::string &opcion) {
    return opcion == "-p" || opcion == "-L" || opcion == "-G" || opcion == "-H" || opcion == "-b";
}

static datos_grafica_t datos_de(const fila_csv_t &cabecera, const std::vector<fila_csv_t> &filas,
                                int n_variadas) {
    datos_grafica_t d{cabecera[0], n_variadas > 1 ? cabecera[1] : "", {}, {}, &filas, &cabecera,
                      n_variadas};
    for (const fila_csv_t &r : filas) {
        if (std::find(d.xs.begin(), d.xs.end(), r[0]) == d.xs.end()) d.xs.push_back(r[0]);
        std::string s = n_variadas > 1 ? r[1] : "";
        if (std::find(d.series.begin(), d.series.end(), s) == d.series.end()) d.series.push_back(s);
    }
    return d;
}

// The size a panel takes, drawn once into nothing.
static std::pair<double, double> medida(const datos_grafica_t &d, int columna, bool fijo_1) {
    FILE *nulo = std::fopen("/dev/null", "w");
    double alto = nulo ? panel(nulo, d, columna, "", 0, fijo_1) : 360;
    if (nulo) std::fclose(nulo);
    const eje_t eje = eje_de(d.opcion_x, d.xs);
    const double ns = static_cast<double>(std::max<size_t>(d.series.size(), 1));
    const double nx = static_cast<double>(d.xs.size());
    double ancho = eje.tipo == eje_t::categorias ? std::max(520.0, nx * std::max(40.0, ns * 12)) : 560;
    ancho += 80 + 40;
    if (d.n_variadas > 1) ancho += 30 + ancho_leyenda(d);
    return {ancho, alto};
}

static void escribe_svg(FILE *f, const fila_csv_t &cabecera, const std::vector<fila_csv_t> &filas,
                        int n_variadas, const std::string &metrica) {
    const datos_grafica_t d = datos_de(cabecera, filas, n_variadas);
    const int col = static_cast<int>(std::find(cabecera.begin(), cabecera.end(), metrica) - cabecera.begin());
    const int col_tasa = static_cast<int>(std::find(cabecera.begin(), cabecera.end(), "tasa_acierto") -
                                          cabecera.begin());
    bool predictor = false;
    for (int i = 0; i < n_variadas; i++) predictor = predictor || es_predictor(cabecera[static_cast<size_t>(i)]);
    // The accuracy beside IPC when a predictor option varies.
    const bool segundo = predictor && metrica == "ipc";
    const auto [ancho, alto1] = medida(d, col, metrica == "tasa_acierto");
    const double alto = alto1 + (segundo ? medida(d, col_tasa, true).second : 0);
    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n%s"
                 "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fff\"/>\n",
                 ancho, alto, ancho, alto, MARCAS, ancho, alto);
    panel(f, d, col, titulo_metrica(metrica), 0, metrica == "tasa_acierto");
    if (segundo) panel(f, d, col_tasa, titulo_metrica("tasa_acierto"), alto1, true);
    std::fprintf(f, "</svg>\n");
}

// Where the cycles went, fair across machines: one stacked bar per run of
// its cycles by cause. A row's commit slots add up to cycles x commit
// width, so each cause's slots over the width (slots x cycles / all the
// slots) give a bar as tall as the run's cycles: the faster machine has
// the shorter bar. Useful work (retired slots) sits at the bottom. Small
// multiples: one panel per value of the second varied option, at most
// MAX_BARRAS bars each (more make more panels), all on one scale, panels
// wrapped to ANCHO_MAXIMO; the legend above them, wrapped to the
// picture's width, so it never leaves it.
constexpr size_t MAX_BARRAS = 40;
constexpr double ANCHO_MAXIMO = 1200;

static void escribe_svg_huecos(FILE *f, const fila_csv_t &cabecera,
                               const std::vector<fila_csv_t> &filas, int n_variadas) {
    // Columns, useful work first (the bottom of each bar).
    std::vector<size_t> cols;
    for (size_t c = 0; c < cabecera.size(); c++)
        if (cabecera[c].compare(0, std::strlen(PREFIJO_HUECOS), PREFIJO_HUECOS) == 0) cols.push_back(c);
    const std::string util = std::string(PREFIJO_HUECOS) + "retiradas";
    std::stable_partition(cols.begin(), cols.end(), [&](size_t c) { return cabecera[c] == util; });
    const size_t col_ciclos =
        static_cast<size_t>(std::find(cabecera.begin(), cabecera.end(), "ciclos") - cabecera.begin());
    auto clave_de = [&](size_t j) { return cabecera[cols[j]].substr(std::strlen(PREFIJO_HUECOS)); };
    auto palabras = [&](size_t j) {
        const texto_causa_t c = causa(clave_de(j));
        const std::string t = c.texto ? c.texto : clave_de(j);
        return cabecera[cols[j]] == util ? "Trabajo útil: " + t : t;
    };

    // Cycles of each cause in each row; empty for a failed run.
    std::vector<std::vector<double>> ciclos(filas.size());
    std::vector<bool> vista(cols.size(), false);
    double maximo = 0;
    for (size_t i = 0; i < filas.size(); i++) {
        double c = 0, total = 0, v;
        if (!numero(filas[i][col_ciclos], c) || c <= 0) continue;
        std::vector<double> h(cols.size(), 0);
        for (size_t j = 0; j < cols.size(); j++)
            if (numero(filas[i][cols[j]], v)) h[j] = v, total += v;
        if (total <= 0) continue;
        for (size_t j = 0; j < cols.size(); j++) {
            h[j] *= c / total;
            vista[j] = vista[j] || h[j] > 0;
        }
        maximo = std::max(maximo, c);
        ciclos[i] = h;
    }

    // The panels: rows by the second varied value, in grid order, cut at
    // MAX_BARRAS.
    struct grupo_t {
        std::string titulo;
        std::vector<size_t> filas;
    };
    std::vector<grupo_t> grupos;
    for (size_t i = 0; i < filas.size(); i++) {
        const std::string valor = n_variadas > 1 ? filas[i][1] : "";
        auto g = std::find_if(grupos.begin(), grupos.end(), [&](const grupo_t &x) { return x.titulo == valor; });
        if (g == grupos.end()) grupos.push_back({valor, {i}});
        else g->filas.push_back(i);
    }
    std::vector<grupo_t> paneles;
    for (const grupo_t &g : grupos)
        for (size_t a = 0; a < g.filas.size(); a += MAX_BARRAS) {
            grupo_t p;
            p.filas.assign(g.filas.begin() + static_cast<std::ptrdiff_t>(a),
                           g.filas.begin() + static_cast<std::ptrdiff_t>(std::min(a + MAX_BARRAS, g.filas.size())));
            p.titulo = n_variadas > 1 ? titulo_opcion(cabecera[1]) + ": " + g.titulo : "";
            if (g.filas.size() > MAX_BARRAS)
                p.titulo += (p.titulo.empty() ? "" : " ") + std::string("(") + std::to_string(a + 1) + "–" +
                            std::to_string(a + p.filas.size()) + ")";
            paneles.push_back(p);
        }

    // Sizes: every panel alike, as many to a line as ANCHO_MAXIMO holds.
    const double barra = 14, paso_barra = 18, izq = 58, der = 12, alto = 200;
    size_t mas_barras = 1, letras = 1;
    for (const grupo_t &p : paneles) mas_barras = std::max(mas_barras, p.filas.size());
    auto etiqueta = [&](size_t i) {
        std::string t = filas[i][0];
        size_t n = 0, corte = 0;
        for (size_t b = 0; b < t.size(); b++)
            if ((static_cast<unsigned char>(t[b]) & 0xc0) != 0x80 && ++n == 17) corte = b;
        return corte ? t.substr(0, corte) + "…" : t;
    };
    for (size_t i = 0; i < filas.size(); i++) letras = std::max(letras, static_cast<size_t>(ancho_texto(etiqueta(i), 1) / 0.62));
    const double ancho_barras = std::max(static_cast<double>(mas_barras) * paso_barra + 8, 220.0);
    const double ancho_panel = izq + ancho_barras + der;
    const double alto_etiquetas = 0.62 * 10 * static_cast<double>(letras) * 0.87 + 14;
    const double alto_panel = 28 + alto + alto_etiquetas + 34;
    const size_t por_linea = std::clamp<size_t>(static_cast<size_t>((ANCHO_MAXIMO - 20) / ancho_panel), 1,
                                                std::max<size_t>(paneles.size(), 1));
    const double ancho_total = std::max(20 + static_cast<double>(por_linea) * ancho_panel, 560.0);

    // The legend's items, wrapped to the picture's width.
    struct item_t {
        size_t j;
        double x, y;
    };
    std::vector<item_t> items;
    const double ley_y = 64;
    double lx = 20, ly = ley_y;
    for (size_t j = 0; j < cols.size(); j++) {
        if (!vista[j]) continue;
        const double w = 20 + std::min(ancho_texto(palabras(j), 12), ancho_total - 60) + 18;
        if (lx + w > ancho_total - 10 && lx > 20) {
            lx = 20;
            ly += 20;
        }
        items.push_back({j, lx, ly});
        lx += w;
    }
    const double inicio_paneles = (items.empty() ? ley_y : ly + 20) + 10;
    const size_t lineas = (paneles.size() + por_linea - 1) / por_linea;
    const double alto_total = inicio_paneles + static_cast<double>(std::max<size_t>(lineas, 1)) * alto_panel + 10;

    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n"
                 "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fff\"/>\n"
                 "<text x=\"20\" y=\"24\" font-size=\"%.1f\" font-weight=\"bold\">"
                 "Ciclos de cada simulación, por causa</text>\n"
                 "<text x=\"20\" y=\"44\" font-size=\"%.1f\">Huecos de commit ÷ vías de commit: "
                 "cada barra mide los ciclos de su simulación</text>\n",
                 ancho_total, alto_total, ancho_total, alto_total, ancho_total, alto_total,
                 tam_que_cabe("Ciclos de cada simulación, por causa", ancho_total - 30, 16),
                 tam_que_cabe("Huecos de commit ÷ vías de commit: cada barra mide los ciclos de su simulación",
                              ancho_total - 30, 12));
    std::fprintf(f, "<g class=\"leyenda\">\n");
    for (const item_t &it : items) {
        const std::string t = palabras(it.j);
        std::fprintf(f,
                     "<rect x=\"%g\" y=\"%g\" width=\"14\" height=\"12\" fill=\"%s\"/>\n"
                     "<text class=\"leyenda\" x=\"%g\" y=\"%g\" font-size=\"%.1f\">%s</text>\n",
                     it.x, it.y - 10, causa(clave_de(it.j)).color, it.x + 20, it.y,
                     tam_que_cabe(t, ancho_total - 60, 12), escapa_xml(t).c_str());
    }
    std::fprintf(f, "</g>\n");

    double paso;
    const double tope = tope_de(maximo, paso);
    for (size_t p = 0; p < paneles.size(); p++) {
        const double x0 = 10 + static_cast<double>(p % por_linea) * ancho_panel;
        const double y0 = inicio_paneles + static_cast<double>(p / por_linea) * alto_panel;
        const double arriba = y0 + 28, x_ejes = x0 + izq;
        std::fprintf(f, "<g class=\"panel\" data-serie=\"%s\">\n", escapa_xml(paneles[p].titulo).c_str());
        if (!paneles[p].titulo.empty())
            std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"%.1f\" font-weight=\"bold\">%s</text>\n",
                         x_ejes, y0 + 16, tam_que_cabe(paneles[p].titulo, ancho_barras + der, 13),
                         escapa_xml(paneles[p].titulo).c_str());
        eje_y(f, x_ejes, ancho_barras, arriba, alto, tope, paso);
        double x = x_ejes + 6;
        for (size_t i : paneles[p].filas) {
            const fila_csv_t &r = filas[i];
            std::fprintf(f, "<g class=\"barra\" data-x=\"%s\" data-serie=\"%s\" data-ciclos=\"%s\">\n",
                         escapa_xml(r[0]).c_str(), escapa_xml(n_variadas > 1 ? r[1] : "").c_str(),
                         escapa_xml(r[col_ciclos]).c_str());
            double base = 0;
            for (size_t j = 0; j < ciclos[i].size(); j++) {
                const double v = ciclos[i][j];
                if (v <= 0) continue;
                std::fprintf(f,
                             "<rect data-causa=\"%s\" data-huecos=\"%s\" data-ciclos=\"%.3f\" x=\"%.1f\" "
                             "y=\"%.3f\" width=\"%g\" height=\"%.3f\" fill=\"%s\"/>\n",
                             escapa_xml(clave_de(j)).c_str(), escapa_xml(r[cols[j]]).c_str(), v, x,
                             arriba + alto - (base + v) / tope * alto, barra, v / tope * alto,
                             causa(clave_de(j)).color);
                base += v;
            }
            const double cx = x + barra / 2, cy = arriba + alto + 8;
            std::fprintf(f,
                         "<text class=\"valor-x\" x=\"%.1f\" y=\"%g\" font-size=\"10\" text-anchor=\"end\" "
                         "transform=\"rotate(-60 %.1f %g)\">%s</text>\n</g>\n",
                         cx, cy, cx, cy, escapa_xml(etiqueta(i)).c_str());
            // The gains of -x, when rows carry them, go beside the stack here
            // on the same scale (paso_barra leaves room).
            x += paso_barra;
        }
        const std::string titulo_x = titulo_opcion(cabecera[0]);
        std::fprintf(f,
                     "<path d=\"M%g %g V%g H%g\" fill=\"none\" stroke=\"#000\"/>\n"
                     "<text class=\"titulo-x\" x=\"%g\" y=\"%g\" font-size=\"%.1f\" text-anchor=\"middle\">%s</text>\n"
                     "<text transform=\"translate(%g %g) rotate(-90)\" font-size=\"11\" "
                     "text-anchor=\"middle\">Ciclos</text>\n",
                     x_ejes, arriba, arriba + alto, x_ejes + ancho_barras, x_ejes + ancho_barras / 2,
                     arriba + alto + alto_etiquetas + 16, tam_que_cabe(titulo_x, ancho_barras, 11),
                     escapa_xml(titulo_x).c_str(), x0 + 12, arriba + alto / 2);
        std::fprintf(f, "</g>\n");
    }
    if (maximo <= 0) sin_datos(f, ancho_total / 2, inicio_paneles + alto / 2 + 28);
    std::fprintf(f, "</svg>\n");
}

// ------------------------------------------------------------------ page

static void escribe_html(FILE *f, const std::string &orden, const fila_csv_t &cabecera,
                         const std::vector<fila_csv_t> &filas, const std::string &metrica,
                         bool huecos) {
    std::fprintf(f,
                 "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"UTF-8\">\n"
                 "<title>Estudio de velmora</title>\n<style>\n"
                 "body{font-family:sans-serif;margin:1em 2em}\n"
                 "table{border-collapse:collapse;font-size:13px}\n"
                 "td,th{border:1px solid #bbb;padding:2px 6px;text-align:right}\n"
                 "pre{background:#f4f4f4;padding:.5em;white-space:pre-wrap}\n"
                 "</style>\n</head>\n<body>\n<h1>Estudio de velmora</h1>\n"
                 "<p>Orden:</p>\n<pre>%s</pre>\n"
                 "<p><img src=\"resultados.svg\" alt=\"%s de cada simulación\"></p>\n",
                 escapa_xml(orden).c_str(), escapa_xml(titulo_metrica(metrica)).c_str());
    if (huecos)
        std::fprintf(f, "<p><img src=\"huecos.svg\" alt=\"Dónde se perdieron los huecos de commit "
                        "en cada simulación\"></p>\n");
    std::fprintf(f, "<p>Tabla: <a href=\"resultados.csv\">resultados.csv</a></p>\n<table>\n<tr>");
    for (const std::string &c : cabecera) std::fprintf(f, "<th>%s</th>", escapa_xml(c).c_str());
    std::fprintf(f, "</tr>\n");
    for (const fila_csv_t &r : filas) {
        std::fprintf(f, "<tr>");
        for (const std::string &c : r) std::fprintf(f, "<td>%s</td>", escapa_xml(c).c_str());
        std::fprintf(f, "</tr>\n");
    }
    std::fprintf(f, "</table>\n</body>\n</html>\n");
}

// Writes DIR/nombre whole or not at all, as `contenido` prints it into a
// FILE: streamed, so the outputs of 100,000 runs are never held whole.
template <typename F>
static bool escribe(int dir, const std::string &ruta_dir, const char *nombre, const char *programa,
                    F contenido) {
    auto escritor = [&](int fd) {
        const int copia = dup(fd);
        FILE *f = copia >= 0 ? fdopen(copia, "w") : nullptr;
        if (!f) {
            if (copia >= 0) close(copia);
            return false;
        }
        contenido(f);
        bool bien = std::fflush(f) == 0 && !std::ferror(f);
        const int motivo = errno;
        if (std::fclose(f) != 0) bien = false;
        else if (!bien) errno = motivo;
        return bien;
    };
    if (escribe_fichero_en(dir, nombre, escritor)) return true;
    std::fprintf(stderr, "%s: No se puede escribir '%s/%s': %s\n", programa, ruta_dir.c_str(),
                 nombre, error_sistema(errno));
    return false;
}

static const char *por_que(lectura_t r) {
    switch (r) {
    case lectura_t::falta: return "falta";
    case lectura_t::no_regular: return "no es un fichero regular";
    case lectura_t::grande: return "demasiado grande";
    case lectura_t::danado: return "dañado";
    default: return "no se puede leer";
    }
}

static bool es_de(const std::string &columna, const char *prefijo) {
    return columna.compare(0, std::strlen(prefijo), prefijo) == 0;
}

// Every figure of a row: empty (a failed run), "-" (no branches), or a
// number in range; a gain may be negative (the idealised machine was slower).
static bool cifras_validas(const fila_csv_t &r, const fila_csv_t &cabecera, size_t desde) {
    for (size_t i = desde; i + 1 < r.size(); i++) {
        double x;
        if (r[i].empty() || r[i] == "-") continue;
        const bool gana = i < cabecera.size() && es_de(cabecera[i], PREFIJO_GANA);
        if (gana && r[i][0] == '-' ? !numero(r[i].substr(1), x) : !numero(r[i], x)) return false;
    }
    return true;
}

// The header of a row as this build writes it: one or two varied options,
// the fixed columns, lost-slot and gain columns (huecos_<key>, gana_<key>)
// with any key, and "error". The number of varied options in `n_variadas`.
static bool cabecera_conocida(const fila_csv_t &cabecera, int &n_variadas) {
    n_variadas = static_cast<int>(std::find(cabecera.begin(), cabecera.end(), "ciclos") - cabecera.begin());
    if (n_variadas < 1 || n_variadas > 2) return false;
    const fila_csv_t opciones(cabecera.begin(), cabecera.begin() + n_variadas);
    for (const std::string &o : opciones)
        if (!busca_opcion(o)) return false;
    fila_csv_t fijas;
    for (const fila_csv_t &c : analiza_csv(cabecera_csv(opciones) + "\n"))
        for (const std::string &x : c)
            if (!es_de(x, PREFIJO_HUECOS) && !es_de(x, PREFIJO_GANA) && x != "error") fijas.push_back(x);
    bool conocida = cabecera.size() > fijas.size() && cabecera.back() == "error" &&
                    std::equal(fijas.begin(), fijas.end(), cabecera.begin());
    for (size_t i = fijas.size(); conocida && i + 1 < cabecera.size(); i++) {
        const char *prefijo = es_de(cabecera[i], PREFIJO_GANA) ? PREFIJO_GANA : PREFIJO_HUECOS;
        conocida = cabecera[i].size() > std::strlen(prefijo) && es_de(cabecera[i], prefijo) &&
                   cabecera[i].find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") ==
                       std::string::npos;
    }
    return conocida;
}

lectura_t lee_descripcion(int d, int64_t &total, std::string &orden) {
    std::string texto;
    lectura_t leida = lee_regular(d, "estudio.txt", MAX_BYTES_DESCRIPCION, texto);
    if (leida != lectura_t::bien) return leida;
    char *fin;
    errno = 0;
    total = std::strtoll(texto.c_str(), &fin, 10);
    if (fin == texto.c_str() || *fin != '\n' || errno != 0 || total < 1 || total > MAX_CORRIDAS)
        return lectura_t::danado;
    orden = fin + 1;
    while (!orden.empty() && orden.back() == '\n') orden.pop_back();
    return texto_valido(orden) ? lectura_t::bien : lectura_t::danado;
}

// What is wrong with row k's text (`fila`, its file as read), or nullptr;
// `cabecera` is the first good row's header (empty before it).
static const char *defecto_de_fila(const std::string &fila, const std::vector<fila_csv_t> &leidas,
                                   const fila_csv_t &cabecera) {
    if (leidas.size() != 2 || leidas[0].size() != leidas[1].size()) return "no es una fila de este estudio";
    int n = 0;
    if (!cabecera_conocida(leidas[0], n) || (!cabecera.empty() && leidas[0] != cabecera))
        return "no es una fila de este estudio";
    if (fila.size() - fila.find('\n') - 1 > MAX_BYTES_DATOS_FILA) return "demasiado grande";
    for (const std::string &c : leidas[1])
        if (!texto_valido(c)) return "caracteres de control o UTF-8 inválido";
    if (!cifras_validas(leidas[1], leidas[0], static_cast<size_t>(n))) return "cifra fuera de rango";
    return nullptr;
}

// The rows of failed runs, one line per message: "3 de 40 simulaciones
// fallaron: ...; ver DIR/resultados.csv". Returns how many failed.
static int64_t cuenta_fallos(const std::vector<fila_csv_t> &filas, const std::string &dir,
                             const char *programa) {
    std::vector<std::pair<std::string, int64_t>> tipos;  // in order of first sight
    int64_t fallidas = 0;
    for (const fila_csv_t &r : filas) {
        if (r.back().empty()) continue;
        fallidas++;
        auto t = std::find_if(tipos.begin(), tipos.end(), [&](const auto &x) { return x.first == r.back(); });
        if (t == tipos.end()) tipos.push_back({r.back(), 1});
        else t->second++;
    }
    const size_t MAX_TIPOS = 5;
    int64_t resto = 0;
    for (size_t i = 0; i < tipos.size(); i++) {
        if (i >= MAX_TIPOS) {
            resto += tipos[i].second;
            continue;
        }
        std::fprintf(stderr, "%s: %" PRId64 " de %zu simulaciones %s: %s; ver %s/resultados.csv\n",
                     programa, tipos[i].second, filas.size(), tipos[i].second == 1 ? "falló" : "fallaron",
                     tipos[i].first.c_str(), dir.c_str());
    }
    if (resto > 0)
        std::fprintf(stderr, "%s: %" PRId64 " de %zu simulaciones fallaron por otras causas; ver %s/resultados.csv\n",
                     programa, resto, filas.size(), dir.c_str());
    return fallidas;
}

bool reune(const std::string &dir, const char *programa, const std::string &metrica,
           int64_t *fallidas) {
    int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int64_t total = 0;
    std::string orden;
    lectura_t leida = d < 0 ? lectura_t::falta : lee_descripcion(d, total, orden);
    if (leida == lectura_t::danado) {
        std::fprintf(stderr, "%s: '%s/estudio.txt' está dañado\n", programa, dir.c_str());
        close(d);
        return false;
    }
    if (leida != lectura_t::bien) {
        std::fprintf(stderr, "%s: '%s' no es la carpeta de un estudio (estudio.txt %s)\n", programa,
                     dir.c_str(), por_que(leida));
        if (d >= 0) close(d);
        return false;
    }
    int df = openat(d, "filas", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (df < 0) {
        std::fprintf(stderr, "%s: '%s/filas' no es una carpeta\n", programa, dir.c_str());
        close(d);
        return false;
    }

    // Each row checked alone: a damaged one is named as itself.
    fila_csv_t cabecera;
    std::vector<fila_csv_t> filas;
    std::string csv;
    int64_t faltan = 0;
    size_t bytes = 0;
    for (int64_t k = 0; k < total; k++) {
        const std::string nombre = nombre_fila(k);
        std::string fila;
        std::vector<fila_csv_t> leidas;
        lectura_t r = lee_regular(df, nombre.c_str(), MAX_BYTES_FILA, fila);
        if (r == lectura_t::bien) leidas = analiza_csv(fila);
        const char *defecto = r == lectura_t::bien ? defecto_de_fila(fila, leidas, cabecera) : por_que(r);
        if (defecto) {
            if (faltan++ == 0)
                std::fprintf(stderr, "%s: Falta o está dañada la fila '%s/filas/%s' (%s)\n", programa,
                             dir.c_str(), nombre.c_str(), defecto);
            continue;
        }
        if (cabecera.empty()) {
            cabecera = leidas[0];
            csv = fila.substr(0, fila.find('\n') + 1);
        }
        // Only the data lines are kept (the header once): each fits
        // MAX_BYTES_DATOS_FILA, so the whole grid always fits this.
        bytes += fila.size() - fila.find('\n') - 1;
        if (bytes > MAX_BYTES_FILAS) {
            std::fprintf(stderr, "%s: Las filas de '%s' pasan de %zu bytes\n", programa, dir.c_str(),
                         MAX_BYTES_FILAS);
            close(df);
            close(d);
            return false;
        }
        csv += fila.substr(fila.find('\n') + 1);
        filas.push_back(leidas[1]);
    }
    close(df);
    if (faltan > 0) {
        std::fprintf(stderr, "%s: %" PRId64 " de %" PRId64 " filas faltan o están dañadas\n", programa,
                     faltan, total);
        close(d);
        return false;
    }
    int n_variadas = 0;
    cabecera_conocida(cabecera, n_variadas);
    if (std::find(cabecera.begin() + n_variadas, cabecera.end() - 1, metrica) == cabecera.end() - 1) {
        std::fprintf(stderr, "%s: Las filas de '%s' no tienen la métrica '%s'\n", programa,
                     dir.c_str(), metrica.c_str());
        close(d);
        return false;
    }
    bool huecos = false;
    for (const std::string &c : cabecera)
        huecos = huecos || c.compare(0, std::strlen(PREFIJO_HUECOS), PREFIJO_HUECOS) == 0;
    bool bien =
        escribe(d, dir, "resultados.csv", programa, [&](FILE *f) { std::fwrite(csv.data(), 1, csv.size(), f); }) &&
        escribe(d, dir, "resultados.svg", programa,
                [&](FILE *f) { escribe_svg(f, cabecera, filas, n_variadas, metrica); }) &&
        (!huecos || escribe(d, dir, "huecos.svg", programa,
                            [&](FILE *f) { escribe_svg_huecos(f, cabecera, filas, n_variadas); })) &&
        escribe(d, dir, "index.html", programa,
                [&](FILE *f) { escribe_html(f, orden, cabecera, filas, metrica, huecos); });
    close(d);
    if (!bien) return false;
    const int64_t fallos = cuenta_fallos(filas, dir, programa);
    if (fallidas) *fallidas = fallos;
    if (fallos == 0)
        std::fprintf(stderr, "%s: %zu simulaciones en '%s': resultados.csv, resultados.svg, %sindex.html\n",
                     programa, filas.size(), dir.c_str(), huecos ? "huecos.svg, " : "");
    return true;
}
