// The text windows' layout without a display: line tables, ASCII columns
// (tabs, carriage returns, escaped bytes), hex lines and the status line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/text.h"

namespace {

// Lays out s, renders each line through a window of ncols columns that starts at column first, and
// trims trailing spaces so the expected strings can omit them.
std::vector<std::string> asciiLines(const std::string &s, long long first = 0, int ncols = 40)
{
  TextLines tl;
  TextLayoutLines(&tl, s.data(), s.size());
  std::vector<std::string> out;
  std::vector<char> buf((size_t)ncols + 1);
  for (size_t n = 0; n < tl.nlines; n++) {
    size_t a = TextLineStart(&tl, n), b = TextLineEnd(&tl, a);
    TextRenderLine(tl.text + a, b - a, first, ncols, buf.data());
    std::string line(buf.data());
    // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out.push_back(line);
  }
  return out;
}

TEST(TextLayout, AsciiCases)
{
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> lines;
    long long maxCols;
  };
  // maxCols is the widest rendered line: in "abcde\tx" the tab moves from column 5 to 8, and x
  // makes 9.
  const std::vector<Case> cases = {
      {"empty", "", {}, 0},
      {"one unended line", "abc", {"abc"}, 3},
      {"final newline ends the last line", "abc\n", {"abc"}, 3},
      {"blank lines count", "\n\n", {"", ""}, 0},
      {"tab at column 5 goes to 8", "abcde\tx", {"abcde   x"}, 9},
      {"tab at column 8 goes to 16", "abcdefgh\tx", {"abcdefgh        x"}, 17},
      {"carriage returns hidden", "ab\r\ncd\r", {"ab", "cd"}, 2},
      {"CR only is one line", "a\rb\rc", {"abc"}, 3},
      {"control bytes escaped", std::string("a\0b\x1b", 4), {"a^@b^["}, 6},
      {"DEL escaped", "\x7f", {"^?"}, 2},
      {"high bytes in octal", "\xe9t\xff", {"\\351t\\377"}, 9},
      {"tab after an escape", "\x01\tz", {"^A      z"}, 9},
  };
  for (const auto &c : cases) {
    TextLines tl;
    TextLayoutLines(&tl, c.text.data(), c.text.size());
    EXPECT_EQ(tl.nlines, c.lines.size()) << c.name;
    EXPECT_EQ(tl.maxCols, c.maxCols) << c.name;
    EXPECT_EQ(asciiLines(c.text), c.lines) << c.name;
  }
}

TEST(TextLayout, HorizontalWindowCutsEscapes)
{
  // The escape \351 fills columns 2 to 5; a window starting at column 3 with 3 columns shows only
  // "351".
  EXPECT_EQ(asciiLines("ab\xe9z", 3, 3), std::vector<std::string>{"351"});
  // The tab fills columns 1 to 7, so the window starting at column 1 shows seven spaces and then
  // b.
  EXPECT_EQ(asciiLines("a\tb", 1, 8), std::vector<std::string>{"       b"});
  EXPECT_EQ(asciiLines("abc", 10, 5), std::vector<std::string>{""});
}

TEST(TextLayout, ManyLinesAreFoundThroughMarks)
{
  std::string s;
  for (int i = 0; i < 3000; i++) s += std::to_string(i) + "\n";
  TextLines tl;
  TextLayoutLines(&tl, s.data(), s.size());
  ASSERT_EQ(tl.nlines, 3000u);
  // The line table keeps marks instead of one entry per line, bounding their number by the line
  // count divided by TL_MARK.
  EXPECT_LE(tl.marks.size(), 3000 / TL_MARK + 1);
  for (size_t n : {0u, 1u, 255u, 256u, 257u, 1000u, 2999u}) {
    size_t a = TextLineStart(&tl, n);
    EXPECT_EQ(s.substr(a, TextLineEnd(&tl, a) - a), std::to_string(n));
  }
  // Asking for the line after the last gives the end of the text.
  EXPECT_EQ(TextLineStart(&tl, 3000), s.size());
}

TEST(TextLayout, HexLines)
{
  std::string s = "0123456789abcdef\n";  // 17 bytes
  const auto *t = reinterpret_cast<const unsigned char *>(s.data());
  // 16 bytes per hex line, so 17 bytes need 2 lines.
  ASSERT_EQ(TextHexLines(s.size()), 2u);
  char buf[TL_HEXWIDTH + 1];
  EXPECT_EQ(TextHexLine(t, s.size(), 0, buf), TL_HEXWIDTH);
  EXPECT_STREQ(buf,
               "0x00000000: 30 31 32 33 34 35 36 37 - 38 39 61 62 63 64 65 66 "
               "0123456789abcdef");
  TextHexLine(t, s.size(), 1, buf);
  // The last line pads the seven missing hex bytes (7 * 3), the "- " separator (2) and the second
  // half (8 * 3), so the ASCII column stays aligned; the newline shows as ".".
  EXPECT_EQ(std::string(buf),
            "0x00000010: 0a " + std::string(7 * 3 + 2 + 8 * 3, ' ') + ".");
  // A line past the end writes nothing and returns 0.
  EXPECT_EQ(TextHexLine(t, s.size(), 2, buf), 0);
  EXPECT_EQ(TextHexLines(0), 0u);
  EXPECT_EQ(TextHexLines(16), 1u);
  // Exactly eight bytes: no "- ", since nothing follows.
  std::string eight = "\x80\x81\x82\x83\x84\x85\x86\x87";
  TextHexLine(reinterpret_cast<const unsigned char *>(eight.data()), 8, 0, buf);
  EXPECT_EQ(std::string(buf).substr(12, 26), "80 81 82 83 84 85 86 87   ");
}

TEST(TextLayout, StatusLine)
{
  const struct {
    size_t bytes, lines;
    const char *text;
  } cases[] = {{0, 0, "0 bytes, 0 lines"}, {1, 1, "1 byte, 1 line"}, {2, 2, "2 bytes, 2 lines"},
               {2, 1, "2 bytes, 1 line"}};
  for (const auto &c : cases) {
    char buf[64];
    // The words are singular only for a count of exactly 1.
    TextStatus(buf, sizeof buf, c.bytes, c.lines);
    EXPECT_STREQ(buf, c.text);
  }
}

TEST(TextRead, OnlyRegularFilesAreRead)
{
  std::string dir = "/tmp/qztext" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string fifo = dir + "/fifo", file = dir + "/file", missing = dir + "/none";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FILE *f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite("a\0b\n", 1, 4, f);
  std::fclose(f);
  const struct {
    std::string path;
    std::string msg;
  } refused[] = {
      {fifo, "Couldn't open '" + fifo + "':  Not a regular file"},
      {dir, "Couldn't open '" + dir + "':  Not a regular file"},
      {"/dev/zero", "Couldn't open '/dev/zero':  Not a regular file"},
      {missing, "Couldn't open '" + missing + "':  No such file or directory"},
  };
  for (const auto &c : refused) {
    std::string text = "old";
    char msg[512] = "";
    // A refused path returns 0 with the error text in msg and clears the old text.
    EXPECT_EQ(TextReadFile(c.path.c_str(), &text, msg, sizeof msg), 0) << c.path;
    EXPECT_EQ(std::string(msg), c.msg);
    EXPECT_TRUE(text.empty());
  }
  std::string text;
  char msg[512] = "";
  ASSERT_EQ(TextReadFile(file.c_str(), &text, msg, sizeof msg), 1);
  // The file is read whole as bytes, keeping the embedded NUL.
  EXPECT_EQ(text, std::string("a\0b\n", 4));
  std::remove(fifo.c_str());
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

}  // namespace
