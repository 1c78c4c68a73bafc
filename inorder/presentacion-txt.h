// Plain-text report of the in-order model on standard output: the
// configuration, the stages and signals of a cycle, the registers, the
// data memory and the final statistics. The driver decides when each
// block is printed.
#pragma once

namespace inorder {

void imprime_inicio_txt();
void imprime_etapas_txt();
void imprime_reg_txt();
void imprime_memdatos_txt();
void imprime_final_txt();

}  // namespace inorder
