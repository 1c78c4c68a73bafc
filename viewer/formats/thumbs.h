// The browser's thumbnail half: the ".qzpics" cache beside the pictures of a
// directory, with no display needed (qz --update-icons uses it as it is).
// Thumbnails are made, read, refreshed and pruned here; the browser window
// only calls these functions and draws what they leave in its entries.
//
// Every function works in the process's current directory, which is the
// browsed one (br->path only names it in texts). Every operation on
// thumbnails (make, read, copy, move, rename, delete, prune) reaches
// ".qzpics" through OpenThumbDir alone and then works relative to that
// descriptor: a ".qzpics" that is a symbolic link is used only when the user
// or root owns it, and a name in it that holds no thumbnail ("P7 332" on the
// first line) is never deleted or replaced. Thumbnails are written to a new
// file and renamed into place, so a thumbnail on disk is always whole: a
// failed write keeps the old one and a link planted at its name is replaced,
// never written through.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct _XImage;
struct PICDESC;

// Entry kinds: a thumbnail, the kinds of file, then one per file-type code
// (BF_PICTURE - 1 + the RFT_ code: 9 GIF ... 30 PDF), each with a built-in
// icon whose text is the format registry's.
enum {
  BF_HAVEIMG = -1, BF_FILE = 0, BF_DIR, BF_EXE, BF_CHR, BF_BLK, BF_SOCK, BF_FIFO, BF_ERROR, BF_UNKNOWN,
  BF_PICTURE
};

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
  int failures = 0;         // operations that failed (BrowError counts them)
  std::string lastError;    // the text of the last one
  void (*showStatus)(BROWINFO *br, const char *text) = nullptr;
  // Errors and warnings; showStatus when null.
  void (*showError)(BROWINFO *br, const char *text) = nullptr;
  void (*waitCursor)(BROWINFO *br) = nullptr;
  void (*iconHook)(BROWINFO *br, int i, int what) = nullptr;
  void *window = nullptr;   // the window's record
};

// Sets the status line (printf-style).
void BrowStatus(BROWINFO *br, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The status line for an operation that failed (a thumbnail not written or
// not deleted, a directory not read): counted in br->failures.
void BrowError(BROWINFO *br, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The status line for a file that could not be read, a damaged thumbnail:
// told as an error, not counted as a failure.
void BrowWarn(BROWINFO *br, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Seconds a picture may take to be read for its thumbnail (Ghostscript
// stopped past it); 10. Tests lower it.
extern int thumbBudget;
// The most bytes a thumbnail's header may take before its pixels.
constexpr long THUMB_HEADER_MAX = 16384;

// The one way to the ".qzpics" of directory dir ("" for the current one):
// a descriptor of it (the caller closes it), or -1 with errno set: ENOENT
// when there is none and create is false, EPERM for a symbolic link that
// neither the user nor root owns, ENOTDIR for anything but a directory. With
// create a missing one is made with dir's permission bits (0755 if unknown).
int OpenThumbDir(const std::string &dir, bool create);
// Is name in the thumbnail directory tdir a thumbnail (a regular file, not
// a link, whose first line is "P7 332")?
bool IsThumbAt(int tdir, const char *name);
// Removes the thumbnail of name from dir's ".qzpics". 0 when none is left
// (or there is none to reach); -1 with errno when it could not be removed or
// something that is no thumbnail sits at its name (EEXIST, left alone).
int ThumbDelete(const std::string &dir, const std::string &name);
// After fromDir/name was copied or moved to toDir/toName: its thumbnail
// goes along (moved: then removed from fromDir), replacing the old one of
// toName; without one there, toName's old thumbnail is removed. 0, or -1
// with errno when the destination's thumbnail could not be written or
// something that is no thumbnail sits at its name.
int ThumbCarry(const std::string &fromDir, const std::string &name, const std::string &toDir,
               const std::string &toName, bool move);

// Thumbnail size of a w x h picture: kept when it fits 80 x 60, else scaled
// by the larger of w/80 and h/60, each side rounded and at least 1.
void ThumbSize(int w, int h, int *tw, int *th);

// The description of a picture read from fname (file type rft): "WxH kind"
// with the size in the file, and "  (N bytes)" when fname can be opened.
std::string ThumbDescription(const PICDESC &pinfo, int rft, const char *fname);

// Entry kind from the file's mode (links followed); BF_FILE when it cannot
// be examined.
int FileKind(const char *name);

// Makes ".qzpics" in the current directory through OpenThumbDir. 0, or -1
// with errno set.
int makeThumbDir(BROWINFO *br);

// Writes the thumbnail of bf: pixels (w x h 3-3-2 codes) with the
// description, or, when pixels is null, the built-in form for bf's kind. The
// file gets the picture's permission bits, and always its owner's read bit.
// 0, or -1 with the error told (BrowError).
int writeThumbFile(BROWINFO *br, BFIL *bf, const unsigned char *pixels, int w, int h, const char *info);

// Reads a picture (quick mode, within thumbBudget seconds) and writes its
// thumbnail; sets bf's kind, pixels, size and description. Directories,
// devices, sockets, pipes and executables that are no pictures get none.
// 1 when a thumbnail was written, 0 when none was due, -1 when writing it
// failed.
int genIcon(BROWINFO *br, BFIL *bf);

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
// gone. Returns the counts (thumbnails written, deleted) through
// created/deleted when not null. A dangling link gets an ERROR thumbnail
// once, not counted. The last status keeps the last failure's text.
void updateIcons(BROWINFO *br, int *created = nullptr, int *deleted = nullptr);

// Scans and refreshes the current directory, then each subdirectory below
// it, every directory once; symbolic links to directories are followed only
// with followLinks. The walk keeps one descriptor (its start) however deep
// it goes, and ends where it started. 0, or -1 when a directory could not be
// entered or read, or the way back was lost (told through BrowError).
int recursiveUpdate(BROWINFO *br, bool followLinks = true);

// qz --update-icons: refreshes dir (and below it when recursive), printing
// the status texts on out and the errors and warnings on err, names made
// printable (qz_printable); with recursive each line starts with its
// directory ("DIR/: "). 0, or 1 when anything failed.
int UpdateIconsBatch(const char *dir, bool recursive, bool followLinks, FILE *out, FILE *err);
