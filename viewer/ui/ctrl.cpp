// Control window and list widget; see ctrl.h for the list's invariants.
#include "ctrl.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../core/color.h"
#include "../core/host.h"
#include "../ops/alg.h"
#include "misc.h"

// Builds and serves the control window: a fixed grid of text, picture and menu buttons above a
// scrolling list of file names, and it implements that list widget. A list keeps the caller's
// string array pointer and draws its rows itself. The top row is the scrollbar value clamped to
// the valid range. Every list is registered, so the one scrollbar hook can redraw the list whose
// bar moved and then pass the move on. Icons are one-bit pictures drawn from strokes into bitmap
// data at creation time. CreateCtrl must run first; the drawing calls return early while ctrlW is
// unset, and CtrlStateChanged keeps the menus' dim and check flags in step with the program's
// state.
BUTT but[NBUTTS];
MBUTT dispMB, conv24MB, rootMB, windowMB, sizeMB, algMB;
LIST nList;
int ctrlUp;

namespace {

// ---- one-bit pictures, drawn from a few strokes into bitmap data ----
struct Bits {
  int w, h;
  std::vector<unsigned char> d;
  // Each row is padded to whole bytes: a 20-wide picture takes (20+7)/8 = 3 bytes per row, so 39
  // bytes for 13 rows, all starting clear.
  Bits(int w_, int h_) : w(w_), h(h_), d((size_t)((w_ + 7) / 8 * h_), 0) {}
  void set(int x, int y)
  {
    // Points outside the picture are dropped, so a stroke may run past an edge. Bit x%8 of a byte
    // holds the pixel, low bit leftmost, which is the xbm layout that XCreateBitmapFromData reads.
    if (x >= 0 && y >= 0 && x < w && y < h) d[(size_t)(y * ((w + 7) / 8) + x / 8)] |= (unsigned char)(1 << (x % 8));
  }
  void hline(int x0, int x1, int y) { for (int x = x0; x <= x1; x++) set(x, y); }
  void vline(int x, int y0, int y1) { for (int y = y0; y <= y1; y++) set(x, y); }
  void box(int x0, int y0, int x1, int y1) { hline(x0, x1, y0), hline(x0, x1, y1), vline(x0, y0, y1), vline(x1, y0, y1); }
  void fill(int x0, int y0, int x1, int y1) { for (int y = y0; y <= y1; y++) hline(x0, x1, y); }
  void line(int x0, int y0, int x1, int y1)
  {
    // Steps one pixel along the longer axis. For line(7,10,12,5), n=5 and step i=2 sets (9,8).
    // When both ends are equal, n is 0 and only that point is set.
    int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; i++) set(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0));
  }
};

// The eight kind icons, 20x13, in the order of kindOf.
constexpr int KIND_W = 20, KIND_H = 13, NKINDS = 8;
enum { K_FILE, K_PIPE, K_CHR, K_DIR, K_BLK, K_LINK, K_SOCK, K_EXE };
// Stays all zero until the first typed list is created; LSCreate tests entry 0 and builds all
// eight pixmaps once.
std::array<Pixmap, NKINDS> kindPix{};

