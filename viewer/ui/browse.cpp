// The visual browser's windows (see browse.h): up to four records, created
// on first use and then only mapped and unmapped. Each keeps its directory
// in br.path (ending in "/") and enters it (chdir) before it scans or
// touches files, so the thumbnail half and the file engine work on plain
// names. Entries own their icon images; bfList is rebuilt by scans, and a
// rescan carries the entries that are still there across unchanged.
#include "browse.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "../core/color.h"
#include "../core/ximage.h"
#include "../core/browse-files.h"
#include "../formats/registry.h"
#include "butt.h"
#include "ctrl.h"
#include "dir.h"
#include "event.h"
#include "misc.h"
#include "popup.h"
#include "scrl.h"
#include "text.h"
#include "../formats/thumbs.h"

// ---------------------------------------------------------- arithmetic

BrowLayout BrowComputeLayout(int w, int h)
{
  // The icon area sits at (5,30) and keeps 32 pixels on its right for the scroll bar, which starts
  // 6 pixels past it. Its height is what is left after one cell's worth of space, rounded down to
  // whole cells, so no partial row shows; it is never less than one cell.
  BrowLayout L{};
  L.iconX = 5;
  L.iconY = 30;
  L.iconW = std::max(1, w - 32);
  L.iconH = std::max(BR_CELLH, (h - BR_CELLH) / BR_CELLH * BR_CELLH);
  L.scrlX = L.iconW + 6;
  L.scrlY = 30;
  L.scrlLen = L.iconH;
  // cols and rows never fall below 1, so the divisions by L.cols elsewhere never divide by zero.
  L.cols = std::max(1, L.iconW / BR_CELLW);
  L.rows = std::max(1, L.iconH / BR_CELLH);
  // The menu button holds its label, "Misc. Commands": two slots of the
  // row, the command buttons right-aligned in the slots before it.
  L.menuW = 160;
  // The menu keeps at least 5 pixels from the left edge even when the window is narrower than it.
  L.menuX = std::max(5, w - 5 - L.menuW);
  L.menuY = h - 29;
  L.menuH = 19;
  // One 85-pixel slot per button, two of them taken by the menu. For w = 600: 600/85 = 7, clamped
  // to 1..BR_NCMDS it stays 7, minus 2 gives 5 buttons. At w = 150 the result is 1 - 2 = -1,
  // raised to 0, so no button shows.
  L.nbut = std::max(0, std::clamp(w / 85, 1, BR_NCMDS) - 2);
  L.butY = h - 29;
  L.butW = 80;
  L.butH = 24;
  // Buttons fill leftward from the menu, 85 pixels apart. For w = 600 the menu is at x = 435 and
  // buttons 0..4 sit at 10, 95, 180, 265 and 350. Buttons k >= nbut are parked at x = -1000, out
  // of sight, and clickFrame never tests them.
  for (int k = 0; k < BR_NCMDS; k++) L.butX[k] = k < L.nbut ? L.menuX - 85 * (L.nbut - k) : -1000;
  return L;
}

// Two presses make a double click only on the same icon (never on the background, where icon is
// -1) within BR_DCLICK_MS. lastTime 0xFFFFFFF0 and now 0x10 differ by 0x20 = 32 ms after the
// 32-bit cast, though the unsigned long values are far apart.
bool BrowDoubleClick(int lastIcon, unsigned long lastTime, int icon, unsigned long now)
{
  // Server times are 32-bit milliseconds that wrap.
  return icon >= 0 && icon == lastIcon && (uint32_t)(now - lastTime) < (uint32_t)BR_DCLICK_MS;
}

// Labels must fit 90 pixels of text, and ".." is always shown as "<parent>". A longer name is cut
// to 56 characters, then shortened one character at a time until it plus "..." fits; an empty
// remainder gives "..." alone. At 6 pixels a character, a 20-character name ends as its first 12
// characters plus "...": 15 × 6 = 90.
std::string BrowLabel(const std::string &name, int (*width)(const char *s, int n))
{
  if (name == "..") return "<parent>";
  if (width(name.data(), (int)name.size()) <= 90) return name;
  std::string s = name.substr(0, 56);
  for (;;) {
    std::string t = s + "...";
    if (s.empty() || width(t.data(), (int)t.size()) <= 90) return t;
    s.pop_back();
  }
}

