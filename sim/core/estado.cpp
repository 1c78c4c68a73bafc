// Definitions of the configuration and machine state, and their reset.
// Defaults here are the values before the command line is read; the reset
// in inicializa_estructuras touches only machine state, never configuration.
#include "estado.h"

#include <cstring>

#include "fatal.h"
#include "ht.h"
#include "prediccion.h"

int32_t NUM_INICIO_ENTEROS = 1, TEVAL_ENTEROS = 1, TAM_RS_ENTEROS = 5, NUM_OPER_ENTEROS = 1;
int32_t NUM_INICIO_SUMREST = 1, TEVAL_SUMREST = 4, TAM_RS_SUMREST = 3, NUM_OPER_SUMREST = 1;
int32_t NUM_INICIO_MULTDIV = 1, TEVAL_MULTDIV = 7, TAM_RS_MULTDIV = 2, NUM_OPER_MULTDIV = 1;
int32_t NUM_INICIO_MEMDATOS = 1, TEVAL_MEMDATOS = 2, TAM_BUFFER_CARGA = 3, TAM_BUFFER_ALMACEN = 3,
        NUM_OPER_MEMDATOS = 1;
int32_t NUM_INICIO_DIRECCIONES = 1, TEVAL_DIRECCIONES = 1, NUM_OPER_DIRECCIONES = 1;
int32_t TAM_REORDER = 20;
int32_t NUM_VIAS_ISSUE = 1, NUM_VIAS_BUS = 1, NUM_VIAS_COMMIT = 1;
int32_t TAM_BUFFER_PREDIC = 2;
int32_t tipo_predictor = PRED_1BIT;
int32_t n_bits_pred_local = 1;
char subtipo_pred_local = 's';
int32_t n_bits_branch_mask_local = 0;
int32_t n_bits_pred_global = 1;
char subtipo_pred_global = 's';
int32_t n_bits_branch_mask_global = 1;
int32_t n_bits_pred_hybrid = 1;
int32_t dep_mem = 0;
int32_t f_depuracion = 1;
int32_t f_etiquetas = 0;
int32_t html_merge = 0;
char nombre_fich[TAM_NOMBRE_FICH] = "";

int32_t TAM_ESTACIONES = 16;
int32_t INICIO_RS_ENTEROS, FIN_RS_ENTEROS;
int32_t INICIO_RS_SUMREST, FIN_RS_SUMREST;
int32_t INICIO_RS_MULTDIV, FIN_RS_MULTDIV;
int32_t INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA;
int32_t INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN;
int32_t INICIO_REORDER, FIN_REORDER;
int32_t INICIO_OP_ENTEROS, FIN_OP_ENTEROS;
int32_t INICIO_OP_SUMREST, FIN_OP_SUMREST;
int32_t INICIO_OP_MULTDIV, FIN_OP_MULTDIV;
int32_t INICIO_OP_DIRECCIONES, FIN_OP_DIRECCIONES;
int32_t INICIO_OP_MEMDATOS, FIN_OP_MEMDATOS;
int32_t NUM_OPERADORES;

presentacion_t presentacion = presentacion_html;

std::array<estacion_t, MAX_ESTACIONES> RS;
std::array<reorder_t, MAX_REORDER> RB;
int32_t RB_inicio, RB_fin, RB_long, RB_cab = -1;
std::array<reg_t, TAM_REGISTROS + 1> Rint;
std::array<reg_t, TAM_REGISTROS> Rfp;
std::array<int32_t, TAM_REGISTROS + 1> Rint_tipo, Rint_dirty;
std::array<int32_t, TAM_REGISTROS> Rfp_tipo, Rfp_dirty;
std::array<btb_t, MAX_BUFFER_PREDIC> BTB;
std::array<int32_t, MAX_GLOBAL> Global;
int32_t branch_mask_local, branch_mask_global;
std::array<operador_t, MAX_OPERADORES> Op;
bus_t BUS;
control_t Control_1, Control_2;
IF_ISS_t IF_ISS_1, IF_ISS_2;
std::array<IF_ISS_t, MAX_VIAS> M_IF_ISS_1, M_IF_ISS_2;
estadisticas_t estat;
std::array<int32_t, NUM_UTIL> max_util, aver_util;

uint32_t Ciclo;
int32_t terminando;
int32_t final;
int32_t IFstall;
int32_t SIG_SYSCALL;
int64_t PC_ISS = -1;
int64_t PC_inicial;

FILE *f_trace;
int32_t fase_ejecucion = 1, leer_sig_traza = 1, ciclo1;
uint32_t orden1, cond1;
int64_t PC1 = -1, dest1;
int32_t parar_clarividente, orden_clarividente;

char CONSOLA[512];
char LOG[512];

// Gives the operator records [inicio, inicio + n) to one class and returns
// the next free index.
static int32_t asigna_operadores(int32_t inicio, int32_t n, int32_t clase, int32_t teval,
                                 int32_t &INICIO, int32_t &FIN) {
    INICIO = inicio;
    FIN = inicio + n - 1;
    for (int32_t i = INICIO; i <= FIN; i++)
        Op[i] = operador_t{.ocupado = 0, .tipo = clase, .estacion = 0, .rob = 0,
                           .ciclo = 0, .Teval = teval};
    return inicio + n;
}

// Gives the stations [inicio, inicio + n) to one class; returns the next index.
static int32_t asigna_estaciones(int32_t inicio, int32_t n, int32_t &INICIO, int32_t &FIN) {
    INICIO = inicio;
    FIN = inicio + n - 1;
    return inicio + n;
}

