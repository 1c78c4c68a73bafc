// Text windows: the layout of a text as lines and columns (ASCII) or as hex
// dump lines, and the two scrolling windows that show it. See text.h for
// the layout's invariants.
#include "text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

// ---- layout ----

int TextByteCols(unsigned char c, long long col)
{
  // A tab advances to the next multiple of 8 (at column 3 it takes 5 columns). CR takes none.
  // Other control bytes and DEL take 2 (caret form), and bytes above 0x7f take 4 (backslash
  // octal), matching what TextRenderLine draws.
  if (c == '\t') return (int)(8 - col % 8);
  if (c == '\r') return 0;
  if (c < 0x20 || c == 0x7f) return 2;
  if (c > 0x7f) return 4;
  return 1;
}

// Counts the lines and the widest one in columns, and records the start of every TL_MARK-th line.
// A final line without a newline counts as a line; a trailing newline adds no empty line, so
// "a\nb\n" and "a\nb" both give 2 lines and empty text gives 0.
void TextLayoutLines(TextLines *tl, const char *text, size_t len)
{
  tl->text = reinterpret_cast<const unsigned char *>(text);
  // Null text gives an empty layout, whatever len is.
  tl->len = text ? len : 0;
  tl->nlines = 0;
  tl->maxCols = 0;
  tl->marks.clear();
  const unsigned char *p = tl->text, *end = p + tl->len;
  size_t start = 0;
  while (start < tl->len) {
    // marks[k] is the offset of line k*TL_MARK; TextLineStart depends on this.
    if (tl->nlines % TL_MARK == 0) tl->marks.push_back(start);
    const unsigned char *nl =
        static_cast<const unsigned char *>(std::memchr(p + start, '\n', tl->len - start));
    const unsigned char *stop = nl ? nl : end;
    // Runs of plain characters are counted by length; only the other
    // bytes need their own width.
    long long col = 0;
    const unsigned char *q = p + start;
    while (q < stop) {
      const unsigned char *run = q;
      while (q < stop && (unsigned char)(*q - 0x20) < 0x5f) q++;
      col += q - run;
      // The odd byte is measured only after the run is added, because a tab's width depends on the
      // column it starts in.
      if (q < stop) col += TextByteCols(*q++, col);
    }
    tl->maxCols = std::max(tl->maxCols, col);
    tl->nlines++;
    // The next line starts after the newline; with no newline left, start jumps to len and the
    // loop ends.
    start = nl ? (size_t)(nl - p) + 1 : tl->len;
  }
}

// Returns the offset of the next newline at or after start, or len if none.
size_t TextLineEnd(const TextLines *tl, size_t start)
{
  if (start >= tl->len) return tl->len;
  const void *nl = std::memchr(tl->text + start, '\n', tl->len - start);
  return nl ? (size_t)(static_cast<const unsigned char *>(nl) - tl->text) : tl->len;
}

size_t TextLineStart(const TextLines *tl, size_t n)
{
  if (n >= tl->nlines || tl->marks.empty()) return tl->len;
  size_t start = tl->marks[n / TL_MARK];
  for (size_t k = n % TL_MARK; k > 0; k--) start = std::min(tl->len, TextLineEnd(tl, start) + 1);
  return start;
}

// out must hold ncols+1 bytes. It receives display columns [first, first+ncols) of the line,
// padded with spaces; a wide glyph cut by either edge keeps only its visible columns.
void TextRenderLine(const unsigned char *s, size_t n, long long first, int ncols, char *out)
{
  if (ncols < 0) ncols = 0;
  std::memset(out, ' ', (size_t)ncols);
  out[ncols] = '\0';
  long long last = first + ncols, col = 0;
  // Stops as soon as the column passes the last visible one, so long lines cost only what is
  // shown.
  for (size_t i = 0; i < n && col < last; i++) {
    unsigned char c = s[i];
    int w = TextByteCols(c, col);
    char glyph[5];
    // Tabs and CRs leave their columns as spaces.
    if (c == '\t' || c == '\r') {
      col += w;
      continue;
    }
    if (w == 1)
      glyph[0] = (char)c;
    else if (w == 2)
      glyph[0] = '^', glyph[1] = (char)(c == 0x7f ? '?' : c + '@');
    else
      std::snprintf(glyph, sizeof glyph, "\\%03o", c);
    for (int k = 0; k < w; k++, col++)
      if (col >= first && col < last) out[col - first] = glyph[k];
  }
}

