/* Grammar of the assembly language and the assembler entry. LALR(1), one
 * pass: every action runs in source order and writes straight into the
 * object being assembled (code, data, labels, references) or into the
 * machine state (register and BTB presets). Label uses are recorded as
 * references for the linker; nothing is patched here.
 * Invariants: `region` is 1 or 2 once a section is open, 5 before; every
 * write lies inside its region's capacity (checked before writing); every
 * integer written as an operand or data item is stored as the value the
 * machine will use, or the assembly stops (never a silent cut); line
 * sequences and lists are left-recursive, so the parser stack stays a few
 * entries deep whatever the length of the file. */

%code requires {
#include <cstdint>

#include "lexico.h"
}

%code {
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

#include "ensamblador.h"
#include "estado.h"
#include "fatal.h"
#include "instruccion.h"
#include "lexico.h"
#include "memoria.h"
#include "programa.h"
#include "simbolos.h"

/* The parser stack may hold this many entries; beyond it, "memory exhausted". */
#define YYMAXDEPTH 10000

namespace {

constexpr int SIN_SECCION = 5;

// What the items of the list being read are for.
enum class lista_t { DATOS, IREG, FPREG, BTB };

struct estado_ensamblador_t {
    objeto_t *objeto;
    memoria_t *memoria;
    int region;
    std::array<int64_t, NUM_REGIONES> pos;
    int tipo;
    lista_t lista;
    std::string etiqueta;        // data label waiting for the next item's address
    bool pending_label;
    int pending_region;
    int64_t pending_linea;
    int idx_ireg;
    int idx_fpreg;
    int idx_BTB;
    char desplazamiento[256];    // text of the immediate being built
    instruccion_t instruccion;
    std::unordered_set<std::string> etiquetas;  // labels defined in this file
};

estado_ensamblador_t as;

const char *nombre_region(int r) {
    return r >= 0 && r < NUM_REGIONES ? as.memoria->region[r].nombre : "ninguna";
}

void exige_seccion_codigo() {
    if (as.region != REGION_CODIGO)
        yyerror("Se debe abrir una sección de código (v.g. .text) antes de insertar instrucciones");
}

void exige_seccion_datos() {
    if (as.region == SIN_SECCION)
        yyerror("Se debe abrir una sección de datos (v.g. .data) antes de insertar datos");
    if (as.region < REGION_DATOS)
        error_ensamblador("No estás en una sección de datos (%s)", nombre_region(as.region));
}

// Stops unless `tam` more bytes fit at the current position.
void comprueba_capacidad(int64_t tam) {
    if (tam > tam_region[as.region] - as.pos[as.region])
        error_ensamblador("Excedido el tamaño de la memoria: %s", nombre_region(as.region));
}

void entra_etiqueta(const std::string &nombre, int64_t dir, int region) {
    if (!as.etiquetas.insert(nombre).second)
        error_ensamblador("Etiqueta '%s' definida dos veces", nombre.c_str());
    ts_inserta_etiqueta(as.objeto, nombre.c_str(), dir, region, linenumber);
}

void entra_etiqueta_pendiente() {
    if (!as.pending_label) return;
    as.pending_label = false;
    entra_etiqueta(as.etiqueta, as.pos[as.pending_region], as.pending_region);
}

void define_etiqueta(const char *nombre) {
    if (as.region == SIN_SECCION)
        yyerror("Se debe abrir una sección (v.g. .data o .text) antes de definir etiquetas");
    entra_etiqueta_pendiente();
    if (as.region == REGION_CODIGO) {
        entra_etiqueta(nombre, as.pos[REGION_CODIGO], REGION_CODIGO);
    } else {
        as.etiqueta = nombre;
        as.pending_label = true;
        as.pending_region = as.region;
    }
}

int16_t bajos_16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xffff)); }

