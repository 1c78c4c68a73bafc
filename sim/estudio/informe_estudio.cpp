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

static const char *const COLORES[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                      "#9467bd", "#8c564b", "#e377c2", "#17becf"};

// A step of 1, 2 or 5 times a power of ten giving about five ticks.
static double paso_redondo(double maximo) {
    double bruto = maximo / 5;
    double p = std::pow(10, std::floor(std::log10(bruto)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= bruto) return m * p;
    return 10 * p;
}

struct datos_grafica_t {
    std::string opcion_x, opcion_serie;
    std::vector<std::string> xs, series;
    const std::vector<fila_csv_t> *filas;
    int n_variadas;
};

// One panel: `columna` of every row against the first varied option, one
// line per value of the second. Failed runs leave a gap in their line.
static void panel(FILE *f, const datos_grafica_t &d, int columna, const char *titulo,
                  double y0, bool fijo_1) {
    const double izq = 70, ancho = 520, alto = 260, arriba = y0 + 40;
    double maximo = fijo_1 ? 1.0 : 0.0;
    for (const fila_csv_t &r : *d.filas) {
        double v;
        if (static_cast<int>(r.size()) > columna && numero(r[static_cast<size_t>(columna)], v))
            maximo = std::max(maximo, v);
    }
    if (maximo <= 0) maximo = 1;
    double paso = paso_redondo(maximo);
    double tope = std::ceil(maximo / paso - 1e-9) * paso;
    auto y_de = [&](double v) { return arriba + alto - v / tope * alto; };
    const double n = static_cast<double>(d.xs.size());
    auto x_de = [&](size_t i) { return izq + (static_cast<double>(i) + 0.5) * ancho / n; };

    std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"16\" font-weight=\"bold\">%s</text>\n",
                 izq, y0 + 24, titulo);
    for (int t = 0; t <= 12 && t * paso <= tope + 1e-9; t++) {
        double v = t * paso, y = y_de(v);
        std::fprintf(f,
                     "<line x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\" stroke=\"#ddd\"/>\n"
                     "<text x=\"%g\" y=\"%.1f\" font-size=\"12\" text-anchor=\"end\">%g</text>\n",
                     izq, y, izq + ancho, y, izq - 6, y + 4, v);
    }
    for (size_t i = 0; i < d.xs.size(); i++)
        std::fprintf(f,
                     "<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\" stroke=\"#000\"/>\n"
                     "<text x=\"%.1f\" y=\"%g\" font-size=\"12\" text-anchor=\"middle\">%s</text>\n",
                     x_de(i), arriba + alto, x_de(i), arriba + alto + 5, x_de(i),
                     arriba + alto + 19, escapa_xml(d.xs[i]).c_str());
    std::fprintf(f,
                 "<path d=\"M%g %g V%g H%g\" fill=\"none\" stroke=\"#000\"/>\n"
                 "<text x=\"%g\" y=\"%g\" font-size=\"13\" text-anchor=\"middle\">%s</text>\n",
                 izq, arriba, arriba + alto, izq + ancho, izq + ancho / 2, arriba + alto + 38,
                 escapa_xml(d.opcion_x).c_str());

    std::map<std::pair<std::string, std::string>, const fila_csv_t *> punto;
    for (const fila_csv_t &x : *d.filas) punto[{x[0], d.n_variadas < 2 ? "" : x[1]}] = &x;
    for (size_t s = 0; s < d.series.size(); s++) {
        const char *color = COLORES[s % std::size(COLORES)];
        std::string camino, puntos;
        bool corte = true;
        for (size_t i = 0; i < d.xs.size(); i++) {
            double v;
            auto p = punto.find({d.xs[i], d.series[s]});
            const fila_csv_t *r = p == punto.end() ? nullptr : p->second;
            if (!r || static_cast<int>(r->size()) <= columna ||
                !numero((*r)[static_cast<size_t>(columna)], v)) {
                corte = true;
                continue;
            }
            char b[160];
            std::snprintf(b, sizeof b, "%s%.1f %.1f ", corte ? "M" : "L", x_de(i), y_de(v));
            camino += b;
            std::snprintf(b, sizeof b, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>\n",
                          x_de(i), y_de(v), color);
            puntos += b;
            corte = false;
        }
        // Every other line dashed: lines that coincide stay visible.
        const char *trazo = s % 2 ? " stroke-dasharray=\"7 4\"" : "";
        if (!camino.empty())
            std::fprintf(f, "<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\"%s/>\n",
                         camino.c_str(), color, trazo);
        std::fputs(puntos.c_str(), f);
        // Legend, right of the plot.
        double ly = arriba + 20 + 20 * static_cast<double>(s);
        std::fprintf(f,
                     "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"%s\" stroke-width=\"2\"%s/>\n"
                     "<text x=\"%g\" y=\"%g\" font-size=\"12\">%s</text>\n",
                     izq + ancho + 20, ly, izq + ancho + 44, ly, color, trazo, izq + ancho + 50, ly + 4,
                     escapa_xml(d.opcion_serie.empty() ? "IPC" : d.opcion_serie + " " + d.series[s])
                         .c_str());
    }
}

