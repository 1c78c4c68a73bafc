// PDS and VICAR reader: ImageMagick's VICAR fixtures, hand-made labels
// (fixed records, 8 and 16 bits in both byte orders, line prefixes and
// suffixes, the inverse ramp, hist.tab, palette.tab), VICAR HALF files, the
// Huffman kinds through stand-in decompressors, and hostile labels.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include "formats/pds.h"

#include <sys/stat.h>

#include <cstring>

#include "app/mainunit.h"
#include "testutil.h"

using namespace qztest;

namespace {

// Each fixture must load, match its .expected.ppm byte for byte, and be described as 8-bit
// greyscale with no save format.
TEST(PdsFixtures, VicarFromImageMagick)
{
  for (const char *f : {"vicar/grey19x11.vicar", "vicar/grad50x37.vicar"}) {
    // Clearing info string 1 first means the assertion message shows only this file's warnings.
    SetISTR(1, "%s", "");
    Loaded pd;
    ASSERT_EQ(LoadPDS(fixture(f).c_str(), &pd), 1) << GetISTR(1);
    EXPECT_EQ(maxDiff(expand(pd), readP6(readFile(fixture(std::string(f) + ".expected.ppm")))), 0) << f;
    EXPECT_EQ(pd.saveFormat, F_NONE);
    EXPECT_EQ(pd.colType, F_GREYSCALE);
    char info[128];
    std::snprintf(info, sizeof info, "PDS/VICAR, 8 bits per pixel. (%zu bytes)", readFile(fixture(f)).size());
    EXPECT_STREQ(pd.fullInfo, info);
    // The short description is "WxH VICAR. ", including the trailing blank.
    std::snprintf(info, sizeof info, "%dx%d VICAR. ", pd.w, pd.h);
    EXPECT_STREQ(pd.shortInfo, info);
    // ReadFileType recognises the file by its contents.
    EXPECT_EQ(ReadFileType(fixture(f).c_str()), RFT_PDSVICAR);
  }
}

// A fixed-record PDS file: label lines padded to rec bytes per record.
std::string pdsFile(const std::string &magic, const std::vector<std::string> &lines, int rec, int labelRecs,
                    const std::string &image)
{
  // The label is the magic line, each given line, then END, all ending in CRLF. It is padded with
  // blanks, or cut, to rec*labelRecs bytes, so the image starts exactly at record labelRecs. For
  // example, rec 200 and labelRecs 30 put the image at byte 6000.
  std::string label = magic + "\r\n";
  for (const std::string &l : lines) label += l + "\r\n";
  label += "END\r\n";
  label.resize((size_t)rec * labelRecs, ' ');
  return label + image;
}

// Builds a "KEY = value" label line. For example, kv("LINES", 3) gives "LINES = 3".
std::string kv(const char *k, int v) { return std::string(k) + " = " + std::to_string(v); }

// Writes the bytes under name in td and returns LoadPDS's result on that file.
int loadIn(const TempDir &td, const std::string &name, const std::string &bytes, Loaded &pd)
{
  writeFile(td.file(name), bytes);
  return LoadPDS(td.file(name).c_str(), &pd);
}

TEST(PdsLabels, EightBitsWithPrefixesSuffixesAndTheCommentLines)
{
  TempDir td;
  std::string img;
  // Each line is two prefix bytes "PP", four samples y*10 to y*10+3, and three suffix bytes "SSS".
  // These match LINE_PREFIX_BYTES 2 and LINE_SUFFIX_BYTES 3.
  for (int y = 0; y < 3; y++) img += "PP" + std::string{(char)(y * 10), (char)(y * 10 + 1), (char)(y * 10 + 2), (char)(y * 10 + 3)} + "SSS";
  // Besides the size keys, the label carries a multi-word value, a quoted note spread over two
  // lines, and a 5000-byte value. All of it still fits in 30 records of 200 bytes.
  std::string f = pdsFile("NJPL1I00PDS = XV_COMPATIBILITY",
                          {"RECORD_TYPE = FIXED_LENGTH", kv("RECORD_BYTES", 200), kv("LABEL_RECORDS", 30),
                           kv("IMAGE_LINES", 3), kv("LINE_SAMPLES", 4), kv("SAMPLE_BITS", 8), kv("LINE_PREFIX_BYTES", 2),
                           kv("LINE_SUFFIX_BYTES", 3), "SPACECRAFT_NAME = VOYAGER_2 EXTRA", "TARGET_NAME = IO",
                           "FILTER_NAME = ORANGE", "NOTE = \"A NOTE", "  OVER TWO LINES\"",
                           "INSTRUMENT_NAME = " + std::string(5000, 'Z')},
                          200, 30, img);
  Loaded pd;
  ASSERT_EQ(loadIn(td, "a.img", f, pd), 1) << GetISTR(1);
  ASSERT_EQ(pd.w, 4);
  ASSERT_EQ(pd.h, 3);
  const unsigned char want[12] = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
  // Only the sample bytes reach the picture; the prefix and suffix bytes are skipped.
  EXPECT_EQ(std::memcmp(pd.pic, want, 12), 0);
  // An 8-bit PDS picture gets the grey ramp, so index 5 is grey 5.
  EXPECT_EQ(pd.r[5], 5);
  ASSERT_NE(pd.comment, nullptr);
  std::string c = pd.comment;
  // The Spacecraft line comes first and keeps both words of its value. The two-line note is joined
  // with a single blank.
  EXPECT_EQ(c.find("Spacecraft: VOYAGER_2 EXTRA"), 0u) << c;
  EXPECT_NE(c.find("Target: IO"), std::string::npos);
  EXPECT_NE(c.find("Filter: ORANGE"), std::string::npos);
  EXPECT_NE(c.find("Image Note: A NOTE OVER TWO LINES"), std::string::npos) << c;
  // The comment is expected to hold exactly six newlines.
  EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 6);
  EXPECT_STREQ(pd.shortInfo, "4x3 PDS. ");
  EXPECT_EQ(ReadFileType(td.file("a.img").c_str()), RFT_PDSVICAR);
}

