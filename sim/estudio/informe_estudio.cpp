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
// of two), else as evenly spaced categories.
struct eje_t {
    enum tipo_t { categorias, lineal, log2 } tipo = categorias;
    std::vector<std::string> valores;
    std::vector<double> pos;  // position of each value, 0..1
};

static bool entero_positivo(const std::string &s, double &x) {
    if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    x = std::strtod(s.c_str(), nullptr);
    return true;
}

static eje_t eje_de(const std::vector<std::string> &valores) {
    eje_t e;
    e.valores = valores;
    std::vector<double> v;
    bool potencias = true;
    for (const std::string &s : valores) {
        double x;
        if (!entero_positivo(s, x)) {
            v.clear();
            break;
        }
        v.push_back(x);
        potencias = potencias && x >= 1 && std::exp2(std::round(std::log2(x))) == x;
    }
    if (v.empty()) {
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
    const eje_t eje = eje_de(d.xs);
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
    std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"16\" font-weight=\"bold\">%s</text>\n",
                 izq, y0 + 24, escapa_xml(titulo).c_str());
    eje_y(f, izq, ancho, arriba, alto, tope, paso);
    // x labels in order of position, each drawn only clear of the last.
    std::vector<size_t> orden(d.xs.size());
    for (size_t i = 0; i < orden.size(); i++) orden[i] = i;
    std::stable_sort(orden.begin(), orden.end(), [&](size_t a, size_t b) { return eje.pos[a] < eje.pos[b]; });
    double libre = -1e9;
    for (size_t i : orden) {
        const double x = izq + eje.pos[i] * ancho, w = ancho_texto(d.xs[i], 12);
        std::fprintf(f, "<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\" stroke=\"#000\"/>\n", x,
                     arriba + alto, x, arriba + alto + 5);
        if (x - w / 2 < libre) continue;
        std::fprintf(f,
                     "<text class=\"valor-x\" x=\"%.1f\" y=\"%g\" font-size=\"12\" "
                     "text-anchor=\"middle\">%s</text>\n",
                     x, arriba + alto + 19, escapa_xml(d.xs[i]).c_str());
        libre = x + w / 2 + 6;
    }
    std::fprintf(f,
                 "<path d=\"M%g %g V%g H%g\" fill=\"none\" stroke=\"#000\"/>\n"
                 "<text class=\"titulo-x\" x=\"%g\" y=\"%g\" font-size=\"13\" "
                 "text-anchor=\"middle\">%s</text>\n"
                 "<text class=\"titulo-y\" transform=\"translate(%g %g) rotate(-90)\" "
                 "font-size=\"13\" text-anchor=\"middle\">%s</text>\n",
                 izq, arriba, arriba + alto, izq + ancho, izq + ancho / 2, arriba + alto + 40,
                 escapa_xml(titulo_opcion(d.opcion_x)).c_str(), 18.0, arriba + alto / 2,
                 escapa_xml(titulo).c_str());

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
    const eje_t eje = eje_de(d.xs);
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

// Where the cycles went: one stacked bar per run (grid order) of its lost
// commit slots by cause, from the huecos_<key> columns, in the colours of
// perdidas.html. Runs are grouped by the first varied value.
static void escribe_svg_huecos(FILE *f, const fila_csv_t &cabecera,
                               const std::vector<fila_csv_t> &filas, int n_variadas) {
    std::vector<size_t> cols;
    for (size_t c = 0; c < cabecera.size(); c++)
        if (cabecera[c].compare(0, std::strlen(PREFIJO_HUECOS), PREFIJO_HUECOS) == 0) cols.push_back(c);
    double maximo = 0;
    std::vector<bool> vista(cols.size(), false);
    for (const fila_csv_t &r : filas) {
        double total = 0, v;
        for (size_t j = 0; j < cols.size(); j++)
            if (numero(r[cols[j]], v)) {
                total += v;
                vista[j] = vista[j] || v > 0;
            }
        maximo = std::max(maximo, total);
    }
    const double n = static_cast<double>(filas.size());
    const double barra = std::clamp(560 / n, 6.0, 28.0);
    const double izq = 80, arriba = 40, alto = 260;
    // A gap between groups of the first varied value.
    double grupos = 0;
    for (size_t i = 1; i < filas.size(); i++) grupos += filas[i][0] != filas[i - 1][0];
    const double hueco_grupo = n_variadas > 1 ? barra : 0;
    const double ancho = n * barra * 1.25 + grupos * hueco_grupo + 20;
    double ancho_ley = 0;
    size_t causas = 0;
    for (size_t j = 0; j < cols.size(); j++)
        if (vista[j]) {
            causas++;
            const texto_causa_t c = causa(cabecera[cols[j]].substr(std::strlen(PREFIJO_HUECOS)));
            ancho_ley = std::max(ancho_ley, 24 + ancho_texto(c.texto ? c.texto : cabecera[cols[j]], 12));
        }
    const double etiquetas = n_variadas > 1 ? 70 : 40;
    const double total_ancho = izq + ancho + 30 + ancho_ley + 20;
    const double total_alto =
        std::max(arriba + alto + etiquetas + 40, arriba + 30 + 18 * static_cast<double>(causas) + 20);
    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n"
                 "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fff\"/>\n"
                 "<text x=\"%g\" y=\"24\" font-size=\"16\" font-weight=\"bold\">"
                 "Dónde se perdieron los huecos de commit</text>\n",
                 total_ancho, total_alto, total_ancho, total_alto, total_ancho, total_alto, izq);
    double paso;
    const double tope = tope_de(maximo, paso);
    eje_y(f, izq, ancho, arriba, alto, tope, paso);
    double x = izq + 10;
    for (size_t i = 0; i < filas.size(); i++) {
        if (i > 0 && filas[i][0] != filas[i - 1][0]) x += hueco_grupo;
        const fila_csv_t &r = filas[i];
        std::fprintf(f, "<g class=\"barra\" data-x=\"%s\" data-serie=\"%s\">\n",
                     escapa_xml(r[0]).c_str(), escapa_xml(n_variadas > 1 ? r[1] : "").c_str());
        double base = 0, v;
        for (size_t j = 0; j < cols.size(); j++) {
            if (!numero(r[cols[j]], v) || v <= 0) continue;
            const double y1 = arriba + alto - (base + v) / tope * alto;
            const double h = v / tope * alto;
            const std::string clave = cabecera[cols[j]].substr(std::strlen(PREFIJO_HUECOS));
            std::fprintf(f,
                         "<rect data-causa=\"%s\" data-huecos=\"%g\" x=\"%.1f\" y=\"%.2f\" "
                         "width=\"%.1f\" height=\"%.2f\" fill=\"%s\"/>\n",
                         escapa_xml(clave).c_str(), v, x, y1, barra, h, causa(clave).color);
            base += v;
        }
        // The second value under each bar (when there is room), the first
        // under its group.
        if (n_variadas > 1 && barra >= 12)
            std::fprintf(f,
                         "<text x=\"%.1f\" y=\"%g\" font-size=\"10\" text-anchor=\"end\" "
                         "transform=\"rotate(-60 %.1f %g)\">%s</text>\n",
                         x + barra / 2, arriba + alto + 12, x + barra / 2, arriba + alto + 12,
                         escapa_xml(r[1]).c_str());
        std::fprintf(f, "</g>\n");
        const bool ultimo = i + 1 == filas.size() || filas[i + 1][0] != r[0];
        if (ultimo) {
            size_t primero = i;
            while (primero > 0 && filas[primero - 1][0] == r[0]) primero--;
            const double ancho_grupo = static_cast<double>(i - primero + 1) * barra * 1.25;
            const double cx = x + barra - ancho_grupo / 2;
            if (ancho_texto(r[0], 12) < ancho_grupo + hueco_grupo)
                std::fprintf(f,
                             "<text x=\"%.1f\" y=\"%g\" font-size=\"12\" text-anchor=\"middle\">%s</text>\n",
                             cx, arriba + alto + etiquetas - 8, escapa_xml(r[0]).c_str());
        }
        x += barra * 1.25;
    }
    std::fprintf(f,
                 "<path d=\"M%g %g V%g H%g\" fill=\"none\" stroke=\"#000\"/>\n"
                 "<text x=\"%g\" y=\"%g\" font-size=\"13\" text-anchor=\"middle\">%s</text>\n"
                 "<text transform=\"translate(18 %g) rotate(-90)\" font-size=\"13\" "
                 "text-anchor=\"middle\">Huecos de commit perdidos</text>\n",
                 izq, arriba, arriba + alto, izq + ancho, izq + ancho / 2, arriba + alto + etiquetas + 16,
                 escapa_xml(titulo_opcion(cabecera[0]) +
                            (n_variadas > 1 ? " y " + titulo_opcion(cabecera[1]) : ""))
                     .c_str(),
                 arriba + alto / 2);
    double ly = arriba + 10;
    for (size_t j = cols.size(); j-- > 0;) {  // top of the stack first
        if (!vista[j]) continue;
        const std::string clave = cabecera[cols[j]].substr(std::strlen(PREFIJO_HUECOS));
        const texto_causa_t c = causa(clave);
        std::fprintf(f,
                     "<rect x=\"%g\" y=\"%g\" width=\"14\" height=\"12\" fill=\"%s\"/>\n"
                     "<text class=\"leyenda\" x=\"%g\" y=\"%g\" font-size=\"12\">%s</text>\n",
                     izq + ancho + 30, ly, c.color, izq + ancho + 54, ly + 10,
                     escapa_xml(c.texto ? c.texto : clave).c_str());
        ly += 18;
    }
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

// What `contenido` prints into a FILE, as text.
template <typename F>
static std::string texto_de(F contenido) {
    char *buffer = nullptr;
    size_t largo = 0;
    FILE *f = open_memstream(&buffer, &largo);
    if (!f) return {};
    contenido(f);
    std::fclose(f);
    std::string r(buffer, largo);
    std::free(buffer);
    return r;
}

// Writes DIR/nombre whole or not at all.
static bool escribe(int dir, const std::string &ruta_dir, const char *nombre, const char *programa,
                    const std::string &contenido) {
    if (escribe_fichero_en(dir, nombre, contenido)) return true;
    std::fprintf(stderr, "%s: No se puede escribir '%s/%s': %s\n", programa, ruta_dir.c_str(),
                 nombre, std::strerror(errno));
    return false;
}

static const char *por_que(lectura_t r) {
    switch (r) {
    case lectura_t::falta: return "falta";
    case lectura_t::no_regular: return "no es un fichero regular";
    case lectura_t::grande: return "demasiado grande";
    default: return "no se puede leer";
    }
}

// Every figure of a row: empty (a failed run), "-" (no branches), or a
// number in range.
static bool es_de(const std::string &columna, const char *prefijo) {
    return columna.compare(0, std::strlen(prefijo), prefijo) == 0;
}

// A gain may be negative (the idealised machine was slower).
static bool cifras_validas(const fila_csv_t &r, const fila_csv_t &cabecera, size_t desde) {
    for (size_t i = desde; i + 1 < r.size(); i++) {
        double x;
        if (r[i].empty() || r[i] == "-") continue;
        const bool gana = i < cabecera.size() && es_de(cabecera[i], PREFIJO_GANA);
        if (gana && r[i][0] == '-' ? !numero(r[i].substr(1), x) : !numero(r[i], x)) return false;
    }
    return true;
}

bool reune(const std::string &dir, const char *programa, const std::string &metrica) {
    int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string texto;
    lectura_t leida = d < 0 ? lectura_t::falta
                            : lee_regular(d, "estudio.txt", MAX_BYTES_DESCRIPCION, texto);
    if (leida != lectura_t::bien) {
        std::fprintf(stderr, "%s: '%s' no es la carpeta de un estudio (estudio.txt %s)\n", programa,
                     dir.c_str(), por_que(leida));
        if (d >= 0) close(d);
        return false;
    }
    char *fin;
    errno = 0;
    int64_t total = std::strtoll(texto.c_str(), &fin, 10);
    if (fin == texto.c_str() || *fin != '\n' || errno != 0 || total < 1 || total > MAX_CORRIDAS) {
        std::fprintf(stderr, "%s: '%s/estudio.txt' está dañado\n", programa, dir.c_str());
        close(d);
        return false;
    }
    std::string orden = fin + 1;
    while (!orden.empty() && orden.back() == '\n') orden.pop_back();
    int df = openat(d, "filas", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (df < 0) {
        std::fprintf(stderr, "%s: '%s/filas' no es una carpeta\n", programa, dir.c_str());
        close(d);
        return false;
    }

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
        bytes += fila.size();
        if (bytes > MAX_BYTES_FILAS) {
            std::fprintf(stderr, "%s: Las filas de '%s' pasan de %zu bytes\n", programa, dir.c_str(),
                         MAX_BYTES_FILAS);
            close(df);
            close(d);
            return false;
        }
        if (r == lectura_t::bien) leidas = analiza_csv(fila);
        if (r != lectura_t::bien || leidas.size() != 2 || leidas[0].size() != leidas[1].size() ||
            (!cabecera.empty() && leidas[0] != cabecera)) {
            if (faltan++ == 0)
                std::fprintf(stderr, "%s: Falta o está dañada la fila '%s/filas/%s' (%s)\n", programa,
                             dir.c_str(), nombre.c_str(),
                             r == lectura_t::bien ? "no es una fila de este estudio" : por_que(r));
            continue;
        }
        if (cabecera.empty()) {
            cabecera = leidas[0];
            csv = fila.substr(0, fila.find('\n') + 1);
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
    const int n_variadas = static_cast<int>(std::find(cabecera.begin(), cabecera.end(), "ciclos") -
                                            cabecera.begin());
    // The varied options, then the columns of this build's rows, where the
    // lost-slot and gain columns (huecos_<key>, gana_<key>, before "error")
    // may be any keys.
    bool conocida = n_variadas >= 1 && n_variadas <= 2;
    if (conocida) {
        const fila_csv_t opciones(cabecera.begin(), cabecera.begin() + n_variadas);
        fila_csv_t fijas;
        for (const fila_csv_t &c : analiza_csv(cabecera_csv(opciones) + "\n"))
            for (const std::string &x : c)
                if (!es_de(x, PREFIJO_HUECOS) && !es_de(x, PREFIJO_GANA) && x != "error")
                    fijas.push_back(x);
        conocida = cabecera.size() > fijas.size() && cabecera.back() == "error" &&
                   std::equal(fijas.begin(), fijas.end(), cabecera.begin());
        for (size_t i = fijas.size(); conocida && i + 1 < cabecera.size(); i++) {
            const char *prefijo = es_de(cabecera[i], PREFIJO_GANA) ? PREFIJO_GANA : PREFIJO_HUECOS;
            conocida = cabecera[i].size() > std::strlen(prefijo) && es_de(cabecera[i], prefijo) &&
                       cabecera[i].find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") ==
                           std::string::npos;
        }
    }
    if (!conocida) {
        std::fprintf(stderr, "%s: Cabecera desconocida en las filas de '%s'\n", programa, dir.c_str());
        close(d);
        return false;
    }
    if (std::find(cabecera.begin() + n_variadas, cabecera.end() - 1, metrica) == cabecera.end() - 1) {
        std::fprintf(stderr, "%s: Las filas de '%s' no tienen la métrica '%s'\n", programa,
                     dir.c_str(), metrica.c_str());
        close(d);
        return false;
    }
    bool huecos = false;
    for (const std::string &c : cabecera)
        huecos = huecos || c.compare(0, std::strlen(PREFIJO_HUECOS), PREFIJO_HUECOS) == 0;
    for (size_t k = 0; k < filas.size(); k++)
        if (!cifras_validas(filas[k], cabecera, static_cast<size_t>(n_variadas))) {
            std::fprintf(stderr, "%s: Cifra fuera de rango en la fila '%s/filas/%s'\n", programa,
                         dir.c_str(), nombre_fila(static_cast<int64_t>(k)).c_str());
            close(d);
            return false;
        }
    bool bien =
        escribe(d, dir, "resultados.csv", programa, csv) &&
        escribe(d, dir, "resultados.svg", programa,
                texto_de([&](FILE *f) { escribe_svg(f, cabecera, filas, n_variadas, metrica); })) &&
        (!huecos ||
         escribe(d, dir, "huecos.svg", programa,
                 texto_de([&](FILE *f) { escribe_svg_huecos(f, cabecera, filas, n_variadas); }))) &&
        escribe(d, dir, "index.html", programa,
                texto_de([&](FILE *f) { escribe_html(f, orden, cabecera, filas, metrica, huecos); }));
    close(d);
    return bien;
}
