// Where the commit slots went (-x); see explica.h. The hooks only read the
// machine state the stages leave; nothing here changes how a run goes.
//
// A lost slot is charged from the head of the reorder buffer as the commit
// way left it. A finished result is charged to the bus only once write-back
// has passed it over: the first cycle after it finishes is the normal
// write-back step of its latency, not a full bus.
#include "explica.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "etapas_comun.h"
#include "memoria.h"
#include "programa.h"
#include "simbolos.h"
#include "textos.h"

int32_t f_explica = 0;

const std::array<texto_causa_t, NUM_CAUSAS> textos_causa{{
    {"recuperacion", "ROB vacío tras un vaciado (fallo de predicción)", "#d62728"},
    {"busqueda", "ROB vacío: la búsqueda no trae instrucciones", "#ff9896"},
    {"lleno-rob", "ROB vacío: lanzamiento detenido, reorder buffer lleno", "#8c564b"},
    {"lleno-rs-enteros", "ROB vacío: lanzamiento detenido, E.R. enteros llenas", "#c49c94"},
    {"lleno-rs-sumrest", "ROB vacío: lanzamiento detenido, E.R. suma/resta llenas", "#e377c2"},
    {"lleno-rs-multdiv", "ROB vacío: lanzamiento detenido, E.R. mult./div. llenas", "#f7b6d2"},
    {"lleno-carga", "ROB vacío: lanzamiento detenido, buffers de carga llenos", "#7f7f7f"},
    {"lleno-almacen", "ROB vacío: lanzamiento detenido, buffers de almacén llenos", "#c7c7c7"},
    {"operando-carga", "Dependencia: esperó un operando de una carga", "#1f77b4"},
    {"operando-enteros", "Dependencia: esperó un operando de una operación entera", "#aec7e8"},
    {"operando-sumrest", "Dependencia: esperó un operando de una suma/resta C.F.", "#2ca02c"},
    {"operando-multdiv", "Dependencia: esperó un operando de una mult./div. C.F.", "#98df8a"},
    {"operador", "Esperando un operador libre", "#bcbd22"},
    {"ejecucion", "En ejecución (latencia)", "#ff7f0e"},
    {"orden-memoria", "Esperando un almacenamiento anterior (orden de memoria)", "#9467bd"},
    {"bus", "Esperando el bus (escritura)", "#17becf"},
    {"llamada", "Llamada al sistema", "#dbdb8d"},
    {"fin", "Fin de programa", "#444444"},
}};

int64_t huecos_confirmados = 0;
std::array<int64_t, NUM_CAUSAS> huecos_perdidos{};
std::array<int8_t, MAX_VIAS> causa_via{};
std::map<int64_t, salto_estatico_t> saltos_estaticos;
std::array<copia_region_t, 2> memoria_inicial;

