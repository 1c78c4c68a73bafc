// Write-back stage: each call is one way of the common data bus. It moves
// the oldest finished result from its station onto the bus, writes it into
// the instruction's reorder entry and hands the entry's value to every
// station waiting for that entry. It runs after commit and before issue,
// so a result broadcast in cycle t commits at the earliest in t + 1 and an
// instruction issued in cycle t still receives it.
#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

#include "etapas.h"
#include "etapas_comun.h"
#include "explica.h"

namespace {

// The finished results other than the k-th wait for a bus: reported in
// index order, the order of a scan of the table.
[[gnu::noinline, gnu::cold]] void muestra_esperas(int32_t k) {
    std::vector<int32_t> otras;
    for (int32_t j = 0; j < finalizadas.size(); j++)
        if (j != k) otras.push_back(finalizadas.e[static_cast<size_t>(j)]);
    std::sort(otras.begin(), otras.end());
    for (const int32_t i : otras) fase_vista("-", RS[static_cast<size_t>(i)].orden, 0);
}

// Takes the oldest finished result (ties to the lower index, the first a
// scan would meet) onto the bus and frees its station; -1 when there is
// none.
[[gnu::always_inline]] inline int32_t pon_en_bus(const char *texto) {
    assert(finalizadas_coherentes());
    const int32_t n = finalizadas.size();
    if (n == 0) return -1;
    int32_t k = 0;
    if (n > 1) {
        int32_t m = finalizadas.e[0], om = RS[static_cast<size_t>(m)].orden;
        for (int32_t j = 1; j < n; j++) {
            const int32_t i = finalizadas.e[static_cast<size_t>(j)], oi = RS[static_cast<size_t>(i)].orden;
            if (oi < om || (oi == om && i < m)) {
                k = j;
                m = i;
                om = oi;
            }
        }
        if (!fases_calladas) muestra_esperas(k);
    }
    const int32_t elegida = finalizadas.e[static_cast<size_t>(k)];
    quita_finalizada(k);
    estacion_t &s = RS[static_cast<size_t>(elegida)];
    BUS.valor = s.result;
    BUS.cond = s.cond;
    BUS.rob = s.rob;
    marca_estacion(elegida, 0);
    s.est = EST_ESPERA;
    fase_vista(texto, s.orden, 0);
    return elegida;
}

// Station i takes the bus's value in every operand that waits for the
// bus's tag (load buffers only in their base register).
[[gnu::always_inline]] inline void recibe(int32_t i, valor_t valor) {
    estacion_t &s = RS[static_cast<size_t>(i)];
    bool recibido = false;
    if (s.Q1 == BUS.rob) {
        s.Q1 = MARCA_NULA;
        s.V1 = valor;
        recibido = true;
    }
    if (s.Q2 == BUS.rob && !es_buffer_carga(i)) {
        s.Q2 = MARCA_NULA;
        s.V2 = valor;
        recibido = true;
    }
    if (recibido) {
        anota_preparable(i);
        // -x: when it could start.
        if (f_explica) explica_recibe(i);
    }
}

// A bus tag that names no reorder entry has no ring: every station is
// looked at.
[[gnu::noinline, gnu::cold]] void difunde_a_todas(valor_t valor) {
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) recibe(i, valor);
}

[[gnu::always_inline]] inline void difunde(valor_t valor) {
    if (BUS.rob < 0 || BUS.rob >= MAX_REORDER) {
        difunde_a_todas(valor);
        return;
    }
    // Only the stations listed under the tag can hold it; afterwards none
    // does, and the ring is left empty with every node alone.
    assert(esperas_coherentes(BUS.rob));
    const int32_t c = nodo_marca(BUS.rob);
    int32_t n = esperan[static_cast<size_t>(c)].sig;
    if (n == c) return;
    esperan[static_cast<size_t>(c)] = {c, c};
    do {
        enlace_t &x = esperan[static_cast<size_t>(n)];
        const int32_t sig = x.sig;
        x = {n, n};
        recibe(n / 2, valor);
        n = sig;
    } while (n != c);
}

}  // namespace

int32_t pon_resultado_en_bus(const char *texto) { return pon_en_bus(texto); }

void difunde_resultado(valor_t valor) { difunde(valor); }

void fase_WB() {
    const int32_t n = pon_en_bus("WB");
    if (n < 0) return;
    const estacion_t &s = RS[static_cast<size_t>(n)];
    reorder_t &e = RB[static_cast<size_t>(BUS.rob)];
    if (s.excepcion != EXC_NINGUNA)
        e.exc = s.excepcion;
    else if (s.tipo_result == RES_DESTINO)
        e.dir = BUS.valor.int_d;  // jalr keeps its return address in `valor`
    else
        e.valor = BUS.valor;
    e.cond = BUS.cond;
    e.completado = 1;
    if (f_explica) explica_completa(BUS.rob);
    difunde(e.valor);
}

// Each way puts one finished result on the bus and nothing between two
// ways finishes another, so the ways past the results finished at the
// start would only find none: they are left out.
void transfiere_resultados(int32_t vias) {
    const int32_t n = std::min(vias, finalizadas.size());
    for (int32_t i = 0; i < n; i++) fase_WB();
}