void inicializa_estructuras() {
    // Derived sizes first: nothing below may index past what they allow.
    // The operator total is summed in 64 bits so that no configuration can
    // wrap it past the check.
    int64_t total = int64_t{NUM_OPER_ENTEROS} + NUM_OPER_SUMREST + NUM_OPER_MULTDIV +
                    NUM_OPER_DIRECCIONES + NUM_OPER_MEMDATOS;
    if (total > MAX_OPERADORES) {
        std::fprintf(stderr,
                     "ERROR: Número de operadores excesiv. Actualice la constante "
                     "MAX_OPERADORES (mínimo %lld)\n",
                     static_cast<long long>(total));
        termina(1);
    }
    int32_t i = 0;
    i = asigna_operadores(i, NUM_OPER_ENTEROS, ENTEROS, TEVAL_ENTEROS, INICIO_OP_ENTEROS,
                          FIN_OP_ENTEROS);
    i = asigna_operadores(i, NUM_OPER_SUMREST, SUMREST, TEVAL_SUMREST, INICIO_OP_SUMREST,
                          FIN_OP_SUMREST);
    i = asigna_operadores(i, NUM_OPER_MULTDIV, MULTDIV, TEVAL_MULTDIV, INICIO_OP_MULTDIV,
                          FIN_OP_MULTDIV);
    i = asigna_operadores(i, NUM_OPER_DIRECCIONES, DIRECCIONES, TEVAL_DIRECCIONES,
                          INICIO_OP_DIRECCIONES, FIN_OP_DIRECCIONES);
    i = asigna_operadores(i, NUM_OPER_MEMDATOS, MEMDATOS, TEVAL_MEMDATOS, INICIO_OP_MEMDATOS,
                          FIN_OP_MEMDATOS);
    NUM_OPERADORES = i;
    for (; i < MAX_OPERADORES; i++) Op[i] = operador_t{};

    int32_t e = 0;
    e = asigna_estaciones(e, TAM_RS_ENTEROS, INICIO_RS_ENTEROS, FIN_RS_ENTEROS);
    e = asigna_estaciones(e, TAM_RS_SUMREST, INICIO_RS_SUMREST, FIN_RS_SUMREST);
    e = asigna_estaciones(e, TAM_RS_MULTDIV, INICIO_RS_MULTDIV, FIN_RS_MULTDIV);
    e = asigna_estaciones(e, TAM_BUFFER_CARGA, INICIO_BUFFER_CARGA, FIN_BUFFER_CARGA);
    e = asigna_estaciones(e, TAM_BUFFER_ALMACEN, INICIO_BUFFER_ALMACEN, FIN_BUFFER_ALMACEN);
    TAM_ESTACIONES = e;
    if (TAM_ESTACIONES > MAX_ESTACIONES || TAM_REORDER < 1 || TAM_REORDER > MAX_REORDER)
        error_interno("estado", __LINE__, "Configuración fuera de los límites de las tablas");

    INICIO_REORDER = 0;
    FIN_REORDER = TAM_REORDER - 1;

    for (estacion_t &rs : RS) {
        rs = estacion_t{};
        rs.Q1 = rs.Q2 = rs.rob = MARCA_NULA;
    }
    for (reorder_t &rb : RB) {
        rb = reorder_t{};
        rb.dest = MARCA_NULA;
        rb.pc = -1;
    }
    RB_inicio = RB_fin = RB_long = 0;
    RB_cab = -1;

    for (reg_t &r : Rint) r = reg_t{.valor = {.int_d = 0}, .rob = MARCA_NULA};
    for (reg_t &r : Rfp) r = reg_t{.valor = {.int_d = 0}, .rob = MARCA_NULA};
    Rint_tipo.fill(0);
    Rint_dirty.fill(0);
    Rfp_tipo.fill(0);
    Rfp_dirty.fill(0);

    for (btb_t &b : BTB) {
        b = btb_t{};
        b.pc = -1;
    }
    inicializa_prediccion();

    BUS = bus_t{};
    BUS.rob = MARCA_NULA;

    Control_1 = control_t{.PC = 0, .parar = 0, .anular = 0, .detener = 0, .orden = 1};
    Control_2 = Control_1;

    IF_ISS_1 = IF_ISS_t{};
    IF_ISS_1.PC = -1;
    IF_ISS_2 = IF_ISS_1;
    M_IF_ISS_1.fill(IF_ISS_1);
    M_IF_ISS_2.fill(IF_ISS_1);

    estat = estadisticas_t{};
    max_util.fill(0);
    aver_util.fill(0);

    Ciclo = 0;
    terminando = 0;
    final = 0;
    IFstall = 0;
    SIG_SYSCALL = 0;
    PC_ISS = -1;
    PC_inicial = 0;

    // fase_ejecucion and f_trace belong to main's two-run sequence: kept.
    leer_sig_traza = 1;
    orden1 = cond1 = 0;
    PC1 = -1;
    dest1 = 0;
    ciclo1 = 0;
    parar_clarividente = 0;
    orden_clarividente = 0;

    ht_destroy(estado_previo);
    estado_previo = ht_create(128);
    if (!estado_previo) error_interno("estado", __LINE__, "Memoria agotada");

    std::memset(CONSOLA, 0, sizeof CONSOLA);
    std::memset(LOG, 0, sizeof LOG);
}