void nueva_instruccion(int32_t codop, int32_t formato, int32_t Rdestino, int32_t Rfuente1,
                       int32_t Rfuente2, int64_t inmediato, const char *texto) {
    exige_seccion_codigo();
    comprueba_capacidad(4);
    as.instruccion = instruccion_t{};
    as.instruccion.codop = codop;
    as.instruccion.formato = formato;
    as.instruccion.Rdestino = Rdestino;
    as.instruccion.Rfuente1 = Rfuente1;
    as.instruccion.Rfuente2 = Rfuente2;
    as.instruccion.inmediato = bajos_16(inmediato);
    as.instruccion.desplazamiento = guarda_desplazamiento(texto);
    mem_escribe_region_instruc(as.memoria, REGION_CODIGO, as.pos[REGION_CODIGO], &as.instruccion);
    as.pos[REGION_CODIGO] += 4;
}

// Label operand of the instruction about to be placed; the linker fills it.
void referencia(const char *nombre, int tipo, int flag) {
    exige_seccion_codigo();
    ts_inserta_referencia(as.objeto, nombre, as.region, as.pos[as.region], tipo, flag, linenumber);
}

int64_t operando_literal(int64_t valor) {
    std::snprintf(as.desplazamiento, sizeof as.desplazamiento, "%" PRId64, valor);
    return valor;
}

int64_t operando_etiqueta(const char *nombre, int tipo) {
    static const char *const formato[] = {"%%lo[%s]", "%%hi[%s]", "", "%%disp[%s]"};
    referencia(nombre, tipo, 1);
    std::snprintf(as.desplazamiento, sizeof as.desplazamiento, formato[tipo], nombre);
    return 0;
}

// A number written as an operand must be the value the instruction runs
// with: it keeps 16 bits (a shift, 5) and extends them as it executes, so
// anything outside these bounds would silently become another number.
// Label forms are 0 here, inside every range; the linker checks their values.
struct rango_t {
    int64_t minimo, maximo;
    const char *mensaje;
};
constexpr rango_t RANGO_INMEDIATO{INT16_MIN, INT16_MAX,
                                  "Literal fuera del rango del inmediato (-32768 a 32767)"};
constexpr rango_t RANGO_SIN_SIGNO{0, UINT16_MAX,  // ori zero-extends
                                  "Literal fuera del rango del inmediato (0 a 65535)"};
constexpr rango_t RANGO_DESPLAZAMIENTO{INT16_MIN, INT16_MAX,
                                       "Literal fuera del rango del desplazamiento (-32768 a 32767)"};
constexpr rango_t RANGO_BITS{0, 31,  // shifts use the amount mod 32
                             "Literal fuera del rango del número de bits a desplazar (0 a 31)"};

// Outside a code section that error comes first, as for label operands.
void comprueba_rango(int64_t valor, const rango_t &r) {
    exige_seccion_codigo();
    if (valor < r.minimo || valor > r.maximo) yyerror(r.mensaje);
}

// The immediate of an integer operation with an immediate operand.
void comprueba_inmediato(int32_t codop, int64_t valor) {
    switch (codop) {
    case OP_ORI: comprueba_rango(valor, RANGO_SIN_SIGNO); break;
    case OP_DSLL: case OP_DSRA: case OP_DSRL: comprueba_rango(valor, RANGO_BITS); break;
    default: comprueba_rango(valor, RANGO_INMEDIATO); break;
    }
}

// Displacement to an absolute object-relative address from the next
// instruction; a literal target it cannot reach is refused.
int64_t destino(int64_t dir) { return dir - (as.pos[REGION_CODIGO] + 4); }

int64_t destino_literal(int64_t dir) {
    exige_seccion_codigo();
    const int64_t siguiente = as.pos[REGION_CODIGO] + 4;  // compared, never subtracted: no overflow
    if (dir < siguiente + INT16_MIN || dir > siguiente + INT16_MAX)
        yyerror("Destino del salto fuera del alcance de su desplazamiento (-32768 a 32767 bytes)");
    return destino(dir);
}

void instruccion_con_inmediato(int32_t codop_registro, int32_t Rd, int32_t Rs, int64_t inm) {
    switch (codop_registro) {  // their code + 1 is no immediate form of theirs
    case OP_DMUL: case OP_DDIV: case OP_MOVN: case OP_MOVZ:
        error_ensamblador("La instrucción '%s' no admite un operando inmediato",
                          nombre_operacion(codop_registro));
    }
    comprueba_inmediato(codop_registro + 1, inm);
    nueva_instruccion(codop_registro + 1, FORMATO_INMEDIATO, Rd, Rs, 0, inm, as.desplazamiento);
}

