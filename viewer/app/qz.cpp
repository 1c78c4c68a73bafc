// qz: the program's entry. The first argument picks the piece that runs:
// --convert (qz-convert.cpp), --grab-root and --update-icons
// (qz-batch.cpp), --version here, anything else the viewer with its
// windows (qz-view.cpp); --convert and --update-icons under the keeper
// (keeper.cpp). The usage text and the option readers the pieces
// share live here, once.
#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../ui/misc.h"
#include "mainunit.h"
#include "qz.h"

void printUsage(FILE *to)
{
  std::fprintf(to,
               "usage: %s [-display disp] [-geometry geom] [-quit] [-debug]\n"
               "          [-ncols n] [-perfect | -owncmap | -stdcmap] [-rw] [-mono]\n"
               "          [-raw | -dith | -smooth] [-size WxH | -size N%%] [-8 | -24] [-drawn]\n"
               "          [-root MODE (0-9)] [-nolimits] [-wait SECONDS] [-wloop] [-viewonly]\n"
               "          [-autoquit] [-autoclose] [-poll] [-clipfile] [-alphabg r,g,b|#rrggbb]\n"
               "          [-dpi 10-1200] [-membudget MB] [-browse dir] file ...\n"
               "       %s --convert [--format name] [--colors full|grey|bw|reduced]\n"
               "          [-smooth WxH] [-dither palette | -dither332] in out\n"
               "          [--select x,y,w,h] [--seed n] [--clear r,g,b] [--filter name[:text]]...\n"
               "          [--quality 1-100] [--smoothing 0-100] [--compression 0-9]\n"
               "          [--alpha-bg r,g,b|#rrggbb] [--page n] [--dpi 10-1200] [--memory-budget MB]\n"
               "          [--time-limit s]\n"
               "          [--paper name] [--landscape] [--scale pct|max] [--preview] [--compress]\n"
               "          [--crop x,y,w,h] [--autocrop] [--rotate cw|ccw] [--flip lr|tb] [--size WxH]\n"
               "          [--pad WxH:colour[:opacity[:blend]]] [--pad-fondo WxH:fondo-arguments]...\n"
               "          [--adjust settings-file] [--norm] [--histeq]\n"
               "       %s --update-icons [--recursive [--follow-links]] dir\n"
               "       %s --grab-root OUT\n"
               "       %s --help | --version\n",
               cmd, cmd, cmd, cmd, cmd);
}

void usage()
{
  printUsage(stderr);
  std::exit(1);
}

void badOption(const char *what, const char *value)
{
  // The value as typed, but never a terminal's control sequence.
  std::fprintf(stderr, "%s: %s '%s'\n", cmd, what, qz_printable(value).c_str());
  std::exit(1);
}

// Reads "a,b,..." into n ints; false unless the text is exactly that.
bool readInts(const char *text, int *v, int n)
{
  const char *s = text;
  for (int i = 0; i < n; i++) {
    char *end;
    errno = 0;
    long x = std::strtol(s, &end, 10);
    if (end == s || errno || x < INT_MIN || x > INT_MAX) return false;
    v[i] = (int)x;
    s = end;
    if (i + 1 < n && *s++ != ',') return false;
  }
  return *s == '\0';
}

// Reads the decoding budget in MiB (16 to 1 TiB) into decodeBudget.
bool readMemoryBudget(const char *text)
{
  int mb;
  if (!readInts(text, &mb, 1) || mb < 16 || mb > 1048576) return false;
  decodeBudget = (unsigned long long)mb << 20;
  return true;
}

int main(int argc, char **argv)
{
  cmd = BaseName(argv[0]);
  if (const char *t = std::getenv("TMPDIR")) tmpdir = t;
  if (argc == 2 && (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-version"))) {
    std::printf("qz %s\n", VELMORA_VERSION);
    return 0;
  }
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-help"))) {
    printUsage(stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // A write past the file size limit fails (and is reported, the old file
  // kept) instead of ending the program half way.
  signal(SIGXFSZ, SIG_IGN);
  if (argc >= 2 && std::strcmp(argv[1], "--convert") == 0) return RunKept(ConvertMain, argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--grab-root") == 0) return GrabRootMain(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--update-icons") == 0) return RunKept(UpdateIconsMain, argc, argv);
  return ViewerMain(argc, argv);
}