namespace {
// Greedy, retrying only from the last star: the work stays within pattern
// times name steps however many stars a typed pattern holds.
bool starMatch(const char *p, const char *pe, const char *n)
{
  // star is the pattern position just after the last '*', and resume is the name position that
  // star last tried. On a mismatch the star swallows one more name character and matching restarts
  // from star. Only '*' is special; every other character, '?' included, matches itself exactly.
  // For "*.gif" against "a.gif" the star first takes nothing, '.' fails on 'a', the star takes
  // "a", and ".gif" then matches.
  const char *star = nullptr, *resume = nullptr;
  while (*n) {
    if (p < pe && *p == '*') {
      star = ++p;
      resume = n;
    } else if (p < pe && *p == *n) {
      p++, n++;
    } else if (star) {
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pe && *p == '*') p++;
  return p == pe;
}
}  // namespace

// patterns holds several patterns separated by spaces or tabs, and a name matches when any one
// does: "*.jpg *.png" selects both kinds. An empty or blank string matches nothing, and matching
// is case-sensitive.
bool BrowNameMatches(const char *patterns, const char *name)
{
  const char *p = patterns;
  while (*p) {
    while (*p == ' ' || *p == '\t') p++;
    const char *e = p;
    while (*e && *e != ' ' && *e != '\t') e++;
    if (e > p && starMatch(p, e, name)) return true;
    p = e;
  }
  return false;
}

// ---------------------------------------------------------- the windows

namespace {

// At most this many browser windows exist at once; their records live in the fixed array brw and
// are reused.
constexpr int MAXBRWIN = 4;
constexpr int NMENU = 16;
// The command codes index both butLabels (the first BR_NCMDS) and menuItems, so doCmd takes a
// button index or a menu index alike. BR_SEP is the empty menu line: it is dimmed in create and
// does nothing in doCmd.
enum {
  BR_CHDIR, BR_DELETE, BR_MKDIR, BR_RENAME, BR_RESCAN, BR_UPDATE, BR_NEWWIN, BR_GENICON, BR_SELALL,
  BR_TEXTVIEW, BR_RECURSUP, BR_QUIT, BR_CLOSE, BR_SEP, BR_HIDDEN, BR_SELFILES
};
const char *const butLabels[BR_NCMDS] = {"Change Dir", "Delete",    "New Dir",   "Rename", "ReScan",
                                         "Update",     "Open Win",  "GenIcon",   "Select All",
                                         "Text view",  "RecursUpd", "Quit qz",   "Close"};
const char *const menuItems[NMENU] = {
    "Change directory...\t^c", "Delete file(s)\t^d",   "New directory...\t^n", "Rename file...\t^r",
    "Rescan directory\t^s",    "Update icons\t^u",     "Open new window\t^w",  "Generate icon(s)\t^g",
    "Select all files\t^a",    "Text view\t^t",        "Recursive Update\t^e", "Quit qz\t^q",
    "Close window\t^c",        "",                     "Show hidden files",    "Select files...\t^f"};
// Passed as the filter to the name prompts, and checked again by validName.
const char *const badNameChars = "/ |'\"<>,";

// One browser window. br is the state shared with the thumbnail half, and its window field points
// back to this record (set in create). win is the frame and iconW the child the icons are drawn
// in.
struct BRW {
  BROWINFO br;
  int num = 0;
  Window win = None, iconW = None;
  int wide = BR_DEFW, high = BR_DEFH;
  BrowLayout L{};
  SCRL scrl{};
  BUTT but[BR_NCMDS]{};
  MBUTT cmdMB{}, dirMB{};
  std::array<const char *, NMENU> menu{};
  // dirNames holds the path and each ancestor for the directory menu, and dirPtrs points into
  // those strings. setPath rebuilds both together, since any change to dirNames leaves the
  // pointers dangling.
  std::vector<std::string> dirNames;
  std::vector<const char *> dirPtrs;
  std::string dirTitle;
  int top = 0;  // first visible row
  // lastIcon and lastTime remember the previous plain click for double-click detection; -1 means
  // no later click can pair with it.
  int lastIcon = -1;
  unsigned long lastTime = 0;
  // up means mapped and in use; hidden means unmapped by HideBrowseWindows and due to be remapped
  // by UnHideBrowseWindows. closeWin clears both.
  bool up = false, hidden = false;
};
// Slots are told apart by win: None means the slot has no window, either never made or destroyed
// by KillBrowseWindows.
BRW brw[MAXBRWIN];
// One built-in icon per kind: the kinds of file, then one per file-type
// code (its text from the format registry).
constexpr int NICONS = BF_PICTURE - 1 + RFT_END;
// Indexed by an entry's ftype: first the kinds below BF_PICTURE, then, from BF_PICTURE on, the
// file-type codes starting at 1.
Pixmap bfIcons[NICONS];
Pixmap trashPix = None;
// Drag cursors: moving, copying, and over the trash.
Cursor moveCurs, copyCurs, delCurs;

void bellv(int vol) { XBell(theDisp, vol); }

// Without font info, text is measured at 6 pixels a character, with ascent 10 and descent 3.
int textW(const char *s, int n) { return mfinfo ? XTextWidth(mfinfo, s, n) : 6 * n; }
int asc() { return mfinfo ? mfinfo->ascent : 10; }
int desc() { return mfinfo ? mfinfo->descent : 3; }

// Kinds that never get a thumbnail: directories and the special files. scanOrThrow carries an old
// entry only when it and the new one fall on the same side of this test.
bool noThumbKind(int k) { return k == BF_DIR || k == BF_CHR || k == BF_BLK || k == BF_SOCK || k == BF_FIFO; }
// Special files are never handed to the viewer's list in openEntry.
bool special(int k) { return k == BF_CHR || k == BF_BLK || k == BF_SOCK || k == BF_FIFO; }

// Valid only for a BROWINFO inside a BRW, whose window field create points at the record.
BRW *ofBr(BROWINFO *br) { return static_cast<BRW *>(br->window); }

// ---- built-in images ----

Pixmap bitmapOf(const char *const *rows, int w, int h)
{
  // X bitmap rows are padded to whole bytes, with the first pixel in the lowest bit. An 11-pixel
  // row takes bpl = 2 bytes: bits 0..7 of the first and bits 0..2 of the second. Each '#' sets its
  // bit, any other character leaves it clear, and every row must hold at least w characters.
  int bpl = (w + 7) / 8;
  std::vector<char> bits((size_t)(bpl * h), 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (rows[y][x] == '#') bits[(size_t)(y * bpl + x / 8)] |= (char)(1 << (x % 8));
  return XCreateBitmapFromData(theDisp, rootW, bits.data(), (unsigned)w, (unsigned)h);
}

const char *iconText(int k)
{
  // The static_assert ties this table to BF_PICTURE, so adding a kind without its text fails to
  // compile. Kinds from BF_PICTURE on take the format registry's text for code k - BF_PICTURE + 1,
  // so k = BF_PICTURE gives code 1.
  static const char *const kinds[] = {"", "", "exe", "chr", "blk", "sock", "pipe", "error", "?"};
  static_assert(std::size(kinds) == BF_PICTURE);
  if (k >= 0 && k < BF_PICTURE) return kinds[k];
  return FormatIconText(k - BF_PICTURE + 1);
}

void makeIcons()
{
  static const char *const trash[11] = {"....###....", "###########", ".#########.", ".#.#.#.#.#.",
                                        ".#.#.#.#.#.", ".#.#.#.#.#.", ".#.#.#.#.#.", ".#.#.#.#.#.",
                                        ".#.#.#.#.#.", ".#.#.#.#.#.", "..#######.."};
  trashPix = bitmapOf(trash, 11, 11);
  // A one-pixel depth-1 pixmap serves only to make a GC for the depth-1 icon pixmaps. An X GC
  // stays usable with any drawable of its root and depth, so the probe is freed at once.
  Pixmap probe = XCreatePixmap(theDisp, rootW, 1, 1, 1);
  if (!probe || !trashPix) FatalError("unable to create all built-in icons for glimmer");
  GC g = XCreateGC(theDisp, probe, 0, nullptr);
  XFreePixmap(theDisp, probe);
  if (mfinfo) XSetFont(theDisp, g, mfont);
  // The outlines and captions are drawn at fixed coordinates, with captions centred on x = 24, and
  // do not scale with S.
  const int S = BUILTIN_ICON_SIZE;
  for (int k = 0; k < NICONS; k++) {
    Pixmap p = XCreatePixmap(theDisp, rootW, S, S, 1);
    if (!p) FatalError("unable to create all built-in icons for glimmer");
    // On a depth-1 pixmap, 0 clears and 1 sets. Each icon starts empty and is drawn in ones, which
    // XCopyPlane later paints in the foreground.
    XSetForeground(theDisp, g, 0);
    XFillRectangle(theDisp, p, g, 0, 0, S, S);
    XSetForeground(theDisp, g, 1);
    if (k == BF_DIR) {
      XPoint tab[] = {{4, 12}, {6, 7}, {18, 7}, {20, 12}};
      XDrawLines(theDisp, p, g, tab, 4, CoordModeOrigin);
      XDrawRectangle(theDisp, p, g, 4, 12, 40, 30);
      XDrawLine(theDisp, p, g, 5, 16, 43, 16);
    } else {
      XPoint page[] = {{8, 2}, {32, 2}, {40, 10}, {40, 45}, {8, 45}, {8, 2}};
      XDrawLines(theDisp, p, g, page, 6, CoordModeOrigin);
      XPoint fold[] = {{32, 2}, {32, 10}, {40, 10}};
      XDrawLines(theDisp, p, g, fold, 3, CoordModeOrigin);
      if (k == BF_FILE) {
        for (int y = 16; y <= 38; y += 5) XDrawLine(theDisp, p, g, 13, y, 35, y);
      } else if (k == BF_ERROR) {
        XDrawLine(theDisp, p, g, 14, 18, 34, 38);
        XDrawLine(theDisp, p, g, 34, 18, 14, 38);
      } else if (k >= BF_PICTURE) {
        XPoint hill[] = {{11, 41}, {19, 31}, {24, 36}, {29, 29}, {37, 41}};
        XDrawLines(theDisp, p, g, hill, 5, CoordModeOrigin);
      }
      const char *t = iconText(k);
      int n = (int)std::strlen(t);
      // Kinds with empty text get the outline alone.
      if (n) XDrawString(theDisp, p, g, 24 - textW(t, n) / 2, 26, t, n);
    }
    bfIcons[k] = p;
  }
  XFreeGC(theDisp, g);
  // Made once with the icons, since create calls makeIcons only while trashPix is None.
  moveCurs = XCreateFontCursor(theDisp, XC_fleur);
  copyCurs = XCreateFontCursor(theDisp, XC_plus);
  delCurs = XCreateFontCursor(theDisp, XC_pirate);
  if (!moveCurs || !copyCurs || !delCurs) FatalError("unable to create glimmer cursors...");
}

// ---- geometry of entries ----

void iconSize(const BFIL &bf, int *w, int *h)
{
  // Thumbnails keep their own size. Everything else, including a thumbnail kind with no size yet,
  // uses the built-in icon size.
  if (bf.ftype == BF_HAVEIMG && bf.w > 0 && bf.h > 0) *w = bf.w, *h = bf.h;
  else *w = *h = BUILTIN_ICON_SIZE;
}

int totalRows(const BRW &b)
{
  int n = (int)b.br.bfList.size();
  // Rounds up: 25 entries in 6 columns take 5 rows, and an empty list takes 0.
  return (n + b.L.cols - 1) / b.L.cols;
}

// Entry i's icon rectangle in the icon window (row relative to top).
void iconRect(const BRW &b, int i, int *x, int *y, int *w, int *h)
{
  iconSize(b.br.bfList[(size_t)i], w, h);
  // x centres the icon in its cell. y puts the icon's bottom 64 pixels into the cell, so icons of
  // any height share one baseline, with the label at 67 below it.
  int row = i / b.L.cols - b.top, col = i % b.L.cols;
  *x = col * BR_CELLW + BR_CELLW / 2 - *w / 2;
  *y = row * BR_CELLH + 64 - *h;
}

bool visibleEntry(const BRW &b, int i)
{
  int row = i / b.L.cols;
  // Whether entry i's row lies within the rows currently scrolled into view.
  return row >= b.top && row < b.top + b.L.rows;
}

int hitIcon(const BRW &b, int mx, int my)
{
  int n = (int)b.br.bfList.size();
  // Only visible entries are tested, and the first whose icon rectangle holds the point wins. The
  // gaps between icons and the labels are not hits.
  for (int i = b.top * b.L.cols; i < n && i < (b.top + b.L.rows) * b.L.cols; i++) {
    int x, y, w, h;
    iconRect(b, i, &x, &y, &w, &h);
    if (mx >= x && mx < x + w && my >= y && my < y + h) return i;
  }
  return -1;
}

// ---- drawing ----

void trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *fmt, ...)
{
  // Off unless DEBUG; each line goes to stderr, prefixed "DBGBROW: ".
  if (!DEBUG) return;
  va_list ap;
  va_start(ap, fmt);
  std::fputs("DBGBROW: ", stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  va_end(ap);
}

void drawIcon(BRW &b, int i)
{
  // Nothing is drawn before the icon window exists or for an entry scrolled out of view, so
  // callers may pass any index.
  if (!b.iconW || i < 0 || i >= (int)b.br.bfList.size() || !visibleEntry(b, i)) return;
  BFIL &bf = b.br.bfList[(size_t)i];
  int row = i / b.L.cols - b.top, col = i % b.L.cols;
  // The whole cell is cleared first, so a smaller icon or shorter label leaves nothing of the old
  // one behind.
  XClearArea(theDisp, b.iconW, col * BR_CELLW, row * BR_CELLH, BR_CELLW, BR_CELLH, False);
  int x, y, w, h;
  iconRect(b, i, &x, &y, &w, &h);
  // A selected entry swaps foreground and background, so built-in icons and labels show inverted.
  unsigned long fg = bf.lit ? bgcolor : fgcolor, bg = bf.lit ? fgcolor : bgcolor;
  XSetFunction(theDisp, theGC, GXcopy);
  if (bf.ftype == BF_HAVEIMG && bf.ximage) {
    // A selected thumbnail is not inverted; a solid frame 3 pixels wide is drawn behind it
    // instead.
    if (bf.lit) {
      XSetForeground(theDisp, theGC, fgcolor);
      XFillRectangle(theDisp, b.iconW, theGC, x - 3, y - 3, (unsigned)w + 6, (unsigned)h + 6);
    }
    XPutImage(theDisp, b.iconW, theGC, bf.ximage, 0, 0, x, y, (unsigned)w, (unsigned)h);
  } else if (bf.ftype >= 0 && bf.ftype < NICONS && bfIcons[bf.ftype]) {
    XSetForeground(theDisp, theGC, fg);
    XSetBackground(theDisp, theGC, bg);
    XCopyPlane(theDisp, bfIcons[bf.ftype], b.iconW, theGC, 0, 0, (unsigned)w, (unsigned)h, x, y, 1);
  } else {
    XSetForeground(theDisp, theGC, fgcolor);
    XDrawRectangle(theDisp, b.iconW, theGC, x, y, (unsigned)w - 1, (unsigned)h - 1);
  }
  std::string label = BrowLabel(bf.name, textW);
  int lw = textW(label.data(), (int)label.size());
  // The label box is centred on x = 46 in the cell, with 2 pixels of padding each side. It is
  // filled in the background colour first, so it hides anything under it.
  int lx = col * BR_CELLW + 46 - lw / 2, ly = row * BR_CELLH + 67;
  XSetForeground(theDisp, theGC, bg);
  XFillRectangle(theDisp, b.iconW, theGC, lx, ly, (unsigned)lw + 4, (unsigned)(asc() + desc() + 2));
  XSetForeground(theDisp, theGC, fg);
  XSetFont(theDisp, theGC, mfont);
  XDrawString(theDisp, b.iconW, theGC, lx + 2, ly + 1 + asc(), label.data(), (int)label.size());
}

void drawIcons(BRW &b)
{
  if (!b.iconW) return;
  // Clears the whole icon window, then draws only the rows in view.
  XClearWindow(theDisp, b.iconW);
  int n = (int)b.br.bfList.size();
  for (int i = b.top * b.L.cols; i < n && i < (b.top + b.L.rows) * b.L.cols; i++) drawIcon(b, i);
  // In DEBUG the XSync makes the trace line follow the drawing the server has really done.
  if (DEBUG) {
    XSync(theDisp, False);
    trace("drawn %d top %d", b.num, b.top);
  }
}

int fileCount(const BRW &b)
{
  // The ".." entry is not counted as a file.
  int n = 0;
  for (const BFIL &bf : b.br.bfList)
    if (bf.name != "..") n++;
  return n;
}

void drawStatus(BRW &b)
{
  if (!b.win) return;
  // The status line fills the strip between the bottom of the icon area and the buttons, with the
  // text centred vertically in it.
  int y0 = b.L.iconY + b.L.iconH + 2, y1 = b.L.butY - 2;
  XSetForeground(theDisp, theGC, bgcolor);
  XFillRectangle(theDisp, b.win, theGC, 0, y0, (unsigned)b.wide, (unsigned)std::max(1, y1 - y0));
  XSetForeground(theDisp, theGC, fgcolor);
  XSetFont(theDisp, theGC, mfont);
  const std::string &s = b.br.status;
  XDrawString(theDisp, b.win, theGC, 5, (y0 + y1 + asc() - desc()) / 2, s.data(), (int)s.size());
}

void drawCount(BRW &b)
{
  char txt[64];
  int n = fileCount(b);
  if (n == 1) std::snprintf(txt, sizeof txt, "1 file");
  else std::snprintf(txt, sizeof txt, "%d files", n);
  int w = textW(txt, (int)std::strlen(txt)) + 7, h = asc() + desc() + 6;
  XSetForeground(theDisp, theGC, bgcolor);
  // The fill covers 160 pixels, wider than the box, so a shorter count leaves no trace of a longer
  // one.
  XFillRectangle(theDisp, b.win, theGC, 30, 5, 160, (unsigned)h);
  Draw3dRect(b.win, 30, 5, (unsigned)w, (unsigned)h, 0, 1, hicol, locol, bgcolor);
  XSetForeground(theDisp, theGC, fgcolor);
  XDrawString(theDisp, b.win, theGC, 34, 8 + asc(), txt, (int)std::strlen(txt));
}

void drawTrash(BRW &b)
{
  // The trash box at (5,5), 20 pixels square, is the same square dropTarget tests for drops on the
  // trash. The 11-pixel bitmap sits at (10,10), near its centre.
  Draw3dRect(b.win, 5, 5, 20, 20, 0, 1, hicol, locol, bgcolor);
  XSetForeground(theDisp, theGC, fgcolor);
  XSetBackground(theDisp, theGC, bgcolor);
  XCopyPlane(theDisp, trashPix, b.win, theGC, 0, 0, 11, 11, 10, 10, 1);
}

void drawFrame(BRW &b)
{
  if (!b.win) return;
  drawTrash(b);
  drawCount(b);
  MBRedraw(&b.dirMB);
  MBRedraw(&b.cmdMB);
  for (int k = 0; k < b.L.nbut; k++) BTRedraw(&b.but[k]);
  drawStatus(b);
}

// ---- the thumbnail half's hooks ----

void showStatusHook(BROWINFO *br, const char *text)
{
  // Called through br.showStatus. The flush sends the drawing to the server at once rather than at
  // the next event wait.
  trace("status %d [%s] %s", ofBr(br)->num, br->path.c_str(), text);
  drawStatus(*ofBr(br));
  XFlush(theDisp);
}

void waitHook(BROWINFO *br)
{
  WaitCursor();
  (void)br;
}

// The pixels of the 256 icon colours: the browser palette, except on
// TrueColor and DirectColor, where every 3-3-2 colour has its exact pixel
// for the asking (the palette there is the picture's cube, which would
// show thumbnails in fewer colours than they hold).
const unsigned long *iconPixels()
{
  // Made once, on the first call on such a visual. Bits 7-5 of c are red, 4-2 green and 1-0 blue;
  // each is scaled to 0..255, then ×257 to the 16-bit range (255 becomes 65535). For c = 182: red
  // 5 → 182, green 5 → 182, blue 2 → 170, giving 46774, 46774 and 43690.
  static unsigned long exact[256];
  static bool made;
  int cls = theVisual ? theVisual->c_class : PseudoColor;
  if (cls != TrueColor && cls != DirectColor) return browcols;
  if (!made) {
    for (int c = 0; c < 256; c++) {
      XColor x{};
      x.red = (unsigned short)(((c >> 5) * 255 / 7) * 257);
      x.green = (unsigned short)((((c >> 2) & 7) * 255 / 7) * 257);
      x.blue = (unsigned short)((c & 3) * 85 * 257);
      x.flags = DoRed | DoGreen | DoBlue;
      qzAllocColor(theDisp, theCmap, &x);
      exact[c] = x.pixel;
    }
    made = true;
  }
  return exact;
}

void iconHook(BROWINFO *br, int i, int what)
{
  BRW &b = *ofBr(br);
  // make drops any old X image before building one from the 8-bit thumbnail pixels, so it also
  // recolours. An entry without pixels ends with no image.
  auto make = [&](BFIL &bf) {
    if (bf.ximage) qzDestroyImage(bf.ximage), bf.ximage = nullptr;
    if (bf.ftype == BF_HAVEIMG && !bf.pimage.empty())
      bf.ximage = Pic8ToXImage(bf.pimage.data(), bf.w, bf.h, iconPixels(), browR, browG, browB);
  };
  // A negative index addresses the whole window, and only for drawing.
  if (i < 0) {
    if (what == ICON_DRAW) drawIcons(b);
    return;
  }
  if (i >= (int)br->bfList.size()) return;
  BFIL &bf = br->bfList[(size_t)i];
  switch (what) {
    case ICON_FREE:
      // The pointer is nulled so a later make or draw never uses the freed image.
      if (bf.ximage) qzDestroyImage(bf.ximage);
      bf.ximage = nullptr;
      break;
    case ICON_MAKE: make(bf); break;
    case ICON_ERASE:
      // Scrolls so the entry's row becomes the last row in view. With 6 columns and 4 rows, entry
      // 40 (row 6) gives top = 6 - 4 + 1 = 3.
      if (!visibleEntry(b, i)) {
        b.top = std::max(0, i / b.L.cols - b.L.rows + 1);
        SCSetVal(&b.scrl, b.top);
      }
      break;
    case ICON_DRAW:
      // The X image is built on first draw when the thumbnail has none yet.
      if (bf.ftype == BF_HAVEIMG && !bf.ximage) make(bf);
      drawIcon(b, i);
      XFlush(theDisp);
      break;
  }
}

// ---- scanning ----

void setRange(BRW &b)
{
  // The largest first row leaves a full screen of rows below it: 30 rows with 8 in view give
  // 0..22. top is clamped into that range, which matters after a rescan shortens the list or a
  // resize adds rows.
  int mx = std::max(0, totalRows(b) - b.L.rows);
  b.top = std::clamp(b.top, 0, mx);
  SCSetRange(&b.scrl, 0, mx, b.top, b.L.rows);
}

void setPath(BRW &b, const std::string &path)
{
  b.br.path = path;
  // br.path always ends in "/", so entry names can be appended to it directly.
  if (b.br.path.empty() || b.br.path.back() != '/') b.br.path += '/';
  b.dirNames.clear();
  std::string p = b.br.path;
  // Collects the path and each ancestor, longest first: "/home/a/b/" gives "/home/a/b/",
  // "/home/a/", "/home/", "/". Searching from size-2 skips the trailing slash.
  while (!p.empty()) {
    b.dirNames.push_back(p);
    if (p == "/") break;
    size_t s = p.find_last_of('/', p.size() - 2);
    p = s == std::string::npos ? "" : p.substr(0, s + 1);
  }
  // Capped at MAXMBLEN menu lines, dropping the shortest ancestors, nearest "/".
  if (b.dirNames.size() > (size_t)MAXMBLEN) b.dirNames.resize(MAXMBLEN);
  b.dirPtrs.clear();
  for (auto &s : b.dirNames) b.dirPtrs.push_back(s.c_str());
  // The title is the last component: "/home/a/b/" gives "b", and "/" stays "/".
  std::string last = b.br.path == "/" ? "/" : b.br.path.substr(0, b.br.path.size() - 1);
  last = last.substr(last.find_last_of('/') + 1);
  b.dirTitle = last.empty() ? "/" : last;
  // The menu reads these through pointers into this record, so they stay valid until the next
  // setPath.
  b.dirMB.list = b.dirPtrs.data();
  b.dirMB.nlist = (int)b.dirPtrs.size();
  b.dirMB.title = b.dirTitle.c_str();
  trace("cwd %d %s", b.num, b.br.path.c_str());
}

bool enterDir(BRW &b)
{
  // File operations use plain names relative to the process's current directory, which all windows
  // share. Each window therefore re-enters its own directory before touching files.
  if (chdir(b.br.path.c_str()) == 0) return true;
  BrowStatus(&b.br, "Unable to cd to '%s'", b.br.path.c_str());
  return false;
}

void describeSelection(BRW &b);

void listTrace(BRW &b, long ms)
{
  if (!DEBUG) return;
  trace("scan %d %s %d entries (%ld ms)", b.num, b.br.path.c_str(), (int)b.br.bfList.size(), ms);
  for (size_t i = 0; i < b.br.bfList.size(); i++)
    trace("entry %d %d %s", b.num, b.br.bfList[i].ftype, b.br.bfList[i].name.c_str());
}

void scanOrThrow(BRW &b, bool keep)
{
  // The monotonic clock times the scan for the debug trace only.
  timespec t0;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  WaitCursor();
  // When the directory can't be entered, the old list and display stay as they were; enterDir has
  // put the reason on the status line.
  if (!enterDir(b)) return;
  std::vector<BFIL> listed;
  // A failed listing empties the window, first freeing every entry's X image through the icon
  // hook.
  if (ListDir(&b.br, &listed) != 0) {
    for (size_t i = 0; i < b.br.bfList.size(); i++) iconHook(&b.br, (int)i, ICON_FREE);
    b.br.bfList.clear();
    setRange(b);
    drawIcons(b);
    drawFrame(b);
    return;
  }
  // Old entries are indexed by name only for a rescan. A fresh scan matches nothing, so every
  // entry is scanned.
  std::vector<BFIL> old = std::move(b.br.bfList);
  std::map<std::string, size_t> where;
  if (keep)
    for (size_t j = 0; j < old.size(); j++) where[old[j].name] = j;
  b.br.bfList = std::move(listed);
  std::vector<std::string> appeared;
  int n = (int)b.br.bfList.size();
  for (int i = 0; i < n; i++) {
    BFIL &bf = b.br.bfList[(size_t)i];
    auto it = where.find(bf.name);
    // An entry is carried whole, with its icon, type and selection and without a new scan, only
    // when neither old nor new is a directory and both fall on the same side of noThumbKind. A
    // file that became a directory, or a socket that became a picture, is scanned afresh.
    if (it != where.end() && old[it->second].ftype != BF_DIR && bf.ftype != BF_DIR &&
        !noThumbKind(bf.ftype) == !noThumbKind(old[it->second].ftype)) {
      bf = std::move(old[it->second]);
      // The carried X image now belongs to the new entry; nulling it in the old one keeps the
      // cleanup below from destroying it.
      old[it->second].ximage = nullptr;
      where.erase(it);
      continue;
    }
    // An entry of the same type that is not carried keeps only its selection. Directories, ".."
    // included, always come here and are scanned again.
    if (it != where.end() && old[it->second].ftype == bf.ftype) {
      bf.lit = old[it->second].lit;
      where.erase(it);
    } else if (keep) {
      appeared.push_back(bf.name);
    }
    // Every 100 entries the wait cursor and a progress line are renewed, e.g. "Processed 200 out
    // of 950...".
    if (i && i % 100 == 0) {
      WaitCursor();
      BrowStatus(&b.br, "Processed %d out of %d...", i, n);
    }
    scanFile(&b.br, &bf);
  }
  // Names left in where are entries that have gone. Their images, and those of old entries that
  // were scanned again rather than carried, are destroyed here.
  for (auto &[name, j] : where)
    if (old[j].ximage) qzDestroyImage(old[j].ximage), old[j].ximage = nullptr;
  for (BFIL &bf : old)
    if (bf.ximage) qzDestroyImage(bf.ximage);
  if (keep && DEBUG) {
    std::string gone;
    for (auto &[name, j] : where) gone += name + " ";
    std::fprintf(stderr, "%d files seem to have gone away:  %s\n", (int)where.size(), gone.c_str());
    std::string app;
    for (auto &s : appeared) app += s + " ";
    std::fprintf(stderr, "%d files seem to have appeared:  %s\n", (int)appeared.size(), app.c_str());
  }
  // A fresh scan shows the list from the top; a rescan keeps the scroll position, clamped by
  // setRange.
  if (!keep) b.top = 0;
  setRange(b);
  timespec t1;
  clock_gettime(CLOCK_MONOTONIC, &t1);
  listTrace(b, (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000);
  // The status is cleared, then rebuilt from whatever selection a rescan kept.
  b.br.status.clear();
  describeSelection(b);
  drawIcons(b);
  drawFrame(b);
}

// Scans the directory afresh (keep: a rescan, keeping what is still there
// with its selection and icon, and the scroll position).
void scan(BRW &b, bool keep)
{
  // An allocation failure anywhere in the scan ends the program through FatalError.
  try {
    scanOrThrow(b, keep);
  } catch (const std::bad_alloc &) {
    FatalError("can't create bfList! (malloc failed)\n");
  }
}

// Every browser showing directory dir (ending in "/") rescans.
void rescanShowing(const std::string &dir, BRW *except)
{
  // Only mapped windows rescan, and except skips the caller, which rescans itself. Paths are
  // compared as strings, so the same directory spelled differently is not matched.
  for (BRW &o : brw)
    if (&o != except && o.win && o.up && o.br.path == dir) scan(o, true);
}

void notifyDir(const std::string &dir, bool created)
{
  // The DIR calls are given a file name inside dir, made by appending a name to it, rather than
  // the directory itself.
  std::string bozo = dir + "bozo";
  if (created) DIRCreatedFile(bozo.c_str());
  else DIRDeletedFile(bozo.c_str());
}

// ---- selection ----

int numLit(const BRW &b)
{
  int n = 0;
  // Any nonzero lit counts as selected.
  for (const BFIL &bf : b.br.bfList) n += bf.lit != 0;
  return n;
}

int firstLit(const BRW &b)
{
  for (size_t i = 0; i < b.br.bfList.size(); i++)
    if (b.br.bfList[i].lit) return (int)i;
  return -1;
}

void describeSelection(BRW &b)
{
  int n = numLit(b);
  if (DEBUG) {
    std::string names;
    for (const BFIL &bf : b.br.bfList)
      if (bf.lit) names += " " + bf.name;
    trace("selected %d %d:%s", b.num, n, names.c_str());
  }
  // For several entries the status gives a count. For one, it gives the entry's image information
  // if it has any, else its size from lstat (a symbolic link's own size); a name that can't be
  // stat'ed shows alone. For none, the status is left as it is.
  if (n > 1) {
    BrowStatus(&b.br, "%d file%s selected", n, n == 1 ? "" : "s");
  } else if (n == 1) {
    const BFIL &bf = b.br.bfList[(size_t)firstLit(b)];
    struct stat st;
    if (!bf.imginfo.empty()) BrowStatus(&b.br, "%s:  %s", bf.name.c_str(), bf.imginfo.c_str());
    else if (chdir(b.br.path.c_str()) == 0 && lstat(bf.name.c_str(), &st) == 0)
      BrowStatus(&b.br, "%s:  %ld bytes", bf.name.c_str(), (long)st.st_size);
    else BrowStatus(&b.br, "%s", bf.name.c_str());
  }
}

void setLit(BRW &b, int i, int lit)
{
  BFIL &bf = b.br.bfList[(size_t)i];
  // Only a real change redraws, so clearing a large selection repaints just the icons that were
  // lit.
  if (bf.lit == lit) return;
  bf.lit = lit;
  drawIcon(b, i);
}

void clearLit(BRW &b, int except = -1)
{
  // except keeps that entry as it is, so an already lit icon that is being selected does not flash
  // off and on.
  for (int i = 0; i < (int)b.br.bfList.size(); i++)
    if (i != except) setLit(b, i, 0);
}

void scrollTo(BRW &b, int i)
{
  // An entry above the view comes in as the top row, and one below as the bottom row; an entry
  // already in view does not scroll.
  if (i < 0 || visibleEntry(b, i)) return;
  int row = i / b.L.cols;
  b.top = row < b.top ? row : row - b.L.rows + 1;
  SCSetVal(&b.scrl, b.top);
}

void selectOnly(BRW &b, int i)
{
  // A negative index clears the selection and stops there.
  clearLit(b, i);
  if (i < 0) return;
  scrollTo(b, i);
  setLit(b, i, 1);
  describeSelection(b);
}

// ---- opening ----

std::string fullName(const BRW &b, int i) { return b.br.path + b.br.bfList[(size_t)i].name; }

bool sameFile(const std::string &a, const std::string &bpath)
{
  // Equal strings settle it without touching the file system. Otherwise both must exist, and stat,
  // which follows symbolic links, must give the same device and inode, so a link and its target
  // count as one file.
  if (a == bpath) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(bpath.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string listPath(int k)
{
  std::string n = namelist[k];
  // Relative names in the viewer's list are taken against initdir.
  if (!n.empty() && n[0] != '/') n = std::string(initdir) + "/" + n;
  return n;
}

int inCtrlList(const std::string &full)
{
  // Exact string matches across the whole list are tried before the stat comparison. An entry with
  // the same spelling therefore wins over an earlier one that reaches the same file another way.
  for (int k = 0; k < numnames; k++)
    if (listPath(k) == full) return k;
  for (int k = 0; k < numnames; k++)
    if (sameFile(listPath(k), full)) return k;
  return -1;
}

void changeDir(BRW &b, const std::string &to)
{
  // Entering this window's directory first makes a relative target, such as an entry's name or
  // "..", resolve from here. getcwd then gives the real absolute path, so from "/a/b/" the target
  // ".." yields "/a".
  if (!enterDir(b)) return;
  char real[PATH_MAX];
  if (chdir(to.c_str()) != 0 || !getcwd(real, sizeof real)) {
    std::fprintf(stderr, "Unable to cd to '%s'\n", to.c_str());
    BrowStatus(&b.br, "Unable to cd to '%s'", to.c_str());
    bellv(50);
    return;
  }
  setPath(b, real);
  scan(b, false);
}

// Opens entry i: a directory is entered; anything else goes to the viewer
// through the request codes. 1 when a code was set.
int openEntry(BRW &b, int i, int *retval)
{
  // A directory is entered and no code is set (0). For anything else, this entry and every other
  // selected entry that is neither a directory nor special are appended to the viewer's list when
  // not already in it; double-clicking one of three selected pictures adds all three.
  if (i < 0 || i >= (int)b.br.bfList.size()) return 0;
  BFIL &bf = b.br.bfList[(size_t)i];
  if (bf.ftype == BF_DIR) {
    changeDir(b, bf.name);
    return 0;
  }
  std::string full = fullName(b, i);
  bool added = false;
  if (!special(bf.ftype)) {
    auto add = [&](int k) {
      std::string f = fullName(b, k);
      if (inCtrlList(f) < 0) AddFNameToCtrlList(nullptr, f.c_str()), added = true;
    };
    add(i);
    for (int k = 0; k < (int)b.br.bfList.size(); k++) {
      const BFIL &o = b.br.bfList[(size_t)k];
      if (k != i && o.lit && o.ftype != BF_DIR && !special(o.ftype)) add(k);
    }
  }
  // The opened entry becomes the only selection.
  clearLit(b, i);
  setLit(b, i, 1);
  // The control window's list and file count are refreshed only when names were added and that
  // window exists.
  if (added && ctrlW) {
    LSChangeData(&nList, namelist, numnames);
    DrawCtrlNumFiles();
  }
  // An entry found in the list is selected there and shown through RC_BROWSE. One that is not,
  // such as a special file, is loaded by name through RC_DIRLOAD.
  int k = inCtrlList(full);
  if (k >= 0) {
    nList.selected = k;
    *retval = RC_BROWSE;
  } else {
    SetDirFName(full.c_str());
    *retval = RC_DIRLOAD;
  }
  trace("open %d %s", b.num, full.c_str());
  return 1;
}

// ---- pop-ups ----

// Every question and notice goes through these two, traced for the tests.
int ask(const char *text, const char **labels, int n)
{
  trace("popup %s", text);
  int r = PopUp(text, labels, n);
  trace("answer %d", r);
  return r;
}
void notice(const char *text, const char *button)
{
  trace("popup %s", text);
  ErrPopUp(text, button);
  trace("answer 0");
}
int prompt(const char *text, const char **labels, int n, char *buf, int len, const char *filter, int allow)
{
  trace("popup %s", text);
  int r = GetStrPopUp(text, labels, n, buf, len, filter, allow);
  trace("answer %d", r);
  return r;
}

std::string nameList(const BRW &b, bool dirs, int *count)
{
  std::string s;
  *count = 0;
  for (const BFIL &bf : b.br.bfList) {
    // dirs picks the selected directories, otherwise the selected non-directories. Each name is
    // followed by one space, and *count gets how many there are.
    if (!bf.lit || (bf.ftype == BF_DIR) != dirs) continue;
    (*count)++;
    s += bf.name + " ";
  }
  return s;
}

bool confirm(const char *head, const std::string &names)
{
  std::string t = head + names;
  // Long texts are cut to 256 characters: 253 plus "...". Only the first button, Ok, confirms.
  if (t.size() > 256) t = t.substr(0, 253) + "...";
  const char *labels[] = {"\nOk", "\033Cancel"};
  return ask(t.c_str(), labels, 2) == 0;
}

// A name must be non-empty and contain none of badNameChars; this rechecks the prompt's filter.
bool validName(const char *s) { return *s && !std::strpbrk(s, badNameChars); }

// ---- commands ----

void deleteCmd(BRW &b)
{
  // With nothing selected, only the bell sounds.
  if (!numLit(b)) return bellv(0);
  // ".." is tested only at index 0. It is deselected with a notice, and the command goes on with
  // whatever else is selected.
  if (!b.br.bfList.empty() && b.br.bfList[0].name == ".." && b.br.bfList[0].lit) {
    setLit(b, 0, 0);
    char t[256];
    std::snprintf(t, sizeof t, "Sorry, but you can't delete the parent directory, %s", "for semi-obvious reasons.");
    notice(t, "\nRight.");
    if (!numLit(b)) return;
  }
  int nf, nd;
  std::string files = nameList(b, false, &nf), dirs = nameList(b, true, &nd);
  char head[64];
  bool doFiles = false, doDirs = false;
  // Files and directories are confirmed separately, so either kind may be declined alone.
  if (nf) {
    std::snprintf(head, sizeof head, "Delete file%s:  ", nf == 1 ? "" : "s");
    doFiles = confirm(head, files);
  }
  if (nd) {
    std::snprintf(head, sizeof head, "Recursively delete director%s:  ", nd == 1 ? "y" : "ies");
    doDirs = confirm(head, dirs);
  }
  if (!doFiles && !doDirs) return;
  // Names are plain, so this window's directory is entered before deleting.
  if (!enterDir(b)) return;
  int first = -1, failed = 0;
  std::string reason;  // the first failure's text
  // The first hook keeps the first failure's text and shows each failure as it happens; the second
  // keeps the wait cursor up.
  FileOpHooks h{[&](const std::string &t) {
                  if (reason.empty()) reason = t;
                  BrowStatus(&b.br, "%s", t.c_str());
                },
                [] { WaitCursor(); }};
  for (int i = 0; i < (int)b.br.bfList.size(); i++) {
    BFIL &bf = b.br.bfList[(size_t)i];
    if (!bf.lit || !((bf.ftype == BF_DIR) ? doDirs : doFiles)) continue;
    // first, the lowest index to be deleted, places the selection after the rescan: the entry now
    // at that index, or the last one when the list has become shorter.
    if (first < 0) first = i;
    if (FopDelete(bf.name, h) != FOP_OK) {
      failed++;
      continue;
    }
    // Only a successful delete drops the file's thumbnail.
    ThumbDelete("", bf.name);
  }
  // The rescan keeps the selection on entries that failed to go; clearLit then clears them before
  // one entry is selected.
  scan(b, true);
  clearLit(b);
  if (first >= 0 && !b.br.bfList.empty()) selectOnly(b, std::min(first, (int)b.br.bfList.size() - 1));
  rescanShowing(b.br.path, &b);
  notifyDir(b.br.path, false);
  // Selecting describes the entry: the failure is told after it, on the
  // status line and in a notice, as a failed rename is.
  if (failed) {
    BrowStatus(&b.br, "%s", reason.c_str());
    notice(reason.c_str(), "\nSo what!");
  }
}

void mkdirCmd(BRW &b)
{
  char name[256] = "";
  const char *labels[] = {"\nOk", "\033Cancel"};
  // The buffer starts empty, and any answer but the first button cancels.
  if (prompt("Enter name for new directory:", labels, 2, name, sizeof name, badNameChars, 0) != 0) return;
  if (!validName(name) || !enterDir(b)) return;
  char t[512];
  struct stat st;
  // lstat also catches a dangling symbolic link of that name, which a test that follows the link
  // would miss.
  if (lstat(name, &st) == 0) {
    std::snprintf(t, sizeof t, "Sorry, a file or directory named '%s' already exists.", name);
    notice(t, "\nZoinks!");
    return;
  }
  // The process umask further restricts 0777.
  if (mkdir(name, 0777) != 0) {
    std::snprintf(t, sizeof t, "Error creating directory '%s':  %s", name, std::strerror(errno));
    notice(t, "\nEat me!");
    return;
  }
  // This window and the others showing the directory rescan, and the directory code is told a file
  // appeared.
  scan(b, true);
  rescanShowing(b.br.path, &b);
  notifyDir(b.br.path, true);
}

void renameCmd(BRW &b)
{
  // Exactly one entry must be selected; otherwise only the bell sounds.
  if (numLit(b) != 1) return bellv(0);
  int i = firstLit(b);
  BFIL &bf = b.br.bfList[(size_t)i];
  char t[PATH_MAX + 256];
  if (bf.name == "..") {
    std::snprintf(t, sizeof t, "Sorry, you can't rename the parent directory, %s", "for semi-obvious reasons.");
    notice(t, "\nRight.");
    return;
  }
  char name[256];
  // The prompt starts with the current name, cut to 255 characters if longer.
  std::snprintf(name, sizeof name, "%s", bf.name.c_str());
  std::snprintf(t, sizeof t, "Enter a new name for the %s '%s':", bf.ftype == BF_DIR ? "directory" : "file",
                bf.name.c_str());
  const char *labels[] = {"\nOk", "\033Cancel"};
  if (prompt(t, labels, 2, name, sizeof name, badNameChars, 0) != 0) return;
  // An unchanged name or a cancelled prompt does nothing.
  if (bf.name == name || !validName(name) || !enterDir(b)) return;
  struct stat st;
  if (lstat(name, &st) == 0) {
    std::snprintf(t, sizeof t, "Sorry, a file or directory named '%s' already exists.", name);
    notice(t, "\nOh!");
    return;
  }
  // RENAME_NOREPLACE refuses to replace a name that appeared since the check above. Only where the
  // kernel or file system lacks it (EINVAL or ENOSYS) does a plain rename follow. The message
  // shows errno from whichever call failed last.
  if (renameat2(AT_FDCWD, bf.name.c_str(), AT_FDCWD, name, RENAME_NOREPLACE) != 0 &&
      ((errno != EINVAL && errno != ENOSYS) || rename(bf.name.c_str(), name) != 0)) {
    std::snprintf(t, sizeof t, "Error renaming '%s' to '%s':  %s", bf.name.c_str(), name, std::strerror(errno));
    notice(t, "\nSo what!");
    return;
  }
  // The thumbnail follows the file to its new name.
  ThumbCarry("", bf.name, "", name, true);
  // Renaming the entry before the rescan lets the rescan find it under its new name, so it keeps
  // its icon and selection; a directory keeps only its selection.
  bf.name = name;
  scan(b, true);
  // The renamed entry is then made the only selection.
  for (int k = 0; k < (int)b.br.bfList.size(); k++)
    if (b.br.bfList[(size_t)k].name == name) selectOnly(b, k);
  rescanShowing(b.br.path, &b);
  notifyDir(b.br.path, true);
}

void selectFilesCmd(BRW &b)
{
  // Being static, the last pattern is offered again next time.
  static char pat[256] = "";
  const char *labels[] = {"\nOk", "\033Cancel"};
  if (prompt("Select file name(s).  Wildcard '*' is allowed.  Previously selected files will remain selected.",
                  labels, 2, pat, sizeof pat, "", 0) != 0)
    return;
  // Matches are added to the selection, and nothing is deselected.
  for (int i = 0; i < (int)b.br.bfList.size(); i++)
    if (BrowNameMatches(pat, b.br.bfList[(size_t)i].name.c_str())) setLit(b, i, 1);
  describeSelection(b);
}

void selectAll(BRW &b)
{
  // Every entry is selected except a ".." at index 0.
  for (int i = 0; i < (int)b.br.bfList.size(); i++) setLit(b, i, !(i == 0 && b.br.bfList[0].name == ".."));
  describeSelection(b);
}

void genIconsCmd(BRW &b)
{
  if (!enterDir(b)) return;
  // n counts the selected entries for the progress meter, and done counts those handled so far.
  int n = numLit(b), done = 0;
  for (int i = 0; i < (int)b.br.bfList.size(); i++) {
    if (!b.br.bfList[(size_t)i].lit) continue;
    ProgressMeter(0, n, done++, "Generating icons...");
    // ERASE scrolls the entry into view before its icon is built; DRAW then builds its X image and
    // draws it.
    iconHook(&b.br, i, ICON_ERASE);
    genIcon(&b.br, &b.br.bfList[(size_t)i]);
    iconHook(&b.br, i, ICON_DRAW);
  }
  // The last call shows the meter complete; with nothing selected, no meter is shown.
  if (n) ProgressMeter(0, n, n, "Generating icons...");
  drawIcons(b);
}

void chdirCmd(BRW &b)
{
  char buf[PATH_MAX] = "";
  const char *labels[] = {"\nOk", "\033Cancel"};
  // Cancel or an empty answer does nothing.
  if (prompt("Change to directory:", labels, 2, buf, sizeof buf, "", 0) != 0 || !buf[0]) return;
  std::string to = buf;
  // "~" and "~user" are expanded. "~/pics" becomes $HOME + "/pics", or the current user's home
  // from the password entry when HOME is unset; "~user/x" becomes that user's home + "/x". Other
  // paths, relative ones included, go to changeDir unchanged.
  if (to[0] == '~') {
    size_t s = to.find('/');
    std::string user = to.substr(1, s == std::string::npos ? std::string::npos : s - 1);
    std::string rest = s == std::string::npos ? "" : to.substr(s);
    const char *home = nullptr;
    if (user.empty()) {
      home = std::getenv("HOME");
      if (!home)
        if (passwd *pw = getpwuid(getuid())) home = pw->pw_dir;
    } else if (passwd *pw = getpwnam(user.c_str())) {
      home = pw->pw_dir;
    }
    if (!home) {
      std::fprintf(stderr, "Unable to expand '%s' (unknown uid)\n", buf);
      BrowStatus(&b.br, "Unable to expand '%s' (unknown uid)", buf);
      bellv(50);
      return;
    }
    to = home + rest;
  }
  changeDir(b, to);
}

void recursiveCmd(BRW &b)
{
  const char *labels[] = {"\nOk", "\033Cancel"};
  if (ask("Recursive Update:  This could take *quite* a while.\nAre you sure?", labels, 2) != 0) return;
  if (!enterDir(b)) return;
  b.top = 0;
  // failures is a running total in br, so the difference is this run's count.
  int failedBefore = b.br.failures;
  recursiveUpdate(&b.br);
  int failed = b.br.failures - failedBefore;
  // All icons are freed and the scan is fresh rather than a rescan, so no old X image is carried
  // and every entry is rebuilt from what the update left.
  for (size_t i = 0; i < b.br.bfList.size(); i++) iconHook(&b.br, (int)i, ICON_FREE);
  scan(b, false);
  // Set after the scan, because the scan clears the status line.
  if (failed) BrowStatus(&b.br, "Recursive update finished.  %d failed:  %s", failed, b.br.lastError.c_str());
  else BrowStatus(&b.br, "Recursive update finished.");
}

void closeWin(BRW &b)
{
  if (!b.win) return;
  // The window is only unmapped; the slot keeps its X windows, and openWindow reuses it. Clearing
  // hidden keeps UnHideBrowseWindows from remapping it.
  XUnmapWindow(theDisp, b.win);
  XFlush(theDisp);
  b.up = b.hidden = false;
}

int openWindow(const std::string &path);

void doCmd(BRW &b, int cmdNum, int *retval, int *done)
{
  (void)retval;
  (void)done;
  // cmdNum comes from a button or a menu line, and both follow the enum's order.
  switch (cmdNum) {
    case BR_CHDIR: chdirCmd(b); break;
    case BR_DELETE: deleteCmd(b); break;
    case BR_MKDIR: mkdirCmd(b); break;
    case BR_RENAME: renameCmd(b); break;
    case BR_RESCAN: scan(b, true); break;
    case BR_UPDATE:
      // The rescan comes first so that updateIcons works on the current list.
      scan(b, true);
      if (enterDir(b)) updateIcons(&b.br);
      break;
    case BR_NEWWIN: openWindow(b.br.path); break;
    case BR_GENICON: genIconsCmd(b); break;
    case BR_SELALL: selectAll(b); break;
    case BR_TEXTVIEW: {
      // Shows the first selected entry as text; with none selected, the bell sounds.
      int i = firstLit(b);
      if (i < 0) return bellv(0);
      TextView(fullName(b, i).c_str());
      break;
    }
    case BR_RECURSUP: recursiveCmd(b); break;
    case BR_QUIT: Quit(0);
    case BR_CLOSE: closeWin(b); break;
    case BR_HIDDEN:
      // The menu label lives in this window's own copy, b.menu, so each window toggles its own
      // text.
      b.br.showHidden = !b.br.showHidden;
      b.menu[BR_HIDDEN] = b.br.showHidden ? "Hide 'hidden' files" : "Show hidden files";
      scan(b, true);
      break;
    case BR_SELFILES: selectFilesCmd(b); break;
    default: break;
  }
}

// ---- copy and move by dragging ----

const char *kindWord(const std::string &p)
{
  struct stat st;
  // lstat is used, so a symbolic link to a directory is called a "File".
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "Directory" : "File";
}

// Copies or moves the selection of src into directory dest (ending "/").
// The result line keeps the first failure's reason in view.
void dropFiles(BRW &src, const std::string &dest, bool copy)
{
  // ".." is never copied or moved.
  std::vector<std::string> names;
  for (const BFIL &bf : src.br.bfList)
    if (bf.lit && bf.name != "..") names.push_back(bf.name);
  if (names.empty()) return;
  const char *verb = copy ? "copied" : "moved";
  bool dontAsk = false;
  std::string reason;  // the first failure's text
  int done = 0, failed = 0, n = (int)names.size();
  auto fail = [&](const std::string &t) {
    if (reason.empty()) reason = t;
    BrowStatus(&src.br, "%s", t.c_str());
  };
  FileOpHooks h{fail, [] { WaitCursor(); }};
  for (int k = 0; k < n; k++) {
    if (n > 1) ProgressMeter(0, n, k, copy ? "Copying files..." : "Moving files...");
    std::string from = src.br.path + names[(size_t)k], to = dest + names[(size_t)k];
    // After "Don't ask", every later clash is replaced without asking.
    bool replace = dontAsk;
    struct stat st;
    // A target that exists is asked about unless FopIntoItself holds for the pair. In that case
    // the operation runs and its FOP_SELF result gets its own message below.
    if (!replace && lstat(to.c_str(), &st) == 0 && !FopIntoItself(from, to)) {
      char t[2 * PATH_MAX + 128];
      std::snprintf(t, sizeof t, "%s '%s' already exists.  Replace it with %s '%s'?", kindWord(to), to.c_str(),
                    kindWord(from) == std::string("Directory") ? "directory" : "file", from.c_str());
      const char *labels[] = {"\nOk", "dDon't ask", "nNo", "\033Cancel"};
      // Answers: 0 replaces, 1 replaces this and every later clash, 2 skips this name, and 3
      // stops, leaving the rest untouched.
      int r = ask(t, labels, 4);
      if (r == 3) break;
      if (r == 2) continue;
      if (r == 1) dontAsk = true;
      replace = true;
    }
    int rv = copy ? FopCopy(from, to, replace, h) : FopMove(from, to, replace, h);
    if (rv == FOP_SELF) {
      char t[PATH_MAX + 128];
      std::snprintf(t, sizeof t, "'%s' can't be %s onto itself or into itself.", names[(size_t)k].c_str(), verb);
      fail(t);
    }
    if (rv == FOP_EXISTS) fail("'" + to + "' already exists.");  // appeared since the question
    // Each failure is counted, and the next name is tried.
    if (rv != FOP_OK) {
      failed++;
      continue;
    }
    done++;
    // The thumbnail goes along through the destination's own checked way
    // (its ".qzpics" made only now, when something came).
    ThumbCarry(src.br.path, names[(size_t)k], dest, names[(size_t)k], !copy);
  }
  if (n > 1) ProgressMeter(0, n, n, copy ? "Copying files..." : "Moving files...");
  // For example "3 files copied", or on any failure "Some files were not moved because of errors."
  // followed by the first reason.
  std::string result = failed ? std::string("Some files were not ") + verb + " because of errors." +
                                   (reason.empty() ? "" : "  " + reason)
                              : std::to_string(done) + (done == 1 ? " file " : " files ") + verb;
  // A move rescans the source window and the others showing either directory; a copy rescans only
  // the windows showing the destination. The status is set after the rescans, which clear it.
  if (!copy) scan(src, true);
  rescanShowing(dest, nullptr);
  if (!copy) rescanShowing(src.br.path, &src);
  BrowStatus(&src.br, "%s", result.c_str());
  notifyDir(dest, true);
  if (!copy) notifyDir(src.br.path, false);
}

// Where the pointer is: a browser window (nullptr: none), and in it the
// trash (1), an entry (*entry) or the background.
BRW *dropTarget(int *entry, bool *trash)
{
  *entry = -1;
  *trash = false;
  Window rr, child;
  int rx, ry, wx, wy;
  unsigned m;
  // child is the root's child under the pointer, and only a browser's frame window matches it.
  if (!XQueryPointer(theDisp, rootW, &rr, &child, &rx, &ry, &wx, &wy, &m) || !child) return nullptr;
  for (BRW &o : brw) {
    if (!o.win || !o.up || o.win != child) continue;
    int x, y;
    Window c;
    XTranslateCoordinates(theDisp, rootW, o.win, rx, ry, &x, &y, &c);
    // The trash square is the one drawTrash draws, 5..25 on each axis.
    if (x >= 5 && x < 25 && y >= 5 && y < 25) *trash = true;
    else if (x >= o.L.iconX && x < o.L.iconX + o.L.iconW && y >= o.L.iconY && y < o.L.iconY + o.L.iconH)
      *entry = hitIcon(o, x - o.L.iconX - 1, y - o.L.iconY - 1);
    return &o;
  }
  return nullptr;
}

void dragIcons(BRW &b, bool copy)
{
  // The grab shows the copy or move cursor, switched to delCurs while over any trash and back
  // again.
  Cursor base = copy ? copyCurs : moveCurs, now = base;
  unsigned mask = ButtonReleaseMask | PointerMotionMask;
  XGrabPointer(theDisp, b.iconW, False, mask, GrabModeAsync, GrabModeAsync, None, base, CurrentTime);
  int x, y, entry;
  bool trash;
  // Each turn of TrackPointer re-checks the target only to pick the cursor; the drop is judged at
  // the final position after the loop.
  while (TrackPointer(b.iconW, &x, &y)) {
    dropTarget(&entry, &trash);
    Cursor want = trash ? delCurs : base;
    if (want != now) XChangeActivePointerGrab(theDisp, mask, now = want, CurrentTime);
  }
  BRW *t = dropTarget(&entry, &trash);
  XUngrabPointer(theDisp, CurrentTime);
  XFlush(theDisp);
  if (!t) return;
  trace("drop %d on %d entry %d trash %d copy %d", b.num, t->num, entry, trash, copy);
  // A drop on a trash deletes only when it is this window's own trash; a drop on any other trash
  // does nothing.
  if (trash) {
    if (t == &b) deleteCmd(b);
    return;
  }
  std::string dest;
  // A drop on an unselected directory goes into it, since a selected directory is part of what is
  // dragged. For "..", the parent is cut from the path: "/a/b/" gives "/a/", and "/a/" gives "/".
  if (entry >= 0 && t->br.bfList[(size_t)entry].ftype == BF_DIR && !t->br.bfList[(size_t)entry].lit) {
    const std::string &name = t->br.bfList[(size_t)entry].name;
    if (name == "..") {
      std::string p = t->br.path.substr(0, t->br.path.size() - 1);
      size_t s = p.find_last_of('/');
      dest = s == std::string::npos || s == 0 ? "/" : p.substr(0, s + 1);
    } else {
      dest = t->br.path + name + "/";
    }
  } else if (t != &b) {
    dest = t->br.path;
  } else {
    return;
  }
  dropFiles(b, dest, copy);
}

void rubberBand(BRW &b, int x0, int y0)
{
  trace("band %d", b.num);
  // With GXinvert, drawing the same box twice restores the pixels, so each move erases the old box
  // and draws the new one.
  XSetFunction(theDisp, theGC, GXinvert);
  XSetPlaneMask(theDisp, theGC, AllPlanes);
  int x = x0, y = y0;
  bool shown = false;
  auto box = [&] {
    XDrawRectangle(theDisp, b.iconW, theGC, std::min(x0, x), std::min(y0, y), (unsigned)std::abs(x - x0),
                   (unsigned)std::abs(y - y0));
  };
  int nx = x, ny = y;
  while (TrackPointer(b.iconW, &nx, &ny)) {
    // An unmoved pointer draws nothing, so the box does not flicker.
    if (nx == x && ny == y && shown) continue;
    if (shown) box();
    x = nx, y = ny;
    box();
    shown = true;
    XFlush(theDisp);
  }
  // The last box is erased and GXcopy restored before any icon is redrawn.
  if (shown) box();
  x = nx, y = ny;
  XSetFunction(theDisp, theGC, GXcopy);
  int lx = std::min(x0, x), hx = std::max(x0, x), ly = std::min(y0, y), hy = std::max(y0, y);
  int n = (int)b.br.bfList.size();
  for (int i = b.top * b.L.cols; i < n && i < (b.top + b.L.rows) * b.L.cols; i++) {
    int ix, iy, iw, ih;
    iconRect(b, i, &ix, &iy, &iw, &ih);
    // Entries in view whose icon rectangle overlaps the band are added to the selection; none is
    // deselected here.
    if (ix < hx && ix + iw > lx && iy < hy && iy + ih > ly) setLit(b, i, 1);
  }
  describeSelection(b);
}

int clickIcons(BRW &b, XButtonEvent *ev, int *retval)
{
  // Only the first button acts.
  if (ev->button != Button1) return 0;
  bool mod = ev->state & (ShiftMask | ControlMask);
  int i = hitIcon(b, ev->x, ev->y);
  // A press on the background clears the selection unless Shift or Control is held, cancels any
  // pending double click, and starts a rubber band.
  if (i < 0) {
    if (!mod) clearLit(b);
    b.lastIcon = -1;
    rubberBand(b, ev->x, ev->y);
    return 0;
  }
  // With Shift or Control an unselected icon is selected at once, a
  // selected one deselected at the release unless it was dragged (so the
  // selection can be dragged as a copy).
  bool untoggle = false;
  if (mod) {
    if (b.br.bfList[(size_t)i].lit) untoggle = true;
    else setLit(b, i, 1);
    describeSelection(b);
    b.lastIcon = -1;
  } else {
    // A double click opens the entry, and its result is returned so BrowseCheckEvent can set
    // *done.
    if (BrowDoubleClick(b.lastIcon, b.lastTime, i, ev->time)) {
      b.lastIcon = -1;
      return openEntry(b, i, retval);
    }
    b.lastIcon = i;
    b.lastTime = ev->time;
    // A plain press on a lit icon leaves the whole selection lit so it can be dragged; on an unlit
    // icon, that icon becomes the only selection.
    if (!b.br.bfList[(size_t)i].lit) {
      clearLit(b, i);
      setLit(b, i, 1);
    }
    describeSelection(b);
  }
  // Held and moved: the selection is dragged.
  int x = ev->x, y = ev->y;
  // A move of more than 3 pixels on either axis from the press counts as dragging.
  auto moved = [&] { return std::abs(x - ev->x) > 3 || std::abs(y - ev->y) > 3; };
  while (TrackPointer(b.iconW, &x, &y) && !moved()) {
  }
  // Dragging with Shift or Control held copies; without them it moves.
  if (moved()) {
    b.lastIcon = -1;
    trace("drag %d", b.num);
    dragIcons(b, mod);
  } else if (untoggle) {
    setLit(b, i, 0);
    describeSelection(b);
  }
  return 0;
}

// ---- keys ----

bool showsCurrent(const BRW &b, int i) { return fullfname[0] && sameFile(fullName(b, i), fullfname); }

int keyIcons(BRW &b, XKeyEvent *kev, int *retval, int *done)
{
  char buf[16] = {};
  KeySym ks = NoSymbol;
  // The buffer leaves room for a terminating NUL, and n is the number of characters the key
  // produced.
  int n = XLookupString(kev, buf, sizeof buf - 1, &ks, nullptr);
  int cnt = (int)b.br.bfList.size(), nl = numLit(b), sel = firstLit(b);
  auto scrollBy = [&](int d) {
    b.top = std::clamp(b.top + d, 0, std::max(0, totalRows(b) - b.L.rows));
    SCSetVal(&b.scrl, b.top);
  };
  // step moves to the next or previous entry and opens it. When the one selected entry is the
  // picture on view, the selection first moves by dir. It then needs exactly one entry selected,
  // opens nothing for a directory, and sets *done when a code was set. With entry 5 on view, space
  // selects and opens entry 6.
  auto step = [&](int dir) {
    if (nl == 1 && showsCurrent(b, sel) && sel + dir >= 0 && sel + dir < cnt) selectOnly(b, sel += dir);
    if (sel < 0 || numLit(b) != 1) return bellv(0);
    if (b.br.bfList[(size_t)sel].ftype == BF_DIR) return;
    if (openEntry(b, sel, retval)) *done = 1;
  };
  switch (ks) {
    case XK_Left: case XK_Right: case XK_Up: case XK_Down: {
      // Left and Right move one entry; Up and Down move one row of L.cols.
      int d = ks == XK_Left ? -1 : ks == XK_Right ? 1 : ks == XK_Up ? -b.L.cols : b.L.cols;
      if (nl > 1) return bellv(0), 0;
      if (nl == 1) {
        int k = sel + d;
        if (k >= 0 && k < cnt) selectOnly(b, k);
        return 0;
      }
      // With nothing selected, Left picks the last entry in view and Right the first, while Up and
      // Down scroll one row.
      int first = b.top * b.L.cols, last = std::min(cnt, (b.top + b.L.rows) * b.L.cols) - 1;
      if (ks == XK_Left && last >= 0) selectOnly(b, last);
      else if (ks == XK_Right && first < cnt) selectOnly(b, first);
      else if (ks == XK_Up) scrollBy(-1);
      else if (ks == XK_Down) scrollBy(1);
      return 0;
    }
    case XK_Prior: scrollBy(-b.L.rows); return 0;
    case XK_Next: scrollBy(b.L.rows); return 0;
    // Scrolling by the whole row count is clamped to the first or last screen.
    case XK_Home: scrollBy(-totalRows(b)); return 0;
    case XK_End: scrollBy(totalRows(b)); return 0;
    case XK_Return: case XK_KP_Enter:
      // Return opens the first selected entry.
      if (nl >= 1 && openEntry(b, sel, retval)) *done = 1;
      return 0;
    case XK_Escape: closeWin(b); return 0;
    case XK_space: step(1); return 0;
    case XK_Tab: step(kev->state & ShiftMask ? -1 : 1); return 0;
    case XK_ISO_Left_Tab: case XK_BackSpace: case XK_Delete: step(-1); return 0;
    default: break;
  }
  if (n != 1) return 0;
  unsigned char c = (unsigned char)buf[0];
  // Control characters map to commands by letter: Control-d gives 4 = 'd' - 'a' + 1, which is
  // BR_DELETE. Any other control character only rings the bell.
  if (c < 32 || c == 127) {
    static const struct { char key; int cmd; } ctl[] = {
        {'a', BR_SELALL},   {'c', BR_CHDIR},    {'d', BR_DELETE}, {'e', BR_RECURSUP}, {'f', BR_SELFILES},
        {'g', BR_GENICON},  {'n', BR_MKDIR},    {'q', BR_QUIT},   {'r', BR_RENAME},   {'s', BR_RESCAN},
        {'t', BR_TEXTVIEW}, {'u', BR_UPDATE},   {'w', BR_NEWWIN}};
    for (auto &k : ctl)
      if (c == (unsigned char)(k.key - 'a' + 1)) {
        doCmd(b, k.cmd, retval, done);
        return 0;
      }
    bellv(0);
    return 0;
  }
  // A printable key skips the run of directories at the start of the list, then stops at the first
  // entry whose first byte is not below the key; past the end, it takes the last entry. With "..",
  // "lake.gif" and "moon.png", typing m selects "moon.png".
  int i = 0;
  while (i < cnt && b.br.bfList[(size_t)i].ftype == BF_DIR) i++;
  while (i < cnt && (unsigned char)b.br.bfList[(size_t)i].name[0] < c) i++;
  if (i >= cnt) i = cnt - 1;
  if (i >= 0) selectOnly(b, i);
  return 0;
}

// ---- windows ----

void placeAll(BRW &b)
{
  // Called after a resize: the layout is recomputed and every part moved, then setRange refits the
  // scroll range to the new row count.
  b.L = BrowComputeLayout(b.wide, b.high);
  XMoveResizeWindow(theDisp, b.iconW, b.L.iconX, b.L.iconY, (unsigned)b.L.iconW, (unsigned)b.L.iconH);
  SCChange(&b.scrl, b.L.scrlX, b.L.scrlY, 1, b.L.scrlLen, 0, b.scrl.max, b.top, b.L.rows);
  for (int k = 0; k < BR_NCMDS; k++) b.but[k].x = b.L.butX[k], b.but[k].y = b.L.butY;
  b.cmdMB.x = b.L.menuX;
  b.cmdMB.y = b.L.menuY;
  // The directory menu is recentred on the new width.
  b.dirMB.x = b.wide / 2 - 50;
  setRange(b);
}

void scrollHook(int, SCRL *sp)
{
  // Finds the window whose scroll bar moved; the bar's value becomes the first visible row.
  for (BRW &b : brw)
    if (sp == &b.scrl) {
      b.top = std::max(0, sp->val);
      drawIcons(b);
    }
}

void create(BRW &b)
{
  // The first window ever created makes the shared colormap when needed, and the built-in icons
  // and cursors; trashPix marks that this is done.
  if (!trashPix) {
    if (!haveStdCmap && !browCmap) MakeBrowCmap();
    makeIcons();
  }
  char title[64], geom[32];
  std::snprintf(title, sizeof title, "qz visual glimmer (%d)", b.num);
  // Each slot opens 30 pixels further down and right, so window 2 sits at +160+90.
  std::snprintf(geom, sizeof geom, "+%d+%d", 100 + 30 * b.num, 30 + 30 * b.num);
  b.win = CreateWindow(title, "QZglimme", geom, BR_DEFW, BR_DEFH, fgcolor, bgcolor, 1);
  if (!b.win) FatalError("can't create glimmer window!");
  XSizeHints hints{};
  long supplied;
  XGetWMNormalHints(theDisp, b.win, &hints, &supplied);
  // The existing hints are kept, and only a minimum size is added.
  hints.flags |= PMinSize;
  hints.min_width = BR_MINW;
  hints.min_height = BR_MINH;
  XSetWMNormalHints(theDisp, b.win, &hints);
  if (browCmap && browPerfect) XSetWindowColormap(theDisp, b.win, browCmap);
  StoreDeleteWindowProp(b.win);
  // StructureNotify brings the ConfigureNotify events that drive placeAll on a resize.
  XSelectInput(theDisp, b.win, ExposureMask | ButtonPressMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  b.L = BrowComputeLayout(b.wide, b.high);
  b.iconW = XCreateSimpleWindow(theDisp, b.win, b.L.iconX, b.L.iconY, (unsigned)b.L.iconW, (unsigned)b.L.iconH, 1,
                                fgcolor, bgcolor);
  if (!b.iconW) FatalError("can't create glimmer icon window!");
  XSelectInput(theDisp, b.iconW, ExposureMask | ButtonPressMask | KeyPressMask | KeyReleaseMask);
  SCCreate(&b.scrl, b.win, b.L.scrlX, b.L.scrlY, 1, b.L.scrlLen, 0, 0, 0, b.L.rows, fgcolor, bgcolor, hicol, locol,
           scrollHook);
  for (int k = 0; k < BR_NCMDS; k++)
    BTCreate(&b.but[k], b.win, b.L.butX[k], b.L.butY, b.L.butW, b.L.butH, butLabels[k], fgcolor, bgcolor, hicol,
             locol);
  // Each window copies the menu texts so BR_HIDDEN can relabel its own menu.
  for (int k = 0; k < NMENU; k++) b.menu[(size_t)k] = menuItems[k];
  MBCreate(&b.cmdMB, b.win, b.L.menuX, b.L.menuY, b.L.menuW, b.L.menuH, "Misc. Commands", b.menu.data(), NMENU,
           fgcolor, bgcolor, hicol, locol);
  b.cmdMB.dim[BR_SEP] = 1;
  // The hooks let the thumbnail half report status, show the wait cursor and draw icons in this
  // window.
  b.br.window = &b;
  b.br.showStatus = showStatusHook;
  b.br.waitCursor = waitHook;
  b.br.iconHook = iconHook;
  // setPath must run before the directory menu is made, since MBCreate takes its title and list
  // from it.
  setPath(b, b.br.path.empty() ? "/" : b.br.path);
  MBCreate(&b.dirMB, b.win, b.wide / 2 - 50, 5, 100, 19, b.dirTitle.c_str(), b.dirPtrs.data(),
           (int)b.dirPtrs.size(), fgcolor, bgcolor, hicol, locol);
  // Only the subwindows are mapped here; openWindow maps the frame.
  XMapSubwindows(theDisp, b.win);
}

int openWindow(const std::string &path)
{
  // A slot whose window exists but is not up is preferred over creating a new window. With every
  // slot taken, only the bell sounds and 0 is returned.
  BRW *b = nullptr;
  for (BRW &o : brw)
    if (o.win && !o.up) {
      b = &o;
      break;
    }
  if (!b)
    for (BRW &o : brw)
      if (!o.win) {
        b = &o;
        break;
      }
  if (!b) {
    bellv(0);
    return 0;
  }
  b->num = (int)(b - brw);
  // br.path is set before create, which hands it to setPath.
  b->br.path = path;
  if (!b->win) create(*b);
  setPath(*b, path);
  b->top = 0;
  XMapRaised(theDisp, b->win);
  b->up = true;
  b->hidden = false;
  // A fresh scan shows the list from the top.
  scan(*b, false);
  return 1;
}

BRW *owner(Window w)
{
  // Maps any of a browser's X windows (frame, icons, scroll bar, either menu) to its record, so
  // events on any of them reach the right window.
  if (!w) return nullptr;
  for (BRW &b : brw)
    if (b.win && (w == b.win || w == b.iconW || w == b.scrl.win || w == b.cmdMB.mwin || w == b.dirMB.mwin))
      return &b;
  return nullptr;
}

void clickFrame(BRW &b, XButtonEvent *ev, int *retval, int *done)
{
  if (ev->button != Button1) return;
  // Only the buttons in view are tested; a button runs its command when BTTrack returns nonzero.
  for (int k = 0; k < b.L.nbut; k++) {
    BUTT &bt = b.but[k];
    if (ev->x >= bt.x && ev->x < bt.x + bt.w && ev->y >= bt.y && ev->y < bt.y + bt.h) {
      if (BTTrack(&bt)) doCmd(b, k, retval, done);
      return;
    }
  }
  if (MBClick(&b.cmdMB, ev->x, ev->y)) {
    int i = MBTrack(&b.cmdMB);
    if (i >= 0) doCmd(b, i, retval, done);
    MBRedraw(&b.cmdMB);
    return;
  }
  if (MBClick(&b.dirMB, ev->x, ev->y)) {
    int i = MBTrack(&b.dirMB);
    if (i > 0 && i < (int)b.dirNames.size()) changeDir(b, std::string(b.dirNames[(size_t)i]));
    MBRedraw(&b.dirMB);
  }
}

}  // namespace

// ---------------------------------------------------------- entry points

void OpenBrowse()
{
  // If a window is up, it is only raised. Otherwise one opens on the process's current directory,
  // or on "/" if that can't be read.
  for (BRW &b : brw)
    if (b.win && b.up) {
      XMapRaised(theDisp, b.win);
      return;
    }
  char cwd[PATH_MAX];
  openWindow(getcwd(cwd, sizeof cwd) ? cwd : "/");
}

int OpenBrowseDir(const char *dir)
{
  char real[PATH_MAX];
  // The path is resolved to a real absolute one first, so br.path matches other windows' paths by
  // plain string comparison; it must also be a directory.
  if (!realpath(dir, real)) {
    std::fprintf(stderr, "Unable to cd to '%s'\n", dir);
    return 0;
  }
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "Unable to cd to '%s'\n", dir);
    return 0;
  }
  return openWindow(real);
}

int BrowseCheckEvent(XEvent *ev, int *retval, int *done)
{
  // Returns 1 for any event on a browser's windows, handled or not, and 0 for events that belong
  // elsewhere.
  BRW *bp = owner(ev->xany.window);
  if (!bp) return 0;
  BRW &b = *bp;
  Window w = ev->xany.window;
  switch (ev->type) {
    case Expose:
      // Only the last Expose of a series redraws.
      if (ev->xexpose.count) break;
      if (w == b.iconW) drawIcons(b);
      else if (w == b.scrl.win) SCRedraw(&b.scrl);
      else if (w == b.win) drawFrame(b);
      break;
    case ButtonPress:
      if (w == b.scrl.win) SCTrack(&b.scrl, ev->xbutton.x, ev->xbutton.y);
      else if (w == b.iconW) {
        if (clickIcons(b, &ev->xbutton, retval)) *done = 1;
      } else if (w == b.win) clickFrame(b, &ev->xbutton, retval, done);
      break;
    // Keys act on the window wherever in it they were pressed.
    case KeyPress: keyIcons(b, &ev->xkey, retval, done); break;
    case ConfigureNotify:
      if (w == b.win && (ev->xconfigure.width != b.wide || ev->xconfigure.height != b.high)) {
        b.wide = ev->xconfigure.width;
        b.high = ev->xconfigure.height;
        placeAll(b);
        // Clearing with exposures on makes the server send Expose events, which redraw the frame
        // and icons in the new layout.
        XClearArea(theDisp, b.win, 0, 0, 0, 0, True);
        trace("size %d %dx%d", b.num, b.wide, b.high);
      }
      break;
    case ClientMessage: {
      Atom proto = XInternAtom(theDisp, "WM_PROTOCOLS", False);
      Atom del = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
      // The window manager's close request only unmaps the window.
      if (ev->xclient.message_type == proto && (Atom)ev->xclient.data.l[0] == del) closeWin(b);
      break;
    }
    default: break;
  }
  return 1;
}

int BrowseDelWin(Window w)
{
  // The window is found by its frame only.
  for (BRW &b : brw)
    if (b.win && w == b.win) {
      closeWin(b);
      return 1;
    }
  return 0;
}

void HideBrowseWindows()
{
  for (BRW &b : brw)
    if (b.up) {
      XUnmapWindow(theDisp, b.win);
      b.up = false;
      b.hidden = true;
    }
}

void UnHideBrowseWindows()
{
  for (BRW &b : brw)
    if (b.hidden) {
      XMapRaised(theDisp, b.win);
      b.up = true;
      b.hidden = false;
    }
}

void KillBrowseWindows()
{
  for (BRW &b : brw) {
    // Each entry's X image is destroyed, and the X windows go together with their subwindows. The
    // slots are left empty for create, while the icons and cursors stay made.
    for (BFIL &bf : b.br.bfList)
      if (bf.ximage) qzDestroyImage(bf.ximage), bf.ximage = nullptr;
    b.br.bfList.clear();
    if (b.win) XDestroyWindow(theDisp, b.win);
    b.win = b.iconW = None;
    b.up = b.hidden = false;
  }
}

void SetBrowseCursor(Cursor c)
{
  for (BRW &b : brw)
    if (b.win) XDefineCursor(theDisp, b.win, c);
}

void SetBrowStr(const char *text)
{
  // Every created window gets the text on its status line, whether mapped or not.
  for (BRW &b : brw)
    if (b.win) BrowStatus(&b.br, "%s", text);
}

void RegenBrowseIcons()
{
  // total counts the entries of every slot, but only windows that exist are recoloured. A progress
  // line goes out every 100 entries.
  int total = 0, done = 0;
  for (BRW &b : brw) total += (int)b.br.bfList.size();
  for (BRW &b : brw) {
    if (!b.win) continue;
    for (int i = 0; i < (int)b.br.bfList.size(); i++, done++) {
      if (done % 100 == 0) SetBrowStr(("Re-coloring icons:  processed " + std::to_string(done) + " out of " +
                                       std::to_string(total) + "...").c_str());
      // Thumbnails get new X images in the current colours, built from their stored pixels.
      if (b.br.bfList[(size_t)i].ftype == BF_HAVEIMG) iconHook(&b.br, i, ICON_MAKE);
    }
    drawIcons(b);
  }
}

namespace {
void fileChanged(const char *fullname)
{
  // The directory is the name up to and including its last '/'; a name without one rescans
  // nothing.
  std::string dir = fullname;
  size_t s = dir.find_last_of('/');
  if (s == std::string::npos) return;
  dir = dir.substr(0, s + 1);
  rescanShowing(dir, nullptr);
}
}  // namespace

void BRDeletedFile(const char *fullname) { fileChanged(fullname); }
void BRCreatedFile(const char *fullname) { fileChanged(fullname); }

// Always 1.
int BrowseMayUseCube() { return 1; }
int BrowseWindowsUp()
{
  for (BRW &b : brw)
    if (b.win && b.up) return 1;
  return 0;
}