std::string samples16(const std::vector<unsigned> &v, bool lsb)
{
  std::string s;
  // Writes each value as two bytes: low byte first when lsb, high first otherwise. For example,
  // 300 (0x012C) becomes 0x2C, 0x01 when lsb.
  for (unsigned x : v) s += lsb ? std::string{(char)(x & 255), (char)(x >> 8)} : std::string{(char)(x >> 8), (char)(x & 255)};
  return s;
}

TEST(PdsLabels, SixteenBitsBothOrdersStretchedByTheHistogram)
{
  // The lone 65535 is an outlier far above the other nine values.
  std::vector<unsigned> v = {0, 100, 200, 300, 400, 500, 600, 700, 800, 65535};
  for (bool lsb : {true, false}) {
    TempDir td;
    std::string f = pdsFile("CCSD3ZF0000100000001NJPL3IF0PDS200000001",
                            {kv("RECORD_BYTES", 100), kv("LABEL_RECORDS", 3), kv("LINES", 1), kv("LINE_SAMPLES", 10),
                             kv("SAMPLE_BITS", 16), std::string("SAMPLE_TYPE = ") + (lsb ? "LSB_INTEGER" : "MSB_INTEGER")},
                            100, 3, samples16(v, lsb));
    Loaded pd;
    ASSERT_EQ(loadIn(td, "b.img", f, pd), 1) << GetISTR(1);
    // Total 10: the cuts are the first values with any count, 100 and 800.
    const unsigned char want[10] = {0, 1, 37, 73, 109, 146, 182, 218, 255, 255};
    // The expected bytes fit this rule: values below the lower cut give 0, values above the upper
    // cut give 255, and values between give 1 + (v-100)*254/700, truncated. For example, 300 gives
    // 1 + 200*254/700 = 73.6, stored as 73, and 800 gives 255.
    EXPECT_EQ(std::memcmp(pd.pic, want, 10), 0) << lsb;
    // Kind 4: the inverse ramp.
    EXPECT_EQ(pd.r[0], 255);
    EXPECT_EQ(pd.r[255], 0);
  }
}