void li(int32_t reg, int64_t n) {
    char texto[64];
    if (n >= INT16_MIN && n <= INT16_MAX) {
        std::snprintf(texto, sizeof texto, "%" PRId64, n);
        nueva_instruccion(OP_ORI, FORMATO_REGISTRO, reg, 0, 0, n, texto);
        return;
    }
    if (n < INT32_MIN || n > INT32_MAX)
        yyerror("El valor de 'li' no cabe en 32 bits con signo");
    std::snprintf(texto, sizeof texto, "%%hi[%" PRId64 "]", n);
    nueva_instruccion(OP_LUI, FORMATO_INMEDIATO, reg, 0, 0, (n >> 16) & 0xffff, texto);
    std::snprintf(texto, sizeof texto, "%%lo[%" PRId64 "]", n);
    nueva_instruccion(OP_ORI, FORMATO_INMEDIATO, reg, reg, 0, n & 0xffff, texto);
}

void la(int32_t reg, const char *nombre) {
    operando_etiqueta(nombre, REF_HI);
    nueva_instruccion(OP_LUI, FORMATO_INMEDIATO, reg, 0, 0, 0, as.desplazamiento);
    operando_etiqueta(nombre, REF_LO);
    nueva_instruccion(OP_ORI, FORMATO_INMEDIATO, reg, reg, 0, 0, as.desplazamiento);
}

void inicia_datos(int tipo) {
    exige_seccion_datos();
    as.lista = lista_t::DATOS;
    as.tipo = tipo;
}

void escribe_dato(int64_t valor) {
    const int tam = tamano_tipo(as.tipo);
    int64_t &pos = as.pos[as.region];
    if (pos % tam != 0) pos = mem_direccion_alineada(pos, tam);
    // Signed or unsigned spellings of the width: .byte -1 and .byte 255 both store 0xff.
    static const char *const limite_texto[] = {"byte", "half", "word"};
    static const int64_t minimo[] = {INT8_MIN, INT16_MIN, INT32_MIN};
    static const int64_t maximo[] = {UINT8_MAX, UINT16_MAX, UINT32_MAX};
    if (as.tipo <= TIPO_WORD) {
        const int i = as.tipo - TIPO_BYTE;
        if (valor < minimo[i] || valor > maximo[i])
            error_ensamblador("Literal fuera del rango del tipo '%s'", limite_texto[i]);
    }
    entra_etiqueta_pendiente();
    comprueba_capacidad(tam);
    mem_escribe_region_datos(as.memoria, as.region, pos, valor, as.tipo);
    pos += tam;
}

// The bits of a value as another type of the same size (the browser
// build's C++ library has no std::bit_cast).
template <class A, class D>
static A bits_de(D d) {
    static_assert(sizeof(A) == sizeof(D));
    A a;
    std::memcpy(&a, &d, sizeof a);
    return a;
}

void preset_entero(int64_t valor) {
    if (as.idx_ireg >= TAM_REGISTROS) yyerror("Excedido el numero de registros");
    escribe_int_reg(as.idx_ireg++, valor, TIPO_DWORD, 0);
}

void preset_fp(double valor) {
    if (as.idx_fpreg >= TAM_REGISTROS) yyerror("Excedido el numero de registros");
    escribe_fp_reg(as.idx_fpreg++, bits_de<int64_t>(valor), TIPO_DOUBLE, 0);
}

void preset_btb(int64_t valor) {
    if (as.idx_BTB >= 6) yyerror("BTB ya inicializado");
    btb_t &e = BTB[as.idx_BTB / 3];
    switch (as.idx_BTB % 3) {
    case 0: e.pc = valor; e.orden = 1; break;
    case 1: e.estado = static_cast<int32_t>(valor); break;
    case 2: e.destino = valor; break;
    }
    as.idx_BTB++;
}

void item_entero(int64_t v) {
    switch (as.lista) {
    case lista_t::IREG: preset_entero(v); break;
    case lista_t::BTB: preset_btb(v); break;
    case lista_t::FPREG: preset_fp(static_cast<double>(v)); break;
    case lista_t::DATOS:
        if (as.tipo == TIPO_FLOAT)
            escribe_dato(bits_de<uint32_t>(static_cast<float>(v)));
        else if (as.tipo == TIPO_DOUBLE)
            escribe_dato(bits_de<int64_t>(static_cast<double>(v)));
        else
            escribe_dato(v);
        break;
    }
}