// Rounds up: 0 bytes give 0 lines, and a partial last chunk gets a line of its own.
size_t TextHexLines(size_t len) { return len / TL_HEXBYTES + (len % TL_HEXBYTES != 0); }

// Builds one dump line: the offset, TL_HEXBYTES hex columns with a separator after the eighth,
// then the printable bytes with '.' for the rest. It returns the line's length, or 0 past the end.
int TextHexLine(const unsigned char *text, size_t len, size_t n, char *out)
{
  size_t off = n * TL_HEXBYTES;
  if (off >= len) {
    out[0] = '\0';
    return 0;
  }
  size_t cnt = std::min<size_t>(TL_HEXBYTES, len - off);
  // Size 13 fits "0x", eight digits and ": " plus the NUL; the offset is printed as 32 bits.
  int k = std::snprintf(out, 13, "0x%08x: ", (unsigned)off);
  for (size_t i = 0; i < TL_HEXBYTES; i++) {
    if (i < cnt)
      k += std::snprintf(out + k, 4, "%02x ", text[off + i]);
    else
      k += std::snprintf(out + k, 4, "   ");
    // The "- " separator appears only when bytes follow the eighth; otherwise two spaces keep the
    // alignment.
    if (i == 7) k += std::snprintf(out + k, 3, "%s", cnt > 8 ? "- " : "  ");
  }
  for (size_t i = 0; i < cnt; i++) {
    unsigned char c = text[off + i];
    out[k++] = (c >= 0x20 && c < 0x7f) ? (char)c : '.';
  }
  out[k] = '\0';
  return k;
}

void TextStatus(char *out, size_t outlen, size_t bytes, size_t lines)
{
  // Counts are clamped to INT_MAX for %d; the plural is dropped only for exactly 1.
  std::snprintf(out, outlen, "%d byte%s, %d line%s", (int)std::min<size_t>(bytes, INT_MAX),
                bytes == 1 ? "" : "s", (int)std::min<size_t>(lines, INT_MAX), lines == 1 ? "" : "s");
}

// ---- the windows ----
// Two records: 0 the file viewer (also the help and about texts), 1 the
// picture's comments. Each window holds a child for the text, the two
// scrollbars and three buttons; all positions follow the window's size.

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "../core/host.h"
#include "butt.h"
#include "misc.h"
#include "popup.h"
#include "scrl.h"

