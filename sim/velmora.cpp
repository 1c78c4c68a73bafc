// Process entry point: the core's program flow with both report writers.
// It lives outside sim/core because it is the one place that joins them.
#include "informes.h"
#include "main.h"

int main(int argc, char **argv) {
    ofrece_informes();
    return velmora_main(argc, argv);
}
