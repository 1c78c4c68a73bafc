// Reads a PNG through the installed qz-units (its PNG reader) and writes
// it as a raw PPM with its PBM writer: png-a-ppm IN.png OUT.ppm. Status 1
// with the reader's message when the file does not load.
#include <viewer/core/host.h>
#include <viewer/formats/pbm.h>
#include <viewer/formats/png.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png-a-ppm IN.png OUT.ppm\n");
        return 2;
    }
    PICDESC pd = {};
    if (!LoadPNG(argv[1], &pd)) {
        std::fprintf(stderr, "png-a-ppm: %s: %s\n", argv[1], GetISTR(1));
        return 1;
    }
    FILE *f = std::fopen(argv[2], "wb");
    int st = f ? WritePBM(f, pd.pic, pd.type, pd.w, pd.h, pd.r, pd.g, pd.b, 256, F_FULLCOLOR, 1,
                          nullptr)
               : -1;
    if (f && std::fclose(f) != 0) st = -1;
    FreePicDesc(&pd);
    if (st != 0) {
        std::fprintf(stderr, "png-a-ppm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