TEST(PdsTables, HistTabAndPaletteTabBesideTheFile)
{
  TempDir td;
  // The values sit in the file as MSB samples, since samples16 gets lsb false.
  std::vector<unsigned> v = {10, 20, 30, 40};
  std::string f = pdsFile("NJPL1I00PDS", {kv("RECORD_BYTES", 80), kv("LABEL_RECORDS", 4), kv("IMAGE_LINES", 2),
                                          kv("LINE_SAMPLES", 2), kv("SAMPLE_BITS", 16)},
                          80, 4, samples16(v, false));
  // A histogram putting everything at 20..30: the cuts are 20 and 30.
  std::vector<unsigned char> hist(65536 * 4, 0);
  // hist.tab holds 65536 four-byte counts, one per sample value, with the low byte first.
  hist[20 * 4] = 50;
  hist[30 * 4 + 1] = 1;  // 256
  writeFile(td.file("hist.tab"), hist);
  // palette.tab lines read "index r g b". In the expected results, the '#' line and the blank line
  // are passed over, indices 300 and -1 change nothing, 999 and -5 end up as 255 and 0, and index
  // 0 takes (1,2,3).
  writeFile(td.file("palette.tab"), "# index r g b\n\n0 1 2 3\n300 9 9 9\n-1 9 9 9\n255 999 -5 7\n1 10 10 10\n");
  Loaded pd;
  ASSERT_EQ(loadIn(td, "c.img", f, pd), 1) << GetISTR(1);
  // With cuts 20 and 30: 10 is below them and gives 0, 20 gives 1, and 30 and 40 give 255.
  const unsigned char want[4] = {0, 1, 255, 255};
  EXPECT_EQ(std::memcmp(pd.pic, want, 4), 0);
  EXPECT_EQ(pd.r[0], 1);
  EXPECT_EQ(pd.g[0], 2);
  EXPECT_EQ(pd.r[255], 255);
  EXPECT_EQ(pd.g[255], 0);
  EXPECT_EQ(pd.r[2], 2);  // untouched: the ramp
  // A palette.tab makes the picture full colour rather than greyscale.
  EXPECT_EQ(pd.colType, F_FULLCOLOR);
}

TEST(PdsTables, UpperCutNotAboveLowerCut)
{
  TempDir td;
  // The only values are 5 and 0. In the expected result every 5 becomes 255 and the 0 stays 0.
  std::vector<unsigned> v = {5, 5, 5, 0};
  std::string f = pdsFile("NJPL1I00PDS", {kv("RECORD_BYTES", 80), kv("LABEL_RECORDS", 4), kv("IMAGE_LINES", 1),
                                          kv("LINE_SAMPLES", 4), kv("SAMPLE_BITS", 16)},
                          80, 4, samples16(v, false));
  Loaded pd;
  ASSERT_EQ(loadIn(td, "d.img", f, pd), 1) << GetISTR(1);
  const unsigned char want[4] = {255, 255, 255, 0};
  EXPECT_EQ(std::memcmp(pd.pic, want, 4), 0);
}

// The label starts with "LBLSIZE=n " and is padded with blanks, or cut, to n bytes. The image
// follows at byte n.
std::string vicar(const std::string &label, size_t lblsize, const std::string &image)
{
  std::string l = "LBLSIZE=" + std::to_string(lblsize) + " " + label;
  l.resize(lblsize, ' ');
  return l + image;
}

