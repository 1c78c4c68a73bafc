// Process entry point; everything else lives in main.cpp so tests can link it.
#include "main.h"

int main(int argc, char **argv) { return velmora_main(argc, argv); }
