// The output budget; see salida.h. A counted stream is a stdio stream over
// the file's descriptor (fopencookie), so the writers keep their fprintf
// calls and their error checks: a failed write is a stream error as before.
#include "salida.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "fatal.h"

uint64_t presupuesto_salida_mb = SALIDA_OMISION_MB;
uint64_t salida_escrita = 0;

namespace {

ssize_t escribe(void *cookie, const char *datos, size_t n) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    size_t hecho = 0;
    while (hecho < n) {
        const ssize_t r = write(fd, datos + hecho, n - hecho);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        hecho += static_cast<size_t>(r);
    }
    salida_escrita += hecho;
    // Fewer bytes than asked (0 on an error) marks the stream's error.
    return static_cast<ssize_t>(hecho);
}

int cierra(void *cookie) { return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

}  // namespace

FILE *abre_salida(const char *nombre, const char *modo) {
    const int banderas = O_WRONLY | O_CREAT | O_CLOEXEC | (modo[0] == 'a' ? O_APPEND : O_TRUNC);
    const int fd = open(nombre, banderas, 0666);
    if (fd < 0) return nullptr;
    cookie_io_functions_t funciones{};
    funciones.write = escribe;
    funciones.close = cierra;
    FILE *f = fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "w", funciones);
    if (!f) close(fd);
    return f;
}

void excede_salida() {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "%s: La salida de la ejecución supera %" PRIu64
                 " MB (límite de -O): ejecución detenida\n",
                 nombre_programa, presupuesto_salida_mb);
    // The closing lines the reports write as the run ends must not stop it again.
    presupuesto_salida_mb = SALIDA_MAXIMA_MB;
    termina(1);
}
