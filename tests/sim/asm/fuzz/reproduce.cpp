// Replays fuzz inputs without libFuzzer: every file named on the command
// line, or found in a directory named there, goes once through the target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tam);

static void ejecuta(const std::filesystem::path &ruta, int &n) {
    std::ifstream f(ruta, std::ios::binary);
    std::vector<uint8_t> datos((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(datos.data(), datos.size());
    n++;
}

int main(int argc, char **argv) {
    int n = 0;
    for (int i = 1; i < argc; i++) {
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto &e : std::filesystem::directory_iterator(argv[i]))
                if (e.is_regular_file()) ejecuta(e.path(), n);
        } else {
            ejecuta(argv[i], n);
        }
    }
    std::printf("%d entradas reproducidas\n", n);
    return n > 0 ? 0 : 1;
}
