// Linker and loader: lays the assembled objects out in one address space
// (reserved page, then code, then data, each object in command-line order
// at its region's alignment; the stack at the top), creates the boundary
// symbols, resolves every label reference and copies the objects into the
// program's memory image; the loader presets the global and stack
// pointers and picks the entry address.
// Invariants: after linking, each object region's start and end are
// absolute and the program's code and data fit their capacity, so they end
// below the stack; objects lose their labels, references and symbols.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "estado.h"
#include "fatal.h"
#include "memoria.h"
#include "programa.h"
#include "simbolos.h"

programa_t programa;

void inicializa_programa(programa_t *p, int n) {
    libera_programa(p);  // a second build (perfect predictors) starts afresh
    p->objetos = new objeto_t[static_cast<size_t>(std::max(n, 0))]();
    p->n_objetos = std::max(n, 0);
    p->ts = nullptr;
}

void inicializa_objeto(objeto_t *o, const char *nombre) {
    if (std::strlen(nombre) >= sizeof o->nombre) {
        std::fprintf(stderr, "%s: Nombre de fichero demasiado largo (máximo %zu caracteres)\n",
                     nombre_programa, sizeof o->nombre - 1);
        termina(1);
    }
    *o = objeto_t{};
    std::memcpy(o->nombre, nombre, std::strlen(nombre) + 1);
    inicializa_memoria(&o->memoria);
}

void destruye_objeto(objeto_t *o) {
    ts_libera_objeto(o);
    destruye_memoria(&o->memoria);
}

void destruye_objetos_programa(programa_t *p) {
    for (int i = 0; i < p->n_objetos; i++) destruye_objeto(&p->objetos[i]);
}

static void crea_simbolos_frontera(programa_t *p, int r) {
    char nombre[64];
    const region_t &reg = p->memoria.region[r];
    std::snprintf(nombre, sizeof nombre, "_%s", reg.nombre);
    simbolo_t *s = nuevo_simbolo(nombre, reg.inicio, 1);
    s->sig = p->ts;
    p->ts = s;
    std::snprintf(nombre, sizeof nombre, "_e%s", reg.nombre);
    s = nuevo_simbolo(nombre, reg.final, 1);
    s->sig = p->ts;
    p->ts = s;
}

// Places every object's part of region r from address a on; returns the end.
static int64_t coloca_region(programa_t *p, int r, int64_t a) {
    a = mem_direccion_alineada(a, DIR_INICIO_CODIGO);
    region_t &prog = p->memoria.region[r];
    prog.inicio = prog.final = a;
    for (int i = 0; i < p->n_objetos; i++) {
        region_t &reg = p->objetos[i].memoria.region[r];
        a = mem_direccion_alineada(a, std::max<int64_t>(reg.alineamiento, 1));
        const int64_t tam = reg.final - reg.inicio;
        reg.inicio = a;
        a += tam;
        reg.final = a;
        if (i == 0) prog.inicio = reg.inicio;
        prog.final = reg.final;
    }
    if (prog.final - prog.inicio > tam_region[r]) {
        std::fprintf(stderr, "%s: Error de enlace. Excedido el tamaño de la memoria: %s\n",
                     nombre_programa, prog.nombre);
        termina(1);
    }
    crea_simbolos_frontera(p, r);
    return a;
}

void enlazador(programa_t *p) {
    ts_libera_simbolos(&p->ts);
    p->memoria.region[REGION_RESERVADA].inicio = 0;
    p->memoria.region[REGION_RESERVADA].final = DIR_INICIO_CODIGO;
    int64_t a = DIR_INICIO_CODIGO;
    a = coloca_region(p, REGION_CODIGO, a);
    coloca_region(p, REGION_DATOS, a);
    p->memoria.region[REGION_PILA].inicio = DIR_INICIO_PILA;
    p->memoria.region[REGION_PILA].final = DIR_FIN_PILA;
    crea_simbolos_frontera(p, REGION_PILA);

    for (int i = 0; i < p->n_objetos; i++) {
        objeto_t *o = &p->objetos[i];
        ts_resuelve_referencias_locales(o, &o->memoria);
        ts_resuelve_simbolos(o, &o->memoria);
        ts_inserta_simbolos_locales(o, &o->memoria);
        ts_mueve_simbolos(o, &p->ts, &o->simbolos);
        ts_libera_etiquetas(&o->etiquetas);
    }
    ts_ordena_simbolos(&p->ts);
    for (int i = 0; i < p->n_objetos; i++)
        ts_resuelve_referencias_globales(p->ts, &p->objetos[i], &p->objetos[i].memoria);
    concatena_objetos(p);
}

void concatena_objetos(programa_t *p) {
    memoria_t &prog = p->memoria;
    for (int r = REGION_CODIGO; r < NUM_REGIONES; r++) {
        for (int i = 0; i < p->n_objetos; i++) {
            const memoria_t &obj = p->objetos[i].memoria;
            const int64_t tam = obj.region[r].final - obj.region[r].inicio;
            if (tam == 0) continue;
            const int64_t off = obj.region[r].inicio - prog.region[r].inicio;
            // Linking keeps every part inside its region's capacity.
            if (off < 0 || off + tam > static_cast<int64_t>(prog.datos[r].size()) ||
                tam > static_cast<int64_t>(obj.datos[r].size()))
                error_interno("enlazador", __LINE__, "Objeto fuera de la memoria del programa");
            if (r == REGION_CODIGO) {
                std::copy_n(obj.instruc.begin(), tam / 4, prog.instruc.begin() + off / 4);
            } else {
                std::copy_n(obj.datos[r].begin(), tam, prog.datos[r].begin() + off);
                std::copy_n(obj.tipo[r].begin(), tam, prog.tipo[r].begin() + off);
            }
        }
    }
}

static int64_t valor_obligatorio(programa_t *p, const char *nombre) {
    const simbolo_t *s = ts_busca_simbolo(p->ts, nombre);
    if (!s) {
        std::fprintf(stderr, "Error interno. Símbolo '%s' sin definir.", nombre);
        termina(1);
    }
    return s->valor;
}

void cargador(programa_t *p) {
    escribe_int_reg(28, valor_obligatorio(p, "_data"), TIPO_DWORD, 0);
    escribe_int_reg(29, valor_obligatorio(p, "_estack"), TIPO_DWORD, 0);
    const simbolo_t *inicio = ts_busca_simbolo(p->ts, "_start");
    PC_inicial = inicio ? inicio->valor : p->memoria.region[REGION_CODIGO].inicio;
}
