// The two writers this program offers, handed to the core: the entry
// point (and every test that runs whole executions) calls this before the
// command line is read.
#pragma once

#include "estado.h"
#include "presentacion-html.h"
#include "presentacion-json.h"

inline void ofrece_informes() {
    informes = {&presentacion_html, &presentacion_json};
    presentacion = presentacion_html;
}