void item_real(double d) {
    if (as.lista == lista_t::FPREG)
        preset_fp(d);
    else if (as.tipo == TIPO_FLOAT)
        escribe_dato(bits_de<uint32_t>(static_cast<float>(d)));
    else
        escribe_dato(bits_de<int64_t>(d));
}

void espacio(int64_t n) {
    exige_seccion_datos();
    if (n < 0) yyerror("Tamaño negativo en la directiva .space");
    entra_etiqueta_pendiente();
    comprueba_capacidad(n);
    as.pos[as.region] += n;
}

void cadena(const char *texto) {
    exige_seccion_datos();
    entra_etiqueta_pendiente();
    const int64_t largo = static_cast<int64_t>(std::strlen(texto));
    comprueba_capacidad(largo + 1);
    int64_t &pos = as.pos[as.region];
    for (int64_t i = 0; i <= largo; i++)
        mem_escribe_region_datos(as.memoria, as.region, pos + i,
                                 static_cast<unsigned char>(texto[i]), TIPO_BYTE);
    pos += largo + 1;
}

}  // namespace
}

%define api.token.prefix {TK_}

%union {
    int64_t entero;
    double real;
    char texto[MAX_TEXTO + 1];
}

%token FIN_LINEA
%token <entero> ENTERO
%token <real> REAL
%token <texto> IDENTIFICADOR CADENA ETIQUETA
%token <entero> REG_ENTERO REG_FP
%token DIR_DATA DIR_TEXT DIR_GLOBL DIR_IREG DIR_FPREG DIR_BTB
%token DIR_BYTE DIR_HALF DIR_WORD DIR_DWORD DIR_FLOAT DIR_DOUBLE DIR_SPACE DIR_ASCIIZ
%token OP_HI OP_LO OP_DISP
%token <entero> OP_CARGA OP_ALMACEN OP_LUI OP_ORI OP_ARIT_REG OP_ARIT_INM
%token <entero> OP_SALTO_1R OP_SALTO_2R OP_BC1 OP_J OP_JR
%token <entero> OP_CARGA_FP OP_ALMACEN_FP OP_ARIT_FP OP_COMP_FP OP_MOV_FP
%token <entero> OP_MFC1 OP_MTC1 OP_NOP OP_TRAP OP_RET OP_SYSCALL OP_LI OP_LA
%token CARACTER_INVALIDO

%type <entero> inmediato inmediato_lui inmediato_ori relocalizacion destino

%%

programa:
      lineas
    | lineas contenido          /* last line without its newline */
    ;

lineas:
      %empty
    | lineas linea FIN_LINEA
    ;

linea:
      %empty
    | etiqueta
    | contenido
    ;

contenido:
      sentencia
    | etiqueta sentencia
    ;

etiqueta:
      ETIQUETA                  { define_etiqueta($1); }
    ;

sentencia:
      directiva
    | instruccion
    ;

directiva:
      DIR_DATA                  { as.region = REGION_DATOS; }
    | DIR_TEXT                  { as.region = REGION_CODIGO; }
    | DIR_GLOBL IDENTIFICADOR   { ts_inserta_simbolo(as.objeto, $2, linenumber); }
    | DIR_BYTE                  { inicia_datos(TIPO_BYTE); } lista_enteros
    | DIR_HALF                  { inicia_datos(TIPO_HALF); } lista_enteros
    | DIR_WORD                  { inicia_datos(TIPO_WORD); } lista_enteros
    | DIR_DWORD                 { inicia_datos(TIPO_DWORD); } lista_enteros
    | DIR_FLOAT                 { inicia_datos(TIPO_FLOAT); } lista_reales
    | DIR_DOUBLE                { inicia_datos(TIPO_DOUBLE); } lista_reales
    | DIR_SPACE ENTERO          { espacio($2); }
    | DIR_ASCIIZ CADENA         { cadena($2); }
    | DIR_IREG                  { as.lista = lista_t::IREG; } lista_enteros
    | DIR_FPREG                 { as.lista = lista_t::FPREG; } lista_fp
    | DIR_BTB                   { as.lista = lista_t::BTB; } lista_enteros
    ;