namespace {

constexpr std::array<int, 2> REGIONES_DATOS{REGION_DATOS, REGION_PILA};

// What the last flush left the buffer empty for, until an instruction
// enters it again.
causa_t vaciado = CAUSA_NINGUNA;
// The structure that stopped issue in this cycle and in the one before.
causa_t parada_actual = CAUSA_NINGUNA, parada_previa = CAUSA_NINGUNA;
// The head as the commit way found it, and what it meant to commit.
reorder_t cabeza;
int64_t instrucciones_antes = 0;
int32_t anular_antes = 0;
// Per station: the instruction (by `orden`) whose finished result a
// write-back has passed over; -1 when none.
std::array<int32_t, MAX_ESTACIONES> sin_bus;

// Per station: the instruction (by `orden`) that was issued into it
// waiting for an operand, and the producer's cause; -1 when none.
struct espera_t {
    int32_t orden;
    causa_t causa;
};
std::array<espera_t, MAX_ESTACIONES> esperas;

causa_t productor(int32_t rob) {
    const int32_t op = RB[static_cast<size_t>(rob)].op;
    if (es_carga(op)) return CAUSA_OPERANDO_CARGA;
    const operacion_t *o = busca_operacion(op);
    if (o && es_coma_flotante(op) && o->clase == SUMREST) return CAUSA_OPERANDO_SUMREST;
    if (o && es_coma_flotante(op) && o->clase == MULTDIV) return CAUSA_OPERANDO_MULTDIV;
    return CAUSA_OPERANDO_ENTEROS;
}

bool es_buffer(int32_t e) { return e >= INICIO_BUFFER_CARGA; }

// A load with its address waits for an older store that has none yet or
// that writes any of its bytes.
bool detras_de_almacen(const estacion_t &c) {
    for (int32_t i = INICIO_BUFFER_ALMACEN; i <= FIN_BUFFER_ALMACEN; i++) {
        const estacion_t &a = RS[static_cast<size_t>(i)];
        if (!a.ocupado || a.orden >= c.orden) continue;
        if (sin_direccion(a) || se_solapan(a.dir, tamano_acceso(a.op), c.dir, tamano_acceso(c.op)))
            return true;
    }
    return false;
}

// Executing: on a dependence chain when it had to wait for an operand.
causa_t en_cadena(int32_t e) {
    const espera_t &w = esperas[static_cast<size_t>(e)];
    return w.orden == RS[static_cast<size_t>(e)].orden ? w.causa : CAUSA_EJECUCION;
}

// The cause from the station of the head (e its index).
causa_t causa_de_estacion(int32_t e) {
    const estacion_t &s = RS[static_cast<size_t>(e)];
    switch (s.est) {
    case EST_ESPERA:
        if (s.Q1 != MARCA_NULA) return productor(s.Q1);
        // Loads and stores wait only for their base register.
        if (!es_buffer(e) && s.Q2 != MARCA_NULA) return productor(s.Q2);
        return CAUSA_OPERADOR;
    case EST_DIRECCION: return detras_de_almacen(s) ? CAUSA_ORDEN_MEMORIA : CAUSA_OPERADOR;
    case EST_FINALIZADA: return sin_bus[static_cast<size_t>(e)] == s.orden ? CAUSA_BUS : en_cadena(e);
    default: return en_cadena(e);
    }
}

causa_t clasifica() {
    if (terminando) return CAUSA_FIN;
    const reorder_t &e = RB[static_cast<size_t>(RB_inicio)];
    if (RB_long == 0 || !e.ocupado) {
        if (vaciado != CAUSA_NINGUNA) return vaciado;
        return parada_previa != CAUSA_NINGUNA ? parada_previa : CAUSA_BUSQUEDA;
    }
    // A trap is complete from issue: only a system call behind a committed
    // store waits at the head.
    if (e.op == OP_TRAP) return e.exc == 255 ? CAUSA_LLAMADA : CAUSA_FIN;
    if (es_almacen(e.op)) {
        if (e.dest < INICIO_BUFFER_ALMACEN || e.dest > FIN_BUFFER_ALMACEN) return CAUSA_EJECUCION;
        return causa_de_estacion(static_cast<int32_t>(e.dest));
    }
    for (int32_t i = 0; i < TAM_ESTACIONES; i++) {
        const estacion_t &s = RS[static_cast<size_t>(i)];
        if (s.ocupado && s.rob == RB_inicio && s.orden == e.orden) return causa_de_estacion(i);
    }
    return CAUSA_EJECUCION;
}

// The structure the stalled instruction needed, full at the stall.
causa_t estructura_llena(int32_t codop) {
    if (RB_long == TAM_REORDER) return CAUSA_LLENO_REORDER;
    const operacion_t *o = busca_operacion(codop);
    if (!o) return CAUSA_NINGUNA;
    struct clase_t {
        int util;
        int32_t capacidad;
        causa_t causa;
    };
    clase_t c;
    switch (o->clase) {
    case ENTEROS: c = {UTIL_RS_ENTEROS, TAM_RS_ENTEROS, CAUSA_LLENO_RS_ENTEROS}; break;
    case SUMREST: c = {UTIL_RS_SUMREST, TAM_RS_SUMREST, CAUSA_LLENO_RS_SUMREST}; break;
    case MULTDIV: c = {UTIL_RS_MULTDIV, TAM_RS_MULTDIV, CAUSA_LLENO_RS_MULTDIV}; break;
    case DIRECCIONES:
        c = es_carga(codop) ? clase_t{UTIL_BUFFER_CARGA, TAM_BUFFER_CARGA, CAUSA_LLENO_CARGA}
                            : clase_t{UTIL_BUFFER_ALMACEN, TAM_BUFFER_ALMACEN, CAUSA_LLENO_ALMACEN};
        break;
    default: return CAUSA_NINGUNA;
    }
    return en_uso[static_cast<size_t>(c.util)] >= c.capacidad ? c.causa : CAUSA_NINGUNA;
}

}  // namespace

