// Write-back stage: each call is one way of the common data bus. It moves
// the oldest finished result from its station onto the bus, writes it into
// the instruction's reorder entry and hands the entry's value to every
// station waiting for that entry. It runs after commit and before issue,
// so a result broadcast in cycle t commits at the earliest in t + 1 and an
// instruction issued in cycle t still receives it.
#include <array>

#include "etapas.h"
#include "etapas_comun.h"

int32_t pon_resultado_en_bus(const char *texto) {
    // One pass over all the stations, run once per bus way: the finished
    // ones, few, are listed in index order for the marks of those that
    // wait.
    static std::array<int32_t, MAX_ESTACIONES> finalizadas;
    int32_t n = 0;
    int32_t elegida = -1;
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) {
        const estacion_t &s = RS[static_cast<size_t>(i)];
        if (!s.ocupado || s.est != EST_FINALIZADA) continue;
        finalizadas[static_cast<size_t>(n++)] = i;
        if (elegida < 0 || s.orden < RS[static_cast<size_t>(elegida)].orden) elegida = i;
    }
    for (int32_t k = 0; k < n; k++) {
        const int32_t i = finalizadas[static_cast<size_t>(k)];
        if (i != elegida) presentacion.muestra_fase("-", RS[static_cast<size_t>(i)].orden, 0);
    }
    if (elegida < 0) return -1;
    estacion_t &s = RS[static_cast<size_t>(elegida)];
    BUS.valor = s.result;
    BUS.cond = s.cond;
    BUS.rob = s.rob;
    s.ocupado = 0;
    s.est = EST_ESPERA;
    presentacion.muestra_fase(texto, s.orden, 0);
    return elegida;
}

void difunde_resultado(valor_t valor) {
    auto recibe = [&](estacion_t &s, bool ambos) {
        if (s.Q1 == BUS.rob) {
            s.Q1 = MARCA_NULA;
            s.V1 = valor;
        }
        if (ambos && s.Q2 == BUS.rob) {
            s.Q2 = MARCA_NULA;
            s.V2 = valor;
        }
    };
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) {
        // Load buffers wait only for their base register.
        const bool carga = i >= INICIO_BUFFER_CARGA && i <= FIN_BUFFER_CARGA;
        recibe(RS[static_cast<size_t>(i)], !carga);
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
    difunde_resultado(e.valor);
}

// Each way puts one finished result on the bus and nothing between two
// ways finishes another, so the ways past the results finished at the
// start would only scan every station to find none: they are left out.
void transfiere_resultados(int32_t vias) {
    int32_t finalizadas = 0;
    for (int32_t i = 0; i < TAM_ESTACIONES && finalizadas < vias; i++) {
        const estacion_t &s = RS[static_cast<size_t>(i)];
        finalizadas += s.ocupado && s.est == EST_FINALIZADA;
    }
    for (int32_t i = 0; i < finalizadas; i++) fase_WB();
}