Bits kindBits(int k)
{
  Bits b(KIND_W, KIND_H);
  switch (k) {
    case K_DIR:  // a folder with its tab
      b.box(1, 3, 18, 12), b.hline(2, 8, 1), b.vline(1, 1, 3), b.vline(9, 1, 3);
      break;
    case K_LINK:  // a page with a bent arrow
      b.box(5, 0, 14, 12), b.line(7, 10, 12, 5), b.hline(9, 12, 5), b.vline(12, 5, 8);
      break;
    case K_PIPE:  // a tube
      b.box(1, 4, 18, 8), b.vline(4, 3, 9), b.vline(15, 3, 9);
      break;
    case K_CHR:  // a terminal
      b.box(2, 0, 17, 9), b.box(4, 2, 15, 7), b.hline(0, 19, 12), b.vline(9, 10, 11);
      break;
    case K_BLK:  // a disk
      b.box(2, 1, 17, 11), b.fill(5, 1, 14, 4), b.box(6, 7, 13, 10);
      break;
    case K_SOCK:  // a plug
      b.box(6, 3, 13, 9), b.vline(8, 0, 2), b.vline(11, 0, 2), b.vline(9, 10, 12), b.vline(10, 10, 12);
      break;
    case K_EXE:  // a page with a gear-like star
      b.box(5, 0, 14, 12), b.line(7, 3, 12, 9), b.line(12, 3, 7, 9), b.hline(7, 12, 6);
      break;
    default:  // a page with a folded corner and lines
      b.hline(5, 11, 0), b.vline(5, 0, 12), b.hline(5, 14, 12), b.vline(14, 3, 12), b.line(11, 0, 14, 3);
      for (int y = 4; y <= 10; y += 2) b.hline(7, 12, y);
      break;
  }
  return b;
}

// Maps the type letter at the front of a typed list's entry to its icon. Any other letter falls to
// the page icon.
int kindOf(char c)
{
  switch (c) {
    case 'f': return K_PIPE;
    case 'c': return K_CHR;
    case 'd': return K_DIR;
    case 'b': return K_BLK;
    case 'l': return K_LINK;
    case 's': return K_SOCK;
    case 'x': return K_EXE;
    default: return K_FILE;
  }
}

// ---- list widget ----
std::vector<LIST *> lists;  // every list, so the scrollbar hook finds its own

// In colour mode a 2-pixel 3-D border lies inside the list window, so rows start 2 pixels in.
int inset() { return ctrlColor ? 2 : 0; }
int ascent() { return mfinfo ? mfinfo->ascent : 10; }
// The highest useful top row keeps the last page full: 30 names on 11 lines give 19. It is 0 when
// every name fits.
int maxTop(const LIST *lp) { return std::max(0, lp->nstr - lp->nlines); }
// After new data the scrollbar value may be out of range, so every reader clamps it.
int top(const LIST *lp) { return std::clamp(lp->scrl.val, 0, maxTop(lp)); }
bool valid(const LIST *lp, int i) { return lp->str && i >= 0 && i < lp->nstr; }
// A directory or link row in a list whose directories are not selectable.
bool unselectable(const LIST *lp, int i)
{
  // Only typed lists flagged dirsonly have unselectable rows; an index past the array or a null
  // entry never counts as one.
  if (!lp->filetypes || !lp->dirsonly || !valid(lp, i) || !lp->str[i]) return false;
  return lp->str[i][0] == 'd' || lp->str[i][0] == 'l';
}

void drawRow(LIST *lp, int i)
{
  // Rows off the visible page are skipped, so callers may pass -1 or any index.
  int r = i - top(lp);
  if (r < 0 || r >= lp->nlines || !lp->win) return;
  int rh = LSRowHeight(), in = inset();
  int rx = in, ry = in + r * rh, rw = lp->w - 2 * in;
  bool sel = i == lp->selected && valid(lp, i) && !unselectable(lp, i);
  // A selected row shows in the lo colour in colour mode, and with fg and bg swapped otherwise.
  unsigned long rowbg = sel ? (ctrlColor ? lp->lo : lp->fg) : lp->bg;
  unsigned long rowfg = sel && !ctrlColor ? lp->bg : lp->fg;
  XSetForeground(theDisp, theGC, rowbg);
  XFillRectangle(theDisp, lp->win, theGC, rx, ry, (unsigned)std::max(1, rw), (unsigned)rh);
  // A row past the last entry is only cleared, which blanks rows left over from a longer list.
  if (!valid(lp, i) || !lp->str[i]) return;
  const char *s = lp->str[i];
  int tx = rx + 3;
  if (lp->filetypes) {
    // XCopyPlane of plane 1 paints set bits in rowfg and clear bits in rowbg.
    Pixmap pm = kindPix[(size_t)kindOf(s[0])];
    if (pm) {
      XSetForeground(theDisp, theGC, rowfg);
      XSetBackground(theDisp, theGC, rowbg);
      XCopyPlane(theDisp, pm, lp->win, theGC, 0, 0, KIND_W, KIND_H, rx + 3, ry + (rh - KIND_H) / 2, 1);
    }
    // The type letter is not shown; the name starts at the next character, placed after the
    // 20-pixel icon.
    if (*s) s++;
    tx = rx + 26;
  }
  // A long name stops at the row's end, off the list's border.
  XRectangle clip = {(short)rx, (short)ry, (unsigned short)std::max(1, rw), (unsigned short)rh};
  XSetClipRectangles(theDisp, theGC, 0, 0, &clip, 1, Unsorted);
  XSetForeground(theDisp, theGC, rowfg);
  DrawString(lp->win, tx, ry + ascent() + 1, s);
  // The clip is lifted again because theGC is shared by all later drawing.
  XSetClipMask(theDisp, theGC, None);
}