TEST(PdsVicar, HalfWordsHighAndLowWithBinaryPrefixes)
{
  std::vector<unsigned> v = {1000, 2000, 3000, 4000};
  for (bool high : {true, false}) {
    TempDir td;
    // Each line is two binary prefix bytes "NB" (NBB=2 in the label) and two 16-bit samples. For
    // INTFMT HIGH the high byte is written first.
    std::string img = "NB" + samples16({v[0], v[1]}, !high) + "NB" + samples16({v[2], v[3]}, !high);
    // "NS = 2" has blanks around the equals sign, unlike the other keys.
    std::string label = std::string("FORMAT='HALF' ") + (high ? "INTFMT='HIGH'" : "INTFMT='LOW'") + " NL=2 NS = 2 NBB=2";
    Loaded pd;
    ASSERT_EQ(loadIn(td, "v.vic", vicar(label, 200, img), pd), 1) << GetISTR(1);
    // With cuts 1000 and 4000, the same 1 + (v-lower)*254/(upper-lower) fit holds. For example,
    // 2000 gives 1 + 1000*254/3000 = 85.7, stored as 85, and 3000 gives 170.3, stored as 170.
    const unsigned char want[4] = {1, 85, 170, 255};
    EXPECT_EQ(std::memcmp(pd.pic, want, 4), 0) << high;
  }
}

TEST(PdsHostile, FailsCleanly)
{
  struct Case {
    const char *name;
    std::string bytes;
    const char *message;
  };
  std::string okLines = kv("RECORD_BYTES", 100) + "\r\n";
  // Each case must make LoadPDS return 0, leave pic and comment null, and leave a message in info
  // string 1. The file sizes are chosen so the label, prefix, suffix or image lies past the end of
  // the file, or so that 1000000000 by 1000000000 pixels is too large.
  const Case cases[] = {
      {"unknown", "HELLO", "LoadPDS: can't handle this file, for some reason\n"},
      {"no_end", "NJPL1I00PDS\r\nRECORD_BYTES = 10\r\n", "corrupt or incomplete PDS labels (low fread)"},
      {"no_size", pdsFile("NJPL1I00PDS", {kv("RECORD_BYTES", 80)}, 80, 2, ""), "This looks like a PDS/VICAR image, but not enough.\n"},
      {"record_type", pdsFile("NJPL1I00PDS", {"RECORD_TYPE = " + std::string(500, 'U')}, 80, 8, ""), "LoadPDS: unsupported record type \"UUUU"},
      {"sample_bits", pdsFile("NJPL1I00PDS", {kv("RECORD_BYTES", 80), kv("LABEL_RECORDS", 2), kv("LINES", 1), kv("LINE_SAMPLES", 1), kv("SAMPLE_BITS", 12)}, 80, 2, "ab"), "LoadPDS: Unable to parse data.\n"},
      {"image_beyond_file", pdsFile("NJPL1I00PDS", {kv("RECORD_BYTES", 80), kv("LABEL_RECORDS", 2), kv("LINES", 100), kv("LINE_SAMPLES", 100)}, 80, 2, "ab"), "LoadPDS: error reading image data"},
      {"suffix_beyond_file", pdsFile("NJPL1I00PDS", {kv("RECORD_BYTES", 80), kv("LABEL_RECORDS", 2), kv("LINES", 2), kv("LINE_SAMPLES", 2), kv("LINE_SUFFIX_BYTES", 5)}, 80, 2, "abcdefgh"), "LoadPDS: unexpected EOF reading line 1"},
      {"label_beyond_file", pdsFile("NJPL1I00PDS", {kv("RECORD_BYTES", 80), kv("LABEL_RECORDS", 900000000), kv("LINES", 1), kv("LINE_SAMPLES", 1)}, 80, 2, "a"), "LoadPDS: error reading image data"},
      {"size_overflow", pdsFile("NJPL1I00PDS", {kv("RECORD_BYTES", 80), kv("LABEL_RECORDS", 2), kv("LINES", 1000000000), kv("LINE_SAMPLES", 1000000000)}, 80, 2, "a"), "Image is too large to load."},
      {"vicar_no_nl", vicar("FORMAT='BYTE' NS=2", 100, "ab"), "LoadPDS: bad NL in VICAR\n"},
      {"vicar_bad_nl", vicar("FORMAT='BYTE' NL=x NS=2", 100, "ab"), "LoadPDS: bad scan NL in VICAR\n"},
      {"vicar_no_ns", vicar("FORMAT='BYTE' NL=1", 100, "ab"), "LoadPDS: bad NS in VICAR\n"},
      {"vicar_bad_nbb", vicar("FORMAT='BYTE' NL=1 NS=2 NBB=-4", 100, "ab"), "LoadPDS: bad scan NBB in VICAR\n"},
      {"vicar_real", vicar("FORMAT='REAL' NL=1 NS=2", 100, "ab"), "LoadPDS: unsupported FORMAT in VICAR\n"},
      {"vicar_no_format", vicar("NL=1 NS=2", 100, "ab"), "LoadPDS: bad FORMAT in VICAR\n"},
      {"vicar_label_beyond_file", "LBLSIZE=99999 NL=1 NS=1 FORMAT='BYTE'", "This looks like a PDS/VICAR image, but not enough.\n"},
      {"vicar_prefix_beyond_file", vicar("FORMAT='BYTE' NL=2 NS=2 NBB=3", 100, "abcdefg"), "LoadPDS: unexpected EOF reading prefix"},
  };
  TempDir td;
  for (const Case &c : cases) {
    Loaded pd;
    EXPECT_EQ(loadIn(td, "h.img", c.bytes, pd), 0) << c.name;
    EXPECT_EQ(pd.pic, nullptr);
    EXPECT_EQ(pd.comment, nullptr);
    // rfind(message, 0) == 0 tests only that the message starts with the given text. So the
    // 500-character record type needs only its first letters listed.
    EXPECT_EQ(std::string(GetISTR(1)).rfind(c.message, 0), 0u) << c.name << ": " << GetISTR(1);
  }
}

