// The qz program's pieces (app/qz*.cpp, linked into qz only): the entry
// that picks one by the first argument, and what their command lines share.
#pragma once

#include <cstdio>

// The usage text of every way of running qz (qz --help).
void printUsage(FILE *to);
// Prints the usage text on stderr and exits with status 1.
[[noreturn]] void usage();
// A bad option in one line, "qz: WHAT 'VALUE'" (the value escaped for a
// terminal), and status 1.
[[noreturn]] void badOption(const char *what, const char *value);
// Reads "a,b,..." into n ints; false unless the text is exactly that.
bool readInts(const char *text, int *v, int n);
// Reads the decoding budget in MiB (16 to 1 TiB) into decodeBudget.
bool readMemoryBudget(const char *text);

// qz --convert ...: no display (qz-convert.cpp).
int ConvertMain(int argc, char **argv);
// qz --grab-root OUT and qz --update-icons ...: one job each, then exit
// (qz-batch.cpp).
int GrabRootMain(int argc, char **argv);
int UpdateIconsMain(int argc, char **argv);
// qz [options] file ...: the viewer with its windows (qz-view.cpp).
int ViewerMain(int argc, char **argv);

// Runs work(argc, argv) in a child of its own whose temporary files go
// into a private folder; the folder and the child's processes are removed
// when it ends or the run is stopped by SIGINT, SIGTERM or SIGHUP (which
// then ends this process too). Returns work's status (keeper.cpp).
int RunKept(int (*work)(int, char **), int argc, char **argv);
