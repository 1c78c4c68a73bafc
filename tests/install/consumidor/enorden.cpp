// A tiny in-order run through the installed inorder-core: dadd r1,r2,r3
// in MEM and dsub r4,r1,r5 in EX, with forwarding. The hazard unit must
// choose the MEM path for the upper ALU input, and the ALU must give
// (2 + 3) - 1 = 4 (worked by hand). The program provides what modelo.h
// asks of it: traces, data memory and texts (none of them used here).
#include <inorder/mips_int.h>
#include <inorder/modelo.h>

#include <cstdio>

namespace inorder {
void write_log_1(const char *) {}
void write_log_2(const char *, int) {}
int64_t lee_mem_datos(long, int, int *marca) { *marca = 0; return 0; }
void escribe_mem_datos(long, int64_t, int) {}
const char *te_etiqueta(long) { return ""; }
const char *te_instruccion(long) { return ""; }
}  // namespace inorder

using namespace inorder;

static latch_t instruccion(int codop, int rd, int rs, int rt) {
    latch_t l;
    l.codop = static_cast<uint8_t>(codop);
    l.formato = FORMATO_REGISTRO;
    l.Rdestino = static_cast<uint8_t>(rd);
    l.Rfuente1 = static_cast<uint8_t>(rs);
    l.Rfuente2 = static_cast<uint8_t>(rt);
    return l;
}

int main() {
    reinicia_maquina();
    solucion_riesgos_datos = 1;  // forwarding
    Rint[2] = 2, Rint[3] = 3, Rint[5] = 1;
    EX_MEM = instruccion(OP_DADD, 1, 2, 3);
    EX_MEM.resultado = operacion_ALU(OP_DADD, Rint[2], Rint[3]);
    ID_EX = instruccion(OP_DSUB, 4, 1, 5);
    ID_EX.valor1 = Rint[1];  // stale: r1 is not written yet
    ID_EX.valor2 = Rint[5];
    limpia_senales();
    detectar_riesgos_datos();
    int64_t a = mux_ALUsup(0, ID_EX.valor1, EX_MEM.resultado, 0);
    int64_t b = mux_ALUinf(ID_EX.valor2, 0, EX_MEM.resultado, 0);
    std::printf("MEMaEXalu_s=%d resultado=%lld\n", MEMaEXalu_s,
                static_cast<long long>(operacion_ALU(OP_DSUB, a, b)));
    return 0;
}