namespace {

// Indices into tvi.
constexpr int TV_VIEW = 0, TV_COMMENT = 1;
// BOTTOM is the strip under the text for the status line and buttons: one button height plus a
// margin above and below.
constexpr int MARGIN = 5, BARW = 20, BUTW = 60, BUTH = 21, BOTTOM = BUTH + 2 * MARGIN;
constexpr int MINW = 4 * BUTW + 6 * MARGIN + 100, MINH = 3 * BARW + BOTTOM + 4 * MARGIN + 40;
enum { B_ASCII, B_HEX, B_CLOSE, NBUT };

// wide/high follow the window's size from ConfigureNotify; topLine and leftCol mirror the two
// scrollbar values; up means mapped, hidden means unmapped by HideTextWindows and due to come back
// on UnHideTextWindows.
struct TVINFO {
  Window win = None, textW = None;
  int wide = 0, high = 0;
  std::string text;  // owned
  // Points into text, so it must be laid out again whenever text changes or is freed.
  TextLines lines;
  // hasHex enables the Ascii/Hex buttons and the 'a'/'h' keys; hexMode is set only when it is.
  int hexMode = 0, hasHex = 0;
  size_t topLine = 0;
  long long leftCol = 0;
  SCRL vscrl{}, hscrl{};
  BUTT but[NBUT]{};
  std::string title;
  int up = 0, hidden = 0;
};
TVINFO tvi[2];
const char *const tvTitle[2] = {"qz text viewer", "qz image comments"};

// Fixed fallback sizes when no monospaced font was loaded.
int charW() { return monofinfo ? std::max<int>(1, monofinfo->max_bounds.width) : 6; }
int lineH() { return monofinfo ? monofinfo->ascent + monofinfo->descent : 13; }
// In hex mode the scroll extent is the dump's line count and its fixed width, not the text's.
size_t rowsOf(const TVINFO &t) { return t.hexMode ? TextHexLines(t.lines.len) : t.lines.nlines; }
long long colsOf(const TVINFO &t) { return t.hexMode ? TL_HEXWIDTH : t.lines.maxCols; }

// Text area in the window: x, y, w, h (inside the child's border).
void textArea(const TVINFO &t, int *x, int *y, int *w, int *h)
{
  *x = MARGIN;
  *y = MARGIN;
  *w = std::max(1, t.wide - 2 * MARGIN - BARW - 2);
  *h = std::max(1, t.high - 2 * MARGIN - BARW - BOTTOM - 2);
}
int visRows(const TVINFO &t)
{
  int x, y, w, h;
  textArea(t, &x, &y, &w, &h);
  // Rows are drawn one pixel down: the last one must fit whole, descenders too.
  return std::max(1, (h - 1) / lineH());
}
int visCols(const TVINFO &t)
{
  int x, y, w, h;
  textArea(t, &x, &y, &w, &h);
  // Four pixels are kept back: text is drawn from x = 2, with a matching gap at the right.
  return std::max(1, (w - 4) / charW());
}

// Keeps scroll limits in [0, INT_MAX-1], so huge texts still fit the scrollbar's int range.
int clampInt(long long v) { return (int)std::min<long long>(std::max<long long>(v, 0), INT_MAX - 1); }

// The maxima let the last page fill the window: 100 lines with 30 visible give vmax 70. The
// position is clamped first, so SCSetRange gets a value inside the new range. A page step is one
// row or column less than the view, so one stays in sight.
void setRanges(TVINFO &t)
{
  int vmax = clampInt((long long)rowsOf(t) - visRows(t));
  int hmax = clampInt(colsOf(t) - visCols(t));
  t.topLine = std::min<size_t>(t.topLine, (size_t)vmax);
  t.leftCol = std::min<long long>(t.leftCol, hmax);
  SCSetRange(&t.vscrl, 0, vmax, (int)t.topLine, std::max(1, visRows(t) - 1));
  SCSetRange(&t.hscrl, 0, hmax, (int)t.leftCol, std::max(1, visCols(t) - 1));
}

void drawText(TVINFO &t)
{
  if (!t.textW) return;
  XClearWindow(theDisp, t.textW);
  XSetFont(theDisp, theGC, monofont);
  XSetForeground(theDisp, theGC, fgcolor);
  int rows = visRows(t), ncols = visCols(t);
  // Large enough for a visible row or a whole hex line, whichever is longer, plus a NUL.
  std::vector<char> buf((size_t)std::max(ncols, TL_HEXWIDTH) + 1);
  int asc = monofinfo ? monofinfo->ascent : 10;
  for (int r = 0; r < rows; r++) {
    size_t n = t.topLine + (size_t)r;
    if (n >= rowsOf(t)) break;
    const char *s;
    int len;
    if (t.hexMode) {
      char hex[TL_HEXWIDTH + 1];
      int k = TextHexLine(t.lines.text, t.lines.len, n, hex);
      // A leftCol past the end of the dump line gives from = k and an empty row.
      long long from = std::min<long long>(t.leftCol, k);
      len = (int)std::min<long long>(k - from, ncols);
      std::memcpy(buf.data(), hex + from, (size_t)len);
      s = buf.data();
    } else {
      size_t a = TextLineStart(&t.lines, n), b = TextLineEnd(&t.lines, a);
      TextRenderLine(t.lines.text + a, b - a, t.leftCol, ncols, buf.data());
      // Trailing padding spaces are trimmed so only the needed characters are drawn.
      len = ncols;
      while (len > 0 && buf[(size_t)len - 1] == ' ') len--;
      s = buf.data();
    }
    if (len > 0) XDrawString(theDisp, t.textW, theGC, 2, r * lineH() + asc + 1, s, len);
  }
  // theGC is shared, so its usual font is restored.
  XSetFont(theDisp, theGC, mfont);
}

// Repaints the bottom strip: it clears the strip, draws the byte and line counts of the text
// layout (in hex mode too), then the buttons.
void drawFrame(TVINFO &t)
{
  if (!t.win) return;
  int y = t.high - BOTTOM;
  XSetForeground(theDisp, theGC, bgcolor);
  XFillRectangle(theDisp, t.win, theGC, 0, y, (unsigned)t.wide, (unsigned)BOTTOM);
  char status[64];
  TextStatus(status, sizeof status, t.lines.len, t.lines.nlines);
  XSetForeground(theDisp, theGC, fgcolor);
  int asc = mfinfo ? mfinfo->ascent : 10;
  DrawString(t.win, MARGIN, y + MARGIN + (BUTH + asc) / 2, status);
  for (auto &b : t.but) BTRedraw(&b);
}

// Re-lays every child for the current wide/high. Buttons are placed right to left from the right
// edge, so Close is rightmost, then Hex, then Ascii. The ranges are recomputed last, for the new
// visible size.
void place(TVINFO &t)
{
  int x, y, w, h;
  textArea(t, &x, &y, &w, &h);
  XMoveResizeWindow(theDisp, t.textW, x, y, (unsigned)w, (unsigned)h);
  // The bars are moved with their old ranges; setRanges below replaces them.
  SCChange(&t.vscrl, x + w + 2, y, 1, h + 2, t.vscrl.min, t.vscrl.max, t.vscrl.val, t.vscrl.page);
  SCChange(&t.hscrl, x, y + h + 2, 0, w + 2, t.hscrl.min, t.hscrl.max, t.hscrl.val, t.hscrl.page);
  int by = t.high - BOTTOM + MARGIN;
  for (int i = NBUT - 1, bx = t.wide - MARGIN - BUTW; i >= 0; i--) {
    if (i == B_ASCII || i == B_HEX) BTSetActive(&t.but[i], t.hasHex);
    t.but[i].x = bx;
    t.but[i].y = by;
    bx -= BUTW + MARGIN;
  }
  setRanges(t);
}

// Shared by all four bars: the bar's address tells which record and axis changed. The delta is
// ignored, and the new value is read from the bar.
void scrollHook(int, SCRL *sp)
{
  for (auto &t : tvi) {
    if (sp == &t.vscrl) t.topLine = (size_t)std::max(0, sp->val);
    else if (sp == &t.hscrl) t.leftCol = std::max(0, sp->val);
    else continue;
    drawText(t);
  }
}

// Runs once per record. The first size fits 80x24 characters, clamped between the minimum and the
// screen less a margin; the max() keeps that upper bound from falling below the minimum on small
// screens.
void create(int which)
{
  TVINFO &t = tvi[which];
  if (t.win) return;
  t.wide = 80 * charW() + 2 * MARGIN + BARW + 6;
  t.high = 24 * lineH() + 1 + 2 * MARGIN + BARW + BOTTOM + 2;
  t.wide = std::min(std::max(t.wide, MINW), std::max(dispWIDE - 20, MINW));
  t.high = std::min(std::max(t.high, MINH), std::max(dispHIGH - 40, MINH));
  t.win = CreateWindow(tvTitle[which], "QZtextview", nullptr, t.wide, t.high, fgcolor, bgcolor, 1);
  if (!t.win) FatalError("can't create textview window!");
  XSizeHints hints{};
  long supplied;
  // The hints CreateWindow stored are read back, so adding the minimum size keeps them.
  XGetWMNormalHints(theDisp, t.win, &hints, &supplied);
  hints.flags |= PMinSize;
  hints.min_width = MINW;
  hints.min_height = MINH;
  XSetWMNormalHints(theDisp, t.win, &hints);
  StoreDeleteWindowProp(t.win);
  XSelectInput(theDisp, t.win, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
  int x, y, w, h;
  textArea(t, &x, &y, &w, &h);
  t.textW = XCreateSimpleWindow(theDisp, t.win, x, y, (unsigned)w, (unsigned)h, 1, fgcolor, bgcolor);
  if (!t.textW) FatalError("can't create textview window!");
  XSelectInput(theDisp, t.textW, ExposureMask | ButtonPressMask | KeyPressMask);
  // Both bars start with the empty range 0..0 (inactive) until place sets real ranges.
  SCCreate(&t.vscrl, t.win, x + w + 2, y, 1, h + 2, 0, 0, 0, 1, fgcolor, bgcolor, hicol, locol, scrollHook);
  SCCreate(&t.hscrl, t.win, x, y + h + 2, 0, w + 2, 0, 0, 0, 1, fgcolor, bgcolor, hicol, locol, scrollHook);
  static const char *labels[NBUT] = {"Ascii", "Hex", "Close"};
  for (int i = 0; i < NBUT; i++)
    BTCreate(&t.but[i], t.win, 0, 0, BUTW, BUTH, labels[i], fgcolor, bgcolor, hicol, locol);
  // The buttons were made at 0,0; place moves them into the bottom strip and sets the scroll
  // ranges.
  place(t);
  XMapSubwindows(theDisp, t.win);
}

void setMode(TVINFO &t, int hex)
{
  // Asking for hex without hasHex gives ASCII. Either switch returns to the top-left corner.
  t.hexMode = hex && t.hasHex;
  t.topLine = 0;
  t.leftCol = 0;
  // Ascii shows lit only when hex is on offer, so a text-only window has neither button lit.
  t.but[B_ASCII].lit = !t.hexMode && t.hasHex;
  t.but[B_HEX].lit = t.hexMode;
  setRanges(t);
  drawText(t);
  drawFrame(t);
}

void show(int which, std::string text, const char *title, int hasHex)
{
  // Reuses the record's windows if they exist; the new text replaces the old one wholesale.
  create(which);
  TVINFO &t = tvi[which];
  t.text = std::move(text);
  // Laid out right after the move, since lines points into t.text's new storage.
  TextLayoutLines(&t.lines, t.text.data(), t.text.size());
  t.title = title ? title : "";
  t.hasHex = hasHex;
  XStoreName(theDisp, t.win, t.title.empty() ? tvTitle[which] : t.title.c_str());
  XSetIconName(theDisp, t.win, tvTitle[which]);
  // Placed before setMode, so the ranges use the window's current size; every show opens in ASCII
  // at the top.
  place(t);
  setMode(t, 0);
  XMapRaised(theDisp, t.win);
  t.up = 1;
  t.hidden = 0;
}

// Unmaps but keeps the windows for the next show; the text is freed and the layout reset, so lines
// does not point into freed storage.
void closeWin(TVINFO &t)
{
  if (!t.win) return;
  XUnmapWindow(theDisp, t.win);
  XFlush(theDisp);
  t.up = t.hidden = 0;
  t.text.clear();
  t.text.shrink_to_fit();
  TextLayoutLines(&t.lines, nullptr, 0);
}

// Matches events on the main window, the text child or either scrollbar, for any record with a
// window.
TVINFO *owner(Window w)
{
  if (!w) return nullptr;
  for (auto &t : tvi)
    if (t.win && (w == t.win || w == t.textW || w == t.vscrl.win || w == t.hscrl.win)) return &t;
  return nullptr;
}

void key(TVINFO &t, XKeyEvent *kev)
{
  char buf[8];
  KeySym ks;
  int n = XLookupString(kev, buf, sizeof buf - 1, &ks, nullptr);
  // long long arithmetic keeps steps such as v++ at INT_MAX-1 from overflowing before the clamp
  // below.
  long long rows = visRows(t), page = std::max<long long>(1, rows - 1);
  long long v = t.vscrl.val, h = t.hscrl.val;
  switch (ks) {
    case XK_Up: case XK_KP_Up: v--; break;
    case XK_Down: case XK_KP_Down: v++; break;
    case XK_Prior: case XK_KP_Prior: v -= page; break;
    case XK_Next: case XK_KP_Next: v += page; break;
    case XK_Home: case XK_KP_Home: v = 0; break;
    case XK_End: case XK_KP_End: v = t.vscrl.max; break;
    case XK_Left: case XK_KP_Left: h--; break;
    case XK_Right: case XK_KP_Right: h++; break;
    case XK_Escape: closeWin(t); return;
    default:
      if (n == 1 && buf[0] == ' ') v += page;
      else if (n == 1 && (buf[0] == 'a' || buf[0] == 'h') && t.hasHex) setMode(t, buf[0] == 'h');
      else if (n == 1 && buf[0] == 'q') closeWin(t);
      return;
  }
  // Both values are clamped to their bars' ranges; SCSetVal then calls scrollHook, which redraws
  // the text, only when a value actually changes.
  SCSetVal(&t.vscrl, (int)std::clamp<long long>(v, t.vscrl.min, t.vscrl.max));
  SCSetVal(&t.hscrl, (int)std::clamp<long long>(h, t.hscrl.min, t.hscrl.max));
}

void click(TVINFO &t, XButtonEvent *bev)
{
  // Only button 1 acts, and only on the three buttons' rectangles in the main window.
  if (bev->button != Button1) return;
  for (int i = 0; i < NBUT; i++) {
    BUTT &b = t.but[i];
    if (bev->x < b.x || bev->x >= b.x + b.w || bev->y < b.y || bev->y >= b.y + b.h) continue;
    // Acts only when BTTrack returns nonzero; otherwise the press is dropped.
    if (!BTTrack(&b)) return;
    if (i == B_CLOSE) closeWin(t);
    else setMode(t, i == B_HEX);
    return;
  }
}

}  // namespace

int TextReadFile(const char *fname, std::string *out, char *msg, size_t msglen)
{
  // Opened without blocking and checked on the open descriptor: a pipe or
  // a device could block or never end, and the name may change meanwhile.
  const char *why = nullptr;
  int err = 0;
  int fd = open(fname, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0)
    err = errno;
  else if (fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    why = "Not a regular file";
  else {
    try {
      out->clear();
      // st_size is only a size hint; reading goes on to end of file, and a failed allocation here
      // or in append ends up as ENOMEM.
      out->reserve((size_t)st.st_size);
      char buf[1 << 16];
      for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        // Interrupted reads are retried; any other read error stops reading with errno kept.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          err = errno;
          break;
        }
        if (n == 0) break;
        out->append(buf, (size_t)n);
      }
    } catch (const std::bad_alloc &) {
      err = ENOMEM;
    }
  }
  // Closed on every path once opened; on any failure out is emptied and msg gets the reason or
  // strerror text.
  if (fd >= 0) close(fd);
  if (!err && !why) return 1;
  out->clear();
  std::snprintf(msg, msglen, "Couldn't open '%s':  %s", fname, why ? why : std::strerror(err));
  return 0;
}

