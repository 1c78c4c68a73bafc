// Pop-up dialogs. One top-level window (class "QZconfirm") serves every
// kind and is created on first use; only one dialog is up at a time
// (popKind, 0 when none). A modal dialog maps the window under the pointer
// and runs the dispatcher until popDone is set by a button, a key, the
// window's close box or ClosePopUp (which a signal handler may call: it only
// sets two flags). The pad dialog's widgets are made on its first use and
// kept with their remembered texts. Text fields are edited by the LE
// functions, the one line editor of the viewer.
#include "popup.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../core/host.h"
#include "butt.h"
#include "dial.h"
#include "event.h"
#include "misc.h"

// ---------------------------------------------------------------- line editor

void LEInit(LEField *f, char *buf, int size, const char *filter, int allow)
{
  f->buf = buf;
  f->size = size;
  f->filter = filter;
  f->allow = allow;
  // Forcing a terminator into the last byte cuts any longer text to size - 1 characters, so the
  // strlen below stays inside buf. With a size of 0 or less, buf is left untouched and the cursor
  // sits at 0.
  if (size > 0) buf[size - 1] = '\0';
  f->pos = size > 0 ? (int)std::strlen(buf) : 0;
}

void LESetText(LEField *f, const char *text)
{
  // A field with no room ignores the call.
  if (f->size <= 0) return;
  // snprintf cuts the text to size - 1 characters and always terminates it; a null text empties
  // the field.
  std::snprintf(f->buf, (size_t)f->size, "%s", text ? text : "");
  f->pos = (int)std::strlen(f->buf);
}

int LEKey(LEField *f, KeySym ks, int ch)
{
  if (f->size <= 0) return 0;
  char *b = f->buf;
  int len = (int)std::strlen(b);
  // A cursor outside 0..len can follow a direct change to buf, so it is put at the end.
  if (f->pos < 0 || f->pos > len) f->pos = len;
  auto erase = [&](int from, int n) {
    // Moves the tail, including the terminator, n places left. For "abc", erase(1, 1) moves the 2
    // bytes "c\0" to index 1, which leaves "ac".
    std::memmove(b + from, b + from + n, (size_t)(len - from - n + 1));
  };
  // The arrow, Backspace and Delete keysyms are turned into the same control codes as their Ctrl
  // keys. One switch then serves both, and these override whatever character the key typed.
  if (ks == XK_Left || ks == XK_KP_Left) ch = 2;
  if (ks == XK_Right || ks == XK_KP_Right) ch = 6;
  if (ks == XK_BackSpace) ch = 8;
  if (ks == XK_Delete || ks == XK_KP_Delete) ch = 127;

  switch (ch) {
    case 1: f->pos = 0; return 1;    // Ctrl-A
    case 5: f->pos = len; return 1;  // Ctrl-E
    case 2:                          // Ctrl-B, Left
      if (f->pos == 0) return 0;
      f->pos--;
      return 1;
    case 6:  // Ctrl-F, Right
      if (f->pos == len) return 0;
      f->pos++;
      return 1;
    case 8:
    case 127:  // Backspace, Delete: the character before the cursor
      if (f->pos == 0) return 0;
      erase(f->pos - 1, 1);
      f->pos--;
      return 1;
    case 4:  // Ctrl-D: the character at the cursor
      if (f->pos == len) return 0;
      erase(f->pos, 1);
      return 1;
    case 11:  // Ctrl-K: to the end
      if (f->pos == len) return 0;
      b[f->pos] = '\0';
      return 1;
    case 21:  // Ctrl-U: everything
      if (len == 0) return 0;
      b[0] = '\0';
      f->pos = 0;
      return 1;
    default: break;
  }
  // Only printable ASCII is inserted; every other code is refused.
  if (ch < 32 || ch > 126) return 0;
  if (f->filter) {
    // With allow 1, the character must be named in filter; with allow 0, it must not be. For
    // example, with filter "0123456789" and allow 1, '7' goes in and 'x' is refused.
    bool named = std::strchr(f->filter, ch) != nullptr;
    if (named != (f->allow != 0)) return 0;
  }
  // A buffer already holding size - 1 characters takes no more.
  if (len >= f->size - 1) return 0;
  // Shifts the tail and its terminator one place right, then writes the character. For "ac" with
  // the cursor at 1, inserting 'b' gives "abc" with the cursor at 2.
  std::memmove(b + f->pos + 1, b + f->pos, (size_t)(len - f->pos + 1));
  b[f->pos++] = (char)ch;
  return 1;
}

// ---------------------------------------------------------------- TextRect

