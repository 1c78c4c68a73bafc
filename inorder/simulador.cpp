// velmora-io's machine at work: program loading over velmora's assembler,
// linker and memory image, the data memory, texts and traces the units
// ask for, the stage sequencing and the run; see simulador.h.
//
// Invariants: a latch whose `orden` is 0 is a bubble (fetched instructions
// are numbered from 1); the floating-point write-back slot of every
// instruction that left ID is reserved in `ranura_WB`, so two never meet
// there; only the pipeline's own accesses to data memory are checked for
// region and alignment, through `acceso_pipeline`.
#include "simulador.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "memoria.h"
// memoria.h reads velmora's image through a macro of this name; here the
// name is the model's data-memory reader.
#undef lee_mem_datos

#include "fatal.h"
#include "fatal.h"  // nombre_programa, shared with the linker's messages
#include "mips_fp.h"
#include "mips_int.h"
#include "mips_syscall.h"
#include "modelo.h"
#include "presentacion-txt.h"
#include "programa.h"
#include "ensamblador.h"
#include "simbolos.h"
#include "textos.h"

namespace inorder {

namespace {

// ---- Run state -------------------------------------------------------------

long orden_siguiente;   // number of the next instruction fetched
int terminando;          // the program asked to end: fetch no more
bool final_run;          // the run is over
int fallo_en_acceso;     // FALLO_ code of the last checked access
bool acceso_pipeline;    // data accesses are the pipeline's: check them
std::vector<bool> escrito;  // data addresses written while running
FILE *f_log;             // trace of the hazard units, "_log.txt"

// Branch whose target is fetched once the instruction numbered `ultimo`
// has been fetched (delay slots); inactive otherwise.
struct redireccion_t {
    bool activa;
    long ultimo;
    long destino;
};
redireccion_t redireccion;

// Cycles whose floating-point write-back is taken, indexed modulo the size.
constexpr int RANURAS = 2 * MAX_LATENCIA_FP + 2;
std::array<bool, RANURAS> ranura_WB;

bool &ranura(long ciclo) { return ranura_WB[static_cast<size_t>(ciclo % RANURAS)]; }

bool es_burbuja(const latch_t &l) { return l.orden == 0; }

int politica_control() { return solucion_riesgos_control / 3; }  // 0 stall, 1 pnt, 2 delayed

// ---- Velmora's image and registers -------------------------------------------

bool es_region_datos(int64_t dir) {
    const int r = dir_a_region(mmem, dir);
    return r == REGION_DATOS || r == REGION_PILA;
}

int tamano(int tipo) { return tipo == 1 ? 1 : tamano_tipo(tipo); }

// FALLO_ code of an access of `tam` bytes at `dir`.
int comprueba_acceso(int64_t dir, int tam) {
    if (tam <= 0 || !es_region_datos(dir) || !es_region_datos(dir + tam - 1)) return FALLO_DATOS;
    if (dir % tam != 0) return FALLO_DESALINEADO;
    return FALLO_NINGUNO;
}

// Copies the type codes of the data region into MD_tipo, which the
// memory dump reads.
void sincroniza_tipos() {
    const region_t &r = mmem->region[REGION_DATOS];
    for (int64_t d = r.inicio; d < r.final && d < TAM_MEMORIA_DATOS; ++d) {
        const int32_t t = mem_tipo_dato(mmem, d);
        MD_tipo[d] = static_cast<uint8_t>(t < 0 ? 0 : t);
        marca_tipo_escrito(d);
    }
}

// A system call on velmora's registers: the model's are copied in and the
// results back.
int llamada_sistema() {
    for (int i = 0; i <= TAM_REGISTROS; ++i) ::Rint[i].valor.int_d = Rint[i];
    for (int i = 0; i < TAM_REGISTROS; ++i) ::Rfp[i].valor.int_d = static_cast<int64_t>(Rfp[i].valor);
    ::Ciclo = static_cast<uint32_t>(Ciclo);
    const int fin = process_syscall();
    for (int i = 1; i <= TAM_REGISTROS; ++i) Rint[i] = ::Rint[i].valor.int_d;
    for (int i = 0; i < TAM_REGISTROS; ++i) Rfp[i].valor = static_cast<uint64_t>(::Rfp[i].valor.int_d);
    sincroniza_tipos();
    return fin;
}

void informa_fallo(const latch_t &l) {
    char texto[TAM_TEXTO_INSTRUCCION] = "";
    imprime_instruccion_color(texto, sizeof texto, l.dir_instruccion, 0);
    const char *formato = "Ciclo %ld: Acceso a memoria de datos ilegal. PC=%ld (%s)\n";
    if (l.excepcion == FALLO_CODIGO)
        formato = "Ciclo %ld: Acceso a memoria de instrucciones ilegal. PC=%ld (%s)\n";
    else if (l.excepcion == FALLO_DESALINEADO)
        formato = "Ciclo %ld: Acceso deslineado a memoria de datos. PC=%ld (%s)\n";
    std::fflush(stdout);
    std::fprintf(stderr, formato, Ciclo, l.dir_instruccion, texto);
}

// ---- Stages --------------------------------------------------------------------

struct siguientes_t {
    latch_t IF_ID, ID_EX, EX_MEM, MEM_WB;
    long PC;
};

bool es_FP_compara(int c) {
    return (c >= OP_C_GT_S && c <= OP_C_GE_S) || (c >= OP_C_GT_D && c <= OP_C_GE_D);
}

bool es_FP_operacion(int c) {
    return (c >= OP_ADD_S && c <= OP_DIV_S) || (c >= OP_ADD_D && c <= OP_DIV_D) ||
           (c >= OP_ADD_PS && c <= OP_DIV_PS) || es_FP_compara(c);
}

bool es_FP_memoria(int c) {
    return c == OP_L_S || c == OP_L_D || c == OP_L_PS || c == OP_S_S || c == OP_S_D || c == OP_S_PS;
}

bool es_FP_almacen(int c) { return c == OP_S_S || c == OP_S_D || c == OP_S_PS; }

bool es_memoria_entera(int c) { return es_carga_entera(c) || es_forma_almacen_entero(c); }

// The floating-point unit of an operation: its entry latch, stages and
// latency.
struct unidad_t {
    latch_t *entrada;
    etapas_fp_t *etapas;
    int *latencia;
};

unidad_t unidad_de(int c) {
    if (es_FP_memoria(c)) return {&ID_LS, &LS, &FP_LS_LAT};
    if (c == OP_MUL_S || c == OP_DIV_S || c == OP_MUL_D || c == OP_DIV_D || c == OP_MUL_PS ||
        c == OP_DIV_PS)
        return {&ID_M, &M, &FP_MUL_LAT};
    if (es_FP_compara(c)) return {&ID_C, &C, &FP_CMP_LAT};
    return {&ID_A, &A, &FP_ADD_LAT};
}

// Whether any stage of a floating-point unit holds an instruction.
bool hay_FP_en_unidades() {
    for (const unidad_t &u : {unidad_de(OP_L_D), unidad_de(OP_ADD_D), unidad_de(OP_MUL_D),
                              unidad_de(OP_C_EQ_D)})
        for (int s = 1; s <= *u.latencia; ++s)
            if (!es_burbuja((*u.etapas)[s])) return true;
    return false;
}

// Floating-point register an operation writes, -1 for none; compares
// write the condition flag, REG_FPSR.
int destino_FP(const latch_t &l) {
    const int c = l.codop;
    if (es_FP_almacen(c)) return -1;
    if (es_FP_compara(c)) return REG_FPSR;
    return l.Rdestino;
}

long &ciclo_listo_de(int r) { return r == REG_FPSR ? ciclo_listo_FPSR : Rfp[r].ciclo_listo; }

// Write-back: the register files are written before anything reads them.
void fase_WB_io() {
    const latch_t &l = MEM_WB;
    WBdata = l.resultado;
    if (!es_burbuja(l)) {
        if (l.excepcion) {
            informa_fallo(l);
            final_run = true;
            return;
        }
        if (hay_destino_WB() && l.Rdestino != 0) Rint[l.Rdestino] = WBdata;
        ++estat.instrucciones;
        ++estat.ins_enteras;
    }
    const latch_t &f = FP_WB;
    if (es_burbuja(f)) return;
    if (f.excepcion) {
        informa_fallo(f);
        final_run = true;
        return;
    }
    const int d = destino_FP(f);
    if (d >= 0) {
        if (d == REG_FPSR)
            Rint[REG_FPSR] = f.resultado;
        else
            Rfp[d].valor = static_cast<uint64_t>(f.resultado);
        // A later writer of the same register has a later ready cycle.
        long &listo = ciclo_listo_de(d);
        if (listo != 0 && listo < Ciclo) listo = 0;
    }
    ++estat.instrucciones;
    ++estat.ins_multiciclo;
    if (es_FP_operacion(f.codop)) ++estat.op_cf;
}

// Applies the decision of a branch or jump in stage `etapa` (1 ID, 2 EX,
// 3 MEM): cancels what was fetched behind it under predict-not-taken,
// schedules the target after the delay slots under delayed branches.
void resuelve_salto(const latch_t &l, int etapa, siguientes_t &sig) {
    if (!l.tomado) return;
    switch (politica_control()) {
    case 0:
        sig.PC = l.destino;  // fetch has been held since the branch reached ID
        break;
    case 1:
        IFnop = 1;
        if (etapa >= 2) IDnop = 1;
        if (etapa >= 3) EXnop = 1;
        sig.PC = l.destino;
        break;
    default:
        redireccion = {true, l.orden + latencia_salto(), l.destino};
        if (orden_siguiente - 1 >= redireccion.ultimo) {
            sig.PC = l.destino;
            redireccion.activa = false;
        }
        break;
    }
}

void fase_MEM_io(siguientes_t &sig) {
    latch_t &l = EX_MEM;
    if (es_burbuja(l)) return;
    const int c = l.codop;
    l.valor2 = mux_MEMmem(l.valor2, WBdata);
    if (es_memoria_entera(c) && !l.excepcion) {
        int tipo = TIPO_BYTE;
        switch (c) {
        case OP_LH: case OP_LHU: case OP_SH: tipo = TIPO_HALF; break;
        case OP_LW: case OP_LWU: case OP_SW: tipo = TIPO_WORD; break;
        case OP_LD: case OP_SD: tipo = TIPO_DWORD; break;
        default: break;
        }
        l.excepcion = comprueba_acceso(l.direccion, tamano_tipo(tipo));
        if (!l.excepcion) {
            if (es_forma_almacen_entero(c)) {
                escribe_mem_datos(l.direccion, l.valor2, tipo);
            } else {
                int marca;
                int64_t v = lee_mem_datos(l.direccion, tipo, &marca);
                if (c == OP_LBU) v &= 0xff;
                if (c == OP_LHU) v &= 0xffff;
                if (c == OP_LWU) v &= 0xffffffff;
                l.resultado = v;
            }
        }
    }
    if (es_control(c) && latencia_salto() == 3) resuelve_salto(l, 3, sig);
    sig.MEM_WB = l;
}

// Steps every occupied stage of a unit, the last one first. The last
// stage is where LS reaches memory: its accesses are checked.
void avanza_unidad(etapas_fp_t &etapas, int latencia, void (*fase)(int)) {
    for (int s = latencia; s >= 1; --s) {
        if (es_burbuja(etapas[s])) continue;
        acceso_pipeline = s == latencia;
        fase(s);
        acceso_pipeline = false;
    }
}

void fase_FP_io() {
    fallo_en_acceso = FALLO_NINGUNO;
    avanza_unidad(LS, FP_LS_LAT, fase_LS);
    if (!es_burbuja(LS_WBn) && fallo_en_acceso) LS_WBn.excepcion = fallo_en_acceso;
    avanza_unidad(A, FP_ADD_LAT, fase_A);
    avanza_unidad(M, FP_MUL_LAT, fase_M);
    avanza_unidad(C, FP_CMP_LAT, fase_C);
}

void fase_EX_io(siguientes_t &sig) {
    if (EXnop || es_burbuja(ID_EX)) return;
    latch_t &l = ID_EX;
    const int c = l.codop;
    const int64_t pc = l.dir_instruccion + 4;
    const int64_t a = mux_ALUsup(pc, l.valor1, EX_MEM.resultado, WBdata);
    const int64_t b = mux_ALUinf(l.valor2, l.inmediato, EX_MEM.resultado, WBdata);
    l.resultado = operacion_ALU(c, a, b);  // movn/movz may cancel the write here
    if (es_memoria_entera(c)) {
        l.direccion = l.resultado;
        l.valor2 = mux_EXmem(l.valor2, WBdata);
    }
    if (es_control(c)) {
        if (latencia_salto() >= 2) {
            const int64_t s = mux_COMPsup(l.valor1, EX_MEM.resultado, WBdata, FP_WB.resultado);
            const int64_t i = mux_COMPinf(l.valor2, EX_MEM.resultado, WBdata);
            l.tomado = operacion_COMP(c, s, i);
            l.destino = l.resultado;
        }
        if (c == OP_JAL || c == OP_JALR) l.resultado = pc;  // the link
        if (latencia_salto() == 2) resuelve_salto(l, 2, sig);
    }
    sig.EX_MEM = l;
}

// ID's own stalls, besides the units' detectors: a system call waits for
// everything older; a floating-point operation for its write-back slot,
// for any older write of its destination and for a branch that may still
// cancel it; an integer memory access for floating-point accesses that
// would reach memory after it.
void detectar_riesgos_io() {
    const latch_t &l = IF_ID;
    const int c = l.codop;
    auto para = [](int *flag, const char *traza, int r) {
        IDstall = IFstall = 1;
        if (flag) *flag = 1;
        if (r >= 0)
            write_log_2(traza, r);
        else
            write_log_1(traza);
    };
    if (c == OP_TRAP) {
        if (!es_burbuja(ID_EX) || !es_burbuja(EX_MEM) || hay_FP_en_unidades())
            para(nullptr, "syscall, IDstall, IFstall", -1);
        return;
    }
    if (es_memoria_entera(c)) {
        for (int s = 1; s <= FP_LS_LAT; ++s) {
            const latch_t &m = LS[s];
            if (!es_burbuja(m) && FP_LS_LAT - s >= 2 &&
                (es_FP_almacen(m.codop) || es_forma_almacen_entero(c)))
                para(nullptr, "memoria, IDstall, IFstall", -1);
        }
        return;
    }
    if (!es_coma_flotante(c)) return;
    // Predict-not-taken deciding in MEM: a branch now in EX may still
    // cancel what is in ID, and an operation that entered its unit could
    // not be recalled.
    if (politica_control() == 1 && latencia_salto() == 3 && es_control(ID_EX.codop) &&
        !es_burbuja(ID_EX))
        para(nullptr, "salto, IDstall, IFstall", -1);
    const int lat = *unidad_de(c).latencia;
    if (ranura(Ciclo + lat + 1)) para(&estructural, "estructural WB FP, IDstall, IFstall", -1);
    const int d = destino_FP(l);
    const bool ya_comprobado = c == OP_L_D || c == OP_ADD_D || c == OP_SUB_D || c == OP_MUL_D ||
                               c == OP_DIV_D || c == OP_MOV_S || c == OP_MOV_D;
    if (d >= 0 && !ya_comprobado) {
        const long listo = ciclo_listo_de(d);
        if (listo != 0 && listo >= Ciclo + lat) para(&WAW, "WAW, IDstall, IFstall", d);
    }
}

void fase_ID_io(siguientes_t &sig) {
    if (IDnop) return;  // cancelled: a bubble goes on
    latch_t l = IF_ID;
    if (!es_burbuja(l)) {
        detectar_riesgos_datos();
        detectar_riesgos_RAW_FP();
        detectar_riesgos_WAW_FP();
        detectar_riesgos_WB_FP();
        detectar_riesgos_io();
    }
    if (IDstall || es_burbuja(l)) return;
    const int c = l.codop;
    if (es_coma_flotante(c)) {
        if (es_FP_memoria(c)) {
            l.valor1 = Rint[l.Rfuente1];
            l.valor2 = static_cast<int64_t>(Rfp[l.Rfuente2].valor);
        } else {
            l.valor1 = static_cast<int64_t>(Rfp[l.Rfuente1].valor);
            l.valor2 = static_cast<int64_t>(Rfp[l.Rfuente2].valor);
        }
        const unidad_t u = unidad_de(c);
        *u.entrada = l;
        ranura(Ciclo + *u.latencia + 1) = true;
        const int d = destino_FP(l);
        if (d >= 0) ciclo_listo_de(d) = Ciclo + *u.latencia;
        return;
    }
    l.valor1 = Rint[l.Rfuente1];
    l.valor2 = Rint[l.Rfuente2];
    if (c == OP_TRAP) {
        if (l.inmediato == TRAP_SYSCALL) {
            if (llamada_sistema()) terminando = 1;
        } else {
            // Any other trap ends the program where it stands.
            std::fflush(stdout);
            if (l.inmediato == 0)
                std::fprintf(stderr, "Ciclo %ld: El programa está terminando normalmente. PC=%ld (trap 0)\n",
                             Ciclo, l.dir_instruccion);
            else
                std::fprintf(stderr, "Ciclo %ld: Excepción no manejada. PC=%ld (trap %d)\n", Ciclo,
                             l.dir_instruccion, static_cast<int>(l.inmediato));
            terminando = 1;
        }
    }
    if (es_control(c) && latencia_salto() == 1) {
        const int64_t s = mux_COMPidsup(l.valor1, EX_MEM.resultado);
        const int64_t i = mux_COMPidinf(l.valor2, EX_MEM.resultado);
        l.tomado = operacion_COMP(c, s, i);
        l.destino = c == OP_JR || c == OP_JALR ? s : l.dir_instruccion + 4 + l.inmediato;
        resuelve_salto(l, 1, sig);
    }
    sig.ID_EX = l;
}

// The instruction at the fetch address, or a fault latch outside the code.
latch_t busca(long dir) {
    const long orden = orden_siguiente++;
    if (dir % 4 != 0 || dir_a_region(mmem, dir) != REGION_CODIGO) {
        latch_t l;
        l.dir_instruccion = dir;
        l.orden = orden;
        l.excepcion = FALLO_CODIGO;
        return l;
    }
    return latch_de(_lee_mem_instruc(mmem, dir, "simulador", __LINE__), dir, orden);
}

void fase_IF_io(siguientes_t &sig) {
    // Under a stall policy fetch waits while a branch is being decided.
    if (politica_control() == 0) {
        const int lat = latencia_salto();
        if ((lat >= 2 && es_control(ID_EX.codop) && !es_burbuja(ID_EX)) ||
            (lat >= 3 && es_control(EX_MEM.codop) && !es_burbuja(EX_MEM)))
            IFstall = 1;
        detectar_riesgos_control();
    }
    if (terminando) {
        if (!IDstall) sig.IF_ID = latch_t{};
        return;
    }
    if (IFnop) return;  // cancelled: sig.PC already holds the target
    if (IDstall) {
        sig.IF_ID = IF_ID;
        return;
    }
    if (IFstall) return;  // a bubble goes into ID
    sig.IF_ID = busca(PC);
    if (redireccion.activa && sig.IF_ID.orden >= redireccion.ultimo) {
        sig.PC = redireccion.destino;
        redireccion.activa = false;
    } else if (sig.PC == PC) {
        sig.PC = PC + 4;
    }
}

bool tuberia_vacia() {
    for (const latch_t *l : {&IF_ID, &ID_EX, &EX_MEM, &MEM_WB, &FP_WB})
        if (!es_burbuja(*l)) return false;
    return !hay_FP_en_unidades();
}

// The clock edge.
void flanco(const siguientes_t &sig) {
    IF_ID = sig.IF_ID;
    ID_EX = sig.ID_EX;
    EX_MEM = sig.EX_MEM;
    MEM_WB = sig.MEM_WB;
    PC = sig.PC;
    ranura(Ciclo) = false;
    FP_WB = mux_FP_WB(LS_WBn, ADD_WBn, MUL_WBn, CMP_WBn);
    struct par_t {
        latch_t *entrada;
        etapas_fp_t *actual, *siguiente;
        latch_t *salida;
        int latencia;
    };
    for (const par_t &p : {par_t{&ID_LS, &LS, &LSn, &LS_WBn, FP_LS_LAT},
                           par_t{&ID_A, &A, &An, &ADD_WBn, FP_ADD_LAT},
                           par_t{&ID_M, &M, &Mn, &MUL_WBn, FP_MUL_LAT},
                           par_t{&ID_C, &C, &Cn, &CMP_WBn, FP_CMP_LAT}}) {
        (*p.actual)[1] = *p.entrada;
        for (int s = 2; s <= p.latencia; ++s) (*p.actual)[s] = (*p.siguiente)[s];
        p.siguiente->fill(latch_t{});
        *p.entrada = latch_t{};
        *p.salida = latch_t{};
    }
}

}  // namespace

// ---- What the units ask of the program -------------------------------------------

void write_log_1(const char *texto) {
    if (f_log) std::fprintf(f_log, "Ciclo %ld: %s\n", Ciclo, texto);
}

void write_log_2(const char *texto, int registro) {
    if (f_log) std::fprintf(f_log, "Ciclo %ld: %s %d\n", Ciclo, texto, registro);
}

int64_t lee_mem_datos(long direccion, int tipo, int *marca) {
    *marca = 0;
    const int tam = tamano(tipo);
    const int fallo = comprueba_acceso(direccion, tam);
    if (fallo != FALLO_NINGUNO && (acceso_pipeline || fallo == FALLO_DATOS)) {
        if (acceso_pipeline) fallo_en_acceso = fallo;
        return 0;
    }
    const int64_t inicio = mmem->region[REGION_DATOS].inicio;
    const int64_t i = direccion - inicio;
    if (i >= 0 && static_cast<size_t>(i) < escrito.size()) *marca = escrito[static_cast<size_t>(i)];
    return _lee_mem_datos(mmem, direccion, tipo == 1 ? TIPO_BYTE : tipo, "simulador", __LINE__);
}

void escribe_mem_datos(long direccion, int64_t valor, int tipo) {
    const int tam = tamano(tipo);
    const int fallo = comprueba_acceso(direccion, tam);
    if (fallo != FALLO_NINGUNO) {
        if (acceso_pipeline) fallo_en_acceso = fallo;
        if (acceso_pipeline || fallo == FALLO_DATOS) return;
    }
    ::escribe_mem_datos(mmem, direccion, valor, tipo == 1 ? TIPO_BYTE : tipo);
    const int64_t inicio = mmem->region[REGION_DATOS].inicio;
    for (int k = 0; k < tam; ++k) {
        const int64_t d = direccion + k;
        if (d - inicio >= 0 && static_cast<size_t>(d - inicio) < escrito.size())
            escrito[static_cast<size_t>(d - inicio)] = true;
        if (d >= 0 && d < TAM_MEMORIA_DATOS) {
            MD_tipo[d] = static_cast<uint8_t>(tipo);
            marca_tipo_escrito(d);
        }
    }
}

const char *te_etiqueta(long direccion) {
    const char *nombre = ts_simbolo_direccion(programa.ts, direccion);
    return nombre ? nombre : "";
}

const char *te_instruccion(long direccion) {
    static char texto[TAM_TEXTO_INSTRUCCION];
    texto[0] = '\0';
    if (mmem) imprime_instruccion_color(texto, sizeof texto, direccion, 0);
    return texto;
}

// ---- Program and run ------------------------------------------------------------------

void construye_programa_io(const std::vector<std::string> &ficheros) {
    // Keep the configuration across the reset of the machine.
    const int s = salida, d = solucion_riesgos_datos, c = solucion_riesgos_control;
    const int ls = FP_LS_LAT, add = FP_ADD_LAT, mul = FP_MUL_LAT, cmp = FP_CMP_LAT;
    reinicia_maquina();
    salida = s;
    solucion_riesgos_datos = d;
    solucion_riesgos_control = c;
    FP_LS_LAT = ls;
    FP_ADD_LAT = add;
    FP_MUL_LAT = mul;
    FP_CMP_LAT = cmp;

    inicializa_estructuras();  // velmora's registers receive the presets
    inicializa_programa(&programa, static_cast<int>(ficheros.size()));
    for (size_t i = 0; i < ficheros.size(); ++i)
        inicializa_objeto(&programa.objetos[i], ficheros[i].c_str());
    for (int i = 0; i < programa.n_objetos; ++i) ensamblador(&programa.objetos[i]);
    inicializa_memoria(&programa.memoria);
    mmem = &programa.memoria;
    enlazador(&programa);
    cargador(&programa);
    destruye_objetos_programa(&programa);

    for (int i = 0; i <= TAM_REGISTROS; ++i) Rint[i] = ::Rint[i].valor.int_d;
    Rint[0] = 0;
    for (int i = 0; i < TAM_REGISTROS; ++i) Rfp[i].valor = static_cast<uint64_t>(::Rfp[i].valor.int_d);
    const region_t &datos = mmem->region[REGION_DATOS];
    SegDatos = {static_cast<long>(datos.inicio), static_cast<long>(datos.final)};
    escrito.assign(static_cast<size_t>(datos.final - datos.inicio), false);
    sincroniza_tipos();
    const region_t &codigo = mmem->region[REGION_CODIGO];
    for (int64_t dir = codigo.inicio; dir < codigo.final; dir += 4)
        if (es_coma_flotante(_lee_mem_instruc(mmem, dir, "simulador", __LINE__).codop)) hay_double = 1;
    PC = static_cast<long>(PC_inicial);

    orden_siguiente = 1;
    terminando = 0;
    final_run = false;
    redireccion = {};
    ranura_WB.fill(false);
    fallo_en_acceso = FALLO_NINGUNO;
    acceso_pipeline = false;
}

bool ciclo_io() {
    if (final_run) return false;
    ++Ciclo;
    limpia_senales();
    siguientes_t sig{};
    sig.PC = PC;
    fase_WB_io();
    if (final_run) {
        estat.ciclos = Ciclo;
        return false;
    }
    fase_MEM_io(sig);
    fase_FP_io();
    fase_EX_io(sig);
    fase_ID_io(sig);
    fase_IF_io(sig);
    estat.ciclos = Ciclo;
    if (salida == 2) imprime_etapas_txt();
    flanco(sig);
    if (terminando && tuberia_vacia()) final_run = true;
    if (!final_run && Ciclo >= CICLOS_MAXIMOS_IO) {
        std::fflush(stdout);
        std::fprintf(stderr, "\nATENCION: Numero de ciclos (%ld) excesivo\n          Ejecución detenida\n\n",
                     CICLOS_MAXIMOS_IO);
        final_run = true;
    }
    return !final_run;
}

void ejecuta_io() {
    if (FILE *f = std::fopen("_consola.txt", "w")) std::fclose(f);
    f_log = std::fopen("_log.txt", "w");
    std::printf("*** EJECUCIÓN ***\n\n");
    while (ciclo_io()) {
    }
    if (f_log) std::fclose(f_log);
    f_log = nullptr;
    std::printf("\n\n");
    imprime_reg_txt();
    imprime_memdatos_txt();
    imprime_final_txt();
}

void libera_programa_io() {
    libera_programa(&programa);
    destruye_memoria(&programa.memoria);
    mmem = nullptr;
    escrito.clear();
}

}  // namespace inorder
