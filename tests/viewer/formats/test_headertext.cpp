// Text the writers put into file headers (formats/headertext): the helpers
// on hand-worked cases, then each writer given a name or comment made to
// break out of its field. Ghostscript renders the PostScript file whose
// name carried a program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "formats/headertext.h"
#include "formats/registry.h"
#include "testutil.h"

using namespace qztest;

TEST(HeaderText, HandWorkedCases)
{
  struct Case {
    std::string in, dsc, ascii, asciiLines, latin1, ident;
  } cases[] = {
      {"photo.ps", "photo.ps", "photo.ps", "photo.ps", "photo.ps", "photo_ps"},
      {"", "", "", "", "", "_"},
      {"t\n1 0 0 setrgbcolor %.ps", "(t\\0121 0 0 setrgbcolor %.ps)", "t 1 0 0 setrgbcolor %.ps",
       "t\n1 0 0 setrgbcolor %.ps", "t\n1 0 0 setrgbcolor %.ps", "t_1_0_0_setrgbcolor___ps"},
      {"(a)\\b", "(\\(a\\)\\\\b)", "(a)\\b", "(a)\\b", "(a)\\b", "_a__b"},
      {"a)b", "a)b", "a)b", "a)b", "a)b", "a_b"},
      // tab, 0x01, 0xDC (Latin-1 U with diaeresis, no UTF-8), a carriage return
      {"x\t\x01\xdc\r", "(x\\011\\001\\334\\015)", "x ???", "x ???", "x ?\xdc?", "x____"},
      // UTF-8: u with diaeresis (Latin-1 0xFC), a CJK character, DEL, C1 NEL
      {"\xc3\xbc\xe6\x97\xa5\x7f\xc2\x85", "(\\303\\274\\346\\227\\245\\177\\302\\205)", "????", "????",
       "\xfc???", "________"},
      {"9lives", "9lives", "9lives", "9lives", "9lives", "_9lives"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DscText(c.in), c.dsc) << c.in;
    EXPECT_EQ(AsciiHeaderText(c.in, false), c.ascii) << c.in;
    EXPECT_EQ(AsciiHeaderText(c.in, true), c.asciiLines) << c.in;
    EXPECT_EQ(Latin1HeaderText(c.in), c.latin1) << c.in;
    EXPECT_EQ(CIdentifier(c.in), c.ident) << c.in;
  }
}

namespace {
// A grey 4x3 picture with comment.
struct Grey {
  std::vector<unsigned char> px = std::vector<unsigned char>(4 * 3 * 3, 128);
  SavePic save(const char *comment) { return {px.data(), PIC24, 4, 3, nullptr, nullptr, nullptr, 0, F_FULLCOLOR, comment}; }
};
std::string slurp(const std::string &f)
{
  auto v = readFile(f);
  return std::string(v.begin(), v.end());
}
}  // namespace

// qz --convert to a name holding a line of PostScript: the name stays in
// the %%Title comment and Ghostscript draws the picture, no red page.
TEST(HeaderText, PostScriptNameCannotAddProgramLines)
{
  TempDir td;
  Grey g;
  std::string src = td.file("grey.ppm");
  ASSERT_EQ(WritePicFile(src.c_str(), FindSaveFormat("ppm"), g.save(nullptr)), 0);
  std::string out = td.file("t\n1 0 0 setrgbcolor clippath fill showpage %.ps");
  std::string err;
  ASSERT_EQ(runQzCmd("--convert '" + src + "' '" + out + "'", &err), 0) << err;
  std::string ps = slurp(out);
  std::string title = "%%Title: (" + td.path + "/t\\0121 0 0 setrgbcolor clippath fill showpage %.ps)\n";
  EXPECT_EQ(ps.find(title), ps.find('\n') + 1) << ps.substr(0, 200);
  EXPECT_EQ(ps.find("\n1 0 0 setrgbcolor"), std::string::npos);
  // Ghostscript's first page: no pure red pixel anywhere.
  std::string page = run("gs -q -dSAFER -dBATCH -dNOPAUSE -dFirstPage=1 -dLastPage=1 -sDEVICE=ppmraw -r10 "
                         "-sOutputFile=- '" + td.path + "'/t*.ps 2>/dev/null");
  RGB rgb = readP6(std::vector<unsigned char>(page.begin(), page.end()));
  ASSERT_GT(rgb.w, 0);
  size_t red = 0;
  for (size_t i = 0; i + 2 < rgb.px.size(); i += 3) red += rgb.px[i] > 200 && rgb.px[i + 1] < 50 && rgb.px[i + 2] < 50;
  EXPECT_EQ(red, 0u);
}

// A comment of tab, 0x01, 0xDC and UTF-8 through each writer that keeps
// one: FITS cards printable ASCII, a GIF comment ASCII with line feeds, a
// PNG tEXt Latin-1, PNM comment lines never ended early by a carriage return.
TEST(HeaderText, WritersKeepCommentsToWhatTheirFormatAllows)
{
  TempDir td;
  Grey g;
  const char *comment = "tab\there \x01 \xdc \xc3\xbc end\rP6 1 1 255\nsecond line";
  auto write = [&](const char *name) {
    std::string f = td.file(name);
    EXPECT_EQ(WritePicFile(f.c_str(), SaveFormatForFile(f.c_str()), g.save(comment)), 0) << GetISTR(1);
    return slurp(f);
  };
  std::string fits = write("c.fits");
  ASSERT_GE(fits.size(), 2880u);
  for (size_t i = 0; i < 2880; i++) ASSERT_TRUE(fits[i] >= 32 && fits[i] <= 126) << "FITS header byte " << i;
  EXPECT_NE(fits.find("COMMENT tab here ? ? ? end?P6 1 1 255  "), std::string::npos);
  EXPECT_NE(fits.find("COMMENT second line  "), std::string::npos);

  std::string gif = write("c.gif");
  size_t at = gif.find("\x21\xfe");  // the comment extension
  ASSERT_NE(at, std::string::npos);
  std::string text = gif.substr(at + 3, (unsigned char)gif[at + 2]);
  EXPECT_EQ(text, "tab here ? ? ? end?P6 1 1 255\nsecond line");

  std::string png = write("c.png");
  at = png.find("tEXtComment");
  ASSERT_NE(at, std::string::npos);
  size_t len = (size_t)be32(std::vector<unsigned char>(png.begin(), png.end()), at - 4);
  EXPECT_EQ(png.substr(at + 12, len - 8), "tab here ? \xdc \xfc end?P6 1 1 255\nsecond line");
  EXPECT_NE(run("pngtopnm '" + td.file("c.png") + "' | pnmfile 2>&1").find("4 by 3"), std::string::npos);

  std::string pnm = write("c.ppm");
  EXPECT_NE(pnm.find("\n# tab\there \x01 \xdc \xc3\xbc end\n# P6 1 1 255\n# second line\n4 3\n"), std::string::npos);
  EXPECT_NE(run("pnmfile '" + td.file("c.ppm") + "' 2>&1").find("4 by 3"), std::string::npos);
}

// XBM and XPM array names are C identifiers, also for a name that starts
// with a digit.
TEST(HeaderText, ArrayNamesAreIdentifiers)
{
  TempDir td;
  Grey g;
  std::string f = td.file("9 lives.xpm");
  ASSERT_EQ(WritePicFile(f.c_str(), FindSaveFormat("xpm"), g.save(nullptr)), 0);
  EXPECT_NE(slurp(f).find("static char *_9_lives[] = {"), std::string::npos);
}
