// Signature files of a run: -g records the text of every state cell shown
// on the per-cycle pages, -t compares a run against such a record, cell by
// cell, and flags the first difference.
//
// File format: plain text, one item per line, so two records can be read
// and compared with any text tool:
//   velmora-firmas 1            identifies the file
//   programa <names>            the input file names of the run
//   == ciclo <n> <table>        start of one table of a page
//   <cell>\t<text>              one displayed cell ('\\', '\t' and '\n'
//                               written as \\, \t and \n)
// Cells handed over while no file is open, or during the trace-recording
// run of the perfect predictors, pass through untouched.
#pragma once

// Set when the current run differs from the signature file being checked.
extern int error_firma;

// -t: opens a record for checking; a missing file or one that is not a
// signature record stops the run (status 1).
void abre_firma(const char *ruta);
// -g: creates a record; a file that cannot be created stops the run.
void crea_firma(const char *ruta);
// End of the run: a record is completed and closed; a check fails when the
// record holds more than the run produced.
void cierra_firma();

// A file is open: callers may skip building cell names otherwise.
bool firma_activa();

// Starts the record of one table of a page of the current cycle.
void firma_nueva_tabla(const char *tabla);

// Hands one displayed cell to the signatures: records it with -g, compares
// it with -t. Returns nullptr while the run agrees with the record (or no
// file is open); on the first difference error_firma is set and it returns
// the recorded text for that cell, plain as the file holds it, for the
// writer to show beside the run's own. It stays valid until the next call.
const char *firma_celda(const char *campo, const char *valor);
