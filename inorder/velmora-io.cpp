// velmora-io: the in-order pipeline simulator program.
#include "simulador.h"

int main(int argc, char **argv) { return inorder::velmora_io_main(argc, argv); }
