// A program made of every object of velmora-core and nothing else: it
// links only while no core unit depends on the report. Never run.
#include "main.h"

int main(int argc, char **argv) { return velmora_main(argc, argv); }
