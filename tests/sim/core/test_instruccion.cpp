// The operation table: the code-space structure the stages rely on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "instruccion.h"

namespace {

// Each register-form code is followed directly by its immediate form, so adding one converts
// between them; the pair must also differ only in format, with the immediate form in the integer
// class.
TEST(Instruccion, FormaInmediataEsRegistroMasUno) {
    // For the shifts the variable form (dsllv, dsrav, dsrlv) is the register member and the
    // constant-shift form is the immediate member, one code above it.
    const int pares[][2] = {{OP_AND, OP_ANDI}, {OP_OR, OP_ORI},   {OP_XOR, OP_XORI},
                            {OP_SEQ, OP_SEQI}, {OP_SGE, OP_SGEI}, {OP_SGT, OP_SGTI},
                            {OP_SLE, OP_SLEI}, {OP_SLT, OP_SLTI}, {OP_SNE, OP_SNEI},
                            {OP_DADD, OP_DADDI}, {OP_DSUB, OP_DSUBI}, {OP_DSLLV, OP_DSLL},
                            {OP_DSRAV, OP_DSRA}, {OP_DSRLV, OP_DSRL}};
    for (auto &p : pares) {
        SCOPED_TRACE(p[0]);
        EXPECT_EQ(p[0] + 1, p[1]);
        EXPECT_EQ(busca_operacion(p[0])->formato, FORMATO_REGISTRO);
        EXPECT_EQ(busca_operacion(p[1])->formato, FORMATO_INMEDIATO);
        EXPECT_EQ(busca_operacion(p[1])->clase, ENTEROS);
    }
}

// Ties the classification helpers to each table row: a conditional branch exactly when the operand
// form carries a target, an unconditional jump exactly when the format is the jump format, the
// address class exactly for the four load/store forms, and floating point exactly for the five FP
// forms.
TEST(Instruccion, CodigosYClases) {
    std::set<std::string> mnemonicos;
    for (const operacion_t &o : tabla_operaciones) {
        SCOPED_TRACE(o.mnemonico);
        // insert reports false in .second for a name already seen, so a duplicated mnemonic fails
        // here.
        EXPECT_TRUE(mnemonicos.insert(o.mnemonico).second) << "repetido";
        EXPECT_EQ(es_salto_condicional(o.codop), o.forma == F_R_DESTINO ||
                                                     o.forma == F_R_R_DESTINO ||
                                                     o.forma == F_DESTINO_FP);
        EXPECT_EQ(es_salto_incondicional(o.codop), o.formato == FORMATO_SALTO);
        bool memoria = o.forma == F_CARGA || o.forma == F_ALMACEN || o.forma == F_CARGA_FP ||
                       o.forma == F_ALMACEN_FP;
        EXPECT_EQ(memoria, o.clase == DIRECCIONES);
        EXPECT_EQ(o.forma == F_CARGA_FP || o.forma == F_ALMACEN_FP || o.forma == F_F_F_F ||
                      o.forma == F_COMPARA || o.forma == F_F_F,
                  es_coma_flotante(o.codop));
    }
    EXPECT_EQ(tabla_operaciones.size(), 90u);
}

// These codes, together with -1 and OP_MAX itself, have no row, so lookup yields null rather than
// a neighbouring entry.
TEST(Instruccion, CodigosSinAsignar) {
    for (int c : {79, 81, 134, 147, 158, 170, 179, 120, 184, 185, -1, OP_MAX})
        EXPECT_EQ(busca_operacion(c), nullptr) << c;
    EXPECT_STREQ(nombre_operacion(OP_TRAP), "trap");
    EXPECT_STREQ(nombre_operacion(OP_JAL), "jal");
    EXPECT_STREQ(nombre_operacion(OP_MOV_D), "mov.d");
    EXPECT_STREQ(nombre_operacion(OP_DIV_PS), "div.ps");
}

TEST(Instruccion, TamanoDeTipos) {
    // Index t is the type code; codes 0, 1 and 9 have no size.
    const int tam[] = {0, 0, 1, 2, 4, 8, 4, 8, 8, 0};
    for (int t = 0; t < 10; t++) EXPECT_EQ(tamano_tipo(t), tam[t]) << t;
}

}  // namespace