int TextRectBreak(const char *txt, int w, TRWidth width, void *ctx, TRLine *lines, int maxlines)
{
  int n = 0, i = 0;
  // Text past maxlines lines is dropped.
  while (txt[i] && n < maxlines) {
    // k advances while txt[i..k] still fits. It stops at the end of the text, at a newline, or at
    // the first character that would overflow.
    int k = i;
    while (txt[k] && txt[k] != '\n' && width(txt + i, k - i + 1, ctx) <= w) k++;
    int end = k, next = k;
    // A newline ends the line and is skipped for the next one.
    if (txt[k] == '\n') {
      next = k + 1;
    } else if (txt[k]) {
      // Too wide: back to the last blank; with no blank in reach, to just
      // after the last '/'; with neither, the line is cut where it is full.
      int brk = -1;
      // Searches (i, k] for a blank, so the overflowing character itself may be the break.
      for (int b = k; b > i && brk < 0; b--)
        if (txt[b] == ' ') brk = b;
      // brk is set just after the slash, so the slash stays on this line.
      for (int b = k; b > i && brk < 0; b--)
        if (txt[b - 1] == '/') brk = b;
      // Example: in "hello world", if only 9 characters fit, k = 9. The blank is found at 5,
      // giving the line {0, 5} "hello". The blank is then skipped, so the next line starts at 6
      // with "world".
      if (brk > i) end = next = brk;
      while (end > i && txt[end - 1] == ' ') end--;
      // Without this, a first character wider than w would give an empty line and no progress.
      if (end == i && next == i) end = next = i + 1;  // one character wider than the line
      while (txt[next] == ' ') next++;
    }
    lines[n++] = {i, end - i};
    i = next;
  }
  return n;
}

namespace {

// Adapts XTextWidth to TRWidth; ctx must be an XFontStruct.
int fontWidth(const char *s, int n, void *ctx)
{
  return XTextWidth(static_cast<XFontStruct *>(ctx), s, n);
}

// The font height plus 3 pixels of spacing, or 16 pixels when no font is loaded.
int lineHeight() { return mfinfo ? mfinfo->ascent + mfinfo->descent + 3 : 16; }

}  // namespace

void TextRect(Window win, const char *txt, int x, int y, int w, int h, unsigned long fg)
{
  if (!theDisp || !mfinfo || !txt) return;
  std::array<TRLine, TR_MAXLINES> lines{};
  int lh = lineHeight();
  // The number of lines that fit in h, kept between 1 and TR_MAXLINES. Text beyond that is not
  // drawn.
  int maxl = std::clamp(h / lh, 1, TR_MAXLINES);
  int n = TextRectBreak(txt, w, fontWidth, mfinfo, lines.data(), maxl);
  // Centres the block vertically, but never starts above y. Example: h 100, lh 16 and 3 lines put
  // the top at y + 26.
  int top = std::max(y, y + (h - n * lh) / 2);
  XSetForeground(theDisp, theGC, fg);
  // The baseline of line i is at top + ascent + i * lh.
  for (int i = 0; i < n; i++)
    XDrawString(theDisp, win, theGC, x, top + mfinfo->ascent + i * lh, txt + lines[(size_t)i].start,
                lines[(size_t)i].len);
}

// ---------------------------------------------------------------- dialogs

