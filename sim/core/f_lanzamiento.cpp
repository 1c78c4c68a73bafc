// Issue stage. Not built yet: the driver runs with it doing nothing.
#include "etapas.h"

void fase_ISS() {}
