// The format registry's invariants that a compile-time check cannot reach:
// the save dialog's labels and suffixes as the dialog shows them, every
// save suffix round-tripping through the dialog's suffix rules, the icon
// and thumbnail texts, writers by name and suffix. Expected values are
// written out by hand from the dialog's and the browser's documented texts.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/registry.h"

#include <cstring>
#include <string>

#include "app/mainunit.h"
#include "ui/dir.h"

namespace {

const char *const kColours[] = {"full", "grey", "bw", "reduced"};

TEST(Registry, DialogLabelsInMenuOrder)
{
  const char *const labels[] = {"GIF",        "JPEG", "PostScript", "PBM/PGM/PPM (raw)", "PBM/PGM/PPM (ascii)",
                                "X11 Bitmap", "XPM",  "BMP",        "Sun Rasterfile",    "IRIS RGB",
                                "Targa (24-bit)", "FITS", "PM",     nullptr /* Filename List */, "PNG",
                                "WebP"};
  ASSERT_EQ(std::size(labels), (size_t)F_END);
  for (int id = 0; id < F_END; id++) {
    if (!labels[id]) {
      EXPECT_EQ(SaveFormatLabel(id), nullptr) << id;
      EXPECT_EQ(SaveFormatById(id), nullptr) << id;
      continue;
    }
    ASSERT_NE(SaveFormatLabel(id), nullptr) << id;
    EXPECT_STREQ(SaveFormatLabel(id), labels[id]) << id;
  }
  EXPECT_EQ(SaveFormatLabel(F_END), nullptr);
  EXPECT_EQ(SaveFormatLabel(F_NONE), nullptr);
}

TEST(Registry, DialogSuffixByFormatAndColours)
{
  // Per identifier, the suffix in full, grey, bw and reduced colours.
  struct Row {
    int id;
    const char *suffix[4];
  } rows[] = {
      {F_GIF, {"gif", "gif", "gif", "gif"}},     {F_JPEG, {"jpg", "jpg", "jpg", "jpg"}},
      {F_PS, {"ps", "ps", "ps", "ps"}},          {F_PBMRAW, {"ppm", "pgm", "pbm", "ppm"}},
      {F_PBMASCII, {"ppm", "pgm", "pbm", "ppm"}}, {F_XBM, {"xbm", "xbm", "xbm", "xbm"}},
      {F_XPM, {"xpm", "xpm", "xpm", "xpm"}},     {F_BMP, {"bmp", "bmp", "bmp", "bmp"}},
      {F_SUNRAS, {"ras", "ras", "ras", "ras"}},  {F_IRIS, {"rgb", "rgb", "rgb", "rgb"}},
      {F_TARGA, {"tga", "tga", "tga", "tga"}},   {F_FITS, {"fts", "fts", "fts", "fts"}},
      {F_PM, {"pm", "pm", "pm", "pm"}},          {F_PNG, {"png", "png", "png", "png"}},
      {F_WEBP, {"webp", "webp", "webp", "webp"}},
  };
  ASSERT_EQ(std::size(rows), (size_t)F_END - 1);  // every identifier but the file list
  for (const Row &r : rows)
    for (int col = 0; col < 4; col++) {
      const char *s = SaveFormatSuffix(r.id, col);
      ASSERT_NE(s, nullptr) << r.id << " " << kColours[col];
      EXPECT_STREQ(s, r.suffix[col]) << r.id << " " << kColours[col];
      EXPECT_STREQ(DirFormatSuffix(r.id, col), r.suffix[col]);
    }
  EXPECT_EQ(SaveFormatSuffix(F_PM + 1, F_FULLCOLOR), nullptr);  // Filename List
  EXPECT_EQ(SaveFormatSuffix(F_END, F_FULLCOLOR), nullptr);
}

TEST(Registry, SuffixesTheDialogReplaces)
{
  // The dialog's list of known suffixes, PNG's and WebP's.
  for (const char *s : {"gif", "pm", "pbm", "pgm", "ppm", "pnm", "bm", "xbm", "ras", "bmp", "ps", "eps", "rgb",
                        "tga", "xpm", "fits", "fts", "jpg", "jpeg", "jfif", "tif", "tiff", "png", "webp"}) {
    EXPECT_TRUE(IsFormatSuffix(s)) << s;
    std::string upper = s;
    for (char &c : upper) c = (char)std::toupper((unsigned char)c);
    EXPECT_TRUE(IsFormatSuffix(upper.c_str())) << upper;
  }
  // Writers' further suffixes choose a writer but are kept by the dialog;
  // read-only formats without a listed suffix and other words are kept too.
  for (const char *s : {"bw", "sgi", "pdf", "pcx", "xwd", "gz", "txt", "", "gi", "giff"})
    EXPECT_FALSE(IsFormatSuffix(s)) << s;
}

// Whatever the menus show, the name the dialog makes selects the same
// format again: the dialog's own rule (a raw or ASCII choice of the PBM
// family stays; colours stay unless the suffix's writer forces others).
TEST(Registry, EverySaveSuffixRoundTripsThroughTheDialog)
{
  int checked = 0;
  for (int id = 0; id < F_END; id++) {
    const SaveFormat *dialogs = SaveFormatById(id);
    if (!dialogs) continue;
    for (int col = 0; col < 4; col++) {
      if (dialogs->colors != F_NOCOLTYPE && col != dialogs->colors) continue;  // the menu forbids it
      std::string name = DirChangeSuffix("photo.gif", id, col);
      ASSERT_EQ(name.rfind("photo.", 0), 0u) << name;
      ASSERT_NE(name, "photo.") << id;
      const SaveFormat *back = SaveFormatBySuffix(name.c_str());
      ASSERT_NE(back, nullptr) << name;
      bool sameFormat = back->id == id || (back->id == F_PBMRAW && id == F_PBMASCII);
      bool sameColours = back->colors == F_NOCOLTYPE || back->colors == col;
      EXPECT_TRUE(sameFormat) << name << " chose " << back->name << " for id " << id;
      EXPECT_TRUE(sameColours) << name << " forces colours " << back->colors << " over " << kColours[col];
      // And back to GIF from it.
      EXPECT_EQ(DirChangeSuffix(name, F_GIF, col), "photo.gif") << name;
      checked++;
    }
  }
  // 13 identifiers with any colours (4 each) ... counted by hand: GIF, JPEG,
  // PS, raw, ASCII, XPM, BMP, Sun, IRIS, Targa, PM, PNG, WebP take 4; XBM,
  // FITS 1.
  EXPECT_EQ(checked, 13 * 4 + 2);
}

TEST(Registry, WritersByNameAndSuffix)
{
  struct Case {
    const char *file, *writer;
  } cases[] = {
      {"a.gif", "gif"}, {"a.PPM", "ppm"}, {"a.pnm", "ppm"}, {"a.pgm", "pgm"},  {"a.pbm", "pbm"},
      {"a.xbm", "xbm"}, {"a.bm", "xbm"},  {"a.ras", "ras"}, {"a.bmp", "bmp"},  {"a.rgb", "rgb"},
      {"a.bw", "rgb"},  {"a.SGI", "rgb"}, {"a.jpg", "jpeg"}, {"a.jpeg", "jpeg"}, {"a.jfif", "jpeg"},
      {"a.ps", "ps"},   {"a.eps", "ps"},  {"a.xpm", "xpm"}, {"a.fts", "fits"}, {"a.fits", "fits"},
      {"a.pm", "pm"},   {"a.png", "png"}, {"a.tga", "tga"}, {"dir.gif/a.tga", "tga"},
      {"a.webp", "webp"}, {"a.WebP", "webp"},
  };
  for (const Case &c : cases) {
    const SaveFormat *f = SaveFormatBySuffix(c.file);
    ASSERT_NE(f, nullptr) << c.file;
    EXPECT_STREQ(f->name, c.writer) << c.file;
    EXPECT_EQ(FindSaveFormat(c.writer), f) << c.writer;
  }
  for (const char *f : {"a.tif", "a", "a.", "gif", "dir.gif/a"}) EXPECT_EQ(SaveFormatBySuffix(f), nullptr) << f;
  EXPECT_STREQ(SaveFormatForFile("a.tif")->name, "ppm");
  EXPECT_STREQ(SaveFormatById(F_PBMRAW)->name, "pnm");
  EXPECT_STREQ(SaveFormatById(F_PBMASCII)->name, "pnm-ascii");
  EXPECT_EQ(FindSaveFormat("PNM-ASCII"), SaveFormatById(F_PBMASCII));
  EXPECT_EQ(FindSaveFormat("tiff"), nullptr);
  // The colours a writer forces: bitmaps black and white, FITS grey.
  EXPECT_EQ(FindSaveFormat("xbm")->colors, F_BWDITHER);
  EXPECT_EQ(FindSaveFormat("pbm")->colors, F_BWDITHER);
  EXPECT_EQ(FindSaveFormat("pgm")->colors, F_GREYSCALE);
  EXPECT_EQ(FindSaveFormat("fits")->colors, F_GREYSCALE);
  EXPECT_EQ(FindSaveFormat("gif")->colors, F_NOCOLTYPE);
}

TEST(Registry, IconTexts)
{
  // The built-in icons' texts, by file-type code from GIF on.
  const char *const icons[] = {"GIF", "PM",  "PNM", "XBM",  "SUN", "BMP", "RLE", "RGB",  "PCX", "JPEG", "TIFF",
                               "PDS", "Z",   "PS",  "ILBM", "TGA", "XPM", "XWD", "FITS", "PNG", "WEBP", "PDF"};
  ASSERT_EQ(std::size(icons), (size_t)RFT_END - 1);
  for (int rft = RFT_GIF; rft < RFT_END; rft++) {
    EXPECT_STREQ(FormatIconText(rft), icons[rft - 1]) << rft;
    EXPECT_GT(std::strlen(FormatIconText(rft)), 0u) << rft;
  }
  EXPECT_STREQ(FormatIconText(RFT_UNKNOWN), "");
  EXPECT_STREQ(FormatIconText(RFT_ERROR), "");
  EXPECT_STREQ(FormatIconText(RFT_END), "");
}

TEST(Registry, ThumbnailKindTexts)
{
  struct Case {
    int rft;
    const char *fullInfo, *kind;
  } cases[] = {
      {RFT_GIF, "GIF89, 8 bits per pixel, interlaced.", "GIF89 file"},
      {RFT_GIF, "GIF87, 1 bit per pixel.", "GIF87 file"},
      {RFT_GIF, "", "GIF87 file"},
      {RFT_PBM, "PPM, raw format.  (12 bytes)", "Raw PPM file"},
      {RFT_PBM, "PGM, ascii format.  (12 bytes)", "Ascii PGM file"},
      {RFT_PBM, "PB", "Ascii PB file"},
      {RFT_PM, "", "PM file"},
      {RFT_XBM, "", "X11 bitmap file"},
      {RFT_SUNRAS, "", "Sun rasterfile"},
      {RFT_BMP, "", "BMP file"},
      {RFT_UTAHRLE, "", "Utah RLE file"},
      {RFT_IRIS, "", "Iris RGB file"},
      {RFT_PCX, "", "PCX file"},
      {RFT_JFIF, "", "JPEG file"},
      {RFT_TIFF, "", "TIFF file"},
      {RFT_PDSVICAR, "", "PDS/VICAR file"},
      {RFT_PS, "", "PostScript file"},
      {RFT_IFF, "", "ILBM file"},
      {RFT_TARGA, "", "Targa file"},
      {RFT_XPM, "", "XPM file"},
      {RFT_XWD, "", "XWD file"},
      {RFT_FITS, "", "FITS file"},
      {RFT_PNG, "", "PNG file"},
      {RFT_WEBP, "", "WebP file"},
      {RFT_PDF, "", "PDF file"},
      {RFT_COMPRESS, "", "file of unknown type"},
      {RFT_UNKNOWN, "", "file of unknown type"},
      {RFT_ERROR, "", "file of unknown type"},
      {RFT_END, "", "file of unknown type"},
  };
  for (const Case &c : cases) {
    PICDESC pd{};
    std::snprintf(pd.fullInfo, sizeof pd.fullInfo, "%s", c.fullInfo);
    EXPECT_EQ(FormatKindText(pd, c.rft), c.kind) << c.rft << " " << c.fullInfo;
  }
}

TEST(Registry, OneRowPerCodeAndDetection)
{
  int n = 0;
  for (const FileFormat &f : FileFormats()) {
    EXPECT_EQ(FileFormatOf(f.ftype), &f);
    n++;
  }
  EXPECT_EQ(n, RFT_END - 1);
  EXPECT_EQ(FileFormatOf(RFT_UNKNOWN), nullptr);
  EXPECT_EQ(FileFormatOf(RFT_END), nullptr);
  // What the compile-time checks cannot read: every row probes, every row
  // but the compressed files' reads and has a kind text, every writer writes.
  for (const FileFormat &f : FileFormats()) {
    EXPECT_NE(f.probe, nullptr) << f.ftype;
    EXPECT_EQ(f.load == nullptr, f.ftype == RFT_COMPRESS) << f.ftype;
    PICDESC pd{};
    if (f.ftype != RFT_COMPRESS) {
      EXPECT_NE(FormatKindText(pd, f.ftype), "file of unknown type") << f.ftype;
    }
    for (const SaveFormat &w : f.writers) {
      if (w.name[0]) {
        EXPECT_NE(w.write, nullptr) << w.name;
      }
    }
  }
  const unsigned char gz[] = {0x1f, 0x8b, 8, 0}, ppm[] = {'P', '6', '\n', '1'}, gif[] = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_EQ(ProbeFileType(gz, sizeof gz, "x.gz"), RFT_COMPRESS);
  EXPECT_EQ(ProbeFileType(ppm, sizeof ppm, "x"), RFT_PBM);
  EXPECT_EQ(ProbeFileType(gif, sizeof gif, "x.png"), RFT_GIF);
  EXPECT_EQ(ProbeFileType(gif, 0, "x"), RFT_UNKNOWN);
}

}  // namespace
