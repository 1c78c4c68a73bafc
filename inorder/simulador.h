// velmora-io: the in-order pipeline simulator. Assembles and links the
// same sources as velmora (its assembler, linker and memory image), loads
// the program into the machine of modelo.h and runs it cycle by cycle on
// the five-stage pipeline with the floating-point units, printing the
// text report.
//
// Timing, per cycle: WB writes the register files first (so ID reads the
// value written in the same cycle), then MEM, the floating-point units,
// EX, ID and IF each compute from the current latches into the next ones,
// and the clock edge copies them. A branch is decided in MEM, EX or ID
// (control latency 3, 2, 1); a system call runs in ID once everything
// older has left EX, MEM and the floating-point units, so it sees every
// earlier result and every later instruction sees its own.
#pragma once

#include <string>
#include <vector>

namespace inorder {

// Cycles a run may take before it is stopped.
constexpr long CICLOS_MAXIMOS_IO = 100000;

// Default latencies of the floating-point units.
constexpr int LAT_LS_DEFECTO = 2, LAT_ADD_DEFECTO = 4, LAT_MUL_DEFECTO = 7, LAT_CMP_DEFECTO = 2;

// Input files of the command line, in order.
extern std::vector<std::string> ficheros_io;

// Configuration before the command line: forwarding, stalls of latency 3
// for branches, the default latencies, per-cycle output; no files.
void configuracion_inicial_io();

// Reads the options into the configuration and ficheros_io. A wrong
// option prints its message and the usage text and ends with status 1;
// -c prints the configuration and ends with status 0.
void procesa_argumentos_io(int argc, char **argv);

// Assembles and links the files into velmora's program record and loads
// it into the machine: registers preset by the program and the loader,
// data segment, initial PC. The machine is reset first, keeping the
// configuration.
void construye_programa_io(const std::vector<std::string> &ficheros);

// One cycle of the pipeline; false once the run has ended (the program's
// exit has left WB, a fault reached WB, or the cycle limit).
bool ciclo_io();

// Runs from cycle 1 to the end, with the stage block of every cycle when
// `salida` asks for it, then the register and memory dumps and the
// statistics.
void ejecuta_io();

// Releases the program built by construye_programa_io.
void libera_programa_io();

int velmora_io_main(int argc, char **argv);

}  // namespace inorder