void listHook(int delta, SCRL *sp)
{
  // Every list's scrollbar calls this. It finds the owning list by the address of its embedded
  // scrl, redraws it, then forwards to that list's own hook, if any.
  for (LIST *lp : lists)
    if (&lp->scrl == sp) {
      LSRedraw(lp);
      if (lp->hook) lp->hook(delta, sp);
    }
}

// Only the two rows whose state changed are redrawn. An invalid index clears the selection.
void select(LIST *lp, int i)
{
  int old = lp->selected;
  lp->selected = valid(lp, i) ? i : -1;
  if (old != lp->selected) {
    drawRow(lp, old);
    drawRow(lp, lp->selected);
  }
}

}  // namespace

// Font height plus 3 pixels of spacing; without font info this is 13+3 = 16.
int LSRowHeight() { return (mfinfo ? mfinfo->ascent + mfinfo->descent : 13) + 3; }

Pixmap MakePix1(Window win, const unsigned char *bits, int w, int h)
{
  return XCreateBitmapFromData(theDisp, win, reinterpret_cast<const char *>(bits), (unsigned)w, (unsigned)h);
}

void SetButtPix(BUTT *bp, Pixmap pix, int w, int h)
{
  bp->pix = pix;
  bp->pw = w;
  bp->ph = h;
}

void LSCreate(LIST *lp, Window parent, int x, int y, int w, int h, int rows, const char *const *texts,
              int count, unsigned long fg, unsigned long bg, unsigned long hi, unsigned long lo,
              SCRLHook hook, int typed, int dirsonly)
{
  *lp = LIST{};
  // The width passed in includes a 20-pixel scrollbar at the right. Colour mode adds 4 to the
  // height for the 2-pixel border at top and bottom.
  lp->x = x, lp->y = y, lp->w = w - 20, lp->h = h + (ctrlColor ? 4 : 0);
  lp->fg = fg, lp->bg = bg, lp->hi = hi, lp->lo = lo;
  lp->str = texts;
  lp->nstr = texts ? std::max(0, count) : 0;
  lp->selected = -1;
  lp->nlines = std::max(1, rows);
  lp->filetypes = typed;
  lp->dirsonly = dirsonly;
  lp->hook = hook;
  lp->lastClick = -1;
  if (typed && !kindPix[0])
    for (int k = 0; k < NKINDS; k++) {
      Bits b = kindBits(k);
      kindPix[(size_t)k] = MakePix1(rootW, b.d.data(), b.w, b.h);
    }
  lp->win = XCreateSimpleWindow(theDisp, parent, x, y, (unsigned)lp->w, (unsigned)lp->h, 1, fg, bg);
  if (!lp->win) FatalError("can't create list window!");
  XSelectInput(theDisp, lp->win, ExposureMask | ButtonPressMask);
  // Creating a list again at the same address does not register it twice.
  if (std::find(lists.begin(), lists.end(), lp) == lists.end()) lists.push_back(lp);
  // The range runs from 0 to maxTop with a page step of nlines-1, so paging keeps one row of
  // overlap.
  SCCreate(&lp->scrl, parent, x + w - 20, y, 1, lp->h, 0, maxTop(lp), 0, std::max(1, lp->nlines - 1),
           fg, bg, hi, lo, listHook);
  XMapWindow(theDisp, lp->win);
  XMapWindow(theDisp, lp->scrl.win);
}

