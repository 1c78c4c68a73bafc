// Which files of the working folder belong to velmora; see ficheros.h.
// Reads the folder with opendir: no shell, no pattern of the shell's, so a
// name with blanks or quotes is just a name.
#include "ficheros.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// "prefix%03u.html": the prefix, three or more digits, the extension.
bool es_pagina_de_ciclo(const char *nombre, const char *patron) {
    const char *marca = std::strstr(patron, "%03u");
    const size_t largo_prefijo = static_cast<size_t>(marca - patron);
    const char *extension = marca + 4;
    if (std::strncmp(nombre, patron, largo_prefijo) != 0) return false;
    const char *p = nombre + largo_prefijo;
    size_t cifras = 0;
    while (std::isdigit(static_cast<unsigned char>(p[cifras]))) cifras++;
    return cifras >= 3 && std::strcmp(p + cifras, extension) == 0;
}

}  // namespace

bool es_fichero_propio(const char *nombre) {
    for (const char *fijo : {PAGINA_INDICE, PAGINA_FINAL, PAGINA_PERDIDAS, FICHERO_MERGE, FICHERO_JSON})
        if (std::strcmp(nombre, fijo) == 0) return true;
    for (const char *patron : {PATRON_ESTADO, PATRON_CRONO, PATRON_PREDICTOR})
        if (es_pagina_de_ciclo(nombre, patron)) return true;
    return false;
}

void borra_ficheros_propios() {
    DIR *d = opendir(".");
    if (!d) return;
    // Names first, removal after: the folder is not changed while read.
    std::vector<std::string> propios;
    while (const dirent *e = readdir(d))
        if (es_fichero_propio(e->d_name)) propios.emplace_back(e->d_name);
    closedir(d);
    for (const std::string &n : propios) unlink(n.c_str());
}