void TextView(const char *fname)
{
  std::string text;
  char msg[1200];
  // A file that cannot be read leaves the window as it is and shows an error popup.
  if (!TextReadFile(fname, &text, msg, sizeof msg)) {
    ErrPopUp(msg, "\nOh well");
    return;
  }
  char title[1100];
  std::snprintf(title, sizeof title, "File: '%s'", BaseName(fname));
  show(TV_VIEW, std::move(text), title, 1);
}

void OpenTextView(const char *text, size_t len, const char *title, int hasHex)
{
  // A null text becomes an empty string, since std::string must not be built from a null pointer.
  show(TV_VIEW, std::string(text ? text : "", text ? len : 0), title, hasHex);
}

void OpenCommentText()
{
  // The comments window never offers the hex view.
  show(TV_COMMENT, picComments ? picComments : "", "Image Comments", 0);
}

void CloseCommentText() { closeWin(tvi[TV_COMMENT]); }

void ChangeCommentText()
{
  // Refreshes only an open window; reopening lays the new comments out and scrolls back to the
  // top.
  if (tvi[TV_COMMENT].up) OpenCommentText();
}

void ShowKeyHelp()
{
  static const char help[] =
      "QZ Mouse and Keyboard Usage\n"
      "===========================\n\n"
      "Picture and control windows\n"
      "  Space, Tab          next file\n"
      "  Backspace, Delete   previous file\n"
      "  Return, Enter       load the selected entry of the file list\n"
      "  Ctrl-L / Ctrl-S     load / save (file dialog)\n"
      "  Ctrl-P              print\n"
      "  Ctrl-D              delete the file\n"
      "  Ctrl-G              grab\n"
      "  q, Ctrl-Q           quit\n"
      "  t / T               rotate right / left\n"
      "  h / v               flip horizontally / vertically\n"
      "  c / u / C           crop / uncrop / autocrop\n"
      "  P                   pad\n"
      "  A                   annotate\n"
      "  ?                   show or hide the control window\n"
      "  r / d / s           display mode raw / dithered / smooth\n"
      "  n                   normal size\n"
      "  m / M               max size / maxpect\n"
      "  > / <               double / half size\n"
      "  . / ,               10% larger / 10% smaller\n"
      "  S / a / 4 / I       set size / re-aspect / 4x3 / integer expand\n"
      "  Ctrl-V, V           visual browser\n"
      "  e / i               colour editor / image info\n"
      "  Ctrl-C / Ctrl-T     image comments / text view\n"
      "  Ctrl-A              about\n"
      "  R / N / H           colour editor reset / norm / histogram equalisation\n"
      "  Page Up / Down      previous / next page (also Shift-Up/Down when Crop is inactive)\n"
      "  p                   go to a page number\n"
      "  arrows (picture)    move the selection; Shift: grow or shrink it; Ctrl: crop a pixel\n"
      "  Up/Down/Page/Home/End (control window, file dialog)  scroll the list\n\n"
      "Meta keys\n"
      "  Meta-1 .. Meta-4    colour editor presets\n"
      "  Meta-r, Meta-0      colour editor reset\n"
      "  Meta-a              colour editor apply\n"
      "  Meta-c/x/v/d        copy / cut / paste / clear\n"
      "  Meta-u              undo all filters\n"
      "  Meta-b / Meta-s     blur / sharpen\n"
      "  Meta-e / Meta-m     edge detect / emboss\n"
      "  Meta-o / Meta-k     oil painting / despeckle\n"
      "  Meta-p / Meta-S     pixelize / spread\n"
      "  Meta-B              blend (with a selection)\n"
      "  Meta-t / Meta-T     clear rotate / copy rotate\n"
      "  Meta-8              switch between 8-bit and 24-bit mode\n\n"
      "Mouse in the picture window\n"
      "  Button 1            start or change the selection\n"
      "  Button 2            pixel read-out; Shift: paint with the pen\n"
      "  Button 3            show or hide the control window; Shift: blur painting\n"
      "  zoom cursor         click to zoom at that point\n\n"
      "Visual browser\n"
      "  Ctrl-A select all        Ctrl-C change directory   Ctrl-D delete\n"
      "  Ctrl-E recursive update  Ctrl-F select files       Ctrl-G generate icons\n"
      "  Ctrl-N new directory     Ctrl-Q quit               Ctrl-R rename\n"
      "  Ctrl-S rescan            Ctrl-T text view          Ctrl-U update\n"
      "  Ctrl-W open window       Escape close              Return open\n"
      "  arrows               move the selection (none selected: Left last, Right first visible)\n"
      "  Page Up / Down, Home / End   scroll\n"
      "  Space, Tab / Backspace, Delete, Shift-Tab   open the next / previous picture\n"
      "  a printable character    select the first entry from that letter on\n"
      "  double click             open the entry; drag to copy or move files\n\n"
      "Text windows\n"
      "  arrows, Page Up / Down, Space, Home / End   scroll\n"
      "  a / h               ASCII / hex view (file viewer)\n"
      "  q, Escape           close\n";
  // sizeof - 1 leaves out the array's terminating NUL.
  OpenTextView(help, sizeof help - 1, "QZ Mouse and Keyboard Usage", 0);
}

