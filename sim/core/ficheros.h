// The names of the files velmora's reports write in the working folder.
// One list for both sides: the writers name their pages from it, and the
// start of a run removes exactly these files (never anything else of the
// folder, which may hold the student's own pages).
#pragma once

// Fixed names.
constexpr const char *PAGINA_INDICE = "index.html";
constexpr const char *PAGINA_FINAL = "final.html";
constexpr const char *PAGINA_PERDIDAS = "perdidas.html";
constexpr const char *FICHERO_MERGE = "index.htm";
constexpr const char *FICHERO_JSON = "data.js";

// Per-cycle pages: a prefix, the cycle with at least three digits, ".html".
constexpr const char *PATRON_ESTADO = "estado%03u.html";
constexpr const char *PATRON_CRONO = "crono%03u.html";
constexpr const char *PATRON_PREDICTOR = "predictor%03u.html";

// True when `nombre` (a name without folder) is one a report writes.
bool es_fichero_propio(const char *nombre);

// Removes from the working folder every file es_fichero_propio accepts.
// A file that cannot be removed is left: old pages are only a convenience
// to clear, never a reason to stop.
void borra_ficheros_propios();
