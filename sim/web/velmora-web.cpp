// Entry point of the browser build: the command-line program's own run
// (velmora_main, both writers) with what a Web Worker needs around it.
//
// The worker writes the .s files and the input into the in-memory file
// system, changes into that folder and calls main with the options. Here
// standard input, output and error become the files "entrada.txt",
// "salida.txt" and "errores.txt" of that folder, so the worker reads back
// exactly the bytes the native program writes. A fatal stop unwinds back
// to main through `termina`'s handler (the module is not ended from deep
// inside), and the end of the cycles reports progress to the worker by time
// (every AVISO_MS, however long a cycle takes on this machine) and stops a
// run whose output grows beyond LIMITE_SALIDA_MB. An assembly error found
// on a line's newline token (the scanner has already counted that newline,
// so the message names the next line) is told to the worker, so the page
// can mark the line the student wrote; the message itself stays as it is.
#include <emscripten.h>

#include <csetjmp>
#include <cstdio>

#include "fatal.h"
#include "informes.h"
#include "main.h"

// The scanner's state (flex globals): yyin is null once a parse ends.
extern FILE *yyin;
extern char *yytext;
extern int yyleng;

namespace {

// Megabytes of standard output a run may write: beyond them it is stopped.
constexpr int LIMITE_SALIDA_MB = 32;
// Milliseconds between two progress reports, and between two looks at the
// clock: reading it costs a call out of the module, about as much as a
// short cycle, so it is read every `paso` cycles, `paso` following the
// measured speed.
constexpr double AVISO_MS = 100;
constexpr double LECTURA_MS = 5;
constexpr uint32_t PASO_MAXIMO = 1u << 16;

std::jmp_buf vuelta;
int estado_salida = 0;

[[noreturn]] void vuelve(int estado) {
    estado_salida = estado;
    if (yyin && yytext && yyleng > 0 && yytext[yyleng - 1] == '\n') {
        // clang-format off
        EM_ASM({ self.velmora_error_fin_linea = true; });
        // clang-format on
    }
    std::longjmp(vuelta, 1);
}

presentacion_t html_web, json_web;
void (*fin_html)(uint32_t) = nullptr;
void (*fin_json)(uint32_t) = nullptr;

uint32_t paso = 1, faltan = 1;
double ultima_lectura = 0, ultimo_aviso = 0;

void vigila(uint32_t ciclo) {
    if (--faltan != 0) return;
    const double ahora = emscripten_get_now();
    const double transcurrido = ahora - ultima_lectura;
    ultima_lectura = ahora;
    // The next look in about LECTURA_MS: a coarse clock (0 elapsed) doubles the step.
    const double siguiente = transcurrido > 0.5 ? paso * LECTURA_MS / transcurrido : 2.0 * paso;
    paso = siguiente < 1 ? 1 : siguiente > PASO_MAXIMO ? PASO_MAXIMO : static_cast<uint32_t>(siguiente);
    faltan = paso;
    // The first cycle too: the page measures how long the start takes.
    if (ciclo == 1 || ahora - ultimo_aviso >= AVISO_MS) {
        ultimo_aviso = ahora;
        // clang-format off
        EM_ASM({ if (typeof velmora_progreso === 'function') velmora_progreso($0); }, ciclo);
        // clang-format on
    }
    if (std::ftell(stdout) / (1 << 20) >= LIMITE_SALIDA_MB) {
        std::fprintf(stderr, "%s: La salida del programa supera %d MB: ejecución detenida\n",
                     nombre_programa, LIMITE_SALIDA_MB);
        termina(1);
    }
}

void fin_ciclo_html(uint32_t ciclo) {
    fin_html(ciclo);
    vigila(ciclo);
}

void fin_ciclo_json(uint32_t ciclo) {
    fin_json(ciclo);
    vigila(ciclo);
}

// The writers of the command-line program with the watch added.
void ofrece_informes_web() {
    ofrece_informes();
    html_web = *informes.html;
    json_web = *informes.json;
    fin_html = html_web.fin_ciclo;
    fin_json = json_web.fin_ciclo;
    html_web.fin_ciclo = fin_ciclo_html;
    json_web.fin_ciclo = fin_ciclo_json;
    informes = {&html_web, &json_web};
    presentacion = html_web;
}

}  // namespace

int main(int argc, char **argv) {
    if (!std::freopen("entrada.txt", "r", stdin) || !std::freopen("salida.txt", "w", stdout) ||
        !std::freopen("errores.txt", "w", stderr))
        return 70;
    ofrece_informes_web();
    fija_manejador_terminacion(vuelve);
    ultima_lectura = ultimo_aviso = emscripten_get_now();
    if (setjmp(vuelta) == 0) {
        estado_salida = velmora_main(argc, argv);
        std::fflush(stdout);
        std::fflush(stderr);
    }
    std::fclose(stdout);
    std::fclose(stderr);
    return estado_salida;
}