// New data clears the selection and the double-click memory and scrolls back to the top.
void LSNewData(LIST *lp, const char *const *texts, int count)
{
  lp->str = texts;
  lp->nstr = texts ? std::max(0, count) : 0;
  lp->selected = -1;
  lp->lastClick = -1;
  SCSetRange(&lp->scrl, 0, maxTop(lp), 0, std::max(1, lp->nlines - 1));
  LSRedraw(lp);
}

// Changed data keeps the selection, the last click and the scroll position wherever they are still
// valid.
void LSChangeData(LIST *lp, const char *const *texts, int count)
{
  lp->str = texts;
  lp->nstr = texts ? std::max(0, count) : 0;
  if (!valid(lp, lp->selected)) lp->selected = -1;
  if (!valid(lp, lp->lastClick)) lp->lastClick = -1;
  // Pulled back so the last page stays full.
  SCSetRange(&lp->scrl, 0, maxTop(lp), std::min(std::max(lp->scrl.val, 0), maxTop(lp)),
             std::max(1, lp->nlines - 1));
  LSRedraw(lp);
}

void LSRedraw(LIST *lp)
{
  if (!lp->win || !theDisp) return;
  for (int r = 0; r < lp->nlines; r++) drawRow(lp, top(lp) + r);
  // The strip below the last full row is cleared separately.
  int in = inset(), used = in + lp->nlines * LSRowHeight();
  if (used < lp->h) {
    XSetForeground(theDisp, theGC, lp->bg);
    XFillRectangle(theDisp, lp->win, theGC, 0, used, (unsigned)lp->w, (unsigned)(lp->h - used));
  }
  // The border is drawn last, so the row fills cannot cover it.
  if (ctrlColor) Draw3dRect(lp->win, 0, 0, (unsigned)(lp->w - 1), (unsigned)(lp->h - 1), 0, 2, lp->hi, lp->lo, lp->bg);
}

int LSClick(LIST *lp, XButtonEvent *ev)
{
  int rh = LSRowHeight(), in = inset();
  // With inset 2 and row height 16, y=40 gives top+2.
  auto rowAt = [&](int y) { return top(lp) + (y - in) / rh; };
  if (lp->nstr <= 0) return -1;
  int row = rowAt(ev->y);
  // A press on the top border or below the last entry selects nothing.
  if (ev->y < in || !valid(lp, row)) return -1;
  select(lp, row);
  // A second press on the same row within 500 ms of server time is a double click and returns the
  // row; directory rows in a dirsonly list never do. Resetting lastClick makes a third press start
  // a new pair.
  if (row == lp->lastClick && ev->time - lp->lastTime < 500 && !unselectable(lp, row)) {
    lp->lastClick = -1;
    return row;
  }
  lp->lastClick = row;
  lp->lastTime = ev->time;
  // Held: the selection follows the pointer, scrolling past either end.
  int px = ev->x, py = ev->y;
  // Runs until button 1 is up. Above the rows the list scrolls up a row per tick and selects the
  // top row; below the rows it scrolls down and selects the last visible row. The 100 ms pause
  // paces the scrolling.
  while (TrackPointer(lp->win, &px, &py)) {
    if (py < in) {
      if (top(lp) > 0) {
        SCSetVal(&lp->scrl, top(lp) - 1);
        select(lp, top(lp));
        Timer(100);
      }
    } else if (py >= in + lp->nlines * rh) {
      if (top(lp) < maxTop(lp)) {
        SCSetVal(&lp->scrl, top(lp) + 1);
        select(lp, std::min(lp->nstr - 1, top(lp) + lp->nlines - 1));
        Timer(100);
      }
    } else {
      int r = std::min(rowAt(py), lp->nstr - 1);
      if (r != lp->selected) select(lp, r);
    }
  }
  // The row under the release becomes the last click, while the time stays that of the press, so a
  // quick press there still counts as a double click.
  lp->lastClick = lp->selected;
  return -1;
}

