// The one way the simulator ends the process on an error. Every fatal stop
// (configuration, assembler, internal "ERROR (" cases, stage errors) prints
// its message and then calls `termina`, so tests and fuzz targets can install
// a handler that unwinds instead of exiting.
#pragma once

// Name the messages of the configuration, the linker and the signatures
// begin with: argv[0], set by velmora_main ("velmora" until then).
extern const char *nombre_programa;

// Called with the exit status; must not return (tests throw from it).
using manejador_terminacion_t = void (*)(int estado);

// Installs a handler; nullptr restores the default (flush and exit).
void fija_manejador_terminacion(manejador_terminacion_t manejador);
// The handler installed now (nullptr: the default).
manejador_terminacion_t manejador_terminacion();

// Registers an action that `termina` runs once before the process ends, so
// a report file half-written when a stage stops the run is still closed
// into a readable document. Actions run newest first.
void al_terminar(void (*accion)());

// Runs the registered actions, flushes the standard streams and ends with
// `estado` through the handler.
[[noreturn]] void termina(int estado);

// Prints `formato` with one text argument on standard error and ends with
// status 1.
[[noreturn]] void error_fatal(const char *formato, const char *texto);

// Impossible internal cases: "ERROR (unit:line): message", status 1.
[[noreturn]] void error_interno(const char *unidad, int linea, const char *mensaje);