namespace {

enum { NONE = 0, CONFIRM = 1, ALERT = 2, PROMPT = 3, GRAB = 4, PAD = 5 };
// Indexed by the kinds above.
const char *const titles[] = {"", "qz confirm", "qz notice", "qz prompt", "qz grab", "qz pad"};

Window popW;
Atom atomProtocols, atomDelete;
// popRes holds the answer. It starts as the last button, which is also the answer of the close box
// and ClosePopUp.
volatile std::sig_atomic_t popKind, popDone, popRes;
// The caller's string, kept as a pointer and redrawn on every expose, so it must outlive the
// dialog.
const char *popText;
// A copy of popText for PopUpText, written only outside signal handlers;
// textUp alone is cleared where a handler may end an alert.
std::mutex shownMutex;
std::string shownText;
std::atomic<bool> textUp{false};

// Sets the copy and the flag under the lock, so PopUpText never sees one without the other.
void showText(const char *txt)
{
  std::lock_guard<std::mutex> lock(shownMutex);
  shownText = txt ? txt : "";
  textUp = true;
}
// Allocated for each modal dialog and freed when it ends.
BUTT *bts;
int nbts;
// The first character of each label. A label's first character is its key; the rest is its
// caption.
std::vector<char> accel;
int popWide, popHigh;

// The text field of the prompt, grab and pad kinds.
LEField field;
// The field's rectangle, and the index of the first character shown in it.
int fx, fy, fw, fh, fscroll;

// Grab dialog.
CBUTT hideCB;
// Room for two digits and the terminator.
char delayBuf[3];

// Pad dialog.
constexpr int PADTEXT = 256;
constexpr int NPADM = 3;
// The pad widgets exist only once makePad has run.
bool padMade;
MBUTT methodMB, dfltMB;
DIAL wDial, hDial, oDial;
BUTT scrBut, blendBut;
// padMethod indexes methodNames; padOmode indexes blendNames.
int padMethod, padOmode;
// padText keeps each method's text across dialogs. padWork is the copy being edited, which is
// committed only by Ok.
std::array<std::array<char, PADTEXT>, NPADM> padText{}, padWork{};
// dfltNames are the menu labels, possibly shortened; dfltVals are the texts a choice puts in the
// field.
std::array<std::vector<std::string>, NPADM> dfltNames, dfltVals;
// These point into dfltNames' strings, so they are built only after the names are final.
std::array<std::vector<const char *>, NPADM> dfltList;
const char *methodNames[NPADM] = {"Solid Fill", "Run 'fondo'", "Load Image"};
const char *const padHelp[NPADM] = {
    "Enter a color name ('orange'), or an RGB color specification.  (e.g. 'r,g,b' or '0xrrggbb')",
    "Enter command line options for 'fondo'.  (No '-w', '-h', or '-g' options allowed.)",
    "Enter a filename.  The padded image will be the same size as the loaded image."};
const char *const blendNames[4] = {"RGB", "Int", "Hue", "Sat"};

unsigned long fgc() { return fgcolor; }
unsigned long bgc() { return bgcolor; }

bool textKind() { return popKind == PROMPT || popKind == GRAB || popKind == PAD; }

void createPopW()
{
  popW = CreateWindow("qz confirm", "QZconfirm", nullptr, 400, 170, fgc(), bgc(), 0);
  if (!popW) FatalError("can't create popup window!");
  // The window manager's close box arrives as a ClientMessage that carries these two atoms (see
  // PUCheckEvent).
  XSelectInput(theDisp, popW, ExposureMask | ButtonPressMask | KeyPressMask | VisibilityChangeMask |
                                  StructureNotifyMask);
  atomProtocols = XInternAtom(theDisp, "WM_PROTOCOLS", False);
  atomDelete = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
}

void setSizeAndTitle(int kind)
{
  // The pad dialog needs a larger window than the other kinds.
  popWide = kind == PAD ? 480 : 400;
  popHigh = kind == PAD ? 215 : 170;
  XResizeWindow(theDisp, popW, (unsigned)popWide, (unsigned)popHigh);
  XStoreName(theDisp, popW, titles[kind]);
  XSetIconName(theDisp, popW, titles[kind]);
}

// ---- the text field

void drawField()
{
  if (!popW || !mfinfo) return;
  // Clears the inside, then draws the border and the bevel.
  XSetForeground(theDisp, theGC, bgc());
  XFillRectangle(theDisp, popW, theGC, fx + 1, fy + 1, (unsigned)(fw - 1), (unsigned)(fh - 1));
  XSetForeground(theDisp, theGC, fgc());
  XDrawRectangle(theDisp, popW, theGC, fx, fy, (unsigned)fw, (unsigned)fh);
  Draw3dRect(popW, fx + 1, fy + 1, (unsigned)(fw - 2), (unsigned)(fh - 2), 1, 1, hicol, locol, bgc());

  // Show the part of the text around the cursor, clipped to the field.
  const char *b = field.buf;
  int room = fw - 10, len = (int)std::strlen(b);
  // Scrolls left when the cursor is before the first shown character. It then scrolls right until
  // the text from fscroll up to the cursor fits in room. Example: room 100, 10-pixel characters
  // and cursor 15 give fscroll 5.
  if (fscroll > field.pos) fscroll = field.pos;
  if (fscroll > len) fscroll = len;
  while (fscroll < field.pos && XTextWidth(mfinfo, b + fscroll, field.pos - fscroll) > room) fscroll++;
  int n = 0;
  while (fscroll + n < len && XTextWidth(mfinfo, b + fscroll, n + 1) <= room) n++;
  // The clip keeps text and cursor inside the border.
  XRectangle clip = {(short)(fx + 2), (short)(fy + 2), (unsigned short)std::max(fw - 3, 1),
                     (unsigned short)std::max(fh - 3, 1)};
  XSetClipRectangles(theDisp, theGC, 0, 0, &clip, 1, Unsorted);
  // The baseline that centres the font's height in the field.
  int tx = fx + 5, base = fy + fh / 2 + mfinfo->ascent - (mfinfo->ascent + mfinfo->descent) / 2;
  XSetForeground(theDisp, theGC, fgc());
  XDrawString(theDisp, popW, theGC, tx, base, b + fscroll, n);
  int cx = tx + XTextWidth(mfinfo, b + fscroll, field.pos - fscroll);
  XDrawLine(theDisp, popW, theGC, cx, fy + 3, cx, fy + fh - 3);
  // theGC is shared with all other drawing, so the clip must be removed.
  XSetClipMask(theDisp, theGC, None);
}

void setFieldRect(int x, int y, int w)
{
  fx = x;
  fy = y;
  fw = w;
  // Font height plus 8 pixels; a new rectangle also resets the scroll.
  fh = (mfinfo ? mfinfo->ascent + mfinfo->descent : 13) + 8;
  fscroll = 0;
}

// The button whose key is '\n', i.e. the one Return presses; -1 when there is none.
int returnButton()
{
  for (int i = 0; i < nbts; i++)
    if (accel[(size_t)i] == '\n') return i;
  return -1;
}

void updateButtons()
{
  if (popKind == GRAB) {
    // Grab needs some digit in the delay; AutoGrab needs a non-zero delay. This relies on
    // GrabPopUp's button order.
    BTSetActive(&bts[0], delayBuf[0] != '\0');
    BTSetActive(&bts[1], std::atoi(delayBuf) != 0);
  } else if (popKind == PROMPT || popKind == PAD) {
    int r = returnButton();
    // Return's button is inactive while the field is empty.
    if (r >= 0) BTSetActive(&bts[r], field.buf[0] != '\0');
  }
}

// ---- pad dialog

std::string resourceDb()
{
  std::string s;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char *data = nullptr;
  // Reads the root window's RESOURCE_MANAGER property. The length limit is in 32-bit units, so up
  // to 4 MiB. The result is empty when the property is absent.
  if (XGetWindowProperty(theDisp, rootW, XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type,
                         &format, &n, &after, &data) == Success && data) {
    s.assign(reinterpret_cast<char *>(data), n);
    XFree(data);
  }
  return s;
}

void addDefault(int m, const std::string &name, const std::string &val)
{
  // At most MAXMBLEN entries per method. Resource slots are added first, and the built-in entries
  // fill only the room left.
  if (dfltVals[(size_t)m].size() >= MAXMBLEN) return;
  // Names over 20 characters become 18 characters plus "...", so a 25-character name shows as 21
  // characters.
  std::string nm = name.size() > 20 ? name.substr(0, 18) + "..." : name;
  dfltNames[(size_t)m].push_back(nm);
  dfltVals[(size_t)m].push_back(val);
}

void loadDefaults()
{
  std::string rm = resourceDb();
  XrmInitialize();
  // An empty property gives no database; only the built-in entries are then added.
  XrmDatabase db = rm.empty() ? nullptr : XrmGetStringDatabase(rm.c_str());
  const char *kinds[NPADM] = {"color", "fondo", "load"};
  for (int m = 0; m < NPADM; m++) {
    dfltNames[(size_t)m].clear();
    dfltVals[(size_t)m].clear();
    // Ten slots per method, named like qz.pad.color.val3. A slot without a value is skipped.
    for (int i = 0; db && i < 10; i++) {
      char rname[64], rcls[64];
      char *type = nullptr;
      XrmValue v{};
      std::snprintf(rname, sizeof rname, "qz.pad.%s.val%d", kinds[m], i);
      std::snprintf(rcls, sizeof rcls, "Qz.Dialog.Menu.Slot");
      if (!XrmGetResource(db, rname, rcls, &type, &v) || !v.addr) continue;
      // strnlen keeps the copy inside the value's size.
      std::string val(v.addr, strnlen(v.addr, v.size));
      std::snprintf(rname, sizeof rname, "qz.pad.%s.name%d", kinds[m], i);
      // The label comes from nameN, or from the first 31 characters of the value.
      std::string name = XrmGetResource(db, rname, rcls, &type, &v) && v.addr
                             ? std::string(v.addr, strnlen(v.addr, v.size))
                             : val.substr(0, 31);
      addDefault(m, name, val);
    }
  }
  if (db) XrmDestroyDatabase(db);
  const char *colors[] = {"black", "red", "yellow", "green", "cyan", "blue", "magenta", "white", "gray50"};
  // gray50 is labelled "50% gray"; every other color is labelled by its name.
  for (const char *c : colors) addDefault(0, std::strcmp(c, "gray50") ? c : "50% gray", c);
  const char *fondo[][2] = {
      {"Black->White", "black white"},
      {"Blue Gradient", "100 100 255  50 50 150"},
      {"RGB Rainbow", "red green blue"},
      {"Full Rainbow", "black red yellow green blue purple black"},
      {"Color Assortment", "black white red black orange black yellow black green black cyan black blue black purple black"},
      {"Green Tiles", "green black -r 30 -G 32x32"},
      {"Red Balls", "red black -r 45 -G 32x32"},
      {"Red+Yellow Diamonds", "red yellow -r 45 -G 32x32"}};
  // Load Image gets no built-in entries, so its menu holds only resource slots.
  for (auto &f : fondo) addDefault(1, f[0], f[1]);
  for (int m = 0; m < NPADM; m++) {
    dfltList[(size_t)m].clear();
    for (auto &s : dfltNames[(size_t)m]) dfltList[(size_t)m].push_back(s.c_str());
  }
}

void setMethod(int m)
{
  padMethod = m;
  MBSelect(&methodMB, m);
  // The defaults menu switches to this method's list and is inactive when the list is empty.
  dfltMB.list = dfltList[(size_t)m].data();
  dfltMB.nlist = (int)dfltList[(size_t)m].size();
  MBSetActive(&dfltMB, dfltMB.nlist > 0);
  // The field is bound to this method's working buffer, with no filter and the cursor at its end.
  LEInit(&field, padWork[(size_t)m].data(), PADTEXT, nullptr, 0);
  // Load Image takes its size from the loaded image (see padHelp), so width, height and Screen are
  // disabled.
  DSetActive(&wDial, m != 2);
  DSetActive(&hDial, m != 2);
  BTSetActive(&scrBut, m != 2);
}

void makePad()
{
  // Widgets, defaults and remembered texts are made once and kept for later pad dialogs.
  if (padMade) return;
  padMade = true;
  loadDefaults();
  unsigned long fg = fgc(), bg = bgc();
  MBCreate(&methodMB, popW, 10, 10, 130, 19, nullptr, methodNames, NPADM, fg, bg, hicol, locol);
  methodMB.hascheck = 1;
  methodMB.flags[0] = 1;
  MBCreate(&dfltMB, popW, 160, 10, 90, 19, "Defaults", dfltList[0].data(), (int)dfltList[0].size(), fg,
           bg, hicol, locol);
  DCreate(&wDial, popW, 10, 98, 70, 112, 1, 2048, 1, 10, fg, bg, hicol, locol, "Width", nullptr);
  DCreate(&hDial, popW, 85, 98, 70, 112, 1, 2048, 1, 10, fg, bg, hicol, locol, "Height", nullptr);
  DCreate(&oDial, popW, 215, 98, 70, 112, 0, 100, 100, 10, fg, bg, hicol, locol, "Opaque", "%");
  BTCreate(&scrBut, popW, 160, 110, 46, 18, "Screen", fg, bg, hicol, locol);
  BTCreate(&blendBut, popW, 290, 110, 46, 18, blendNames[0], fg, bg, hicol, locol);
  scrBut.style = blendBut.style = 2;
}

void drawPadHelp()
{
  XSetForeground(theDisp, theGC, bgc());
  // TextRect does not erase, so the help area is cleared first.
  XFillRectangle(theDisp, popW, theGC, 10, 64, 460, 34);
  TextRect(popW, padHelp[padMethod], 10, 64, 460, 34, fgc());
}

// ---- drawing

void drawIcon()
{
  XSetForeground(theDisp, theGC, fgc());
  // Draws a 2-pixel circle, then sets the line width back to 0 for the shared GC.
  XSetLineAttributes(theDisp, theGC, 2, LineSolid, CapButt, JoinMiter);
  XDrawArc(theDisp, popW, theGC, 16, 16, 38, 38, 0, 360 * 64);
  XSetLineAttributes(theDisp, theGC, 0, LineSolid, CapButt, JoinMiter);
  // "!" for alerts, "?" for the other kinds that show the icon.
  CenterString(popW, 35, 35, popKind == ALERT ? "!" : "?");
}

int promptLines(const char *txt)
{
  std::array<TRLine, TR_MAXLINES> lines{};
  // Breaks at the prompt's 320-pixel text width; counts 1 line when no font is loaded.
  return mfinfo ? TextRectBreak(txt, 320, fontWidth, mfinfo, lines.data(), TR_MAXLINES) : 1;
}

void drawPopUp()
{
  if (!popW || !popKind) return;
  // The pad and grab layouts have no room for the icon.
  if (popKind != PAD && popKind != GRAB) drawIcon();
  switch (popKind) {
    // Confirm text leaves 54 pixels at the bottom for the buttons; alerts have no buttons and use
    // nearly the full height.
    case CONFIRM: TextRect(popW, popText, 70, 10, popWide - 80, popHigh - 54, fgc()); break;
    case ALERT: TextRect(popW, popText, 70, 10, popWide - 80, popHigh - 20, fgc()); break;
    case PROMPT:
      // The prompt text fills the space above the field.
      TextRect(popW, popText, 70, 6, 320, fy - 8 - 6, fgc());
      drawField();
      break;
    case GRAB: {
      TextRect(popW, popText, 10, 6, popWide - 20, fy - 8, fgc());
      XSetForeground(theDisp, theGC, fgc());
      DrawString(popW, 10, fy + fh / 2 + mfinfo->ascent - (mfinfo->ascent + mfinfo->descent) / 2, "Delay:");
      drawField();
      CBRedraw(&hideCB);
      break;
    }
    case PAD:
      MBRedraw(&methodMB);
      MBRedraw(&dfltMB);
      drawPadHelp();
      drawField();
      BTRedraw(&scrBut);
      BTRedraw(&blendBut);
      break;
    default: break;
  }
  for (int i = 0; i < nbts; i++) BTRedraw(&bts[i]);
  XFlush(theDisp);
}

void placeAndMap()
{
  // Puts the first button's area under the pointer, or the window's centre when there are no
  // buttons.
  int bx = nbts ? bts[0].x + 40 : popWide / 2, by = nbts ? bts[0].y + 12 : popHigh / 2;
  CenterMapWindow(popW, bx, by, popWide, popHigh);
  XEvent ev;
  // Blocks until the window sends a visibility change, so it is mapped before the loop starts.
  XWindowEvent(theDisp, popW, VisibilityChangeMask, &ev);
}

int doPopUp(const char *txt, const char **labels, int n, int kind)
{
  if (!theDisp) {
    // No display: the text goes to the standard error stream, and the
    // dialog takes its last (cancelling) answer.
    std::fprintf(stderr, "%s: %s\n", cmd, txt);
    // Example: with two buttons, the answer is 1.
    return n > 0 ? n - 1 : 0;
  }
  // The alert's window is taken over, so the alert ends first.
  if (popKind == ALERT) CloseAlert();
  if (!popW) createPopW();
  setSizeAndTitle(kind);

  // At least one BUTT is allocated, so n = 0 still gets a real block.
  bts = static_cast<BUTT *>(std::malloc(sizeof(BUTT) * (size_t)std::max(n, 1)));
  if (!bts) FatalError("unable to malloc buttons in popup\n");
  nbts = n;
  accel.assign((size_t)n, 0);
  for (int i = 0; i < n; i++) {
    accel[(size_t)i] = labels[i][0];
    // Buttons are right-aligned, 90 pixels apart. With 3 buttons, button 0 starts at popWide -
    // 270.
    BTCreate(&bts[i], popW, popWide - (n - i) * 90, popHigh - 34, 80, 24, labels[i] + 1, fgc(), bgc(),
             hicol, locol);
  }
  popText = txt;
  showText(txt);
  popKind = kind;
  popRes = n - 1;
  popDone = 0;
  // Button states are set before the first draw.
  updateButtons();

  XClearWindow(theDisp, popW);
  placeAndMap();
  // popDone is set by endWith or by ClosePopUp.
  while (!popDone) {
    // An interrupt may close the dialog while it waits.
    if (!WaitEvent(-1)) continue;
    XEvent ev;
    XNextEvent(theDisp, &ev);
    int done = 0;
    HandleEvent(&ev, &done);
  }
  // Cleared before the unmapping, so whoever sees the window go sees this.
  textUp = false;
  XUnmapWindow(theDisp, popW);
  XFlush(theDisp);
  // The answer is read before the state is reset.
  int res = popRes;
  popKind = NONE;
  std::free(bts);
  bts = nullptr;
  nbts = 0;
  return res;
}

void pressButton(int i)
{
  // A key for a missing or inactive button only rings the bell.
  if (i < 0 || i >= nbts || !bts[i].active) {
    XBell(theDisp, 0);
    return;
  }
  FakeButtonPress(&bts[i]);
}

void handleKey(XKeyEvent *kev)
{
  char buf[16] = {};
  KeySym ks = NoSymbol;
  // One byte is kept back, so buf stays terminated.
  int len = XLookupString(kev, buf, (int)sizeof buf - 1, &ks, nullptr);
  RemapKeyCheck(ks, buf, &len);
  // A modifier pressed alone is ignored without a bell.
  if (ks == XK_Shift_L || ks == XK_Shift_R || ks == XK_Control_L || ks == XK_Control_R ||
      ks == XK_Caps_Lock || ks == XK_Alt_L || ks == XK_Alt_R || ks == XK_Meta_L || ks == XK_Meta_R)
    return;
  bool text = textKind();
  bool arrow = ks == XK_Left || ks == XK_Right || ks == XK_KP_Left || ks == XK_KP_Right;
  int ch = len > 0 ? (unsigned char)buf[0] : 0;
  // Return and keypad Enter both become '\n', the key of the default button's label.
  if (ks == XK_Return || ks == XK_KP_Enter) ch = '\n';

  // Button keys are tried before the editor, so a button's key cannot be typed into a field (in
  // the grab dialog, 'a' presses AutoGrab). Arrows in text dialogs always go to the editor, and
  // space never presses a button.
  if (!(text && arrow) && ch) {
    for (int i = 0; i < nbts; i++)
      if (accel[(size_t)i] == ch && ch != ' ') {
        pressButton(i);
        return;
      }
    // A lone button, as in ErrPopUp, is also pressed by Escape, whatever its own key.
    if (nbts == 1 && ch == '\033') {
      pressButton(0);
      return;
    }
  }
  // In text dialogs, every remaining key goes to the field; the bell rings when LEKey refuses it.
  if (text && (arrow || ch)) {
    if (LEKey(&field, ks, ch)) {
      drawField();
      updateButtons();
      XFlush(theDisp);
    } else {
      XBell(theDisp, 0);
    }
    return;
  }
  XBell(theDisp, 0);
}

void endWith(int i)
{
  // The loop in doPopUp ends with answer i.
  popRes = i;
  popDone = 1;
}

void handlePadPress(XButtonEvent *b)
{
  // Clicks on the dialog window go to the menus and buttons; clicks on a dial's own window go to
  // that dial.
  if (b->window == popW) {
    if (MBClick(&methodMB, b->x, b->y)) {
      int i = MBTrack(&methodMB);
      // Choosing the method already shown changes nothing, so the field keeps its text.
      if (i >= 0 && i != padMethod) {
        setMethod(i);
        drawPadHelp();
        drawField();
        updateButtons();
      }
    } else if (MBClick(&dfltMB, b->x, b->y)) {
      int i = MBTrack(&dfltMB);
      if (i >= 0) {
        // A default replaces the whole field text.
        LESetText(&field, dfltVals[(size_t)padMethod][(size_t)i].c_str());
        drawField();
        updateButtons();
      }
    } else if (b->x >= scrBut.x && b->x < scrBut.x + scrBut.w && b->y >= scrBut.y &&
               b->y < scrBut.y + scrBut.h) {
      if (BTTrack(&scrBut)) {
        // Screen fills in the display's size.
        DSetVal(&wDial, dispWIDE);
        DSetVal(&hDial, dispHIGH);
      }
    } else if (b->x >= blendBut.x && b->x < blendBut.x + blendBut.w && b->y >= blendBut.y &&
               b->y < blendBut.y + blendBut.h) {
      if (BTTrack(&blendBut)) {
        // Cycles RGB, Int, Hue, Sat and back to RGB.
        padOmode = (padOmode + 1) % 4;
        blendBut.str = blendNames[padOmode];
        BTRedraw(&blendBut);
      }
    }
    return;
  }
  for (DIAL *d : {&wDial, &hDial, &oDial})
    if (b->window == d->win) DTrack(d, b->x, b->y);
}

// Before makePad, the dials have no windows to match.
bool padWindow(Window w) { return padMade && (w == wDial.win || w == hDial.win || w == oDial.win); }

}  // namespace