void explica_inicio() {
    huecos_confirmados = 0;
    huecos_perdidos.fill(0);
    causa_via.fill(CAUSA_NINGUNA);
    sin_bus.fill(-1);
    esperas.fill({-1, CAUSA_NINGUNA});
    saltos_estaticos.clear();
    vaciado = parada_actual = parada_previa = CAUSA_NINGUNA;
    for (size_t k = 0; k < REGIONES_DATOS.size(); k++) {
        copia_region_t &c = memoria_inicial[k];
        c.datos.clear();
        c.inicio = 0;
        if (!mmem) continue;
        const int r = REGIONES_DATOS[k];
        const region_t &reg = mmem->region[static_cast<size_t>(r)];
        c.inicio = reg.inicio;
        const auto &d = mmem->datos[static_cast<size_t>(r)];
        const size_t n = static_cast<size_t>(std::max<int64_t>(0, reg.final - reg.inicio));
        c.datos.assign(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(std::min(n, d.size())));
    }
}

void explica_antes_de_confirmar() {
    cabeza = RB[static_cast<size_t>(RB_inicio)];
    instrucciones_antes = estat.instrucciones;
    anular_antes = Control_1.anular;
}

void explica_tras_confirmar(int via) {
    const size_t v = static_cast<size_t>(via);
    if (via == 0) {
        parada_previa = parada_actual;
        parada_actual = CAUSA_NINGUNA;
    }
    if (estat.instrucciones == instrucciones_antes) {
        // A way that retires nothing leaves the machine as it found it: the
        // later ways of the cycle see the same head.
        const causa_t c = via > 0 && causa_via[v - 1] != CAUSA_NINGUNA ? static_cast<causa_t>(causa_via[v - 1])
                                                                        : clasifica();
        causa_via[v] = c;
        huecos_perdidos[static_cast<size_t>(c)]++;
        return;
    }
    causa_via[v] = CAUSA_NINGUNA;
    huecos_confirmados++;
    if (es_salto(cabeza.op)) {
        salto_estatico_t &s = saltos_estaticos[cabeza.pc];
        s.ejecuciones++;
        s.tomados += es_salto_incondicional(cabeza.op) || cabeza.cond ? 1 : 0;
        s.fallos += cabeza.pred != cabeza.cond ? 1 : 0;
    }
    if (Control_1.anular && !anular_antes)
        vaciado = cabeza.op == OP_TRAP ? CAUSA_LLAMADA : CAUSA_RECUPERACION;
}

void explica_espera(int32_t e) {
    const estacion_t &s = RS[static_cast<size_t>(e)];
    // Loads and stores commit once their address is known: only the base
    // register delays them.
    int32_t productor_mas_joven = -1;
    for (int32_t t : {s.Q1, es_buffer(e) ? MARCA_NULA : s.Q2}) {
        if (t < 0 || t >= TAM_REORDER) continue;
        if (productor_mas_joven < 0 || RB[static_cast<size_t>(t)].orden > RB[static_cast<size_t>(productor_mas_joven)].orden)
            productor_mas_joven = t;
    }
    if (productor_mas_joven >= 0) esperas[static_cast<size_t>(e)] = {s.orden, productor(productor_mas_joven)};
}

