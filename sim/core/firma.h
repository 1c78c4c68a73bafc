// Signature files of a run: -g records the displayed state of every
// visualised cycle, -t compares a run against such a record. Only the file
// handling is complete for now; the per-cell check comes with the reports.
#pragma once

// Set when the current run differs from the signature file being checked.
extern int error_firma;

void abre_firma(const char *ruta);   // -t: open for checking
void crea_firma(const char *ruta);   // -g: create for recording
void cierra_firma();

// Starts the record of one table of a state page.
void firma_nueva_tabla(const char *tabla);

// Hands one displayed cell to the signatures: records it with -g, compares
// it with -t (setting error_firma on a difference), and returns the text
// the page must show for it.
const char *firma_celda(const char *campo, const char *valor);
