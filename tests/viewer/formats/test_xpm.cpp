// XPM reader and writer: the peers' fixtures, colour specifications resolved
// without a display, the format's edge cases, hostile files, and files we
// write read back by netpbm and ImageMagick.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/xpm.h"

#include <cstring>

#include "app/mainunit.h"
#include "testutil.h"

using namespace qztest;

namespace {

// Each fixture has a sibling file with ".expected.ppm" appended. The ".im" files come from
// ImageMagick, and the others use colour names, including two-word ones.
const char *const xpmFixtures[] = {"xpm/c16_24x14.xpm",       "xpm/pal100_30x20.xpm", "xpm/named8x6.names.xpm",
                                   "xpm/pal100_30x20.im.xpm", "xpm/one1x1.im.xpm",    "xpm/names4x2.twowords.xpm"};

class XpmFixtures : public ::testing::TestWithParam<const char *> {};

TEST_P(XpmFixtures, LoadsLikeThePeers)
{
  SetISTR(1, "%s", "");
  Loaded pd;
  ASSERT_EQ(LoadXPM(fixture(GetParam()).c_str(), &pd), 1) << GetISTR(1);
  EXPECT_EQ(maxDiff(expand(pd), readP6(readFile(fixture(std::string(GetParam()) + ".expected.ppm")))), 0);
  EXPECT_EQ(pd.type, PIC8);
  EXPECT_EQ(pd.saveFormat, F_XPM);
  EXPECT_EQ(pd.colType, F_FULLCOLOR);
  char info[128];
  // fullInfo has one space before the byte count, and shortInfo is "<w>x<h> Xpm.".
  std::snprintf(info, sizeof info, "Xpm v3 Pixmap (%zu bytes)", readFile(fixture(GetParam())).size());
  EXPECT_STREQ(pd.fullInfo, info);
  std::snprintf(info, sizeof info, "%dx%d Xpm.", pd.w, pd.h);
  EXPECT_STREQ(pd.shortInfo, info);
}

INSTANTIATE_TEST_SUITE_P(Peers, XpmFixtures, ::testing::ValuesIn(xpmFixtures),
                         [](const auto &info) { return testName(info.param); });

struct NamedColour {
  const char *text;
  int r, g, b;
};
// In the # form, digits divide evenly among the three channels and each keeps only its top byte.
// "#f00" gives 0xf0, and "#123456789" gives 0x12, 0x45, 0x78. In the rgb: form a short field is
// repeated: "f" gives 0xff and "8" gives 0x88. Names match regardless of case and spaces.
const NamedColour colourTexts[] = {
    {"#f00", 0xf0, 0, 0},          {"#00FF80", 0, 255, 128},     {"#123456789", 0x12, 0x45, 0x78},
    {"#ffff0000aaaa", 255, 0, 0xaa}, {"rgb:f/0/8", 255, 0, 0x88}, {"rgb:ffff/0/80", 255, 0, 0x80},
    {"red", 255, 0, 0},            {"SlateBlue", 106, 90, 205},  {"sea green", 46, 139, 87},
    {"SEA GREEN", 46, 139, 87},    {"gray50", 127, 127, 127},    {"light goldenrod yellow", 250, 250, 210},
};

TEST(XpmColors, ResolveWithoutADisplay)
{
  for (const NamedColour &s : colourTexts) {
    int r = -1, g = -1, b = -1;
    ASSERT_TRUE(XPMParseColor(s.text, &r, &g, &b)) << s.text;
    EXPECT_EQ(r, s.r) << s.text;
    EXPECT_EQ(g, s.g) << s.text;
    EXPECT_EQ(b, s.b) << s.text;
  }
  int r, g, b;
  // These fail: too few # digits, non-hex digits, an rgb: with only two fields, an unknown name,
  // and the empty string.
  for (const char *bad : {"#12", "#gg0000", "rgb:1/2", "no such colour", ""})
    EXPECT_FALSE(XPMParseColor(bad, &r, &g, &b)) << bad;
}

// Writes text to a temporary t.xpm and loads it into pd, which keeps the result after the
// directory is gone.
int loadText(const std::string &text, Loaded &pd)
{
  TempDir td;
  writeFile(td.file("t.xpm"), text);
  return LoadXPM(td.file("t.xpm").c_str(), &pd);
}

TEST(XpmEdges, ColourKeyWinsOverLaterKeys)
{
  Loaded pd;
  // The values line "1 1 1 1" is width, height, colour count and characters per pixel. The c key's
  // red is taken over the m key's white.
  ASSERT_EQ(loadText("/* XPM */\n\"1 1 1 1\",\n\"a c #ff0000 m white\",\n\"a\"\n", pd), 1) << GetISTR(1);
  EXPECT_EQ(pd.r[0], 255);
  EXPECT_EQ(pd.g[0], 0);
}

TEST(XpmEdges, NoneUnknownSymbolicAndColType)
{
  Loaded pd;
  // Two characters per pixel, and the pixel row "aabbccdd" uses each colour once, in map order.
  // The unknown name "nosuch" falls back to 0x808080 and leaves a warning in GetISTR(0) rather
  // than an error.
  ASSERT_EQ(loadText("\"4 1 4 2\",\n\"aa s bg c None\",\n\"bb m black g4 #888888\",\n\"cc c nosuch\",\n"
                     "\"dd g white\",\n\"aabbccdd\"\n", pd), 1) << GetISTR(1);
  auto col = [&](int i) { return pd.r[i] << 16 | pd.g[i] << 8 | pd.b[i]; };
  EXPECT_EQ(col(0), 0xB2C0DC);
  EXPECT_EQ(col(1), 0x888888);  // the last key before any c
  EXPECT_EQ(col(2), 0x808080);
  EXPECT_EQ(col(3), 0xffffff);
  EXPECT_NE(std::strstr(GetISTR(0), "unknown color spec 'nosuch'"), nullptr) << GetISTR(0);
  EXPECT_EQ(pd.colType, F_FULLCOLOR);  // None is not grey
  Loaded grey;
  // No commas between the strings here: whitespace alone separates them. Black with #808080 makes
  // a greyscale picture, while black with white makes a bi-level one.
  ASSERT_EQ(loadText("\"2 1 2 1\" \"a c black\" \"b c #808080\" \"ab\"", grey), 1);
  EXPECT_EQ(grey.colType, F_GREYSCALE);
  Loaded bw;
  ASSERT_EQ(loadText("\"2 1 2 1\" \"a c black\" \"b c white\" \"ab\"", bw), 1);
  EXPECT_EQ(bw.colType, F_BWDITHER);
}

TEST(XpmEdges, HighBytesInCodesAndMoreThan256Colours)
{
  // Codes with bytes above 127 hash like any other.
  Loaded hi;
  // "\xe9" is defined first and "\xff" second. The row "\xff\xe9" therefore gives pixel indices 1
  // and 0, which are map positions in definition order.
  ASSERT_EQ(loadText("\"2 1 2 1\" \"\xe9 c red\" \"\xff c blue\" \"\xff\xe9\"", hi), 1) << GetISTR(1);
  EXPECT_EQ(hi.pic[0], 1);
  EXPECT_EQ(hi.pic[1], 0);
  // 300 colours: a 24-bit picture.
  std::string t = "\"300 1 300 2\",\n";
  std::string row;
  for (int i = 0; i < 300; i++) {
    // Two-letter codes 'A'..'L' by 'a'..'z' cover 300 colours. Colour i is #(i&255)(i>>8)07. For i
    // = 299 the code is "Ln" and the colour is 0x2b, 0x01, 0x07.
    char code[3] = {(char)('A' + i / 26), (char)('a' + i % 26), 0};
    char line[64];
    std::snprintf(line, sizeof line, "\"%s c #%02x%02x%02x\",\n", code, i & 255, i >> 8, 7);
    t += line;
    row += code;
  }
  t += "\"" + row + "\"\n";
  Loaded big;
  ASSERT_EQ(loadText(t, big), 1) << GetISTR(1);
  EXPECT_EQ(big.type, PIC24);
  // In the 24-bit picture pixel 299 starts at byte 3 * 299, with red 299 & 255 = 43 and green 299
  // >> 8 = 1.
  EXPECT_EQ(big.pic[3 * 299], 299 & 255);
  EXPECT_EQ(big.pic[3 * 299 + 1], 1);
}

struct Hostile {
  const char *name, *text, *message;
};
// Each row's text is a whole file whose load must fail with the message as a substring. The values
// line claims sizes, colour counts or code lengths the file cannot back.
const Hostile hostile[] = {
    {"empty", "", "error parsing values line"},
    {"open_values", "\"1 1 1", "error parsing values line"},
    {"no_colours", "\"1 1 0 1\"", "No colours in Xpm?"},
    {"huge_cpp", "\"1 1 1 2000000000\" \"a c red\" \"a\"", "Too many characters per pixel"},
    {"size_overflow", "\"2147483647 2147483647 1 1\" \"a c red\"", "Image is too large"},
    {"colours_beyond_file", "\"1 1 100000000 1\" \"a c red\" \"a\"", "Error parsing colormap line"},
    {"rows_beyond_file", "\"1000 1000 1 1\" \"a c red\" \"aaaa\"", "Error reading colormap"},
    {"cut_in_colours", "\"1 1 2 1\" \"a c red\" \"b c bl", "Error parsing colormap line"},
    {"cut_in_rows", "\"4 2 1 1\" \"a c red\" \"aaaa\" \"aa", "Error reading colormap"},
    {"unknown_code", "\"2 1 1 1\" \"a c red\" \"ab\"", "Can't map resolve into colormap"},
};

class XpmHostile : public ::testing::TestWithParam<Hostile> {};
TEST_P(XpmHostile, FailsCleanly)
{
  Loaded pd;
  EXPECT_EQ(loadText(GetParam().text, pd), 0);
  EXPECT_EQ(pd.pic, nullptr);
  EXPECT_NE(std::strstr(GetISTR(1), GetParam().message), nullptr) << GetISTR(1);
}
INSTANTIATE_TEST_SUITE_P(Files, XpmHostile, ::testing::ValuesIn(hostile),
                         [](const auto &info) { return std::string(info.param.name); });

// Runs a shell command and parses its standard output as a P6 picture.
RGB peer(const std::string &command)
{
  std::string data = run(command);
  return readP6(std::vector<unsigned char>(data.begin(), data.end()));
}

// A picture of ncol colours, 8-bit.
void palettePic(int ncol, int w, int h, std::vector<unsigned char> &pix, unsigned char *r, unsigned char *g,
                unsigned char *b)
{
  // All 256 map entries are filled whatever ncol is, and the products wrap in unsigned char: i = 7
  // gives r = 259 mod 256 = 3. Pixels then cycle through (7i) mod ncol.
  pix.resize((size_t)w * h);
  for (int i = 0; i < 256; i++) {
    r[i] = (unsigned char)(i * 37);
    g[i] = (unsigned char)(255 - i);
    b[i] = (unsigned char)(i * 11 + 3);
  }
  for (size_t i = 0; i < pix.size(); i++) pix[i] = (unsigned char)((i * 7) % (size_t)ncol);
}

TEST(XpmWriter, PeersReadWhatWeWrite)
{
  TempDir td;
  // 64 and 65 colours fall on either side of the switch from one-character to two-character codes,
  // as the next test shows.
  for (int ncol : {2, 64, 65, 256}) {
    std::vector<unsigned char> pix;
    unsigned char r[256], g[256], b[256];
    int w = 37, h = 11;
    palettePic(ncol, w, h, pix, r, g, b);
    for (int style : {F_FULLCOLOR, F_GREYSCALE}) {
      std::string out = td.file("pic-" + std::to_string(ncol) + ".xpm");
      // The colour count passed is 256 even when only ncol entries are used.
      SavePic sp{pix.data(), PIC8, w, h, r, g, b, 256, style, nullptr};
      ASSERT_EQ(WritePicFile(out.c_str(), FindSaveFormat("xpm"), sp), 0);
      RGB want;
      want.w = w;
      want.h = h;
      for (unsigned char v : pix) {
        int grey = qztest::greyOf(r[v], g[v], b[v]);
        // With F_GREYSCALE the file must hold greyOf of each colour in all three channels.
        // Otherwise it holds the map colour unchanged.
        want.px.push_back(style == F_GREYSCALE ? (unsigned char)grey : r[v]);
        want.px.push_back(style == F_GREYSCALE ? (unsigned char)grey : g[v]);
        want.px.push_back(style == F_GREYSCALE ? (unsigned char)grey : b[v]);
      }
      // pamdepth 255 brings xpmtoppm's output to a maxval of 255 before ppmtoppm, so bytes compare
      // directly with want.
      EXPECT_EQ(maxDiff(peer("xpmtoppm '" + out + "' | pamdepth 255 | ppmtoppm"), want), 0) << ncol;
      EXPECT_EQ(maxDiff(peer("convert 'xpm:" + out + "' -depth 8 ppm:-"), want), 0) << ncol;
      Loaded back;
      ASSERT_EQ(LoadXPM(out.c_str(), &back), 1);
      EXPECT_EQ(maxDiff(expand(back), want), 0);
    }
  }
}

TEST(XpmWriter, SixtyFifthColourGetsTwoCharacterCode)
{
  std::vector<unsigned char> pix(65);
  // Pixel i uses map index i, and the identity map makes colour i the grey i/i/i. The 65th colour,
  // index 64, is therefore #404040.
  for (int i = 0; i < 65; i++) pix[(size_t)i] = (unsigned char)i;
  unsigned char m[256] = {};
  for (int i = 0; i < 256; i++) m[i] = (unsigned char)i;
  TempDir td;
  FILE *fp = std::fopen(td.file("a.xpm").c_str(), "w");
  // The file name "a b.xpm" must become the array name "a_b".
  ASSERT_EQ(WriteXPM(fp, pix.data(), PIC8, 65, 1, m, m, m, 256, F_FULLCOLOR, "a b.xpm"), 0);
  std::fclose(fp);
  auto d = readFile(td.file("a.xpm"));
  std::string t(d.begin(), d.end());
  EXPECT_NE(t.find("static char *a_b[] = {\n"), std::string::npos);
  // The values line must state 65 wide, 1 high, 65 colours and 2 characters per pixel, in
  // fixed-width columns.
  EXPECT_NE(t.find("\"    65     1       65            2\",\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\"#. c #404040\",\n"), std::string::npos) << t;
  // The only row ends with the last code "#." and closes the array.
  EXPECT_NE(t.find("#.\"\n};\n"), std::string::npos) << t;
}

TEST(XpmWriter, FullColourPicturesAreReduced)
{
  TempDir td;
  RGB src = readP6(readFile(fixture("src/photo120x80.ppm")));
  std::string out = td.file("photo.xpm");
  // A 24-bit picture passes no map. The writer must reduce it to a palette of its own.
  SavePic sp{src.px.data(), PIC24, src.w, src.h, nullptr, nullptr, nullptr, 0, F_FULLCOLOR, nullptr};
  ASSERT_EQ(WritePicFile(out.c_str(), FindSaveFormat("xpm"), sp), 0);
  RGB ours = peer("xpmtoppm '" + out + "' | pamdepth 255 | ppmtoppm");
  EXPECT_EQ(ours.w, src.w);
  // ImageMagick must agree exactly with netpbm's reading, and our loader must too, so all three
  // agree on the reduced picture.
  EXPECT_EQ(maxDiff(peer("convert 'xpm:" + out + "' -depth 8 ppm:-"), ours), 0);
  Loaded back;
  ASSERT_EQ(LoadXPM(out.c_str(), &back), 1);
  EXPECT_EQ(maxDiff(expand(back), ours), 0);
  // A reduction, not another picture: every channel close on average.
  double sum = 0;
  for (size_t i = 0; i < src.px.size(); i++) sum += std::abs(src.px[i] - ours.px[i]);
  // The mean absolute difference per channel from the source must stay under 12 levels.
  EXPECT_LT(sum / (double)src.px.size(), 12.0);
}

}  // namespace
