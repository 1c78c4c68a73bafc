// JSON report (-J): writes "data.js", the description of every table a
// replay viewer draws ("structures") and one record per cycle ("cycles")
// with only the cells that changed. Cycle 0 holds the initial contents.
//
// Invariants: every state cell goes through imprime_elemento, so
// `estado_previo` always holds what a reader replaying cycles 0..n has
// seen; texts are composed into std::string, so no label or file name is
// ever cut or overflows a buffer; whenever the run ends through this report
// (normal end or signature stop) the document is closed and valid JSON.
#include "presentacion-json.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <climits>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "celdas.h"
#include "estado.h"
#include "explica.h"
#include "fatal.h"
#include "firma.h"
#include "ht.h"
#include "jwrite.h"
#include "memoria.h"
#include "presentacion-html.h"
#include "programa.h"
#include "salida.h"
#include "simbolos.h"
#include "textos.h"

int output_active = 0;
int json_merge = 0;

namespace {

FILE *salida = nullptr;
bool ciclo_abierto = false;  // inside a cycle's "values" array

// Big enough for any instruction text (mnemonic tag, operands and a
// 127-character immediate) and any value text (a double's "%.2f").
constexpr size_t TAM_TEXTO = 512;

// One formatting pass for the usual short text (a cell is written many
// times a cycle, and formatting is dear in the browser build); a second
// one only for a text longer than the buffer.
[[gnu::format(printf, 1, 2)]] std::string fmt(const char *formato, ...) {
    char corto[128];
    va_list a, b;
    va_start(a, formato);
    va_copy(b, a);
    int n = std::vsnprintf(corto, sizeof corto, formato, a);
    va_end(a);
    std::string s;
    if (n > 0 && static_cast<size_t>(n) < sizeof corto) {
        s.assign(corto, static_cast<size_t>(n));
    } else if (n > 0) {
        s.resize(static_cast<size_t>(n));
        std::vsnprintf(s.data(), s.size() + 1, formato, b);
    }
    va_end(b);
    return s;
}

// Cell names are joined, not formatted: every cell of every cycle needs
// two, and formatting is dear (most of all in the browser build).
std::string une(std::initializer_list<std::string_view> partes) {
    size_t largo = 0;
    for (std::string_view p : partes) largo += p.size();
    std::string s;
    s.reserve(largo);
    for (std::string_view p : partes) s += p;
    return s;
}

// A fixed text field that may fill its array without a terminator.
template <size_t N>
std::string campo_fijo(const char (&texto)[N]) {
    return std::string(texto, strnlen(texto, N));
}

bool activo() { return salida && output_active && ciclo_abierto; }

// ---------------------------------------------------------------- texts

std::string texto_instruccion_en(int64_t dir) {
    char b[TAM_TEXTO];
    return imprime_instruccion_color(b, sizeof b, dir, 1);
}

std::string texto_valor(valor_t v, int32_t tipo) {
    char b[TAM_TEXTO];
    return valor2str(b, sizeof b, v, tipo);
}

std::string texto_operacion(int32_t op) {
    char b[64];
    return imprime_operacion(b, sizeof b, op);
}

std::string texto_codigo(int32_t estacion) {
    char b[64];
    return imprime_codigo(b, sizeof b, estacion);
}

std::string texto_direccion(int64_t dir) {
    char hex[32];
    return ::texto_direccion(hex, sizeof hex, dir);
}

// The colour group is the source file's number counted from 1 (0 outside
// the code), that is its block number + 1.
std::string clase_instruccion(int64_t dir) { return fmt("instruc-%d", bloque_instruccion(dir)); }

// Data type of an operation's result (stores: of their datum); integers
// when it has none (jumps). A compare's result is the integer flag.
int32_t tipo_resultado(int32_t op) {
    int32_t t = obtener_tipo(op);
    return t ? t : TIPO_DWORD;
}

// Data type of an operation's operands; integers when it has none.
int32_t tipo_operandos_json(int32_t op) {
    int32_t t = tipo_operandos(op);
    return t ? t : TIPO_DWORD;
}

// ---------------------------------------------------------------- records

// "value": the text, or {"text", "class"} when there is a class.
void escribe_valor(const char *clave, const char *texto, const char *clase) {
    if (*clase) {
        jwObj_object(clave);
        jwObj_string("text", texto);
        jwObj_string("class", clase);
        jwEnd();
    } else {
        jwObj_string(clave, texto);
    }
}

void registro(const std::string &id, const std::string &texto, const char *clase = "") {
    jwArr_object();
    jwObj_string("id", id.c_str());
    escribe_valor("value", texto.c_str(), clase);
    jwEnd();
}

void registro_entero(const std::string &id, int32_t valor) {
    jwArr_object();
    jwObj_string("id", id.c_str());
    jwObj_int("value", valor);
    jwEnd();
}

// A state cell: handed to the signatures under its state-page name, and
// written through the change filter with the text they return.
void celda(const std::string &id, const std::string &campo, const std::string &texto,
           const std::string &clase) {
    const char *grabado = firma_celda(campo.c_str(), texto.c_str());
    imprime_elemento(id.c_str(),
                     grabado ? marca_diferencia(texto.c_str(), grabado).c_str() : texto.c_str(),
                     clase.c_str());
}

// ---------------------------------------------------------------- structures

struct campo_t {
    const char *id;
    const char *label;
    int32_t size;  // 0: no "size" member
};

void estructura(const std::string &id, const std::string &label, const char *tipo,
                const char *layout, int64_t size, std::initializer_list<campo_t> campos) {
    jwArr_object();
    jwObj_string("id", id.c_str());
    jwObj_string("label", label.c_str());
    jwObj_string("type", tipo);
    jwObj_string("layout", layout);
    jwObj_int("size", static_cast<int32_t>(size));
    jwObj_array("fields");
    for (const campo_t &c : campos) {
        jwArr_object();
        jwObj_string("id", c.id);
        jwObj_string("label", c.label);
        if (c.size) jwObj_int("size", c.size);
        jwEnd();
    }
    jwEnd();
    jwEnd();
}

bool region_con_datos(int r) { return mmem && mmem->region[r].final != mmem->region[r].inicio; }

void escribe_estructuras() {
    jwObj_array("structures");
    estructura("config", "Configuración", "table", "vertical", 6,
               {{"label", "Atributo", 0}, {"value", "Valor", 0}});
    estructura("oper", "Operadores", "table", "vertical", 6,
               {{"label", "Operador", 0}, {"number", "Número", 0}, {"latency", "Latencia", 0},
                {"type", "Tipo", 0}, {"size", "Estaciones", 0}});
    estructura("rob", "ROB", "table", "vertical", TAM_REORDER,
               {{"id", "Cod", 0}, {"busy", "Ocupado", 0}, {"instruc", "Instrucción", 0},
                {"completed", "Completado", 0}, {"dest", "Destino", 0}, {"value", "Valor", 0},
                {"pred", "Pred.", 0}, {"excep", "Exc.", 0}, {"pc", "PC", 0}});
    estructura("rs", "RS", "table", "vertical", TAM_RS_SUMREST + TAM_RS_ENTEROS + TAM_RS_MULTDIV,
               {{"id", "Cod", 0}, {"busy", "Ocupado", 0}, {"op", "Op", 0}, {"qj", "Q1", 0},
                {"vj", "V1", 0}, {"qk", "Q2", 0}, {"vk", "V2", 0}, {"rob", "rob", 0},
                {"result", "Resultado", 0}, {"state", "Estado", 0}});
    estructura("tl", "Buffer Lectura", "table", "vertical", TAM_BUFFER_CARGA,
               {{"id", "Cod", 0}, {"busy", "Ocupado", 0}, {"op", "Op", 0}, {"qj", "Q1", 0},
                {"vj", "V1", 0}, {"desp", "Desp(etiq)", 0}, {"addr", "Direc.", 0},
                {"rob", "rob", 0}, {"result", "Resultado", 0}, {"state", "Estado", 0}});
    estructura("te", "Buffer Escritura", "table", "vertical", TAM_BUFFER_ALMACEN,
               {{"id", "Cod", 0}, {"busy", "Ocupado", 0}, {"op", "Op", 0}, {"qj", "Q1", 0},
                {"vj", "V1", 0}, {"desp", "Desp(etiq)", 0}, {"addr", "Direc.", 0},
                {"qk", "Q2", 0}, {"vk", "V2", 0}, {"confirm", "Confirm.", 0},
                {"state", "Estado", 0}});
    estructura("rint", "Rint", "table", "horizontal", TAM_REGISTROS,
               {{"id", "Reg", 0}, {"value", "Value", 0}, {"rob", "rob", 0}});
    estructura("rfp", "Rfp", "table", "horizontal", TAM_REGISTROS,
               {{"id", "Reg", 0}, {"value", "Value", 0}, {"rob", "rob", 0}});
    for (int r : {REGION_DATOS, REGION_PILA}) {
        if (!region_con_datos(r)) continue;
        const region_t &reg = mmem->region[r];
        const std::string nombre = campo_fijo(reg.nombre);
        estructura("m" + nombre, fmt("Mem. Datos (%s)", nombre.c_str()), "table", "vertical",
                   reg.final - reg.inicio, {{"addr", "Dirección", 0}, {"data", "Datos", 8}});
    }
    const int64_t codigo =
        mmem ? mmem->region[REGION_CODIGO].final - mmem->region[REGION_CODIGO].inicio : 0;
    estructura("mi", "Mem. Instrucciones", "table", "vertical", codigo,
               {{"pc", "Dirección", 0}, {"instruc", "Instrucciones", 0}});
    estructura("crono", "Cronograma", "crono", "xy", 0,
               {{"pc", "PC", 0}, {"instruc", "Instrucción", 0}});
    jwEnd();
}

// ---------------------------------------------------------------- state tables

// Value text of a register by the type of its last committed value; one
// never written shows as the file's natural type.
std::string texto_registro(const reg_t &r, int32_t tipo, int32_t tipo_defecto) {
    return texto_valor(r.valor, tipo ? tipo : tipo_defecto);
}

void tabla_registros(const char *tabla, char letra, const reg_t *R, const int32_t *tipos,
                     int32_t tipo_defecto) {
    for (int i = 0; i < TAM_REGISTROS; i++) {
        const bool espera = R[i].rob != MARCA_NULA;
        const std::string clase = espera ? "register-busy" : "";
        const std::string n = std::to_string(i);
        const std::string_view l(&letra, 1);
        celda(une({tabla, "-rob-", n}), une({l, n, ".rob"}),
              espera ? std::to_string(R[i].rob) : "", clase);
        celda(une({tabla, "-value-", n}), une({l, n, ".valor"}),
              texto_registro(R[i], tipos[i], tipo_defecto), clase);
    }
}

struct celda_fila_t {
    const char *campo;        // cell identifier part: "rs-<campo>-%d"
    const char *campo_firma;  // state-page name part: "RS%d.<campo_firma>"
    std::string texto;
};

// Every cell of a row carries the row's class; an entry that never held an
// instruction shows only "no" in busy.
void fila(const char *tabla, int fila, const char *prefijo_firma, int indice_firma,
          const std::vector<celda_fila_t> &celdas, bool usada, const std::string &clase) {
    const std::string n = std::to_string(fila), nf = std::to_string(indice_firma);
    for (const celda_fila_t &c : celdas) {
        const bool ocupado = !std::strcmp(c.campo, "busy");
        celda(une({tabla, "-", c.campo, "-", n}), une({prefijo_firma, nf, ".", c.campo_firma}),
              usada || ocupado ? c.texto : "", usada ? clase : "");
    }
}

std::string clase_entrada(uso_entrada uso) {
    return uso == uso_entrada::ocupada ? "entry-busy" : uso == uso_entrada::antigua ? "entry-old" : "";
}

std::string texto_progreso(const celdas_estacion_t &c) {
    const operador_t *o = c.operador;
    return o ? fmt("%u/%u", static_cast<unsigned>(o->ciclo), static_cast<unsigned>(o->Teval)) : "";
}

// The effective address is known once computed: state 1, the memory access
// (state 2 on a memory-data operator), or finished. A freed entry keeps its
// last instruction's address, as the state page shows it (freeing resets
// the state to 0).
bool direccion_calculada(const estacion_t &s, const celdas_estacion_t &c) {
    if (!s.ocupado || s.est == EST_DIRECCION || s.est == EST_FINALIZADA) return true;
    return c.estado == celdas_estacion_t::E_PROGRESO && c.operador && c.operador->tipo == MEMDATOS;
}

// State and result cells of a station.
void estado_y_resultado(const estacion_t &s, const celdas_estacion_t &c, std::string &estado,
                        std::string &resultado) {
    if (c.estado == celdas_estacion_t::E_PROGRESO) estado = texto_progreso(c);
    else if (c.estado == celdas_estacion_t::E_FIN) estado = "end";
    switch (c.resultado) {
    case celdas_estacion_t::R_NINGUNO: break;
    case celdas_estacion_t::R_EXCEPCION: resultado = fmt("Exc. %d", s.excepcion); break;
    case celdas_estacion_t::R_CONDICION: resultado = s.cond ? "sí" : "no"; break;
    case celdas_estacion_t::R_DESTINO:
        resultado = fmt("%s,%s", s.cond ? "Fallo" : "Acierto", texto_direccion(s.result.int_d).c_str());
        break;
    case celdas_estacion_t::R_SALTO_FIJO:
    case celdas_estacion_t::R_VALOR: resultado = texto_valor(s.result, tipo_resultado(s.op)); break;
    }
}

// Tag or value of an operand: exactly one of the two is shown.
void operando(int32_t Q, valor_t V, int32_t tipo, const char *formato_marca, std::string &q,
              std::string &v) {
    if (Q != MARCA_NULA) {
        q = fmt(formato_marca, Q);
        v.clear();
    } else {
        q.clear();
        v = texto_valor(V, tipo);
    }
}

void fila_estacion(int i) {
    const int32_t e = INICIO_RS_ENTEROS + i;
    const estacion_t &s = RS[e];
    const uso_entrada uso = uso_de(s);
    std::string qj, vj, qk, vk, resultado, estado;
    const char *campo_resultado = "result";
    operando(s.Q1, s.V1, tipo_operandos_json(s.op), "%d", qj, vj);
    operando(s.Q2, s.V2, tipo_operandos_json(s.op), "%d", qk, vk);
    if (es_salto_registro(s.op))
        campo_resultado = "dir.cond";
    else if (es_salto_condicional(s.op))
        campo_resultado = "cond";
    estado_y_resultado(s, celdas_estacion(s), estado, resultado);
    fila("rs", i, "RS", e,
         {{"busy", "ocupado", s.ocupado ? "sí" : "no"},
          {"op", "op", texto_operacion(s.op)},
          {"qj", "Q1", qj},
          {"vj", "V1", vj},
          {"qk", "Q2", qk},
          {"vk", "V2", vk},
          {"rob", "rob", fmt("%d", s.rob)},
          {"result", campo_resultado, resultado},
          {"state", "est", estado}},
         uso != uso_entrada::libre, clase_entrada(uso));
}

// Load buffers (tl) and store buffers (te).
void fila_buffer(const char *tabla, int i, int32_t e, bool almacen) {
    const estacion_t &s = RS[e];
    const uso_entrada uso = uso_de(s);
    const celdas_estacion_t c = celdas_estacion(s);
    std::string qj, vj, qk, vk, estado, resultado;
    operando(s.Q1, s.V1, TIPO_DWORD, "#%d", qj, vj);  // the base register
    operando(s.Q2, s.V2, tipo_resultado(s.op), "#%d", qk, vk);  // a store's datum
    estado_y_resultado(s, c, estado, resultado);
    // The symbolic text only when it says more than the number itself.
    const std::string simbolo = campo_fijo(s.desp_texto), numero = fmt("%" PRId64, s.desp);
    const std::string desp =
        simbolo.empty() || simbolo == numero ? numero : numero + " (" + simbolo + ")";
    const std::string dir = direccion_calculada(s, c) ? texto_direccion(s.dir) : "";
    std::vector<celda_fila_t> celdas = {{"busy", "ocupado", s.ocupado ? "sí" : "no"},
                                        {"op", "op", texto_operacion(s.op)},
                                        {"qj", "Q1", qj},
                                        {"vj", "V1", vj},
                                        {"desp", "desp", desp},
                                        {"addr", "dir", dir}};
    if (almacen) {
        celdas.push_back({"qk", "Q2", qk});
        celdas.push_back({"vk", "V2", vk});
        celdas.push_back({"confirm", "conf", s.conf ? "sí" : "no"});
    } else {
        celdas.push_back({"rob", "rob", fmt("#%d", s.rob)});
        celdas.push_back({"result", "result", resultado});
    }
    celdas.push_back({"state", "est", estado});
    fila(tabla, i, "RS", e, celdas, uso != uso_entrada::libre, clase_entrada(uso));
}

void fila_reorder(int i) {
    const reorder_t &r = RB[i];
    const uso_entrada uso = uso_de(r);
    const bool usada = uso != uso_entrada::libre;
    const std::string clase = clase_entrada(uso);
    const celdas_rob_t c = celdas_rob(r);
    std::string dest, valor, pred;
    switch (c.destino) {
    case celdas_rob_t::D_NINGUNO: break;
    case celdas_rob_t::D_BUFFER: dest = texto_codigo(static_cast<int32_t>(r.dest)); break;
    case celdas_rob_t::D_REGISTRO: dest = fmt("%c%" PRId64, c.letra, r.dest); break;
    case celdas_rob_t::D_ENLACE:
        dest = c.enlace_completo ? fmt("R%" PRId64 ",%s", r.dest, texto_direccion(r.dir).c_str())
                                 : fmt("R%" PRId64, r.dest);
        break;
    case celdas_rob_t::D_DIRECCION: dest = texto_direccion(r.dir); break;
    case celdas_rob_t::D_FPSR: dest = "fpsr"; break;
    }
    switch (c.valor) {
    case celdas_rob_t::V_NINGUNO: break;
    case celdas_rob_t::V_SALTO: valor = r.cond ? "Salta" : "No salta"; break;
    case celdas_rob_t::V_ACIERTO:
        valor = fmt("%s,%s", r.cond ? "Fallo" : "Acierto", texto_direccion(r.dir).c_str());
        break;
    case celdas_rob_t::V_CIERTO: valor = r.valor.int_d ? "Cierto" : "Falso"; break;
    case celdas_rob_t::V_MOVIMIENTO:
        valor = fmt("%" PRId64 " (%s)", r.valor.int_d, r.cond ? "Cierto" : "Falso");
        break;
    case celdas_rob_t::V_DATO: valor = texto_valor(r.valor, c.tipo); break;
    }
    if (c.salto) pred = r.pred ? "Salta" : "No salta";
    fila("rob", i, "ROB", i,
         {{"busy", "ocupado", r.ocupado ? "sí" : "no"}}, usada, clase);
    // The instruction's class adds its colour group to the entry's.
    celda(fmt("rob-instruc-%d", i), fmt("ROB%d.inst", i), usada ? texto_instruccion_en(r.pc) : "",
          usada ? clase + " " + clase_instruccion(r.pc) : "");
    fila("rob", i, "ROB", i,
         {{"completed", "completado", r.completado ? "SÍ" : "NO"},
          {"dest", c.salto ? "dir" : "dest", dest},
          {"value", c.salto ? "cond" : "valor", valor},
          {"pred", "pred", pred},
          {"excep", "exc", r.exc ? fmt("%d", r.exc) : ""},
          {"pc", "pc", texto_direccion(r.pc)}},
         usada, clase);
}

// ---------------------------------------------------------------- cycle 0

void ciclo_0() {
    jwArr_object();
    jwObj_int("cycle", 0);
    jwObj_array("values");
    ciclo_abierto = true;

    char predictor[128];
    const char *etiquetas[] = {"Número de vías Issue", "Número de buses WB", "Número vías Commit",
                               "Tamaño ROB", "Tipo de predictor", "Tamaño buffer predicción"};
    const int32_t valores[] = {NUM_VIAS_ISSUE, NUM_VIAS_BUS, NUM_VIAS_COMMIT, TAM_REORDER, 0,
                               TAM_BUFFER_PREDIC};
    for (int i = 0; i < 6; i++) {
        registro(fmt("config-label-%d", i), etiquetas[i]);
        if (i == 4)
            registro(fmt("config-value-%d", i), imprime_tipo_predictor(predictor, sizeof predictor));
        else
            registro_entero(fmt("config-value-%d", i), valores[i]);
    }

    struct clase_t {
        const char *nombre;
        int32_t numero, latencia, registros;
        std::string estaciones;
    };
    const clase_t clases[] = {
        {"Enteros", NUM_INICIO_ENTEROS, TEVAL_ENTEROS, NUM_OPER_ENTEROS,
         fmt("%d RS", TAM_RS_ENTEROS)},
        {"Suma/Resta C.F.", NUM_INICIO_SUMREST, TEVAL_SUMREST, NUM_OPER_SUMREST,
         fmt("%d RS", TAM_RS_SUMREST)},
        {"Mult/Div. C.F.", NUM_INICIO_MULTDIV, TEVAL_MULTDIV, NUM_OPER_MULTDIV,
         fmt("%d RS", TAM_RS_MULTDIV)},
        {"Memoria Datos", NUM_INICIO_MEMDATOS, TEVAL_MEMDATOS, NUM_OPER_MEMDATOS,
         fmt("%d LB %d SB", TAM_BUFFER_CARGA, TAM_BUFFER_ALMACEN)},
    };
    for (int i = 0; i < 4; i++) {
        const clase_t &c = clases[i];
        registro(fmt("oper-label-%d", i), c.nombre);
        registro_entero(fmt("oper-number-%d", i), c.numero);
        registro_entero(fmt("oper-latency-%d", i), c.latencia);
        // A segmented class has one record per stage of each operator.
        registro(fmt("oper-type-%d", i), c.registros > c.numero ? "Segmentado" : "Convencional");
        registro(fmt("oper-size-%d", i), c.estaciones);
    }

    // State tables go through the filter so that cycle 1 only shows changes.
    for (int i = 0; i < TAM_REORDER; i++) {
        registro_entero(fmt("rob-id-%d", i), i);
        imprime_elemento(fmt("rob-busy-%d", i).c_str(), "no", "");
    }
    for (int i = 0; i < TAM_REGISTROS; i++) {
        imprime_elemento(fmt("rint-id-%d", i).c_str(), fmt("R%d", i).c_str(), "");
        imprime_elemento(fmt("rint-value-%d", i).c_str(),
                         texto_registro(Rint[i], Rint_tipo[i], TIPO_DWORD).c_str(), "");
    }
    for (int i = 0; i < TAM_REGISTROS; i++) {
        imprime_elemento(fmt("rfp-id-%d", i).c_str(), fmt("F%d", i).c_str(), "");
        imprime_elemento(fmt("rfp-value-%d", i).c_str(),
                         texto_registro(Rfp[i], Rfp_tipo[i], TIPO_DOUBLE).c_str(), "");
    }
    struct grupo_t {
        const char *tabla;
        int32_t inicio, tam;
    };
    const grupo_t grupos[] = {
        {"rs", INICIO_RS_ENTEROS, TAM_RS_ENTEROS + TAM_RS_SUMREST + TAM_RS_MULTDIV},
        {"tl", INICIO_BUFFER_CARGA, TAM_BUFFER_CARGA},
        {"te", INICIO_BUFFER_ALMACEN, TAM_BUFFER_ALMACEN},
    };
    for (const grupo_t &g : grupos)
        for (int i = 0; i < g.tam; i++) {
            imprime_elemento(fmt("%s-id-%d", g.tabla, i).c_str(), texto_codigo(g.inicio + i).c_str(),
                             "");
            imprime_elemento(fmt("%s-busy-%d", g.tabla, i).c_str(), "no", "");
        }

    for (int r : {REGION_DATOS, REGION_PILA})
        if (region_con_datos(r)) muestra_datos_json(r, mmem->region[r].inicio, mmem->region[r].final, 0);

    if (mmem) {
        const region_t &codigo = mmem->region[REGION_CODIGO];
        for (int64_t dir = codigo.inicio; dir < codigo.final; dir += 4) {
            const int i = static_cast<int>((dir - codigo.inicio) / 4);
            registro(fmt("mi-pc-%d", i), texto_direccion(dir));
            registro(fmt("mi-instruc-%d", i), texto_instruccion_en(dir),
                     clase_instruccion(dir).c_str());
        }
    }

    jwEnd();
    jwEnd();
    ciclo_abierto = false;
}

// Addresses of the labels of a data region, ascending.
std::vector<int64_t> etiquetas_de_region(int region) {
    std::vector<int64_t> v;
    for (const simbolo_t *s = programa.ts; s; s = s->sig)
        if (s->region == region) v.push_back(s->valor);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Where each cell's entry of `estado_previo` is (nullptr: not there yet).
// That table hashes a key by its last byte only, so its chains hold about a
// tenth of all cells and a large configuration would make every lookup a
// long walk; this index finds an entry in one step. It stays exact because
// entries are never removed or moved and only imprime_elemento adds them.
std::unordered_map<std::string, const ht_pair *> indice_previo;
const ht_table *tabla_indexada = nullptr;

const ht_pair *entrada_previa(const char *id) {
    if (tabla_indexada != estado_previo) {
        indice_previo.clear();
        tabla_indexada = estado_previo;
    }
    auto [it, nueva] = indice_previo.try_emplace(id, nullptr);
    if (nueva) it->second = ht_get(estado_previo, id);
    return it->second;
}

void recuerda(const char *id, const char *texto, const char *clase) {
    ht_set(estado_previo, id, texto, clase);
    const ht_pair *&p = indice_previo[id];
    if (!p) p = ht_get(estado_previo, id);
}

// Closes whatever is open and the file. A document that could not be
// written whole is reported, not passed off as a finished run.
void cierra_documento() {
    if (ciclo_abierto) {
        jwEnd();
        jwEnd();
        ciclo_abierto = false;
    }
    jwEnd();
    const int error = jwClose();
    std::fputc('\n', salida);
    bool escrito = !std::ferror(salida);
    escrito = std::fclose(salida) == 0 && escrito;
    salida = nullptr;
    output_active = 0;
    if (error != JWRITE_OK) error_interno("presentacion-json", __LINE__, jwErrorToString(error));
    if (!escrito) error_fatal("Error escribiendo %s\n", FICHERO_JSON);
}

}  // namespace

// ---------------------------------------------------------------- slots

void imprime_elemento(const char *id, const char *texto, const char *clase) {
    if (!activo()) return;
    if (!estado_previo && !(estado_previo = ht_create(128)))
        error_interno("presentacion-json", __LINE__, "Memoria agotada");
    const ht_pair *p = entrada_previa(id);
    const char *texto_previo = p ? p->value : "";
    const char *clase_previa = p && p->extra ? p->extra : "";
    if (p ? !std::strcmp(texto, texto_previo) && !std::strcmp(clase, clase_previa)
          : !*texto && !*clase)
        return;
    jwArr_object();
    jwObj_string("id", id);
    if (p && (*texto_previo || *clase_previa)) {
        if (*clase_previa) {
            jwObj_object("prev");
            jwObj_string("text", texto_previo);
            jwObj_string("class", clase_previa);
            jwEnd();
        } else {
            jwObj_string("prev", texto_previo);
        }
    }
    escribe_valor("value", texto, clase);
    jwEnd();
    recuerda(id, texto, clase);
}

// Before a window (-i) opens, the fetched instructions are only remembered:
// the first cycle of the window gives a row to those still in flight, so
// their stage marks have one. Every instruction in flight was fetched after
// the oldest one in the reorder buffer, and between them at most every
// entry and every slot of each fetch group.
namespace {
std::deque<std::pair<int64_t, int32_t>> previas;
constexpr size_t MAX_PREVIAS = size_t{MAX_REORDER} * MAX_VIAS + 2 * MAX_VIAS;

void anota_previa(int64_t PC, int32_t orden) {
    if (previas.size() == MAX_PREVIAS) previas.pop_front();
    previas.emplace_back(PC, orden);
}

void muestra_en_vuelo() {
    int32_t mas_antigua = INT32_MAX;
    for (int i = 0; i < TAM_REORDER; i++)
        if (RB[static_cast<size_t>(i)].ocupado) mas_antigua = std::min(mas_antigua, RB[static_cast<size_t>(i)].orden);
    for (int w = 0; w < NUM_VIAS_ISSUE; w++) mas_antigua = std::min(mas_antigua, M_IF_ISS_2[static_cast<size_t>(w)].orden);
    for (const auto &[PC, orden] : previas)
        if (orden >= mas_antigua) init_instruc_json(PC, orden);
    previas.clear();
}
}  // namespace

// Colour group of a data row: the rank of the last label at or below it.
static std::string clase_de_fila(const std::vector<int64_t> &etiquetas, int64_t fila) {
    const auto etiqueta = std::upper_bound(etiquetas.begin(), etiquetas.end(), fila);
    return fmt("datos-%d", static_cast<int>((etiqueta - etiquetas.begin()) % 16));
}

// The items of the data row at `fila` that start from `dir` on, before
// `fin_fila`, in address order by the type code stored for each address;
// leaves `dir` past the last one.
static void datos_de_fila(const region_t &reg, int64_t fila, int64_t fin_fila, int64_t &dir) {
    for (dir = std::max(dir, fila); dir < fin_fila;) {
        const int32_t tipo = mem_tipo_dato(mmem, dir);
        const int tam = tam_dato(tipo);
        if (tam == 0 || dir + tam > reg.final) {
            dir++;
            continue;
        }
        valor_t v;
        v.int_d = lee_mem_datos(mmem, dir, tipo);
        jwArr_object();
        jwObj_int("index", static_cast<int32_t>(dir - fila));
        jwObj_string("text", texto_valor(v, tipo).c_str());
        jwObj_int("size", tam);
        jwEnd();
        dir += tam;
    }
}

// -x: beside each cycle's "values", keys an older reader skips: "commit",
// the cycle's commit slots (the cause's key, "" for a slot that retired),
// and "memory", every 8-byte data row whose bytes changed since the last
// cycle written, as address, bytes, nearest label, colour group and the
// row's items (the same "value" as the row's cell of cycle 0).
namespace {
// The bytes and the type codes of each data region as last written.
std::array<std::vector<uint8_t>, NUM_REGIONES> memoria_vista;
std::array<std::vector<int32_t>, NUM_REGIONES> tipos_vistos;

void recuerda_memoria() {
    for (int r : {REGION_DATOS, REGION_PILA}) {
        const size_t i = static_cast<size_t>(r);
        memoria_vista[i].clear();
        tipos_vistos[i].clear();
        if (!mmem) continue;
        memoria_vista[i].assign(mmem->datos[i].begin(), mmem->datos[i].end());
        tipos_vistos[i].assign(mmem->tipo[i].begin(), mmem->tipo[i].end());
    }
}

// Whether bytes [a, b) of `actual` differ from `visto`; copies them over.
template <class V, class W>
bool renueva(const V &actual, W &visto, size_t a, size_t b) {
    b = std::min(b, std::min(actual.size(), visto.size()));
    if (a >= b) return false;
    const auto inicio = actual.begin() + static_cast<std::ptrdiff_t>(a);
    const auto fin = actual.begin() + static_cast<std::ptrdiff_t>(b);
    const auto destino = visto.begin() + static_cast<std::ptrdiff_t>(a);
    if (std::equal(inicio, fin, destino)) return false;
    std::copy(inicio, fin, destino);
    return true;
}

// The data labels as the state pages show them: for every 8-byte row that
// holds labels (one per 4 bytes, as the pages list them), the text of its address cell with each label's name in its
// colour (the single quotes pass the viewer's mark-up whitelist and need
// no escape in a JSON string).
void etiquetas_de_filas() {
    jwObj_array("labels");
    for (int r : {REGION_DATOS, REGION_PILA}) {
        if (!region_con_datos(r)) continue;
        const region_t &reg = mmem->region[static_cast<size_t>(r)];
        const std::string nombre = campo_fijo(reg.nombre);
        for (int64_t fila = reg.inicio; fila < reg.final; fila += 8) {
            // The state pages name one label per 4-byte row.
            std::string texto;
            for (int64_t a = fila; a < fila + 8 && a < reg.final; a += 4)
                if (const char *e = ts_simbolo_direccion(programa.ts, a))
                    texto += fmt(" <font color='%s'>%s</font>", color_etiqueta_memdatos(a),
                                 escapa_html(e).c_str());
            if (texto.empty()) continue;
            jwArr_object();
            jwObj_string("id", fmt("m%s-addr-%" PRId64, nombre.c_str(), (fila - reg.inicio) / 8).c_str());
            jwObj_string("value", (fmt("0x%04" PRIx64, static_cast<uint64_t>(fila)) + texto).c_str());
            jwEnd();
        }
    }
    jwEnd();
}

void leyenda_causas() {
    jwObj_array("causes");
    for (const texto_causa_t &c : textos_causa) {
        jwArr_object();
        jwObj_string("key", c.clave);
        jwObj_string("label", c.texto);
        jwObj_string("color", c.color);
        // Only when -x measured them: a record without gains stays as it was.
        if (con_ganancias) {
            const ganancia_t &g = ganancias[static_cast<size_t>(&c - textos_causa.data())];
            if (g.medida) jwObj_raw("gana", std::to_string(g.huecos).c_str());
            else jwObj_null("gana");
            jwObj_string("gana_nota", nota_ganancia(g).c_str());
        }
        jwEnd();
    }
    jwEnd();
}

void filas_cambiadas(int r) {
    const region_t &reg = mmem->region[static_cast<size_t>(r)];
    const size_t i = static_cast<size_t>(r);
    const auto &datos = mmem->datos[i];
    const std::string nombre = campo_fijo(reg.nombre);
    const std::vector<int64_t> etiquetas = etiquetas_de_region(r);
    for (int64_t fila = reg.inicio; fila < reg.final; fila += 8) {
        const size_t a = static_cast<size_t>(fila - reg.inicio);
        const size_t b = std::min(a + 8, datos.size());
        // A store of a different width changes the items, maybe not the bytes.
        const bool bytes = renueva(datos, memoria_vista[i], a, b);
        if (!(renueva(mmem->tipo[i], tipos_vistos[i], a, b) | bytes)) continue;
        jwArr_object();
        jwObj_string("id", fmt("m%s-data-%" PRId64, nombre.c_str(), (fila - reg.inicio) / 8).c_str());
        jwObj_int("addr", static_cast<int32_t>(fila));
        jwObj_array("bytes");
        for (size_t i = a; i < b; i++) jwArr_int(datos[i]);
        jwEnd();
        jwObj_string("label", etiqueta_de_dato(fila).c_str());
        jwObj_string("class", clase_de_fila(etiquetas, fila).c_str());
        jwObj_array("value");
        int64_t dir = fila;
        datos_de_fila(reg, fila, std::min(fila + 8, reg.final), dir);
        jwEnd();
        jwEnd();
    }
}

void registros_explicados() {
    jwObj_array("commit");
    for (int v = 0; v < NUM_VIAS_COMMIT; v++) {
        const int8_t c = causa_via[static_cast<size_t>(v)];
        jwArr_string(c == CAUSA_RETIRADAS || c == CAUSA_NINGUNA ? "" : textos_causa[static_cast<size_t>(c)].clave);
    }
    jwEnd();
    // Data memory only where the other tables are written too: the last
    // record (past the window) carries chronogram marks and slots alone,
    // and memory newer than the registers would show a state that never was.
    if (Ciclo > visible_hasta) return;
    jwObj_array("memory");
    for (int r : {REGION_DATOS, REGION_PILA})
        if (region_con_datos(r)) filas_cambiadas(r);
    jwEnd();
}
}  // namespace

// A stage that stops the run leaves a closed, readable document behind.
static void cierra_al_terminar() {
    if (salida) cierra_documento();
}

void imprime_inicio_json() {
    if (salida) std::fclose(salida);  // left open by a run that did not end here
    salida = abre_salida(FICHERO_JSON, "w");
    if (!salida) error_fatal("Error creando %s\n", FICHERO_JSON);
    al_terminar(cierra_al_terminar);
    output_active = 1;
    ciclo_abierto = false;
    previas.clear();
    // The table is new for every execution, maybe at a freed one's address.
    indice_previo.clear();
    tabla_indexada = estado_previo;
    jwOpen(salida, JW_OBJECT, JW_PRETTY);
    jwObj_object("info");
    jwObj_string("file", campo_fijo(nombre_fich).c_str());
    jwObj_string("author", "Zorbel");
    jwEnd();
    escribe_estructuras();
    if (f_explica) {
        leyenda_causas();
        etiquetas_de_filas();
    }
    recuerda_memoria();
    jwObj_array("cycles");
    ciclo_0();
}

void imprime_final_json() {
    if (salida) cierra_documento();
}

void inicio_ciclo_json(uint32_t ciclo) {
    if (ciclo > ultimo_ciclo_json()) {
        output_active = 0;
        return;
    }
    if (!salida || !output_active || ciclo < visible_desde) return;
    jwArr_object();
    jwObj_int("cycle", static_cast<int32_t>(ciclo));
    jwObj_array("values");
    ciclo_abierto = true;
    if (ciclo == visible_desde) muestra_en_vuelo();
}

void fin_ciclo_json(uint32_t) {
    if (!activo()) return;
    jwEnd();
    if (f_explica) registros_explicados();
    jwEnd();
    ciclo_abierto = false;
}

void imprime_estado_json() {
    if (!activo()) return;
    firma_nueva_tabla("rint");
    tabla_registros("rint", 'R', Rint.data(), Rint_tipo.data(), TIPO_DWORD);
    firma_nueva_tabla("rfp");
    tabla_registros("rfp", 'F', Rfp.data(), Rfp_tipo.data(), TIPO_DOUBLE);
    firma_nueva_tabla("rob");
    for (int i = 0; i < TAM_REORDER; i++) fila_reorder(i);
    firma_nueva_tabla("rs");
    for (int i = 0; i < TAM_RS_ENTEROS + TAM_RS_SUMREST + TAM_RS_MULTDIV; i++) fila_estacion(i);
    firma_nueva_tabla("tl");
    for (int i = 0; i < TAM_BUFFER_CARGA; i++) fila_buffer("tl", i, INICIO_BUFFER_CARGA + i, false);
    firma_nueva_tabla("te");
    for (int i = 0; i < TAM_BUFFER_ALMACEN; i++)
        fila_buffer("te", i, INICIO_BUFFER_ALMACEN + i, true);
    if (error_firma) {
        // The file stays readable, so the differing cycle can be replayed.
        cierra_documento();
        std::fprintf(stderr,
                     "ERROR. Existen diferencias entre la ejecución actual y el fichero de "
                     "firmas.\nAnalice el estado en el ciclo %u\n",
                     Ciclo);
        termina(1);
    }
}

void init_instruc_json(int64_t PC, int32_t orden) {
    if (salida && output_active && Ciclo < visible_desde) anota_previa(PC, orden);
    if (!activo()) return;
    const uint32_t n = static_cast<uint32_t>(orden);
    registro_entero(fmt("crono-pc-%u", n), static_cast<int32_t>(static_cast<uint32_t>(PC)));
    registro(fmt("crono-instruc-%u", n), texto_instruccion_en(PC), clase_instruccion(PC).c_str());
}

void muestra_fase_json(const char *texto, int32_t orden, int32_t resaltado) {
    if (!activo()) return;
    registro(fmt("crono-%u-%u", Ciclo, static_cast<uint32_t>(orden)), texto ? texto : "",
             resaltado == 1 ? "exception-phase" : "");
}

void muestra_datos_json(int region, int64_t inicio, int64_t fin, int modo) {
    if (!activo() || !mmem || region < 0 || region >= NUM_REGIONES) return;
    const region_t &reg = mmem->region[region];
    const std::string nombre = campo_fijo(reg.nombre);
    const char *clave = modo == 1 ? "prev" : "value";
    const std::vector<int64_t> etiquetas = etiquetas_de_region(region);
    inicio = std::max(inicio, reg.inicio);
    fin = std::min(fin, reg.final);
    int64_t dir = inicio;  // next byte not yet shown as part of an item
    for (int64_t fila = inicio; fila < fin; fila += 8) {
        const int64_t n = (fila - reg.inicio) / 8;
        jwArr_object();
        jwObj_string("id", fmt("m%s-addr-%" PRId64, nombre.c_str(), n).c_str());
        jwObj_string(clave, texto_direccion(fila).c_str());
        jwObj_string("class", clase_de_fila(etiquetas, fila).c_str());
        jwEnd();

        jwArr_object();
        jwObj_string("id", fmt("m%s-data-%" PRId64, nombre.c_str(), n).c_str());
        jwObj_array(clave);
        datos_de_fila(reg, fila, std::min(fila + 8, fin), dir);
        jwEnd();
        jwEnd();
    }
}

// init_instruc_json and muestra_fase_json act only inside a written cycle
// or, before the window, to note the instructions fetched; nothing opens a
// cycle but inicio_ciclo_json.
static bool sin_fases_json() { return !(salida && output_active && (ciclo_abierto || Ciclo < visible_desde)); }

static void imprime_crono_null() {}
static void imprime_predictor_null() {}

const presentacion_t presentacion_json = {
    imprime_inicio_json, imprime_final_json, inicio_ciclo_json, fin_ciclo_json,
    imprime_estado_json, imprime_crono_null, imprime_predictor_null, init_instruc_json,
    muestra_fase_json,   muestra_datos_json, sin_fases_json,
};
