// The format registry: one row per file-type code (RFT_), holding all the
// viewer knows about that format: its probe and reader, its writers (save
// identifier, --format name, suffixes, the colour kind it forces, the save
// dialog's label), the kind text of a thumbnail's description and the
// browser's icon text. The main unit's detection and reader dispatch, the
// save dialog's menus and suffix rules, the thumbnail texts and the
// browser's icons are all read from it; compile-time checks refuse a code
// or save identifier without its row. No windows: tests use it alone.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../core/image.h"
#include "filebytes.h"

// A picture as a writer takes it: pixels in layout ptype, the map of an
// 8-bit picture, the colour style (F_FULLCOLOR, F_GREYSCALE, F_BWDITHER,
// F_REDUCED), the comment to store, if the format keeps one, and the name
// the file is written under (WritePicFile fills it in when it is not set).
struct SavePic {
  const unsigned char *pic;
  int ptype, w, h;
  const unsigned char *r, *g, *b;
  int numcols;
  int colorstyle;
  const char *comment;
  const char *name = nullptr;  // the output file's name, for formats that store it
  // The output file's name as given, for a document's title (PostScript's
  // %%Title); name when null.
  const char *title = nullptr;
};

// One writer. write returns 0 or -1 (errno set); a format whose writer
// seeks is written to a temporary file first when the output is a pipe or
// the standard output. The first writer of a save identifier is the one
// the save dialog uses, and carries the dialog's label for it. Absent
// texts are empty, never null, so the compile-time checks can read them.
constexpr int MAX_SUFFIXES = 3;
struct SaveFormat {
  const char *name = "";           // --format name
  // Lower case, the first the one the dialog gives a name: they choose this
  // writer, and the dialog replaces them when the format changes.
  std::string_view suffixes[MAX_SUFFIXES] = {};
  int (*write)(FILE *fp, const SavePic &sp) = nullptr;
  bool seeks = false;
  int id = F_NONE;                 // save-format identifier
  int colors = F_NOCOLTYPE;        // the colour kind the format forces, or F_NOCOLTYPE
  const char *label = "";          // the dialog's "Format:" entry (first writer of an id only)
  std::string_view aliases[MAX_SUFFIXES] = {};  // further suffixes that choose it; the dialog leaves them
};

// A reader, with the quick flag (thumbnails) that JPEG and FITS use.
using FormatLoader = int (*)(const char *fname, PICDESC *pinfo, int quick);

constexpr int MAX_FORMAT_WRITERS = 5;

struct FileFormat {
  int ftype = RFT_UNKNOWN;
  FormatProbe probe = nullptr;
  FormatLoader load = nullptr;  // null: a type no reader takes (compressed files)
  SaveFormat writers[MAX_FORMAT_WRITERS] = {};  // used ones first, the rest with an empty name
  // The kind text of a thumbnail's description ("BMP file"); describe,
  // when set, makes it from the reader's description instead.
  const char *kind = "";
  std::string (*describe)(const PICDESC &pinfo) = nullptr;
  const char *icon = "";      // text on the browser's built-in icon
  std::string_view readSuffixes[MAX_SUFFIXES] = {};  // a format read, not written, whose suffixes the dialog replaces
};

// The rows, in detection order (see registry.cpp).
std::span<const FileFormat> FileFormats();
// The row of a file-type code; nullptr for RFT_UNKNOWN, RFT_ERROR and
// anything out of range.
const FileFormat *FileFormatOf(int ftype);
// The type of a file whose first n bytes are magic (name: the name whose
// suffix counts): the first row whose probe matches; RFT_UNKNOWN when none.
int ProbeFileType(const unsigned char *magic, size_t n, const char *name);

// The kind text of a thumbnail's description for a picture read as rft
// ("file of unknown type" when the code has none).
std::string FormatKindText(const PICDESC &pinfo, int rft);
// The text on the built-in icon of a picture file of type rft ("" for none).
const char *FormatIconText(int rft);

// The save dialog's label of a save identifier; nullptr when it has none.
const char *SaveFormatLabel(int id);
// The suffix a save identifier writes in colour kind col: the first suffix
// of the first writer of its format that forces col, else of its format's
// first writer with suffixes; nullptr when it has none.
const char *SaveFormatSuffix(int id, int col);
// Whether suffix (no dot) is one the save dialog replaces when the format
// changes: a writer's suffix or a read-only format's, compared without case.
bool IsFormatSuffix(const char *suffix);

// The writer of a save-format identifier (the dialog's "Format:" index);
// nullptr when none.
const SaveFormat *SaveFormatById(int id);
// Writes sp with fmt to fp, through a temporary file when the writer seeks
// and fp cannot. 0 or -1.
int WriteSaveFormat(FILE *fp, const SaveFormat *fmt, const SavePic &sp);
// By --format name; nullptr when unknown.
const SaveFormat *FindSaveFormat(const char *name);
// By the suffix of outname, without case; nullptr when no format claims it.
const SaveFormat *SaveFormatBySuffix(const char *outname);
// The same, but the raw PPM writer when no format claims the suffix.
const SaveFormat *SaveFormatForFile(const char *outname);

// The one safe output routine of every writer: a regular file is written
// beside its final name and renamed, so it appears whole or not at all; "-"
// is the standard output, and devices or pipes are written in place.
// Returns 0 or -1 (with errno's text on info line 1). It shares
// OpenSafeOut/CloseSafeOut (core/safeout.h) with the save dialog.
int WritePicFile(const char *outname, const SaveFormat *fmt, const SavePic &sp);

// The picture a writer is handed in a colour style, converted as the save
// dialog converts it: F_GREYSCALE to 8-bit greys (r*11 + g*16 + b*5) >> 5
// with the identity map; F_BWDITHER by FSDither to values 0 (black) and 1
// (white); F_REDUCED by Conv24to8 (an 8-bit picture stays as it is);
// F_FULLCOLOR as it is. out's pixels and map live in buf. false when memory
// runs out.
struct SaveBuffer {
  std::vector<unsigned char> pix;
  unsigned char r[256], g[256], b[256];
};
bool ConvertSaveColors(const SavePic &in, int colorstyle, SaveBuffer &buf, SavePic &out);

// The GIF writer (formats/gifwrite, through giflib): 8-bit pictures with
// their map, 24-bit ones reduced with Conv24to8 first. 0, or -1 on an error.
int WriteGIF(FILE *fp, const unsigned char *pic, int ptype, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, int numcols, int colorstyle,
             const char *comment);