void explica_parada(int32_t codop) {
    if (parada_actual == CAUSA_NINGUNA) parada_actual = estructura_llena(codop);
}

void explica_tras_lanzar() {
    if (RB_long > 0) vaciado = CAUSA_NINGUNA;
}

void explica_tras_transferir() {
    // Still finished after write-back: they finished before this cycle and
    // the bus took others.
    for (int32_t e : finalizadas) {
        const estacion_t &s = RS[static_cast<size_t>(e)];
        if (s.ocupado && s.est == EST_FINALIZADA) sin_bus[static_cast<size_t>(e)] = s.orden;
    }
}

std::vector<dato_cambiado_t> datos_cambiados() {
    std::vector<dato_cambiado_t> v;
    if (!mmem) return v;
    for (size_t k = 0; k < REGIONES_DATOS.size(); k++) {
        const copia_region_t &c = memoria_inicial[k];
        const region_t &reg = mmem->region[static_cast<size_t>(REGIONES_DATOS[k])];
        for (int64_t dir = reg.inicio; dir < reg.final;) {
            const int32_t tipo = mem_tipo_dato(mmem, dir);
            const int tam = tamano_tipo(tipo);
            if (tam == 0 || dir + tam > reg.final) {
                dir++;
                continue;
            }
            bool cambia = false;
            for (int b = 0; b < tam; b++) {
                const size_t i = static_cast<size_t>(dir + b - c.inicio);
                const uint8_t antes = i < c.datos.size() ? c.datos[i] : 0;
                cambia |= antes != mmem->datos[static_cast<size_t>(REGIONES_DATOS[k])][static_cast<size_t>(dir + b - reg.inicio)];
            }
            if (cambia) {
                valor_t x{};
                x.int_d = lee_mem_datos(mmem, dir, tipo);
                v.push_back({dir, tipo, x});
            }
            dir += tam;
        }
    }
    return v;
}

std::string etiqueta_de_dato(int64_t dir) {
    const simbolo_t *mejor = nullptr;
    for (const simbolo_t *s = programa.ts; s; s = s->sig)
        if ((s->region == REGION_DATOS || s->region == REGION_PILA) && s->valor <= dir &&
            (!mejor || s->valor > mejor->valor))
            mejor = s;
    if (!mejor) return "";
    if (mejor->valor == dir) return mejor->nombre;
    return mejor->nombre + "+" + std::to_string(dir - mejor->valor);
}

std::vector<std::pair<int64_t, salto_estatico_t>> saltos_por_fallos() {
    std::vector<std::pair<int64_t, salto_estatico_t>> v(saltos_estaticos.begin(), saltos_estaticos.end());
    std::stable_sort(v.begin(), v.end(),
                     [](const auto &a, const auto &b) { return a.second.fallos > b.second.fallos; });
    return v;
}

int64_t huecos_totales() { return estat.ciclos * NUM_VIAS_COMMIT; }

double cpi_de(int64_t huecos) {
    if (estat.instrucciones <= 0) return 0.0;
    return static_cast<double>(huecos) / NUM_VIAS_COMMIT / static_cast<double>(estat.instrucciones);
}

