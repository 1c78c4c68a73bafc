// Entry point of velmora-estudio: one program over a grid of machines. It
// links the simulator's core only: the runs print no report pages.
int estudio_main(int argc, char **argv);

int main(int argc, char **argv) { return estudio_main(argc, argv); }