void LSKey(LIST *lp, int code)
{
  // Codes 0 and 1 page up and down, 2 and 3 move the selection up and down, 4 and 5 jump to the
  // start and end.
  int page = std::max(1, lp->nlines - 1), t = top(lp);
  int first = t, last = std::min(lp->nstr - 1, t + lp->nlines - 1);
  switch (code) {
    case 0: SCSetVal(&lp->scrl, std::max(0, t - page)); break;
    case 1: SCSetVal(&lp->scrl, std::min(maxTop(lp), t + page)); break;
    case 2:
    case 3: {
      if (lp->nstr <= 0) return;
      int s = lp->selected, n;
      // When the selection is not on screen, up picks the last visible row and down picks the
      // first.
      if (!valid(lp, s) || s < first || s > last)
        n = code == 2 ? last : first;
      else
        n = std::clamp(s + (code == 2 ? -1 : 1), 0, lp->nstr - 1);
      // Scrolls only as far as needed to bring n onto the page.
      if (n < top(lp)) SCSetVal(&lp->scrl, n);
      else if (n > top(lp) + lp->nlines - 1) SCSetVal(&lp->scrl, n - lp->nlines + 1);
      select(lp, n);
      break;
    }
    case 4: SCSetVal(&lp->scrl, 0); break;
    case 5: SCSetVal(&lp->scrl, maxTop(lp)); break;
    default: break;
  }
}

void ScrollToCurrent(LIST *lp)
{
  int s = lp->selected;
  if (!valid(lp, s)) return;
  if (s >= top(lp) && s < top(lp) + lp->nlines) return;
  // Centres a selection that is off screen: with 11 lines, row 50 gives top 45, clamped to the
  // valid range.
  SCSetVal(&lp->scrl, std::clamp(s - lp->nlines / 2, 0, maxTop(lp)));
}

