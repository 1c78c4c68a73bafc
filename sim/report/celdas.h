// What the reorder-buffer and station cells of a state report say, worked
// out once for both writers (HTML pages and the JSON export); each writer
// only words it ("SI" or "sí", "Acierto" or "Acierto,<target>") and marks
// it up its own way. Also the texts both writers share: the safe form of a
// user's text and the mark of a cell that differs from the signatures.
#pragma once

#include <string>

#include "estado.h"

// ---------------------------------------------------------------- entries

// An entry is busy, free but still holding the last instruction issued into
// it (shown greyed), or free and never used. An entry held an instruction
// when issue gave it one: issue is the only writer of `orden`, and
// instruction numbers count from 1.
enum class uso_entrada { libre, ocupada, antigua };

uso_entrada uso_de(const reorder_t &e);
uso_entrada uso_de(const estacion_t &s);

// ---------------------------------------------------------------- reorder buffer

struct celdas_rob_t {
    enum destino_t {
        D_NINGUNO,    // nop, trap, jr not yet completed
        D_BUFFER,     // stores: the code name of their buffer (dest)
        D_REGISTRO,   // letter and number of the register (dest)
        D_ENLACE,     // jal, jalr: "R<dest>", with the target once completed
        D_DIRECCION,  // branches and jumps: the target address (dir)
        D_FPSR,       // compares
    } destino;
    enum valor_t {
        V_NINGUNO,     // not completed, or nothing to show
        V_SALTO,       // taken or not (cond)
        V_ACIERTO,     // jr, jalr: predicted target right or wrong (cond), and dir
        V_CIERTO,      // compares: the flag (valor)
        V_MOVIMIENTO,  // movn, movz: the value and whether it moves (cond)
        V_DATO,        // the value by `tipo`
    } valor;
    bool salto;            // branch or jump: cells "dir" and "cond", and a prediction
    bool enlace_completo;  // D_ENLACE with the target
    char letra;            // D_REGISTRO: 'R' or 'F'
    int32_t tipo;          // V_DATO: data type of the value
};

celdas_rob_t celdas_rob(const reorder_t &e);

// ---------------------------------------------------------------- stations

struct celdas_estacion_t {
    enum estado_t {
        E_NINGUNO,   // waiting (or an address computed): state and result empty
        E_PROGRESO,  // executing: "<cycles done>/<latency>" of `operador`
        E_FIN,       // finished: "end" and the result below
    } estado;
    enum resultado_t {
        R_NINGUNO,
        R_EXCEPCION,   // the access faulted: its exception code
        R_CONDICION,   // conditional branches: taken or not (cond)
        R_SALTO_FIJO,  // j, jal: their condition (cond) and their value (result)
        R_DESTINO,     // jr, jalr: target right or wrong (cond) and the target (result)
        R_VALOR,       // the result by the operation's data type
    } resultado;
    const operador_t *operador;  // E_PROGRESO: the operator (null if out of range)
};

celdas_estacion_t celdas_estacion(const estacion_t &s);

// ---------------------------------------------------------------- texts

// A text from the user (file or label name, data byte) made safe for a
// page: mark-up characters and the characters the single-file mode
// reserves become character references, and so does anything beyond
// ASCII (invalid UTF-8 as U+FFFD), so pages need no declared encoding.
std::string escapa_html(const char *texto);

// A cell that differs from the signature file: the run's text in red, and
// the recorded one below it.
std::string marca_diferencia(const char *valor, const char *grabado);
