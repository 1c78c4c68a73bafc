// The text windows on a real X server: the viewer's title, class and
// status, hex and ASCII views read back, the notice for files that are
// not read, resizing down to the minimum, both scrollbars, closing by
// button and by the window manager's delete, and the comments window
// following the picture's comments.
#include "xdrive.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>

#include "ui/text.h"

using namespace xdrive;

namespace {

Input *in;
std::string dir;

class X : public ::testing::Environment {
 public:
  void SetUp() override
  {
    ASSERT_NO_FATAL_FAILURE(OpenDisplayAndInput(in));
    dir = "/tmp/qztextx" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  }
  void TearDown() override
  {
    KillTextWindows();
    CloseDisplayAndInput(in);
    std::system(("rm -rf " + dir).c_str());
  }
};
auto *env = ::testing::AddGlobalTestEnvironment(new X);

std::string writeFile(const char *name, const std::string &bytes)
{
  std::string p = dir + "/" + name;
  FILE *f = std::fopen(p.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return p;
}

// One of the viewer's events handed to the text windows.
void textEvent(XEvent &ev)
{
  int r = 0, d = 0;
  TextCheckEvent(&ev, &r, &d);
}

// Hands the viewer's events to the text windows until done() holds
// (bounded by the step's watchdog).
void pump(const std::function<bool()> &done)
{
  for (;;) {
    settle(textEvent);
    if (done()) return;
    sleepMs(5);
  }
}

struct Parts {
  Window top = None, text = None, vbar = None, hbar = None;
  int w = 0, h = 0;
};
Parts parts(const char *cls = "QZtextview")
{
  Parts p;
  p.top = in->waitClass(cls);
  if (!p.top) return p;
  Window r, par, *kids = nullptr;
  unsigned n = 0;
  XQueryTree(in->d, p.top, &r, &par, &kids, &n);
  if (n >= 3) p.text = kids[0], p.vbar = kids[1], p.hbar = kids[2];
  if (kids) XFree(kids);
  XWindowAttributes a;
  XGetWindowAttributes(in->d, p.top, &a);
  p.w = a.width;
  p.h = a.height;
  return p;
}
Window named(Window w, std::string *title)
{
  char *name = nullptr;
  if (XFetchName(in->d, w, &name) && name) {
    *title = name;
    XFree(name);
  }
  return w;
}

// Rows of the text area (in text lines) that hold any drawn pixel.
std::vector<int> inkRows(Window text)
{
  XWindowAttributes a;
  XGetWindowAttributes(theDisp, text, &a);
  Shot s(text, a.width, a.height);
  int lh = monofinfo->ascent + monofinfo->descent;
  std::vector<int> rows;
  for (int r = 0; (r + 1) * lh <= a.height; r++) {
    bool ink = false;
    for (int y = r * lh; y < (r + 1) * lh && !ink; y++)
      for (int x = 0; x < a.width && !ink; x++) ink = s.at(x, y) != bgcolor;
    if (ink) rows.push_back(r);
  }
  return rows;
}

void click(Window w, int x, int y)
{
  in->moveTo(w, x, y);
  in->button(true);
  in->button(false);
  settle(textEvent);
}

TEST(TextX, ViewerHexAndAsciiThenClose)
{
  Step st("17-byte file");
  std::string path = writeFile("seventeen", "0123456789abcdef\n");
  TextView(path.c_str());
  settle(textEvent);
  Parts p = parts();
  ASSERT_TRUE(p.top);
  std::string title;
  named(p.top, &title);
  EXPECT_EQ(title, "File: 'seventeen'");
  EXPECT_EQ(inkRows(p.text), std::vector<int>{0});
  // Hex is the middle button of the three at the bottom right.
  click(p.top, p.w - 5 - 60 - 5 - 30, p.h - 31 + 10);
  EXPECT_EQ(inkRows(p.text), (std::vector<int>{0, 1}));
  click(p.top, p.w - 5 - 2 * 65 - 30, p.h - 31 + 10);
  EXPECT_EQ(inkRows(p.text), std::vector<int>{0});
  click(p.top, p.w - 5 - 30, p.h - 31 + 10);
  EXPECT_TRUE(in->waitUnmapped(p.top));
}

// Every line the same text with descenders: every visible row must show
// the same pixels, the last one too (none cut by the text area's edge).
TEST(TextX, LastVisibleRowIsWhole)
{
  Step st("rows of one text");
  std::string text;
  for (int i = 0; i < 200; i++) text += "gjpqy_|Qg\n";
  std::string path = writeFile("rows", text);
  TextView(path.c_str());
  settle(textEvent);
  Parts p = parts();
  ASSERT_TRUE(p.top);
  XWindowAttributes a;
  XGetWindowAttributes(theDisp, p.text, &a);
  Shot s(p.text, a.width, a.height);
  int lh = monofinfo->ascent + monofinfo->descent;
  // The ink of each band of lh pixel rows from the first inked row on.
  int top = -1;
  for (int y = 0; y < a.height && top < 0; y++)
    for (int x = 0; x < a.width && top < 0; x++)
      if (s.at(x, y) != bgcolor) top = y;
  ASSERT_GE(top, 0);
  std::vector<std::string> bands;
  for (int y0 = top; y0 < a.height; y0 += lh) {
    std::string band;
    for (int y = y0; y < y0 + lh; y++)
      for (int x = 0; x < a.width; x++) band += (y < a.height && s.at(x, y) != bgcolor) ? '#' : '.';
    if (band.find('#') != std::string::npos) bands.push_back(band);
  }
  ASSERT_GE(bands.size(), 2u);
  for (size_t i = 1; i < bands.size(); i++) EXPECT_EQ(bands[i], bands[0]) << "row " << i << " of " << bands.size();
  click(p.top, p.w - 5 - 30, p.h - 31 + 10);
  EXPECT_TRUE(in->waitUnmapped(p.top));
}

TEST(TextX, RefusedFilesOpenNothing)
{
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {fifo, dir, std::string("/dev/zero"), dir + "/missing"}) {
    Step st(path.c_str());
    Window notice = whileDriving(
        [&] {
          Window w = in->waitClass("QZconfirm");
          in->key(XK_Return);
          in->waitUnmapped(w);
        },
        [&] {
          TextView(path.c_str());
          return in->findClass("QZconfirm");
        });
    EXPECT_EQ(notice, (Window)None);  // gone once dismissed
    EXPECT_EQ(in->findClass("QZtextview"), (Window)None) << path;
  }
}

TEST(TextX, ResizeToMinimumAndDragBothBars)
{
  Step st("resize and scroll", 20);
  std::string many;
  for (int i = 0; i < 300; i++) many += "line " + std::to_string(i) + std::string(200, 'x') + "\n";
  std::string path = writeFile("many", many);
  TextView(path.c_str());
  settle(textEvent);
  Parts p = parts();
  ASSERT_TRUE(p.top);
  XSizeHints hints;
  long supplied;
  ASSERT_TRUE(XGetWMNormalHints(in->d, p.top, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  XResizeWindow(in->d, p.top, 1, 1);  // no window manager: set the minimum ourselves
  XResizeWindow(in->d, p.top, (unsigned)hints.min_width, (unsigned)hints.min_height);
  XSync(in->d, False);
  settle(textEvent);
  p = parts();
  EXPECT_EQ(p.w, hints.min_width);
  // Everything inside the window, the bars beside and under the text.
  for (Window c : {p.text, p.vbar, p.hbar}) {
    XWindowAttributes a;
    XGetWindowAttributes(in->d, c, &a);
    EXPECT_GE(a.x, 0);
    EXPECT_GE(a.y, 0);
    EXPECT_LE(a.x + a.width + 2 * a.border_width, p.w);
    EXPECT_LE(a.y + a.height + 2 * a.border_width, p.h - 31);
  }
  XWindowAttributes t, v, h;
  XGetWindowAttributes(in->d, p.text, &t);
  XGetWindowAttributes(in->d, p.vbar, &v);
  XGetWindowAttributes(in->d, p.hbar, &h);
  EXPECT_GT(v.x, t.x + t.width);
  EXPECT_GT(h.y, t.y + t.height);
  // Drag each bar's thumb from its start to its far end.
  XWindowAttributes a = t;
  auto drag = [&](Window bar, bool vert, int len) {
    std::atomic<bool> released{false};
    whileDriving(
        [&] {
          in->moveTo(bar, vert ? 10 : 30, vert ? 30 : 10);
          in->button(true);
          for (int p2 = 30; p2 <= len; p2 += 10) in->moveTo(bar, vert ? 10 : p2, vert ? p2 : 10), sleepMs(10);
          in->button(false);
          released = true;
        },
        [&] {
          pump([&] { return released.load(); });
          return 0;
        });
    settle(textEvent);
  };
  Shot before(p.text, a.width, a.height);
  drag(p.vbar, true, v.height);
  EXPECT_FALSE(inkRows(p.text).empty());
  Shot afterV(p.text, a.width, a.height);
  EXPECT_GT(diffOutside(before, afterV, {}), 0);
  drag(p.hbar, false, h.width);
  Shot afterH(p.text, a.width, a.height);
  EXPECT_GT(diffOutside(afterV, afterH, {}), 0);
  // The window manager's delete closes it.
  in->sendDelete(p.top);
  settle(textEvent);
  EXPECT_TRUE(in->waitUnmapped(p.top));
}

TEST(TextX, CommentsFollowTheirText)
{
  Step st("comments");
  std::string one = "first comment\n", three = "a\nb\nc\n";
  picComments = one.data();
  OpenCommentText();
  settle(textEvent);
  Parts p = parts();
  ASSERT_TRUE(p.top);
  EXPECT_EQ(inkRows(p.text), std::vector<int>{0});
  picComments = three.data();
  ChangeCommentText();
  settle(textEvent);
  EXPECT_EQ(inkRows(p.text), (std::vector<int>{0, 1, 2}));
  CloseCommentText();
  picComments = nullptr;
  EXPECT_TRUE(in->waitUnmapped(p.top));
  ChangeCommentText();  // closed: stays closed
  settle(textEvent);
  EXPECT_FALSE(in->viewable(p.top));
}

}  // namespace