std::string PopUpText()
{
  std::lock_guard<std::mutex> lock(shownMutex);
  // Empty once textUp has been cleared, even though shownText keeps the old text.
  return textUp ? shownText : std::string();
}

int PopUp(const char *txt, const char **labels, int n) { return doPopUp(txt, labels, n, CONFIRM); }

int ErrPopUp(const char *txt, const char *label)
{
  const char *labels[1] = {label};
  // The answer is ignored; there is only one button.
  doPopUp(txt, labels, 1, CONFIRM);
  return 0;
}

int GetStrPopUp(const char *txt, const char **labels, int n, char *buf, int buflen,
                const char *filter, int allow)
{
  // The field edits the caller's buffer in place, cut to buflen - 1 characters.
  LEInit(&field, buf, buflen, filter, allow);
  // Centres the field vertically in the band from 10 to 126. With a field height of 21, fy = (116
  // - 21) / 2 + 10 = 57.
  int fyy = (116 - ((mfinfo ? mfinfo->ascent + mfinfo->descent : 13) + 8)) / 2 + 10;
  setFieldRect(70, fyy, 320);
  // A prompt longer than two lines pushes the field down so it ends at 106; with height 21, fy =
  // 85.
  if (promptLines(txt) > 2) setFieldRect(70, 106 - fh, 320);
  return doPopUp(txt, labels, n, PROMPT);
}

