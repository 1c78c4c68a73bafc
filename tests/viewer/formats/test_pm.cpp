// PM reader and writer: no common tool reads PM, so files we write are read
// back by LoadPM and their header and comment checked byte by byte; hostile
// files; both byte orders and the integer form.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "core/conv824.h"
#include "formats/pm.h"

#include "rastertest.h"

using namespace qztest;

namespace {

// Each row gives a file under hostile/, the result LoadPM should return, and the message
// checkHostile compares. Two of the rows load despite their odd contents.
const Hostile pmHostile[] = {
    {"pm/overflow.pm", 0, "Image is too large to load."},
    {"pm/planes2.pm", 0, "PM file in unsupported format"},
    {"pm/bands3.pm", 0, "PM file in unsupported format"},
    {"pm/comment-absurd.pm", 1, ""},
    {"pm/cut-data.pm", 0, "file read error"},
    {"pm/cut-header.pm", 0, "error reading header"},
    {"pm/bad-magic.pm", 0, "not a PM file"},
    {"pm/little-endian-int.pm", 1, ""},
};

TEST(PmHostile, FailCleanlyOrLoad)
{
  for (const Hostile &hc : pmHostile) checkHostile(LoadPM, hc);
  Loaded pd;
  // Loaded again outside checkHostile to check its comment.
  ASSERT_EQ(LoadPM(fixture("hostile/pm/comment-absurd.pm").c_str(), &pd), 1);
  EXPECT_EQ(pd.comment, nullptr);  // longer than the file: dropped
}

TEST(PmReader, LittleEndianIntegerFormTakesTheWordsLastThreeBytes)
{
  Loaded pd;
  // A 2x1 file in the integer form must give a 24-bit picture with bytes 1 to 6, plus its comment
  // "hi".
  ASSERT_EQ(LoadPM(fixture("hostile/pm/little-endian-int.pm").c_str(), &pd), 1);
  EXPECT_EQ(pd.type, PIC24);
  EXPECT_EQ(std::vector<unsigned char>(pd.pic, pd.pic + 6), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
  ASSERT_NE(pd.comment, nullptr);
  EXPECT_STREQ(pd.comment, "hi");
  EXPECT_STREQ(pd.fullInfo, "PM, 24-bit color.  (1 plane PM_I)  (43 bytes)");
  EXPECT_STREQ(pd.shortInfo, "2x1 PM.");
  EXPECT_EQ(pd.saveFormat, F_PM);
  EXPECT_EQ(pd.colType, F_FULLCOLOR);
}

TEST(PmMessages, UnsupportedFormsExplainOnStandardError)
{
  TempDir td;
  // Runs the built program's --convert with standard error merged into the captured output. The
  // whole text must match: the loader's two-line explanation, then the "qz:" line naming the file
  // by its base name.
  std::string err = run(std::string(QZ_BINARY) + " --convert '" + fixture("hostile/pm/planes2.pm") + "' '" +
                        td.file("o.ppm") + "' 2>&1");
  EXPECT_EQ(err,
            "PM picture not in a displayable format.\n(ie, 1-plane PM_I, or 1-, 3-, or 4-plane PM_C)\n"
            "qz: planes2.pm:  PM file in unsupported format\n");
}

// ---------------------------------------------------------------- writer

TEST(PmWriter, HeaderCommentAndPixelsReadBack)
{
  TempDir td;
  // Every written file's comment ends with this creator line.
  const std::string creator = std::string("CREATOR: QZ ") + QZ_VERSION + "\n";
  // planes is the header count the writer must use: 3 for full colour, and 1 for greyscale and
  // black and white.
  struct {
    const char *name;
    Pic pic;
    int style;
    const char *comment;
    uint32_t planes;
  } cases[] = {
      {"rgb", gradient24(13, 9), F_FULLCOLOR, "two\nlines", 3},
      {"pal", palette8(7, 5, 100), F_FULLCOLOR, nullptr, 3},
      {"grey24", gradient24(13, 9), F_GREYSCALE, "g", 1},
      {"grey8", palette8(7, 5, 100), F_GREYSCALE, nullptr, 1},
      {"bw", gradient24(13, 9), F_BWDITHER, nullptr, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = writeWith(td, "pm", std::string(c.name) + ".pm", c.pic.save(c.style, c.comment));
    std::vector<unsigned char> f = readFile(out);
    ASSERT_GE(f.size(), 28u);
    size_t npix = (size_t)c.pic.w * c.pic.h;
    // The comment length covers the creator line and its zero byte, plus the user comment and a
    // newline when there is one. For example, comment "g" adds 2 bytes.
    size_t clen = creator.size() + 1 + (c.comment ? std::strlen(c.comment) + 1 : 0);
    // The header is seven big-endian 32-bit words, 28 bytes in all: a magic value, planes, rows
    // (h), columns (w), 1, 0x8001, and the comment length.
    EXPECT_EQ(be32(f, 0), 0x56494557u);
    EXPECT_EQ(be32(f, 4), c.planes);
    EXPECT_EQ(be32(f, 8), (uint32_t)c.pic.h);
    EXPECT_EQ(be32(f, 12), (uint32_t)c.pic.w);
    EXPECT_EQ(be32(f, 16), 1u);
    EXPECT_EQ(be32(f, 20), 0x8001u);
    EXPECT_EQ(be32(f, 24), clen);
    // The file is exactly the header, one byte per pixel per plane, and the comment. For example,
    // "rgb" is 28 + 117*3 + clen bytes.
    ASSERT_EQ(f.size(), 28 + npix * c.planes + clen);
    EXPECT_EQ(f.back(), 0);  // the creator line's zero byte
    // The tail leaves out the final zero byte; the user comment is followed by the creator line.
    std::string tail(f.end() - (long)clen, f.end() - 1);
    EXPECT_EQ(tail, (c.comment ? std::string(c.comment) + "\n" : "") + creator);

    Loaded pd;
    ASSERT_EQ(LoadPM(out.c_str(), &pd), 1) << GetISTR(1);
    EXPECT_EQ(pd.type, c.planes == 3 ? PIC24 : PIC8);
    // The expected pixels start from the picture as saved in full colour. Greyscale cases replace
    // each pixel with greyOf of its three bytes.
    RGB want = expandSave(c.pic.save());
    for (size_t i = 0; i < want.px.size(); i += 3) {
      int g = qztest::greyOf(want.px[i], want.px[i + 1], want.px[i + 2]);
      if (c.style == F_GREYSCALE) want.px[i] = want.px[i + 1] = want.px[i + 2] = (unsigned char)g;
    }
    if (c.style == F_BWDITHER) {
      // Written directly, a 24-bit picture has every non-black pixel white.
      for (size_t i = 0; i < want.px.size(); i += 3) {
        unsigned char v = (want.px[i] | want.px[i + 1] | want.px[i + 2]) ? 255 : 0;
        want.px[i] = want.px[i + 1] = want.px[i + 2] = v;
      }
    }
    EXPECT_EQ(maxDiff(expand(pd), want), 0);
    ASSERT_NE(pd.comment, nullptr);
    EXPECT_EQ(std::string(pd.comment), (c.comment ? std::string(c.comment) + "\n" : "") + creator);
  }
}

TEST(PmWriter, DitheredBlackAndWhiteIsOneOr255)
{
  TempDir td;
  SaveBuffer buf;
  SavePic sp;
  // ConvertSaveColors dithers the 16x8 gradient into buf and sp. The writer must store 255 for
  // each nonzero pixel of sp and 0 for each zero, one byte per pixel, from byte 28.
  ASSERT_TRUE(ConvertSaveColors(gradient24(16, 8).save(), F_BWDITHER, buf, sp));
  std::vector<unsigned char> f = readFile(writeWith(td, "pm", "bw.pm", sp));
  ASSERT_GE(f.size(), 28u + 128);
  for (size_t i = 0; i < 128; i++) EXPECT_EQ(f[28 + i], sp.pic[i] ? 255 : 0);
}

}  // namespace