// ---- control window ----
namespace {

constexpr int CTRLWIDE = 440, CTRLHIGH = 348;
constexpr int LISTX = 5, LISTY = 52, LISTW = 351, LISTROWS = 11;
constexpr int COLX = 363, BW = 71, BH = 21, BH2 = 24, PBW = 35, PBH = 24;
constexpr int PROW1 = 290, PROW2 = 318;  // picture button rows

// Entry texts of nList: the main unit's file list.
const char *const *ctrlNames() { return namelist; }

// A "\001" entry is a separator, as in algMList.
const char *dispMList[] = {"Raw\tr", "Dithered\td", "Smooth\ts", "\001", "Read/Write Colors", "\001",
                           "Normal Colors", "Perfect Colors", "Use Own Colormap", "Use Std. Colormap"};
const char *conv24MList[] = {"8-bit mode\t\xA4" "8", "24-bit mode\t\xA4" "8", "\001", "Lock current mode",
                             "\001", "Quick 24->8", "Slow 24->8", "Best 24->8"};
// Undo All, a separator, then one item per row of the filter table.
const char *algMList[ALG_MAX] = {"Undo All\t\xA4u", "\001"};
// Fills the slots after ALG_SEP from the filter table. It must run before the Algorithms menu is
// created, which CreateCtrl does.
void fillAlgMList()
{
  for (int c = ALG_SEP + 1; c < ALG_MAX; c++) algMList[c] = AlgFilterByCode(c)->menuLabel;
}
const char *rootMList[] = {"Window", "Root: tiled", "Root: integer tiled", "Root: mirrored",
                           "Root: integer mirrored", "Root: center tiled", "Root: centered",
                           "Root: centered, warp", "Root: centered, brick", "Root: symmetrical tiled",
                           "Root: symmetrical mirrored"};
const char *windowMList[] = {"Visual Glimmer\t^v", "Color Editor\te", "Image Info\ti", "Image Comments\t^c",
                             "Text View\t^t", "\001", "About QZ\t^a", "QZ Keyboard Help"};
const char *sizeMList[] = {"Normal\tn", "Max Size\tm", "Maxpect\tM", "Double Size\t>", "Half Size\t<",
                           "10% Larger\t.", "10% Smaller\t,", "\001", "Set Size\tS", "Re-Aspect\ta",
                           "4x3\t4", "Int. Expand\tI"};

// Gives the element count of a fixed array, so each menu's count follows its list.
template <size_t N>
constexpr int len(const char *(&)[N]) { return (int)N; }

// Picture button images, 16x16 (15x15 for rotate, flip and pad).
Bits picture(int idx)
{
  // Codes BROTL through BPAD get the 15-pixel size, which relies on those codes forming one run.
  bool small = idx >= BROTL && idx <= BPAD;
  Bits b(small ? 15 : 16, small ? 15 : 16);
  switch (idx) {
    case BCOPY: b.box(1, 1, 9, 9), b.box(6, 6, 14, 14); break;
    case BCUT: b.box(1, 10, 5, 14), b.box(10, 10, 14, 14), b.line(4, 10, 11, 1), b.line(11, 10, 4, 1); break;
    case BPASTE: b.box(2, 2, 13, 15), b.fill(5, 0, 10, 3), b.hline(4, 11, 8), b.hline(4, 11, 11); break;
    case BCLEAR: b.box(1, 1, 14, 14), b.line(1, 1, 14, 14), b.line(14, 1, 1, 14); break;
    case BLARGER: b.box(0, 0, 15, 15), b.box(4, 4, 11, 11), b.line(1, 1, 4, 4), b.line(14, 14, 11, 11); break;
    case BSMALLER: b.box(4, 4, 11, 11), b.line(0, 0, 4, 4), b.line(15, 15, 11, 11); break;
    case BROTL: b.vline(3, 3, 12), b.hline(3, 11, 3), b.line(11, 3, 8, 0), b.line(11, 3, 8, 6), b.hline(3, 12, 12); break;
    case BROTR: b.vline(11, 3, 12), b.hline(3, 11, 3), b.line(3, 3, 6, 0), b.line(3, 3, 6, 6), b.hline(2, 11, 12); break;
    case BFLIPH: b.vline(7, 0, 14), b.line(1, 7, 5, 3), b.line(1, 7, 5, 11), b.line(13, 7, 9, 3), b.line(13, 7, 9, 11); break;
    case BFLIPV: b.hline(0, 14, 7), b.line(7, 1, 3, 5), b.line(7, 1, 11, 5), b.line(7, 13, 3, 9), b.line(7, 13, 11, 9); break;
    case BPAD: b.box(0, 0, 14, 14), b.fill(4, 4, 10, 10); break;
    case BANNOT: b.hline(3, 12, 2), b.vline(7, 2, 13), b.vline(8, 2, 13), b.hline(5, 10, 13); break;
    default: b.box(0, 0, 15, 15); break;
  }
  return b;
}

int fontH() { return mfinfo ? mfinfo->ascent + mfinfo->descent : 13; }
// The "%d files" box just under the list, the info lines just under it.
int numBoxY() { return LISTY + LISTROWS * LSRowHeight() + (ctrlColor ? 4 : 0) + 2 + 3; }
// The info lines start 3 pixels under the count box, which is fontH()+2 tall.
int infoY() { return numBoxY() + fontH() + 2 + 1; }

void drawNumFilesBox()
{
  int y = numBoxY();
  int w = 120, h = fontH() + 2;
  char txt[64];
  // Singular only for exactly one: "1 file", "0 files", "2 files".
  std::snprintf(txt, sizeof txt, "%d file%s", numnames, numnames == 1 ? "" : "s");
  XSetForeground(theDisp, theGC, bgcolor);
  XFillRectangle(theDisp, ctrlW, theGC, LISTX, y, (unsigned)w, (unsigned)h);
  Draw3dRect(ctrlW, LISTX, y, (unsigned)w, (unsigned)h, 0, 1, hicol, locol, bgcolor);
  XSetForeground(theDisp, theGC, fgcolor);
  DrawString(ctrlW, LISTX + 4, y + 1 + (mfinfo ? mfinfo->ascent : 10), txt);
}

}  // namespace

