// Signature files of a run: -g records the displayed state of every
// visualised cycle, -t compares a run against such a record. Only the file
// handling lives here for now; the per-cell check comes with the reports.
#pragma once

// Set when the current run differs from the signature file being checked.
extern int error_firma;

void abre_firma(const char *ruta);   // -t: open for checking
void crea_firma(const char *ruta);   // -g: create for recording
void cierra_firma();