lista_enteros:
      ENTERO                    { item_entero($1); }
    | lista_enteros ',' ENTERO  { item_entero($3); }
    ;

lista_reales:
      real
    | lista_reales ',' real
    ;

real:
      REAL                      { item_real($1); }
    | ENTERO                    { item_entero($1); }
    ;

lista_fp:
      REAL                      { item_real($1); }
    | lista_fp ',' REAL         { item_real($3); }
    ;

relocalizacion:
      OP_HI '(' IDENTIFICADOR ')'   { $$ = operando_etiqueta($3, REF_HI); }
    | OP_LO '(' IDENTIFICADOR ')'   { $$ = operando_etiqueta($3, REF_LO); }
    | OP_DISP '(' IDENTIFICADOR ')' { $$ = operando_etiqueta($3, REF_DESP); }
    ;

inmediato:
      ENTERO                    { $$ = operando_literal($1); }
    | IDENTIFICADOR             { $$ = operando_etiqueta($1, REF_DESP); }
    | relocalizacion
    ;

inmediato_lui:
      ENTERO                    { $$ = operando_literal($1); }
    | IDENTIFICADOR             { $$ = operando_etiqueta($1, REF_HI); }
    | relocalizacion
    ;

inmediato_ori:
      ENTERO                    { $$ = operando_literal($1); }
    | IDENTIFICADOR             { $$ = operando_etiqueta($1, REF_LO); }
    | relocalizacion
    ;

destino:
      ENTERO                    { $$ = destino_literal($1); }
    | IDENTIFICADOR             { referencia($1, REF_SALTO, 0); $$ = destino(0); }
    ;

instruccion:
      OP_LI REG_ENTERO ',' ENTERO               { li($2, $4); }
    | OP_LA REG_ENTERO ',' IDENTIFICADOR        { la($2, $4); }
    | OP_RET                    { nueva_instruccion(OP_JR, FORMATO_SALTO, 0, 31, 0, 0, ""); }
    | OP_NOP                    { nueva_instruccion(OP_NOP, FORMATO_REGISTRO, 0, 0, 0, 0, ""); }
    | OP_SYSCALL                { nueva_instruccion(OP_TRAP, FORMATO_REGISTRO, 0, 0, 0, TRAP_SYSCALL, ""); }
    | OP_TRAP ENTERO            { operando_literal($2);
                                  comprueba_rango($2, RANGO_INMEDIATO);
                                  nueva_instruccion(OP_TRAP, FORMATO_INMEDIATO, 0, 0, 0, $2, as.desplazamiento); }
    | OP_CARGA REG_ENTERO ',' inmediato '(' REG_ENTERO ')'
                                { comprueba_rango($4, RANGO_DESPLAZAMIENTO);
                                  nueva_instruccion($1, FORMATO_INMEDIATO, $2, $6, 0, $4, as.desplazamiento); }
    | OP_CARGA_FP REG_FP ',' inmediato '(' REG_ENTERO ')'
                                { comprueba_rango($4, RANGO_DESPLAZAMIENTO);
                                  nueva_instruccion($1, FORMATO_INMEDIATO, $2, $6, 0, $4, as.desplazamiento); }
    | OP_ALMACEN REG_ENTERO ',' inmediato '(' REG_ENTERO ')'
                                { comprueba_rango($4, RANGO_DESPLAZAMIENTO);
                                  nueva_instruccion($1, FORMATO_INMEDIATO, 0, $6, $2, $4, as.desplazamiento); }
    | OP_ALMACEN_FP REG_FP ',' inmediato '(' REG_ENTERO ')'
                                { comprueba_rango($4, RANGO_DESPLAZAMIENTO);
                                  nueva_instruccion($1, FORMATO_INMEDIATO, 0, $6, $2, $4, as.desplazamiento); }
    | OP_ARIT_REG REG_ENTERO ',' REG_ENTERO ',' REG_ENTERO
                                { nueva_instruccion($1, FORMATO_REGISTRO, $2, $4, $6, 0, ""); }
    | OP_ARIT_REG REG_ENTERO ',' REG_ENTERO ',' inmediato
                                { instruccion_con_inmediato($1, $2, $4, $6); }
    | OP_ARIT_INM REG_ENTERO ',' REG_ENTERO ',' inmediato
                                { comprueba_inmediato($1, $6);
                                  nueva_instruccion($1, FORMATO_INMEDIATO, $2, $4, 0, $6, as.desplazamiento); }
    | OP_ARIT_FP REG_FP ',' REG_FP ',' REG_FP
                                { nueva_instruccion($1, FORMATO_REGISTRO, $2, $4, $6, 0, ""); }
    | OP_MOV_FP REG_FP ',' REG_FP
                                { nueva_instruccion($1, FORMATO_REGISTRO, $2, $4, 0, 0, ""); }
    | OP_COMP_FP REG_FP ',' REG_FP
                                { nueva_instruccion($1, FORMATO_REGISTRO, TAM_REGISTROS, $2, $4, 0, ""); }
    | OP_LUI REG_ENTERO ',' inmediato_lui
                                { comprueba_inmediato($1, $4);
                                  nueva_instruccion($1, FORMATO_INMEDIATO, $2, 0, 0, $4, as.desplazamiento); }
    | OP_ORI REG_ENTERO ',' inmediato_ori
                                { comprueba_inmediato($1, $4);
                                  nueva_instruccion($1, FORMATO_INMEDIATO, $2, 0, 0, $4, as.desplazamiento); }
    | OP_SALTO_1R REG_ENTERO ',' destino
                                { nueva_instruccion($1, FORMATO_INMEDIATO, 0, $2, 0, $4, ""); }
    | OP_SALTO_2R REG_ENTERO ',' REG_ENTERO ',' destino
                                { nueva_instruccion($1, FORMATO_INMEDIATO, 0, $2, $4, $6, ""); }
    | OP_BC1 destino            { nueva_instruccion($1, FORMATO_INMEDIATO, 0, TAM_REGISTROS, 0, $2, ""); }
    | OP_J destino              { nueva_instruccion($1, FORMATO_SALTO, 0, 0, 0, $2, ""); }
    | OP_JR REG_ENTERO          { nueva_instruccion($1, FORMATO_SALTO, 0, $2, 0, 0, ""); }
    ;