void CreateCtrl(const char *geom)
{
  ctrlW = CreateWindow("qz controls", "QZcontrols", geom, CTRLWIDE, CTRLHIGH, fgcolor, bgcolor, 0);
  if (!ctrlW) FatalError("can't create controls window!");
  // StructureNotifyMask reports the window's map and configure changes to the event loop.
  XSelectInput(theDisp, ctrlW, ExposureMask | ButtonPressMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  StoreDeleteWindowProp(ctrlW);

  const char *labels[] = {"Next", "Prev", "Load", "Save", "Delete", "Print"};
  for (int i = 0; i < 6; i++)
    BTCreate(&but[i], ctrlW, COLX, LISTY + i * (BH + 4), BW, BH, labels[i], fgcolor, bgcolor, hicol, locol);
  // Picture buttons, two rows of six.
  const int pics[] = {BCOPY, BCUT, BPASTE, BCLEAR, BLARGER, BSMALLER,
                      BROTL, BROTR, BFLIPH, BFLIPV, BPAD, BANNOT};
  for (int k = 0; k < 12; k++) {
    int i = pics[k];
    // The picture buttons are 36 pixels apart, six to a row.
    BTCreate(&but[i], ctrlW, 4 + (k % 6) * (PBW + 1), k < 6 ? PROW1 : PROW2, PBW, PBH, "", fgcolor, bgcolor,
             hicol, locol);
    Bits b = picture(i);
    SetButtPix(&but[i], MakePix1(ctrlW, b.d.data(), b.w, b.h), b.w, b.h);
  }
  const struct { int idx; const char *label; } wide[] = {{BGRAB, "Grab"}, {BCROP, "Crop"},
      {BUNCROP, "UnCrop"}, {BACROP, "AutoCrop"}, {BABOUT, "About QZ"}, {BQUIT, "Quit"}};
  for (int k = 0; k < 6; k++)
    BTCreate(&but[wide[k].idx], ctrlW, 220 + (k % 3) * (BW + 2), k < 3 ? PROW1 : PROW2, BW, BH2,
             wide[k].label, fgcolor, bgcolor, hicol, locol);
  BTCreate(&but[BQZ], ctrlW, 5, 5, 100, 42, "qz", fgcolor, bgcolor, hicol, locol);

  // Menu buttons: two rows of three beside the logo.
  fillAlgMList();
  struct { MBUTT *mb; const char *title; const char **list; int n; } menus[] = {
      {&dispMB, "Display", dispMList, len(dispMList)},
      {&conv24MB, "24/8 Bit", conv24MList, len(conv24MList)},
      {&rootMB, "Root", rootMList, len(rootMList)},
      {&windowMB, "Windows", windowMList, len(windowMList)},
      {&sizeMB, "Image Size", sizeMList, len(sizeMList)},
      {&algMB, "Algorithms", algMList, len(algMList)}};
  for (int k = 0; k < 6; k++)
    MBCreate(menus[k].mb, ctrlW, 112 + (k % 3) * 109, k < 3 ? 5 : 28, 105, 19, menus[k].title, menus[k].list,
             menus[k].n, fgcolor, bgcolor, hicol, locol);
  // Sets the Undo All dim state before the first draw.
  CtrlStateChanged(SC_UNDO, 0);
  dispMB.dim[DMB_RW] = (char)!RWColorsPossible();

  // LISTW includes the 20-pixel scrollbar. This is an untyped list over the file names, with no
  // hook of its own.
  LSCreate(&nList, ctrlW, LISTX, LISTY, LISTW, LISTROWS * LSRowHeight(), LISTROWS, ctrlNames(), numnames,
           fgcolor, bgcolor, hicol, locol, nullptr, 0, 0);
}

void CtrlBox(int show)
{
  if (!ctrlW) return;
  if (show)
    XMapRaised(theDisp, ctrlW);
  else
    XUnmapWindow(theDisp, ctrlW);
  // Records whether the window is mapped, as a plain 0 or 1.
  ctrlUp = show ? 1 : 0;
}

void CtrlStateChanged(int what, int value)
{
  switch (what) {
    case SC_UNDO:
      // Undo All is offered exactly while there is something to undo:
      // Meta-u goes by this flag even when the control window is not up.
      algMB.dim[ALG_NONE] = AlgUndoGreyed();
      break;
    case SC_PICTYPE:
      conv24MB.flags[C24_8BIT] = (char)(value == PIC8);
      conv24MB.flags[C24_24BIT] = (char)(value == PIC24);
      // The colour-map modes mean nothing to a 24-bit picture; on the root
      // window only the normal one applies.
      dispMB.dim[DMB_COLNORM] = (char)(value == PIC24);
      dispMB.dim[DMB_COLPERF] = dispMB.dim[DMB_COLOWNC] = (char)(value == PIC24 || useroot);
      break;
    case SC_CROP:
      // UnCrop is offered only while pic is set and cpic differs from it.
      if (ctrlW) BTSetActive(&but[BUNCROP], pic && cpic != pic);
      break;
    default: break;
  }
}

void RedrawCtrl(int, int, int, int)
{
  if (!ctrlW) return;
  CtrlStateChanged(SC_UNDO, 0);
  // The list has its own window and is not drawn here.
  for (auto &b : but) BTRedraw(&b);
  for (MBUTT *mb : {&dispMB, &conv24MB, &rootMB, &windowMB, &sizeMB, &algMB}) MBRedraw(mb);
  DrawCtrlNumFiles();
  DrawCtrlStr();
}

void DrawCtrlStr()
{
  if (!ctrlW || !theDisp) return;
  int lh = fontH();
  int y0 = infoY();
  XSetForeground(theDisp, theGC, bgcolor);
  // Clears only the band between the rule pairs: from 2 pixels below y0, 2*lh+6 tall, which ends
  // at the lower rule at y0+2*lh+8.
  XFillRectangle(theDisp, ctrlW, theGC, 0, y0 + 2, CTRLWIDE, (unsigned)(2 * lh + 6));
  // Raised rules above and below the two lines.
  for (int y : {y0, y0 + 2 * lh + 8}) {
    XSetForeground(theDisp, theGC, hicol);
    XDrawLine(theDisp, ctrlW, theGC, 0, y, CTRLWIDE, y);
    XSetForeground(theDisp, theGC, locol);
    XDrawLine(theDisp, ctrlW, theGC, 0, y + 1, CTRLWIDE, y + 1);
  }
  XSetForeground(theDisp, theGC, fgcolor);
  int asc = mfinfo ? mfinfo->ascent : 10;
  // The two info strings sit one per line, one font height apart.
  DrawString(ctrlW, 10, y0 + 4 + asc, GetISTR(0));
  DrawString(ctrlW, 10, y0 + 4 + lh + asc, GetISTR(1));
}

void DrawCtrlNumFiles()
{
  if (ctrlW && theDisp) drawNumFilesBox();
}

int ClickCtrl(int x, int y)
{
  // The first button whose rectangle holds the point decides. An inactive one returns -1 without
  // tracking, and the index is returned only when BTTrack reports success.
  for (int i = 0; i < NBUTTS; i++) {
    BUTT &b = but[i];
    if (x < b.x || x >= b.x + b.w || y < b.y || y >= b.y + b.h) continue;
    if (!b.active) return -1;
    return BTTrack(&b) ? i : -1;
  }
  return -1;
}