int GrabPopUp(int *hide, int *delay)
{
  // Return gives Grab (0), 'a' gives AutoGrab (1), and Escape gives Cancel (2).
  static const char *labels[] = {"\nGrab", "aAutoGrab", "\033Cancel"};
  static const char *text =
      "Grab: after delay, Left button grabs a window, Middle button grabs a rectangular area, Right "
      "button cancels.\n\nAutoGrab: after delay, grabs the window the cursor is positioned in.  "
      "Delay must be non-zero.";
  // The checkbox below needs popW to exist before doPopUp creates it.
  if (theDisp && !popW) createPopW();
  // The delay is clamped to two digits, so 150 shows as "99".
  std::snprintf(delayBuf, sizeof delayBuf, "%d", std::clamp(*delay, 0, 99));
  LEInit(&field, delayBuf, sizeof delayBuf, "0123456789", 1);
  // The field sits just right of the "Delay:" label and ends at y = 131.
  setFieldRect(StringWidth("Delay:") + 15, 0, 32);
  fy = 131 - fh;
  if (theDisp) {
    // The checkbox sits to the right of the field, vertically centred on it.
    CBCreate(&hideCB, popW, fx + fw + 20, fy + (fh - 16) / 2, "Hide QZ windows", fgc(), bgc(), hicol, locol);
    hideCB.val = *hide;
  }
  int rv = doPopUp(text, labels, 3, GRAB);
  *hide = hideCB.val;
  *delay = std::atoi(delayBuf);
  return rv;
}

