// qz-lower-aislado: every object of qz-lower with the test host and
// nothing else; it links only while no lower unit calls a window unit or a
// main-unit service core/host.h does not promise. Never run.
int main() { return 0; }
