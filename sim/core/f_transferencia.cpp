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

int32_t pon_resultado_en_bus(const char *texto) {
    assert(finalizadas_coherentes());
    const int32_t n = finalizadas.size();
    if (n == 0) return -1;
    // The oldest, ties to the lower index (the first a scan would meet).
    int32_t k = 0;
    for (int32_t j = 1; j < n; j++) {
        const int32_t i = finalizadas.e[static_cast<size_t>(j)], m = finalizadas.e[static_cast<size_t>(k)];
        const int32_t oi = RS[static_cast<size_t>(i)].orden, om = RS[static_cast<size_t>(m)].orden;
        if (oi < om || (oi == om && i < m)) k = j;
    }
    const int32_t elegida = finalizadas.e[static_cast<size_t>(k)];
    if (!fases_calladas && n > 1) {
        // The others wait for a bus, reported in index order.
        std::vector<int32_t> otras;
        for (const int32_t i : finalizadas)
            if (i != elegida) otras.push_back(i);
        std::sort(otras.begin(), otras.end());
        for (const int32_t i : otras) fase_vista("-", RS[static_cast<size_t>(i)].orden, 0);
    }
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

void difunde_resultado(valor_t valor) {
    auto recibe = [&](int32_t i) {
        estacion_t &s = RS[static_cast<size_t>(i)];
        bool recibido = false;
        if (s.Q1 == BUS.rob) {
            s.Q1 = MARCA_NULA;
            s.V1 = valor;
            recibido = true;
        }
        if (!es_buffer_carga(i) && s.Q2 == BUS.rob) {
            s.Q2 = MARCA_NULA;
            s.V2 = valor;
            recibido = true;
        }
        if (recibido) {
            anota_preparable(i);
            // -x: when it could start.
            if (f_explica) explica_recibe(i);
        }
    };
    if (BUS.rob < 0 || BUS.rob >= MAX_REORDER) {
        // Not a reorder tag: no ring, every station is looked at.
        for (int32_t i = 0; i < TAM_ESTACIONES; i++) recibe(i);
        return;
    }
    // Only the stations listed under the tag can hold it; afterwards none
    // does, and the ring is left empty with every node alone.
    assert(esperas_coherentes(BUS.rob));
    const int32_t c = nodo_marca(BUS.rob);
    int32_t n = esperan[static_cast<size_t>(c)].sig;
    esperan[static_cast<size_t>(c)] = {c, c};
    while (n != c) {
        enlace_t &x = esperan[static_cast<size_t>(n)];
        const int32_t sig = x.sig;
        x = {n, n};
        recibe(n / 2);
        n = sig;
    }
}

void fase_WB() {
    const int32_t n = pon_resultado_en_bus("WB");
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
    difunde_resultado(e.valor);
}

// Each way puts one finished result on the bus and nothing between two
// ways finishes another, so the ways past the results finished at the
// start would only find none: they are left out.
void transfiere_resultados(int32_t vias) {
    const int32_t n = std::min(vias, finalizadas.size());
    for (int32_t i = 0; i < n; i++) fase_WB();
}