void HideTextWindows()
{
  // Only mapped windows become hidden, so UnHideTextWindows brings back just those and closed ones
  // stay closed.
  for (auto &t : tvi)
    if (t.up) {
      XUnmapWindow(theDisp, t.win);
      t.up = 0;
      t.hidden = 1;
    }
}

void UnHideTextWindows()
{
  for (auto &t : tvi)
    if (t.hidden) {
      XMapRaised(theDisp, t.win);
      t.up = 1;
      t.hidden = 0;
    }
}

void RaiseTextWindows()
{
  for (auto &t : tvi)
    if (t.up) XRaiseWindow(theDisp, t.win);
}

void KillTextWindows()
{
  for (auto &t : tvi)
    if (t.win) {
      XDestroyWindow(theDisp, t.win);
      // The record is reset, so a later show creates fresh windows.
      t = TVINFO{};
    }
}

void SetTextCursor(Cursor c)
{
  for (auto &t : tvi)
    if (t.win) XDefineCursor(theDisp, t.win, c);
}

// Returns 1 when w is a text window's top level, after closing that window.
int TextDelWin(Window w)
{
  for (auto &t : tvi)
    if (t.win && w == t.win) {
      closeWin(t);
      return 1;
    }
  return 0;
}

int TextCheckEvent(XEvent *ev, int *retval, int *done)
{
  (void)retval;
  (void)done;
  // For any event on a text window's own windows this returns 1, handled or not; the caller's
  // retval and done are left untouched.
  TVINFO *tp = owner(ev->xany.window);
  if (!tp) return 0;
  TVINFO &t = *tp;
  Window w = ev->xany.window;
  switch (ev->type) {
    case Expose:
      // Only the last expose of a series redraws, and it redraws the whole window part.
      if (ev->xexpose.count) break;
      if (w == t.textW) drawText(t);
      else if (w == t.vscrl.win) SCRedraw(&t.vscrl);
      else if (w == t.hscrl.win) SCRedraw(&t.hscrl);
      else drawFrame(t);
      break;
    case ButtonPress:
      if (w == t.vscrl.win) SCTrack(&t.vscrl, ev->xbutton.x, ev->xbutton.y);
      else if (w == t.hscrl.win) SCTrack(&t.hscrl, ev->xbutton.x, ev->xbutton.y);
      else if (w == t.win) click(t, &ev->xbutton);
      break;
    case KeyPress:
      key(t, &ev->xkey);
      break;
    case ConfigureNotify:
      // Only a change of size re-lays the window; a move is ignored. XClearArea with exposures on
      // makes the main window repaint through the Expose case.
      if (w == t.win && (ev->xconfigure.width != t.wide || ev->xconfigure.height != t.high)) {
        t.wide = ev->xconfigure.width;
        t.high = ev->xconfigure.height;
        place(t);
        XClearArea(theDisp, t.win, 0, 0, 0, 0, True);
      }
      break;
    case ClientMessage: {
      Atom proto = XInternAtom(theDisp, "WM_PROTOCOLS", False);
      Atom del = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
      if (ev->xclient.message_type == proto && (Atom)ev->xclient.data.l[0] == del) closeWin(t);
      break;
    }
    default:
      break;
  }
  return 1;
}
