// The toolkit's parts that need no display: the line editor (a table of key
// sequences with the text, cursor and bells they give), message line
// breaking, the dial's value text and the records' bookkeeping.
#include <gtest/gtest.h>  // before Xlib, whose None macro it clashes with

#include <X11/keysym.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/butt.h"
#include "ui/dial.h"
#include "ui/popup.h"
#include "ui/scrl.h"

namespace {

// One key of a sequence: a printable character, or a named key.
struct Key {
  KeySym ks;
  int ch;
};
Key ch(char c) { return {(KeySym)(unsigned char)c, c}; }
Key ctl(char c) { return {(KeySym)(unsigned char)c, c & 0x1f}; }
constexpr Key LEFT{XK_Left, 0}, RIGHT{XK_Right, 0}, BS{XK_BackSpace, 8}, DEL{XK_Delete, 127},
    TAB{XK_Tab, 9}, F1{XK_F1, 0};

struct EditCase {
  const char *name;
  const char *start;
  int size;
  const char *filter;
  int allow;
  std::vector<Key> keys;
  const char *text;
  int cursor;
  int bells;
};

std::vector<Key> typed(const char *s)
{
  std::vector<Key> k;
  for (; *s; s++) k.push_back(ch(*s));
  return k;
}

template <class... V>
std::vector<Key> cat(V... parts)
{
  std::vector<Key> out;
  (out.insert(out.end(), parts.begin(), parts.end()), ...);
  return out;
}

TEST(LineEditor, KeySequences)
{
  const std::vector<EditCase> cases = {
      {"typing appends", "", 16, nullptr, 0, typed("abc"), "abc", 3, 0},
      {"ctrl-a inserts at start", "bc", 16, nullptr, 0, {ctl('a'), ch('a')}, "abc", 1, 0},
      {"ctrl-e goes to end", "ab", 16, nullptr, 0, {ctl('a'), ctl('e'), ch('c')}, "abc", 3, 0},
      {"left past start rings", "ab", 16, nullptr, 0, {LEFT, LEFT, LEFT}, "ab", 0, 1},
      {"ctrl-b is left", "ab", 16, nullptr, 0, {ctl('b'), ch('x')}, "axb", 2, 0},
      {"right past end rings", "ab", 16, nullptr, 0, {RIGHT, ctl('f')}, "ab", 2, 2},
      {"ctrl-f is right", "ab", 16, nullptr, 0, {ctl('a'), ctl('f'), ch('x')}, "axb", 2, 0},
      {"backspace erases before", "abc", 16, nullptr, 0, {LEFT, BS}, "ac", 1, 0},
      {"delete erases before", "abc", 16, nullptr, 0, {DEL, DEL}, "a", 1, 0},
      {"backspace at start rings", "abc", 16, nullptr, 0, {ctl('a'), BS, DEL}, "abc", 0, 2},
      {"ctrl-d erases at cursor", "abc", 16, nullptr, 0, {ctl('a'), ctl('d')}, "bc", 0, 0},
      {"ctrl-d at end rings", "abc", 16, nullptr, 0, {ctl('d')}, "abc", 3, 1},
      {"ctrl-k erases to end", "abcdef", 16, nullptr, 0, {LEFT, LEFT, LEFT, ctl('k')}, "abc", 3, 0},
      {"ctrl-k at end rings", "abc", 16, nullptr, 0, {ctl('k')}, "abc", 3, 1},
      {"ctrl-u erases all", "abc", 16, nullptr, 0, {LEFT, ctl('u')}, "", 0, 0},
      {"ctrl-u on empty rings", "", 16, nullptr, 0, {ctl('u')}, "", 0, 1},
      {"full buffer refuses", "", 4, nullptr, 0, typed("abcde"), "abc", 3, 2},
      {"initial text cut to size-1", "abcdefgh", 4, nullptr, 0, {}, "abc", 3, 0},
      {"allow filter", "", 3, "0123456789", 1, typed("1a2x3"), "12", 2, 3},
      {"deny filter", "", 16, "/ ", 0, typed("a b/c"), "abc", 3, 2},
      {"non-printables ring", "a", 16, nullptr, 0, {TAB, F1, ch('\x7f' - 1)}, "a~", 2, 2},
      {"other control keys ring", "a", 16, nullptr, 0, {ctl('g'), ctl('z')}, "a", 1, 2},
      {"insert in the middle", "ad", 16, nullptr, 0, cat(std::vector<Key>{LEFT}, typed("bc")), "abcd", 3, 0},
  };
  for (const EditCase &c : cases) {
    std::vector<char> buf((size_t)c.size + 8, '\0');
    std::snprintf(buf.data(), buf.size(), "%s", c.start);
    LEField f;
    LEInit(&f, buf.data(), c.size, c.filter, c.allow);
    int bells = 0;
    for (const Key &k : c.keys) bells += LEKey(&f, k.ks, k.ch) ? 0 : 1;
    EXPECT_STREQ(buf.data(), c.text) << c.name;
    EXPECT_EQ(f.pos, c.cursor) << c.name;
    EXPECT_EQ(bells, c.bells) << c.name;
  }
}

TEST(LineEditor, SetTextIsCutToTheField)
{
  char buf[8] = "xxxxxxx";
  LEField f;
  LEInit(&f, buf, sizeof buf, nullptr, 0);
  std::string longText(400, 'q');
  LESetText(&f, longText.c_str());
  EXPECT_EQ(std::strlen(buf), 7u);
  EXPECT_EQ(f.pos, 7);
  EXPECT_EQ(LEKey(&f, 'a', 'a'), 0);
}

// Message breaking with a fixed 6-pixel character.
int fixed6(const char *, int n, void *) { return 6 * n; }

std::vector<std::string> breakText(const char *txt, int w, int maxl = TR_MAXLINES)
{
  std::vector<TRLine> lines((size_t)maxl);
  int n = TextRectBreak(txt, w, fixed6, nullptr, lines.data(), maxl);
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.emplace_back(txt + lines[(size_t)i].start, (size_t)lines[(size_t)i].len);
  return out;
}

TEST(TextRect, Breaking)
{
  using V = std::vector<std::string>;
  EXPECT_EQ(breakText("hello world", 60), (V{"hello", "world"}));
  EXPECT_EQ(breakText("one\ntwo", 600), (V{"one", "two"}));
  EXPECT_EQ(breakText("a  b", 12), (V{"a", "b"}));  // blanks opening a continuation go
  EXPECT_EQ(breakText("one\n  two", 600), (V{"one", "  two"}));  // not after a newline
  // A long path with no blank in reach breaks just after a '/'.
  EXPECT_EQ(breakText("Can't read /usr/local/share/pictures/file.gif", 90),
            (V{"Can't read", "/usr/local/", "share/pictures/", "file.gif"}));
  EXPECT_EQ(breakText("abcdefghij", 24), (V{"abcd", "efgh", "ij"}));  // no break point at all
  EXPECT_EQ(breakText("abc", 3), (V{"a", "b", "c"}));                 // wider than the line
  EXPECT_EQ(breakText("", 100), V{});
  EXPECT_EQ(breakText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", 100).size(), 10u);
  EXPECT_EQ(breakText("1\n2\n3\n4", 100, 2), (V{"1", "2"}));
}

TEST(Dial, ValueText)
{
  struct C {
    int min, max, val;
    const char *units, *text;
  } cases[] = {
      {-10, 10, 5, nullptr, " +5"},   {-10, 10, -5, nullptr, " -5"}, {-10, 10, 0, nullptr, " +0"},
      {-10, 10, 5, "%", " +5%"},      {-10, 10, 10, nullptr, "+10"}, {0, 100, 7, nullptr, "  7"},
      {0, 100, 100, "%", "100%"},     {-100, 0, -5, nullptr, "  -5"}, {1, 9999, 640, nullptr, " 640"},
      {-1, 1, 0, nullptr, "+0"},
  };
  for (const C &c : cases) {
    char out[64];
    DValueText(c.min, c.max, c.val, c.units, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.min << ".." << c.max << " " << c.val;
  }
}

// Without a display the records still keep their state.
TEST(Records, RadioGroupBookkeeping)
{
  RBUTT *g = RBCreate(nullptr, 0, 10, 10, "one", 0, 1, 1, 0);
  RBCreate(g, 0, 10, 30, "two", 0, 1, 1, 0);
  RBCreate(g, 0, 10, 50, "three", 0, 1, 1, 0);
  EXPECT_EQ(RBCount(g), 3);
  EXPECT_EQ(RBWhich(g), 0);
  RBSelect(g, 5);  // past the end: nothing
  EXPECT_EQ(RBWhich(g), 0);
  RBSelect(g, 2);
  EXPECT_EQ(RBWhich(g), 2);
  EXPECT_EQ(RBClick(g, 12, 33), 1);
  EXPECT_EQ(RBClick(g, 40, 33), -1);  // on the label
  EXPECT_EQ(RBClick(g, 25, 33), -1);  // just right of the image
  EXPECT_EQ(RBWhich(nullptr), -1);
  while (g) {  // members are the owner's to free
    RBUTT *next = g->next;
    delete g;
    g = next;
  }
}

TEST(Records, MenuKeepsThirtyTwoItems)
{
  std::vector<std::string> items;
  std::vector<const char *> list;
  for (int i = 0; i < 40; i++) items.push_back("item " + std::to_string(i));
  for (auto &s : items) list.push_back(s.c_str());
  MBUTT mb;
  MBCreate(&mb, 0, 0, 0, 50, 20, nullptr, list.data(), 40, 0, 1, 1, 0);
  EXPECT_EQ(mb.nlist, 32);
  mb.hascheck = 1;
  MBSelect(&mb, 31);
  EXPECT_EQ(MBWhich(&mb), 31);
  MBSelect(&mb, 35);  // beyond what the menu holds
  EXPECT_EQ(MBWhich(&mb), 31);
}

int hookCalls, lastDelta;
void hook(int delta, SCRL *)
{
  hookCalls++;
  lastDelta = delta;
}

TEST(Records, ScrollbarRangeAndThumb)
{
  SCRL sb;
  hookCalls = 0;
  SCCreate(&sb, 0, 0, 0, 1, 200, 0, 100, 50, 10, 0, 1, 1, 0, hook);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(lastDelta, 0);
  EXPECT_EQ(SCSetVal(&sb, 50), 0);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(sb.tmin, 20);
  EXPECT_EQ(sb.tmax, 161);
  EXPECT_EQ(sb.tpos, 20 + 141 * 50 / 100);
  EXPECT_EQ(SCSetVal(&sb, 60), 1);
  EXPECT_EQ(lastDelta, 10);
  // max below min: the range becomes [min, min] and the bar inactive.
  SCSetRange(&sb, 5, 2, 9, 1);
  EXPECT_EQ(sb.active, 0);
  EXPECT_EQ(sb.val, 5);
  // A range of 10^8 places the thumb without overflow.
  SCSetRange(&sb, 0, 100000000, 75000000, 10);
  EXPECT_EQ(sb.tpos, 20 + (int)(141LL * 75000000 / 100000000));
}

}  // namespace