namespace {

double porcentaje(int64_t a, int64_t b) { return b > 0 ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0; }

void fila_causa(const char *texto, int64_t huecos, int64_t total) {
    std::printf("  ");
    imprime_columna(texto, 58);
    std::printf(" %12lld %7.2f%% %8.3f\n", static_cast<long long>(huecos), porcentaje(huecos, total),
                cpi_de(huecos));
}

void imprime_causas() {
    const int64_t total = huecos_totales();
    std::printf("\n*** HUECOS DE CONFIRMACIÓN ***\n\n");
    std::printf("  %lld ciclos x %d vías de confirmación = %lld huecos\n\n",
                static_cast<long long>(estat.ciclos), NUM_VIAS_COMMIT, static_cast<long long>(total));
    std::printf("  ");
    imprime_columna("Causa", 58);
    std::printf(" %12s %8s %8s\n", "Huecos", "%", "CPI");
    fila_causa("Confirmadas (instrucción retirada)", huecos_confirmados, total);
    for (size_t c = 0; c < NUM_CAUSAS; c++)
        if (huecos_perdidos[c] > 0) fila_causa(textos_causa[c].texto, huecos_perdidos[c], total);
    int64_t suma = huecos_confirmados;
    for (int64_t h : huecos_perdidos) suma += h;
    fila_causa("Total", suma, total);
}

void imprime_saltos() {
    std::printf("\n*** SALTOS POR INSTRUCCIÓN (%s) ***\n\n", texto_predictor(tipo_predictor));
    if (saltos_estaticos.empty()) {
        std::printf("  Ningún salto confirmado\n");
        return;
    }
    std::printf("  %-10s ", "Dirección");
    imprime_columna("Etiqueta", 20);
    std::printf(" %12s %9s %10s %9s\n", "Ejecuciones", "Tomados", "Fallos", "Acierto");
    for (const auto &[pc, s] : saltos_por_fallos()) {
        const char *etiqueta = ts_simbolo_direccion(programa.ts, pc);
        std::printf("  0x%08llx ", static_cast<unsigned long long>(pc));
        imprime_columna(etiqueta ? etiqueta : "-", 20);
        std::printf(" %12lld %8.1f%% %10lld %8.1f%%\n", static_cast<long long>(s.ejecuciones),
                    porcentaje(s.tomados, s.ejecuciones), static_cast<long long>(s.fallos),
                    porcentaje(s.ejecuciones - s.fallos, s.ejecuciones));
    }
}

}  // namespace

std::vector<registro_no_nulo_t> registros_no_nulos(bool fp) {
    std::vector<registro_no_nulo_t> v;
    char texto[64];
    for (int r = 0; r < TAM_REGISTROS; r++) {
        int32_t tipo = 0, sucio = 0;
        valor_t x{};
        x.int_d = fp ? lee_fp_reg(r, &tipo, &sucio) : lee_int_reg(r, &tipo, &sucio);
        if (x.int_d != 0) v.push_back({r, valor2str(texto, sizeof texto, x, tipo)});
    }
    return v;
}

namespace {

void imprime_registros(const char *titulo, char letra, bool fp) {
    std::printf("  %s:", titulo);
    int n = 0;
    for (const registro_no_nulo_t &r : registros_no_nulos(fp))
        std::printf("%s%c%d=%s", n++ % 6 == 0 ? "\n    " : "  ", letra, r.numero, r.texto.c_str());
    std::printf(n ? "\n" : " todos a cero\n");
}

void imprime_estado_final() {
    std::printf("\n*** ESTADO FINAL ***\n\n");
    imprime_registros("Registros enteros distintos de cero", 'R', false);
    imprime_registros("Registros de coma flotante distintos de cero", 'F', true);
    const std::vector<dato_cambiado_t> cambios = datos_cambiados();
    std::printf("  Memoria de datos modificada:%s\n", cambios.empty() ? " nada" : "");
    char texto[64];
    for (const dato_cambiado_t &d : cambios) {
        const std::string etiqueta = etiqueta_de_dato(d.dir);
        std::printf("    0x%08llx  ", static_cast<unsigned long long>(d.dir));
        imprime_columna(etiqueta.c_str(), 20);
        std::printf(" %s\n", valor2str(texto, sizeof texto, d.valor, d.tipo));
    }
}

}  // namespace

void imprime_explicacion() {
    imprime_causas();
    imprime_saltos();
    imprime_estado_final();
    std::printf("\n");
}