static bool es_predictor(const std::string &opcion) {
    return opcion == "-p" || opcion == "-L" || opcion == "-G" || opcion == "-H" || opcion == "-b";
}

static void escribe_svg(FILE *f, const fila_csv_t &cabecera, const std::vector<fila_csv_t> &filas,
                        int n_variadas) {
    datos_grafica_t d{cabecera[0], n_variadas > 1 ? cabecera[1] : "", {}, {}, &filas, n_variadas};
    for (const fila_csv_t &r : filas) {
        if (std::find(d.xs.begin(), d.xs.end(), r[0]) == d.xs.end()) d.xs.push_back(r[0]);
        std::string s = n_variadas > 1 ? r[1] : "";
        if (std::find(d.series.begin(), d.series.end(), s) == d.series.end()) d.series.push_back(s);
    }
    const int col_ipc = n_variadas + 2, col_tasa = n_variadas + 6;
    bool predictor = false;
    for (int i = 0; i < n_variadas; i++) predictor = predictor || es_predictor(cabecera[static_cast<size_t>(i)]);
    const int alto = predictor ? 720 : 360;
    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"760\" height=\"%d\" "
                 "viewBox=\"0 0 760 %d\" font-family=\"sans-serif\">\n"
                 "<rect width=\"760\" height=\"%d\" fill=\"#fff\"/>\n",
                 alto, alto, alto);
    panel(f, d, col_ipc, "IPC (instrucciones por ciclo)", 0, false);
    if (predictor) panel(f, d, col_tasa, "Tasa de acierto de saltos", 360, true);
    std::fprintf(f, "</svg>\n");
}

// ------------------------------------------------------------------ page

static void escribe_html(FILE *f, const std::string &orden, const fila_csv_t &cabecera,
                         const std::vector<fila_csv_t> &filas) {
    std::fprintf(f,
                 "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"UTF-8\">\n"
                 "<title>Estudio de velmora</title>\n<style>\n"
                 "body{font-family:sans-serif;margin:1em 2em}\n"
                 "table{border-collapse:collapse;font-size:13px}\n"
                 "td,th{border:1px solid #bbb;padding:2px 6px;text-align:right}\n"
                 "pre{background:#f4f4f4;padding:.5em;white-space:pre-wrap}\n"
                 "</style>\n</head>\n<body>\n<h1>Estudio de velmora</h1>\n"
                 "<p>Orden:</p>\n<pre>%s</pre>\n"
                 "<p><img src=\"resultados.svg\" alt=\"IPC de cada simulación\"></p>\n"
                 "<p>Tabla: <a href=\"resultados.csv\">resultados.csv</a></p>\n<table>\n<tr>",
                 escapa_xml(orden).c_str());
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
static bool cifras_validas(const fila_csv_t &r, size_t desde) {
    for (size_t i = desde; i + 1 < r.size(); i++) {
        double x;
        if (!r[i].empty() && r[i] != "-" && !numero(r[i], x)) return false;
    }
    return true;
}

bool reune(const std::string &dir, const char *programa) {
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
    bool conocida = n_variadas >= 1 && n_variadas <= 2;
    if (conocida) {
        const fila_csv_t opciones(cabecera.begin(), cabecera.begin() + n_variadas);
        conocida = analiza_csv(cabecera_csv(opciones) + "\n") == std::vector<fila_csv_t>{cabecera};
    }
    if (!conocida) {
        std::fprintf(stderr, "%s: Cabecera desconocida en las filas de '%s'\n", programa, dir.c_str());
        close(d);
        return false;
    }
    for (size_t k = 0; k < filas.size(); k++)
        if (!cifras_validas(filas[k], static_cast<size_t>(n_variadas))) {
            std::fprintf(stderr, "%s: Cifra fuera de rango en la fila '%s/filas/%s'\n", programa,
                         dir.c_str(), nombre_fila(static_cast<int64_t>(k)).c_str());
            close(d);
            return false;
        }
    bool bien =
        escribe(d, dir, "resultados.csv", programa, csv) &&
        escribe(d, dir, "resultados.svg", programa,
                texto_de([&](FILE *f) { escribe_svg(f, cabecera, filas, n_variadas); })) &&
        escribe(d, dir, "index.html", programa,
                texto_de([&](FILE *f) { escribe_html(f, orden, cabecera, filas); }));
    close(d);
    return bien;
}
