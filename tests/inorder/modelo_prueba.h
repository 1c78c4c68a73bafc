// Test support: an observable stand-in for what the simulator program
// provides to inorder-core (data memory, texts, traces), plus a fixture
// that resets the machine and turns fatal stops into exceptions.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mips_fp.h"
#include "mips_int.h"
#include "modelo.h"

using namespace inorder;

// A fatal stop of the model, as the test handler throws it.
struct Fallo {
    std::string texto;
    int estado;
};

// Trace lines written through write_log_1 ("texto") and write_log_2
// ("texto registro").
extern std::vector<std::string> trazas;

// Data memory contents, labels and instruction texts.
extern std::map<long, uint8_t> memoria_datos;
extern std::map<long, bool> marcas;  // addresses the reader flags
extern std::map<long, std::string> etiquetas;
extern std::map<long, std::string> textos_instruccion;

// Puts the model and every signal back to their start values.
void reinicia_modelo();

// A latch holding one instruction, fields as the assembler sets them.
latch_t instr(int codop, int rd, int rs, int rt, int64_t inmediato = 0);

class ModeloPrueba : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