int PadPopUp(int *mode, char **text, int *wide, int *high, int *opaque, int *omode)
{
  static const char *labels[] = {"\nOk", "\033Cancel"};
  // Without a display, the answer is Cancel.
  if (!theDisp) return 1;
  if (!popW) createPopW();
  makePad();
  // The width dial reaches three times the picture's width, at least 2048 and at most 9999. A
  // picture 1000 wide gives a range up to 3000. The dial starts at *wide, or at the picture's
  // width when *wide is not positive.
  DSetRange(&wDial, 1, std::clamp(std::max(3 * pWIDE, 2048), 1, 9999), *wide > 0 ? *wide : pWIDE, 10);
  DSetRange(&hDial, 1, std::clamp(std::max(3 * pHIGH, 2048), 1, 9999), *high > 0 ? *high : pHIGH, 10);
  DSetRange(&oDial, 0, 100, *opaque, 10);
  // These are saved so Cancel can restore the dials and the blend mode.
  const int w0 = wDial.val, h0 = hDial.val, o0 = oDial.val, om0 = padOmode;
  padOmode = std::clamp(*omode, 0, 3);
  blendBut.str = blendNames[padOmode];
  // Edits start again from the remembered texts, so edits from a cancelled dialog are dropped.
  padWork = padText;
  setMethod(std::clamp(*mode, 0, NPADM - 1));
  setFieldRect(10, 40, 460);

  // The dials are separate windows, shown only while the pad dialog is up.
  for (DIAL *d : {&wDial, &hDial, &oDial}) XMapWindow(theDisp, d->win);
  int rv = doPopUp("", labels, 2, PAD);
  for (DIAL *d : {&wDial, &hDial, &oDial}) XUnmapWindow(theDisp, d->win);
  if (rv == 0) {
    // Only the chosen method's text is committed. *text points into padText, which a later Ok for
    // the same method overwrites.
    padText[(size_t)padMethod] = padWork[(size_t)padMethod];
    *mode = padMethod;
    *text = padText[(size_t)padMethod].data();
    *wide = wDial.val;
    *high = hDial.val;
    *opaque = oDial.val;
    *omode = padOmode;
  } else {
    // Cancel restores every value the dialog could change.
    DSetVal(&wDial, w0);
    DSetVal(&hDial, h0);
    DSetVal(&oDial, o0);
    padOmode = om0;
  }
  return rv;
}