// ---- Huffman kinds: variable-length records and the decompressor ----

std::string varRecord(const std::string &r)
{
  // Each record is a two-byte length (low byte first), the bytes themselves, and a zero byte when
  // the length is odd. For example, "END" becomes 03 00 'E' 'N' 'D' 00.
  std::string s{(char)(r.size() & 255), (char)(r.size() >> 8)};
  s += r;
  if (r.size() & 1) s += '\0';
  return s;
}

std::string huffmanFile()
{
  // A label in variable-length records ending in END, followed by a record of data that LoadPDS
  // hands to the decompressor.
  return varRecord("NJPL1I00PDS = XV") + varRecord(kv("IMAGE_LINES", 2)) + varRecord(kv("LINE_SAMPLES", 3)) +
         varRecord("TARGET_NAME = SATURN") + varRecord("END") + varRecord("compressed bits");
}

// Puts a shell script named vdcomp into a temporary bin directory at the front of PATH, and points
// tmpdir at a private temporary directory. The destructor restores PATH and sets tmpdir back to
// "/tmp", so each test should hold only one instance at a time.
struct Decompressor {
  TempDir bin, tmp;
  std::string oldPath;
  explicit Decompressor(const std::string &script)
  {
    writeFile(bin.file("vdcomp"), "#!/bin/sh\n" + script);
    chmod(bin.file("vdcomp").c_str(), 0755);
    oldPath = std::getenv("PATH");
    setenv("PATH", (bin.path + ":" + oldPath).c_str(), 1);
    tmpdir = tmp.path.c_str();
  }
  ~Decompressor()
  {
    setenv("PATH", oldPath.c_str(), 1);
    tmpdir = "/tmp";
  }
};