%%

void yyerror(const char *mensaje) {
    std::fprintf(stderr, "%s:%" PRId64 ". Error: %s\n", as.objeto ? as.objeto->nombre : "", linenumber,
                 mensaje);
    termina(1);
}

void error_ensamblador(const char *formato, ...) {
    char mensaje[512];
    va_list args;
    va_start(args, formato);
    std::vsnprintf(mensaje, sizeof mensaje, formato, args);
    va_end(args);
    yyerror(mensaje);
}

const char *guarda_desplazamiento(const char *texto) {
    // Nodes never move, so the pointers stay valid as the set grows.
    static std::unordered_set<std::string> textos;
    return textos.emplace(texto, strnlen(texto, TAM_DESPLAZAMIENTO - 1)).first->c_str();
}

void ensamblador(objeto_t *objeto) {
    as.objeto = objeto;
    as.memoria = &objeto->memoria;
    as.region = SIN_SECCION;
    as.pos.fill(0);
    as.lista = lista_t::DATOS;
    as.tipo = 0;
    as.pending_label = false;
    as.idx_ireg = 1;
    as.idx_fpreg = 0;
    as.idx_BTB = 0;
    as.desplazamiento[0] = '\0';
    as.etiquetas.clear();
    linenumber = 1;

    // Closed and the scanner's buffers released on every way out, errors included.
    std::unique_ptr<FILE, int (*)(FILE *)> fichero(std::fopen(objeto->nombre, "r"), std::fclose);
    if (!fichero) {
        std::fprintf(stderr, "Error abriendo el fichero '%s'.\n", objeto->nombre);
        termina(1);
    }
    struct libera_lector_t {
        ~libera_lector_t() { yylex_destroy(); }
    } libera_lector;
    yyrestart(fichero.get());
    yyparse();

    // A data label with nothing after it marks the end of its region.
    entra_etiqueta_pendiente();
    for (int r = 0; r < NUM_REGIONES; r++) {
        objeto->memoria.region[r].inicio = 0;
        objeto->memoria.region[r].final = as.pos[r];
    }
}