void OpenAlert(const char *txt)
{
  // A modal dialog owns the window until it ends.
  if (!theDisp || (popKind != NONE && popKind != ALERT)) return;
  if (!popW) createPopW();
  setSizeAndTitle(ALERT);
  // An alert has no buttons and does not wait; it returns at once.
  nbts = 0;
  popText = txt;
  showText(txt);
  popKind = ALERT;
  XClearWindow(theDisp, popW);
  placeAndMap();
  // Nothing waits for an expose here, so the alert is drawn at once.
  drawPopUp();
  XFlush(theDisp);
}

void CloseAlert()
{
  if (popKind != ALERT) return;
  popKind = NONE;
  // Cleared here as well, since a signal handler may end an alert through ClosePopUp.
  textUp = false;
  if (theDisp && popW) {
    XUnmapWindow(theDisp, popW);
    XFlush(theDisp);
  }
}

void ClosePopUp()
{
  if (popKind == ALERT) {
    CloseAlert();
  } else if (popKind != NONE) {
    // A modal dialog gets the cancelling last answer, and its loop ends at its next check.
    popRes = nbts > 0 ? nbts - 1 : 0;
    popDone = 1;
  }
}

int PUCheckEvent(XEvent *ev)
{
  // With no dialog up, every event passes to the other handlers.
  if (popKind == NONE || !popW) return 0;
  Window w = ev->xany.window;
  if (popKind == ALERT) {
    // An alert only redraws. Any other event on its window is swallowed, and events on other
    // windows pass on.
    if (ev->type == Expose && w == popW && ev->xexpose.count == 0) {
      drawPopUp();
      return 1;
    }
    return w == popW;
  }

  switch (ev->type) {
    case Expose:
      if (w == popW) {
        // A series of exposes is redrawn once, at its last event.
        if (ev->xexpose.count == 0) drawPopUp();
        return 1;
      }
      if (popKind == PAD && padWindow(w)) {
        if (ev->xexpose.count == 0)
          for (DIAL *d : {&wDial, &hDial, &oDial})
            if (w == d->win) DRedraw(d);
        return 1;
      }
      return 0;
    case ButtonPress: {
      XButtonEvent *b = &ev->xbutton;
      if (w == popW || (popKind == PAD && padWindow(w))) {
        // Buttons other than the first are swallowed silently.
        if (b->button != Button1) return 1;
        if (w == popW)
          for (int i = 0; i < nbts; i++)
            if (b->x >= bts[i].x && b->x < bts[i].x + bts[i].w && b->y >= bts[i].y &&
                b->y < bts[i].y + bts[i].h) {
              // A press on a button is consumed even when it is released outside the button.
              if (BTTrack(&bts[i])) endWith(i);
              return 1;
            }
        if (popKind == GRAB && w == popW && CBClick(&hideCB, b->x, b->y)) CBTrack(&hideCB);
        if (popKind == PAD) handlePadPress(b);
        return 1;
      }
      // While a modal dialog is up, presses on other windows are refused with the bell.
      XBell(theDisp, 0);
      return 1;
    }
    case KeyPress:
      if (w == popW || (popKind == PAD && padWindow(w)))
        handleKey(&ev->xkey);
      else
        XBell(theDisp, 0);
      return 1;
    case ButtonRelease:
    case KeyRelease:
      // Releases on other windows are not consumed.
      return w == popW;
    case ClientMessage:
      if (w == popW && ev->xclient.message_type == atomProtocols &&
          (Atom)ev->xclient.data.l[0] == atomDelete) {
        endWith(nbts > 0 ? nbts - 1 : 0);
        return 1;
      }
      return 0;
    default: return 0;
  }
}