TEST(PdsHuffman, StandInGetsTheArgumentsAndItsOutputIsRead)
{
  TempDir work;
  // The expanded file: a fixed-record label and the image.
  std::string expanded = pdsFile("NJPL1I00PDS", {kv("RECORD_BYTES", 50), kv("LABEL_RECORDS", 3), kv("IMAGE_LINES", 2),
                                                 kv("LINE_SAMPLES", 3)},
                                 50, 3, std::string{1, 2, 3, 4, 5, 6});
  writeFile(work.file("expanded"), expanded);
  // The script writes its arguments, each followed by '|', to the args file, then prints the
  // expanded file on standard output.
  Decompressor dc("printf '%s|' \"$@\" > '" + work.file("args") + "'\ncat '" + work.file("expanded") + "'\n");
  // A name with blanks and shell characters runs nothing.
  std::string name = "a b;touch X.img";
  writeFile(work.file(name), huffmanFile());
  writeFile(work.file("palette.tab"), "1 200 0 0\n");
  ASSERT_EQ(chdir(work.path.c_str()), 0);
  Loaded pd;
  ASSERT_EQ(LoadPDS(work.file(name).c_str(), &pd), 1) << GetISTR(1);
  ASSERT_EQ(chdir("/"), 0);
  auto args = readFile(work.file("args"));
  // The decompressor gets exactly three arguments: the whole path as one argument (blanks and ';'
  // included), then "-", then "4".
  EXPECT_EQ(std::string(args.begin(), args.end()), work.file(name) + "|-|4|");
  const unsigned char want[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(pd.pic, want, 6), 0);
  EXPECT_EQ(pd.r[1], 200);  // palette.tab beside the named file
  EXPECT_NE(std::strstr(pd.fullInfo, "Huffman-encoded PDS, 8 bits per pixel."), nullptr);
  EXPECT_NE(std::string(pd.comment).find("Target: SATURN"), std::string::npos);
  EXPECT_EQ(listDir(work.path).size(), 4u);  // expanded, args, the file, palette.tab: no X.img
  // After a successful load the private tmpdir is empty, so the loader removed its temporary file.
  EXPECT_TRUE(listDir(dc.tmp.path).empty());
  EXPECT_EQ(ReadFileType(work.file(name).c_str()), RFT_PDSVICAR);
}

TEST(PdsHuffman, FailingOrMissingDecompressorLeavesNothing)
{
  TempDir work;
  writeFile(work.file("h.img"), huffmanFile());
  // Whether the script fails with no output or with partial output, the load must fail with the
  // same message and leave no temporary file.
  for (const char *script : {"exit 1\n", "echo partial; exit 3\n"}) {
    Decompressor dc(script);
    Loaded pd;
    EXPECT_EQ(LoadPDS(work.file("h.img").c_str(), &pd), 0);
    EXPECT_STREQ(GetISTR(1), "Unable to de-Huffmanize 'h.img'.");
    EXPECT_EQ(pd.pic, nullptr);
    EXPECT_TRUE(listDir(dc.tmp.path).empty());
  }
  // The Decompressor in the loop set tmpdir back to "/tmp" on leaving, so a fresh directory is set
  // here.
  TempDir tmp;
  tmpdir = tmp.path.c_str();
  const char *old = pdsDecompressor;
  // pdsDecompressor names the program LoadPDS runs. A name found nowhere on PATH must fail the
  // same way as a failing script. The old name is restored afterwards.
  pdsDecompressor = "qz-no-such-decompressor";
  Loaded pd;
  EXPECT_EQ(LoadPDS(work.file("h.img").c_str(), &pd), 0);
  EXPECT_STREQ(GetISTR(1), "Unable to de-Huffmanize 'h.img'.");
  EXPECT_TRUE(listDir(tmp.path).empty());
  pdsDecompressor = old;
  tmpdir = "/tmp";
}

}  // namespace
