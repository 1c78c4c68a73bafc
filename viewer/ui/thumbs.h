// The browser's thumbnail half: the ".qzpics" cache beside the pictures of a
// directory, with no display needed (qz --update-icons uses it as it is).
// Thumbnails are made, read, refreshed and pruned here; the browser window
// only calls these functions and draws what they leave in its entries.
//
// Every function works in the process's current directory, which is the
// browsed one (br->path only names it in texts). Thumbnails are written to a
// new file in ".qzpics" and renamed into place, so a thumbnail on disk is
// always whole: a failed write keeps the old one and a link planted at its
// name is replaced, never written through.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct _XImage;
struct PICDESC;

// Entry kinds: a thumbnail, the kinds of file, then one per picture format
// (BF_PICTURE - 1 + the RFT_ code: 9 GIF ... 27 FITS).
enum {
  BF_HAVEIMG = -1, BF_FILE = 0, BF_DIR, BF_EXE, BF_CHR, BF_BLK, BF_SOCK, BF_FIFO, BF_ERROR, BF_UNKNOWN,
  BF_PICTURE
};
constexpr int BF_MAX = 28;  // kinds with a built-in icon: 0 .. BF_MAX - 1

// Thumbnail limits and the size of a built-in icon.
constexpr int THUMB_MAXW = 80, THUMB_MAXH = 60;
constexpr int BUILTIN_ICON_SIZE = 48;

// One directory entry.
struct BFIL {
  std::string name;
  std::string imginfo;                // description; empty when none
  int ftype = BF_FILE;
  std::vector<unsigned char> pimage;  // w x h 3-3-2 codes when ftype is BF_HAVEIMG
  _XImage *ximage = nullptr;          // made and freed by the window (iconHook)
  int w = 0, h = 0;                   // icon size
  int lit = 0;                        // selected
  bool thumbIgnored = false;          // the scan found a thumbnail it could not use
};

// What iconHook is told about entry i (-1: every entry).
enum { ICON_FREE, ICON_MAKE, ICON_ERASE, ICON_DRAW };

// A browser as the thumbnail half sees it; the window adds its own fields.
// The hooks are the window's (all may be null, as in the batch mode).
struct BROWINFO {
  std::string path;         // browsed directory, ending in "/"
  std::vector<BFIL> bfList;
  std::string status;       // the last status text (written by BrowStatus)
  bool showHidden = false;
  bool keepIcons = true;    // false: pixels are dropped once written or checked
  void (*showStatus)(BROWINFO *br, const char *text) = nullptr;
  void (*waitCursor)(BROWINFO *br) = nullptr;
  void (*iconHook)(BROWINFO *br, int i, int what) = nullptr;
  void *window = nullptr;   // the window's record
};

// Sets the status line (printf-style).
void BrowStatus(BROWINFO *br, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Thumbnail size of a w x h picture: kept when it fits 80 x 60, else scaled
// by the larger of w/80 and h/60, each side rounded and at least 1.
void ThumbSize(int w, int h, int *tw, int *th);

// The description of a picture read from fname (file type rft): "WxH kind"
// with the size in the file, and "  (N bytes)" when fname can be opened.
std::string ThumbDescription(const PICDESC &pinfo, int rft, const char *fname);

// Entry kind from the file's mode (links followed); BF_FILE when it cannot
// be examined.
int FileKind(const char *name);

// Makes ".qzpics" with the directory's permission bits (0755 when unknown).
// 0, or -1 with errno set; a ".qzpics" link owned by another user is refused
// (EPERM).
int makeThumbDir(BROWINFO *br);

// Writes the thumbnail of bf: pixels (w x h 3-3-2 codes) with the
// description, or, when pic is null, the built-in form for bf's kind. The
// file gets the picture's permission bits. 0, or -1 with the status line set.
int writeThumbFile(BROWINFO *br, BFIL *bf, const unsigned char *pic, int w, int h, const char *info);

// Reads a picture (quick mode) and writes its thumbnail; sets bf's kind,
// pixels, size and description. Directories, devices, sockets and pipes get
// none.
void genIcon(BROWINFO *br, BFIL *bf);

// What readThumbStream made of a thumbnail file.
enum { THUMB_IGNORED, THUMB_BOGUS, THUMB_BUILTIN, THUMB_PICTURE };
// Parses a thumbnail: THUMB_PICTURE fills bf's pixels, size, description and
// kind; THUMB_BUILTIN its kind, description and icon size; the others leave
// bf as it was.
int readThumbStream(FILE *fp, BFIL *bf);

// The scan of one entry: its kind, its thumbnail if there is a usable one
// (else thumbIgnored is set when one was there), and the built-in picture
// kind by ReadFileType for a file left without one.
void scanFile(BROWINFO *br, BFIL *bf);

// Lists the current directory into out, unscanned (kinds from the modes
// only), with the rules and order of scanDir. 0, or -1 with the status set.
int ListDir(BROWINFO *br, std::vector<BFIL> *out);

// Lists the current directory into br->bfList ("." and ".qzpics" left out,
// hidden names unless br->showHidden, directories first, then by bytes) and
// scans every entry. 0, or -1 with the status line set.
int scanDir(BROWINFO *br);

// Refreshes the thumbnails of br->bfList and deletes those whose picture is
// gone. Returns the counts through created/deleted when not null.
void updateIcons(BROWINFO *br, int *created = nullptr, int *deleted = nullptr);

// Scans and refreshes the current directory, then each subdirectory below
// it, every directory once (links may lead back); ends where it started.
void recursiveUpdate(BROWINFO *br);

// qz --update-icons: refreshes dir (and below it when recursive), printing
// every status text on out. 0, or 1 when dir cannot be entered.
int UpdateIconsBatch(const char *dir, bool recursive, FILE *out);
