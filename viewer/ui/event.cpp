// The event loop and the dispatcher: every X event is offered first to the
// pop-up, the PostScript and JPEG dialogs, the colour editor, the browser
// and the text windows, and otherwise handled for the picture, control,
// file-dialog and info windows. Keys and presses become window commands or
// request codes; a request code ends the loop and goes back to the main
// unit, which alone loads, deletes or quits.
//
// Invariants: SIGQUIT is only noted in its handler; its work (closing
// dialogs, the synthetic Return) runs inside WaitEvent on the waiting
// loop's stack. Exposures of one window are merged into one clipped
// redraw; configure storms of the picture window are skipped until the
// last one. Events for windows the viewer does not know are ignored.
#include "event.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/color.h"
#include "jpeg-dialog.h"
#include "ps-dialog.h"
#include "../ops/alg.h"
#include "ctrl.h"
#include "dir.h"
#include "grab.h"
#include "misc.h"
#include "popup.h"
#include "scrl.h"
#include "text.h"
#include "browse.h"

Time lastEventTime;
int rotatesLeft;
int dirBoxMode = DIR_LOAD;
long picExposeRedraws, picResizeRegens;
void (*pictureDrawn)();
void (*zoomDone)();

namespace {

std::string primaryText;
// Synthetic Returns the interrupt sent that are still to arrive.
int interruptsPending;
// Set while the key being handled is one of those Returns.
bool fromInterrupt;
// The slide-show countdown may start (the picture has been drawn).
bool waitStartOK;
// Secondary windows that were up when the picture window was unmapped.
struct Hidden {
  bool info, dir, gam, ps, jpeg;
} hidden;
bool hiddenValid;

Atom atomProtocols, atomDelete;

void bell() { XBell(theDisp, 0); }

bool isUp(Window w)
{
  XWindowAttributes a;
  return w && XGetWindowAttributes(theDisp, w, &a) && a.map_state == IsViewable;
}

const char *eventName(int type)
{
  static const char *const names[] = {
      "", "", "KeyPress", "KeyRelease", "ButtonPress", "ButtonRelease", "MotionNotify",
      "EnterNotify", "LeaveNotify", "FocusIn", "FocusOut", "KeymapNotify", "Expose",
      "GraphicsExpose", "NoExpose", "VisibilityNotify", "CreateNotify", "DestroyNotify",
      "UnmapNotify", "MapNotify", "MapRequest", "ReparentNotify", "ConfigureNotify",
      "ConfigureRequest", "GravityNotify", "ResizeRequest", "CirculateNotify",
      "CirculateRequest", "PropertyNotify", "SelectionClear", "SelectionRequest",
      "SelectionNotify", "ColormapNotify", "ClientMessage", "MappingNotify"};
  return type >= 2 && type < (int)(sizeof names / sizeof names[0]) ? names[type] : "<unknown>";
}

const char *windowName(Window w)
{
  if (!w) return "None";
  if (w == mainW) return "mainW";
  if (w == ctrlW) return "ctrlW";
  if (w == infoW) return "infoW";
  if (w == dirW) return "dirW";
  if (w == gamW) return "gamW";
  if (w == psW) return "psW";
  if (w == jpegW) return "jpegW";
  if (w == rootW) return "rootW";
  if (w == nList.win) return "nList";
  return "<other>";
}

// The list widget's key code for each CursorKey direction (none for left
// and right): up, down, page up, page down, home, end.
constexpr int listKeyCode[] = {0, -1, -1, 2, 3, 0, 1, 4, 5};

// The zoom cursor shows in the picture window while Control is held.
void zoomFollows(unsigned state, KeySym ks, bool press)
{
  if (useroot || !mainW) return;
  bool ctrl = state & ControlMask;
  if (ks == XK_Control_L || ks == XK_Control_R) ctrl = press;
  if ((int)ctrl == showzoomcursor) return;
  showzoomcursor = ctrl;
  XDefineCursor(theDisp, mainW, showzoomcursor ? zoom : arrow);
  XFlush(theDisp);
}

// The interrupt's work, on the waiting loop's stack.
void onInterrupt()
{
  ClosePopUp();
  PSDialog(0);
  JPEGDialog(0);
  if (!ctrlW) return;
  interruptsPending++;
  FakeKeyPress(ctrlW, XK_Return);
}

extern "C" void sigquit(int) { NoteSignal(); }
extern "C" void sigterm(int sig) { NoteTermination(sig); }

void installInterrupt()
{
  InitSignalPipe();
  signalAction = onInterrupt;
  struct sigaction sa {};
  sa.sa_handler = sigquit;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGQUIT, &sa, nullptr);
  // Killed or hung up while showing a document: its page files still go.
  sa.sa_handler = sigterm;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

long long nowMs()
{
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

// ---- exposures and configures ----

// What configurePending looks for, and whether it was seen.
struct ConfigureQuery {
  bool sizeOnly, found;
};

Bool configureFor(Display *, XEvent *ev, XPointer arg)
{
  auto *q = reinterpret_cast<ConfigureQuery *>(arg);
  if (ev->type == ConfigureNotify && ev->xconfigure.window == mainW &&
      (!q->sizeOnly || ev->xconfigure.width != eWIDE || ev->xconfigure.height != eHIGH))
    q->found = true;
  return False;  // nothing is taken from the queue
}

// A configure of the picture window (sizeOnly: one that changes its size)
// is queued.
bool configurePending(bool sizeOnly)
{
  ConfigureQuery q{sizeOnly, false};
  XEvent dummy;
  XCheckIfEvent(theDisp, &dummy, configureFor, reinterpret_cast<XPointer>(&q));
  return q.found;
}

void drawPicture(int x, int y, int w, int h)
{
  DrawWindow(x, y, w, h);
  if (HaveSelection()) DrawSelection(0);
  waitStartOK = true;
  if (DEBUG) std::fprintf(stderr, "DBGEVT: drawn %dx%d\n", eWIDE, eHIGH);
  if (pictureDrawn) pictureDrawn();
}

void redrawInfo()
{
  for (int line = 0; line < NISTR; line++) SetISTR(line, "%s", std::string(GetISTR(line)).c_str());
}

void handleExpose(XExposeEvent *e)
{
  Window w = e->window;
  if (w == nList.win) {
    if (e->count == 0) LSRedraw(&nList);
    return;
  }
  if (w == nList.scrl.win) {
    if (e->count == 0) SCRedraw(&nList.scrl);
    return;
  }
  // The file dialog's list, its scrollbar and its name field.
  if (dirW && (w == dList.win || w == dList.scrl.win || w == dnamW)) {
    if (e->count) return;
    if (w == dList.win) LSRedraw(&dList);
    else if (w == dList.scrl.win) SCRedraw(&dList.scrl);
    else RedrawDNamW(0, 0, DIR_WIDE, 1000);
    return;
  }
  if (!(w == mainW || w == ctrlW || w == dirW || w == infoW) || !w) return;
  if (w == mainW && !useroot && configurePending(true)) return;

  // This and every queued exposure of the window: one region, one redraw.
  XSync(theDisp, False);
  Region reg = XCreateRegion();
  XEvent ev;
  ev.xexpose = *e;
  do {
    XRectangle r{(short)ev.xexpose.x, (short)ev.xexpose.y, (unsigned short)ev.xexpose.width,
                 (unsigned short)ev.xexpose.height};
    XUnionRectWithRegion(&r, reg, reg);
  } while (XCheckTypedWindowEvent(theDisp, w, Expose, &ev));
  XRectangle box;
  XClipBox(reg, &box);
  XSetRegion(theDisp, theGC, reg);
  if (w == mainW) {
    if (!useroot) {
      picExposeRedraws++;
      drawPicture(box.x, box.y, box.width, box.height);
    }
  } else if (w == ctrlW) {
    RedrawCtrl(box.x, box.y, box.width, box.height);
  } else if (w == dirW) {
    RedrawDirW(box.x, box.y, box.width, box.height);
  }
  XSetClipMask(theDisp, theGC, None);
  XDestroyRegion(reg);
  if (w == infoW) redrawInfo();
}

void handleConfigure(XConfigureEvent *c)
{
  Window w = c->window;
  if (!w || !(w == mainW || w == ctrlW || w == gamW || w == infoW || w == dirW)) return;
  if (vrootW && vrootW != rootW) {
    Window child;
    int x, y;
    if (XTranslateCoordinates(theDisp, rootW, vrootW, c->x, c->y, &x, &y, &child)) c->x = x, c->y = y;
  }
  if (c->send_event) {
    // A window manager's synthetic position: where the window really is.
    XSizeHints hints{};
    long supplied;
    XGetWMNormalHints(theDisp, w, &hints, &supplied);
    hints.flags |= USPosition;
    hints.x = c->x;
    hints.y = c->y;
    XSetWMNormalHints(theDisp, w, &hints);
  }
  if (w != mainW || useroot) return;
  if (rotatesLeft > 0) {
    if (--rotatesLeft == 0) SetCursors(-1);
    return;
  }
  if (configurePending(false)) {
    if (DEBUG) std::fprintf(stderr, "more configs pending.  ignored\n");
    return;
  }
  if (c->width == eWIDE && c->height == eHIGH) return;
  picResizeRegens++;
  Resize(c->width, c->height);
  // The resize's exposures are all queued now; one full redraw serves them.
  XSync(theDisp, False);
  XEvent ev;
  while (XCheckTypedWindowEvent(theDisp, mainW, Expose, &ev)) {
  }
  drawPicture(0, 0, eWIDE, eHIGH);
}

// Hides, or shows again, the secondary windows that were up (hidden), the
// browser's and the text windows.
void showSecondary(bool show)
{
  if (hidden.info) show ? (void)XMapRaised(theDisp, infoW) : (void)XUnmapWindow(theDisp, infoW);
  if (hidden.dir) DirBox(show ? dirBoxMode : DIR_CLOSE);
  if (hidden.gam) GamBox(show);
  if (hidden.ps) PSDialog(show);
  if (hidden.jpeg) JPEGDialog(show);
  show ? UnHideBrowseWindows() : HideBrowseWindows();
  show ? UnHideTextWindows() : HideTextWindows();
}

void handleMap(XEvent *ev)
{
  Window w = ev->xany.window;
  if (!autoclose || !w) return;
  if (!(useroot ? w == ctrlW : w == mainW)) return;
  if (ev->type == UnmapNotify) {
    hidden = {isUp(infoW), isUp(dirW), isUp(gamW), isUp(psW), isUp(jpegW)};
    hiddenValid = true;
    showSecondary(false);
  } else if (hiddenValid) {
    showSecondary(true);
    hiddenValid = false;
  }
}

void handleClientMessage(XClientMessageEvent *cm)
{
  if (!atomProtocols) {
    atomProtocols = XInternAtom(theDisp, "WM_PROTOCOLS", False);
    atomDelete = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
  }
  if (cm->message_type != atomProtocols || cm->format != 32 || (Atom)cm->data.l[0] != atomDelete) return;
  Window w = cm->window;
  if (!w) return;
  if (BrowseDelWin(w) || TextDelWin(w)) return;
  if (w == mainW && !useroot) Quit(0);
  if (w == infoW) XUnmapWindow(theDisp, infoW);
  else if (w == gamW) GamBox(0);
  else if (w == ctrlW) CtrlBox(0);
  else if (w == dirW) DirBox(DIR_CLOSE);
  else if (w == psW) PSDialog(0);
  else if (w == jpegW) JPEGDialog(0);
}

int selectionError;
int noteSelectionError(Display *, XErrorEvent *e)
{
  selectionError = e->error_code;
  return 0;
}

void handleSelectionRequest(XSelectionRequestEvent *req)
{
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = theDisp;
  reply.requestor = req->requestor;
  reply.selection = req->selection;
  reply.target = req->target;
  reply.time = req->time;
  reply.property = None;
  if (req->owner == ctrlW && req->selection == XA_PRIMARY && req->target == XA_STRING) {
    Atom prop = req->property != None ? req->property : XA_STRING;
    XSync(theDisp, False);
    selectionError = 0;
    auto old = XSetErrorHandler(noteSelectionError);
    // STRING holds no NUL: the text without its terminating zero.
    XChangeProperty(theDisp, req->requestor, prop, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(primaryText.data()), (int)primaryText.size());
    XSync(theDisp, False);
    XSetErrorHandler(old);
    if (!selectionError) reply.property = prop;
  }
  XSendEvent(theDisp, req->requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
  XSync(theDisp, False);
}

// ---- commands shared by keys and buttons ----

void openDir(int mode)
{
  if (mode == DIR_SAVE && !pic) {
    bell();
    return;
  }
  dirBoxMode = mode;
  DirBox(mode);
}

int confirmDelete()
{
  if (numnames < 1 || nList.selected < 0 || nList.selected >= numnames) {
    bell();
    return 0;
  }
  char text[1200];
  std::snprintf(text, sizeof text, "Delete file '%s'?", BaseName(namelist[nList.selected]));
  const char *labels[] = {"dDelete", "\033Cancel"};
  return PopUp(text, labels, 2) == 0;
}

// The pad dialog until the pad is made or the dialog is cancelled.
int padLoop()
{
  // The dialog starts from the last settings (the picture's size at first).
  static int mode = 0, wide = 0, high = 0, opaque = 100, omode = 0;
  for (;;) {
    char *text = nullptr;
    if (PadPopUp(&mode, &text, &wide, &high, &opaque, &omode) != 0) return 0;
    if (DoPad(mode, text, wide, high, opaque, omode)) return 1;
  }
}

// Control-window button idx (a click or its key). Returns a request code
// with *done set, or 0.
int ctrlAction(int idx, int *done)
{
  int rv = 0;
  switch (idx) {
    case BNEXT: rv = RC_NEXT; break;
    case BPREV: rv = RC_PREV; break;
    case BLOAD: openDir(DIR_LOAD); break;
    case BSAVE: openDir(DIR_SAVE); break;
    case BDELETE: if (confirmDelete()) rv = RC_DELETE; break;
    case BPRINT: DoPrint(); break;
    case BCOPY: DoImgCopy(); break;
    case BCUT: DoImgCut(); break;
    case BPASTE: DoImgPaste(); break;
    case BCLEAR: DoImgClear(); break;
    case BGRAB: if (GrabCmd()) rv = RC_GRAB; break;
    case BLARGER: SelectSizeMB(5); break;
    case BSMALLER: SelectSizeMB(6); break;
    case BROTL: Rotate(1); break;
    case BROTR: Rotate(0); break;
    case BFLIPH: Flip(0); break;
    case BFLIPV: Flip(1); break;
    case BPAD: if (padLoop()) rv = RC_PAD; break;
    case BANNOT: DoAnnotate(); break;
    case BCROP: Crop(); break;
    case BUNCROP: UnCrop(); break;
    case BACROP: AutoCrop(); break;
    case BABOUT: SelectWindowMB(6); break;
    case BQUIT: rv = RC_QUIT; break;
    case BQZ: rv = RC_LOGO; break;
    default: return 0;
  }
  if (rv) *done = 1;
  return rv;
}

// A command behind a control-window button runs only while the button is
// usable, as a click would; else the bell.
int buttonKey(int idx, int *done)
{
  if (ctrlW && !but[idx].active) {
    bell();
    return 0;
  }
  return ctrlAction(idx, done);
}

// A menu item by key: the bell when it is greyed.
void menuKey(MBUTT *mb, int item, void (*select)(int))
{
  if (item < 0 || item >= mb->nlist || mb->dim[item] || (ctrlW && !mb->active)) {
    bell();
    return;
  }
  select(item);
}

void algItem(int item) { DoAlg(item); }

// Meta+key of a filter row: runs it through the menu's rules; a filter that
// needs a selection rings the bell without one. False when no row has key.
bool algFilterKey(int key)
{
  for (const AlgFilterDef &f : algFilters) {
    if (!key || f.metaKey != key) continue;
    if (f.needsSelection && !HaveSelection()) bell();
    else menuKey(&algMB, f.code, algItem);
    return true;
  }
  return false;
}

void gamButton(int idx)
{
  if (gamW && gbut[idx].win) FakeButtonPress(&gbut[idx]);
}

bool multiPage() { return numPages > 1; }

int pagePrompt(int *done)
{
  if (!multiPage()) {
    bell();
    return 0;
  }
  char text[80];
  std::snprintf(text, sizeof text, "Go to page number...   (1-%d)", numPages);
  const char *labels[] = {"\nOk", "\033Cancel"};
  for (;;) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", curPage + 1);
    if (AskString(text, labels, 2, buf, (int)sizeof buf, "0123456789", 1) != 0) return 0;
    // Digits only; a long run is simply out of range.
    size_t len = std::strlen(buf);
    long long n = len > 0 && len < 10 ? std::atoll(buf) : -1;
    if (n >= 1 && n <= numPages) {
      curPage = (int)n;
      *done = 1;
      return RC_PREVPAGE;
    }
    bell();
  }
}

int pageKey(int code, int *done)
{
  if (!multiPage()) {
    bell();
    return 0;
  }
  *done = 1;
  return code;
}

// Keys in the picture or the control window.
int pictureKey(XKeyEvent *kev, KeySym ks, const char *buf, int stlen, int *done)
{
  bool shift = kev->state & ShiftMask, ctrl = kev->state & ControlMask, meta = kev->state & Mod1Mask;
  bool inPic = kev->window == mainW && !useroot;
  int c = stlen == 1 ? (unsigned char)buf[0] : 0;
  // The letter under Ctrl or Meta, whatever the string.
  int letter = (ks >= XK_space && ks <= XK_asciitilde) ? (int)ks : 0;

  if (meta) {
    // Ctrl or Shift with t is Copy Rotate, like T.
    if (algFilterKey(letter == 't' && (shift || ctrl) ? 'T' : letter)) return 0;
    switch (letter) {
      case '1': case '2': case '3': case '4': gamButton(8 + letter - '1'); break;
      case 'r': case '0': gamButton(2); break;
      case 'a': gamButton(0); break;
      case 'c': DoImgCopy(); break;
      case 'x': DoImgCut(); break;
      case 'v': DoImgPaste(); break;
      case 'd': DoImgClear(); break;
      case 'u': menuKey(&algMB, ALG_NONE, algItem); break;
      case '8': menuKey(&conv24MB, picType == PIC8 ? 1 : 0, Select24to8MB); break;
      default: break;
    }
    return 0;
  }

  // Shift-Up/Down are page keys while there is nothing to crop to.
  int dir = CursorKey(ks, shift, !HaveSelection() || (ctrlW && !but[BCROP].active));
  if (dir) {
    if (inPic) {
      switch (dir) {
        case 1: CropKey(-1, 0, shift, ctrl); return 0;
        case 2: CropKey(1, 0, shift, ctrl); return 0;
        case 3: CropKey(0, -1, shift, ctrl); return 0;
        case 4: CropKey(0, 1, shift, ctrl); return 0;
        case 5: return pageKey(RC_PREVPAGE, done);
        case 6: return pageKey(RC_NEXTPAGE, done);
        default: return 0;
      }
    }
    // Control window: the file list scrolls; page keys of a document first.
    if ((dir == 5 || dir == 6) && (ks != XK_Prior && ks != XK_Next && ks != XK_KP_Prior && ks != XK_KP_Next))
      return pageKey(dir == 5 ? RC_PREVPAGE : RC_NEXTPAGE, done);
    if (listKeyCode[dir] >= 0) LSKey(&nList, listKeyCode[dir]);
    return 0;
  }

  if (ks == XK_Return || ks == XK_KP_Enter) {
    if (nList.selected < 0 || nList.selected >= numnames || nList.selected >= nList.nstr) return 0;
    *done = 1;
    return fromInterrupt ? RC_INTERRUPT : nList.selected;
  }
  if (ks == XK_Tab || ks == XK_KP_Tab) return buttonKey(BNEXT, done);
  if (ks == XK_BackSpace || ks == XK_Delete || ks == XK_KP_Delete) return buttonKey(BPREV, done);

  if (ctrl) {
    switch (letter | 0x20) {
      case 'l': return buttonKey(BLOAD, done);
      case 's': return buttonKey(BSAVE, done);
      case 'p': return buttonKey(BPRINT, done);
      case 'd': return buttonKey(BDELETE, done);
      case 'g': return buttonKey(BGRAB, done);
      case 'q': *done = 1; return RC_QUIT;
      case 'v': menuKey(&windowMB, 0, SelectWindowMB); return 0;
      case 'c': menuKey(&windowMB, 3, SelectWindowMB); return 0;
      case 't': menuKey(&windowMB, 4, SelectWindowMB); return 0;
      case 'a': menuKey(&windowMB, 6, SelectWindowMB); return 0;
      default: return 0;
    }
  }

  switch (c) {
    case ' ': return buttonKey(BNEXT, done);
    case 'q': *done = 1; return RC_QUIT;
    case 't': return buttonKey(BROTR, done);
    case 'T': return buttonKey(BROTL, done);
    case 'h': return buttonKey(BFLIPH, done);
    case 'v': return buttonKey(BFLIPV, done);
    case 'c': return buttonKey(BCROP, done);
    case 'u': return buttonKey(BUNCROP, done);
    case 'C': return buttonKey(BACROP, done);
    case 'P': return buttonKey(BPAD, done);
    case 'A': return buttonKey(BANNOT, done);
    case '?':
      if (!useroot && ctrlW) CtrlBox(!ctrlUp);
      return 0;
    case 'r': menuKey(&dispMB, 0, SelectDispMB); return 0;
    case 'd': menuKey(&dispMB, 1, SelectDispMB); return 0;
    case 's': menuKey(&dispMB, 2, SelectDispMB); return 0;
    case 'n': menuKey(&sizeMB, 0, SelectSizeMB); return 0;
    case 'm': menuKey(&sizeMB, 1, SelectSizeMB); return 0;
    case 'M': menuKey(&sizeMB, 2, SelectSizeMB); return 0;
    case '>': menuKey(&sizeMB, 3, SelectSizeMB); return 0;
    case '<': menuKey(&sizeMB, 4, SelectSizeMB); return 0;
    case '.': menuKey(&sizeMB, 5, SelectSizeMB); return 0;
    case ',': menuKey(&sizeMB, 6, SelectSizeMB); return 0;
    case 'S': menuKey(&sizeMB, 8, SelectSizeMB); return 0;
    case 'a': menuKey(&sizeMB, 9, SelectSizeMB); return 0;
    case '4': menuKey(&sizeMB, 10, SelectSizeMB); return 0;
    case 'I': menuKey(&sizeMB, 11, SelectSizeMB); return 0;
    case 'V': menuKey(&windowMB, 0, SelectWindowMB); return 0;
    case 'e': menuKey(&windowMB, 1, SelectWindowMB); return 0;
    case 'i': menuKey(&windowMB, 2, SelectWindowMB); return 0;
    case 'R': gamButton(2); return 0;
    case 'N': gamButton(21); return 0;
    case 'H': gamButton(23); return 0;
    case 'p': return pagePrompt(done);
    default: return 0;
  }
}

int handleKeyPress(XEvent *event, int *done)
{
  XKeyEvent *kev = &event->xkey;
  lastEventTime = kev->time;
  fromInterrupt = false;
  char buf[128] = {};
  KeySym ks = NoSymbol;
  int stlen = XLookupString(kev, buf, (int)sizeof buf - 1, &ks, nullptr);
  if (stlen < 0) stlen = 0;
  buf[stlen] = '\0';
  RemapKeyCheck(ks, buf, &stlen);
  // The interrupt's Return, told apart from a user's by where it was sent.
  if (interruptsPending > 0 && kev->send_event && kev->window == ctrlW && ks == XK_Return) {
    interruptsPending--;
    fromInterrupt = true;
  }

  if (PUCheckEvent(event) || PSCheckEvent(event)) return 0;
  if (kev->window == mainW) zoomFollows(kev->state, ks, true);
  int retval = 0;
  if (JPEGCheckEvent(event) || GamCheckEvent(event) || BrowseCheckEvent(event, &retval, done) ||
      TextCheckEvent(event, &retval, done))
    return retval;
  if (viewonly && !fromInterrupt) return 0;

  if (dirW && kev->window && (kev->window == dirW || kev->window == dnamW || kev->window == dList.win)) {
    // Cursor keys move in the directory list and select the new entry.
    int dir = CursorKey(ks, kev->state & ShiftMask, 1);
    if (dir > 0 && listKeyCode[dir] >= 0) {
      LSKey(&dList, listKeyCode[dir]);
      return 0;
    }
    if (stlen > 0 && DirKey((unsigned char)buf[0]) < 0) bell();
    return 0;
  }
  bool ours = kev->window && (kev->window == mainW || kev->window == ctrlW || kev->window == nList.win);
  if (!ours) return 0;
  return pictureKey(kev, ks, buf, stlen, done);
}

// ---- mouse ----

void autoquitPress()
{
  Quit(0);
}

int ctrlPress(XButtonEvent *b, int *done)
{
  if (b->button != Button1) return 0;
  int x = b->x, y = b->y;
  struct {
    MBUTT *mb;
    void (*select)(int);
  } menus[] = {{&dispMB, SelectDispMB}, {&conv24MB, Select24to8MB}, {&rootMB, SelectRootMB},
               {&windowMB, SelectWindowMB}, {&sizeMB, SelectSizeMB}, {&algMB, algItem}};
  for (auto &m : menus) {
    if (!MBClick(m.mb, x, y)) continue;
    if (m.mb == &algMB)
      for (const AlgFilterDef &f : algFilters)
        if (f.needsSelection) algMB.dim[f.code] = !HaveSelection();
    int item = MBTrack(m.mb);
    if (item >= 0) m.select(item);
    return 0;
  }
  int idx = ClickCtrl(x, y);
  return idx >= 0 ? ctrlAction(idx, done) : 0;
}

int dirPress(XButtonEvent *b, int *done)
{
  if (b->button != Button1) return 0;
  if (ClickDirW(b->x, b->y) != 0) return 0;
  // In save mode the dialog's Ok has already saved (and closed it).
  if (dirBoxMode == DIR_SAVE) return 0;
  const char *path = GetDirFullName();
  struct stat st;
  if (!path || (stat(path, &st) == 0 && S_ISDIR(st.st_mode))) return 0;
  *done = 1;
  return RC_DIRLOAD;
}

int handleButtonPress(XEvent *event, int *done)
{
  XButtonEvent *b = &event->xbutton;
  lastEventTime = b->time;
  if (PUCheckEvent(event)) return 0;
  Window w = b->window;
  if (autoquit && w == mainW && w) autoquitPress();
  if (viewonly) return 0;
  if (w == mainW && w && !useroot && showzoomcursor) {
    DoZoom(b->x, b->y, b->button, b->state);
    if (zoomDone) zoomDone();
    return 0;
  }
  int retval = 0;
  if (PSCheckEvent(event) || JPEGCheckEvent(event) || GamCheckEvent(event) ||
      BrowseCheckEvent(event, &retval, done) || TextCheckEvent(event, &retval, done))
    return retval;
  if (!w) return 0;

  if (w == mainW) {
    bool shift = b->state & ShiftMask;
    switch (b->button) {
      case Button1: DoSelection(b); break;
      case Button2:
        if (useroot) break;
        if (shift) PaintPen(b->x, b->y);
        else if (!DoSelection(b)) TrackPicValues(b->x, b->y);
        break;
      case Button3:
        if (shift) PaintBlur(b->x, b->y);
        else if (!useroot && ctrlW) CtrlBox(!ctrlUp);
        break;
      default: break;
    }
    return 0;
  }
  if (w == nList.scrl.win) {
    SCTrack(&nList.scrl, b->x, b->y);
    return 0;
  }
  if (w == nList.win) {
    int i = LSClick(&nList, b);
    if (i >= 0) {
      *done = 1;
      return i;
    }
    return 0;
  }
  if (w == ctrlW) return ctrlPress(b, done);
  if (w == dirW) return dirPress(b, done);
  if (dirW && w == dList.scrl.win && w) {
    SCTrack(&dList.scrl, b->x, b->y);
    return 0;
  }
  if (dirW && w == dList.win && w) {
    // A double click on a file in load mode chooses it.
    if (DirListClick(b) != 0 || DirMode() != DIR_LOAD) return 0;
    *done = 1;
    return RC_DIRLOAD;
  }
  return 0;
}

void handleCrossing(XCrossingEvent *c)
{
  if (c->window != mainW || !mainW || useroot) return;
  zoomFollows(c->state, NoSymbol, false);
  if (!LocalCmap) return;
  // Without a window manager to install it, the private map goes in and
  // out with the pointer.
  int n = 0;
  Colormap *inst = XListInstalledColormaps(theDisp, mainW, &n);
  bool installed = false;
  for (int i = 0; i < n; i++) installed = installed || inst[i] == LocalCmap;
  if (inst) XFree(inst);
  if (c->type == EnterNotify && !installed) XInstallColormap(theDisp, LocalCmap);
  else if (c->type == LeaveNotify && installed) XUninstallColormap(theDisp, LocalCmap);
}

}  // namespace

void SetPrimaryText(const char *text) { primaryText = text ? text : ""; }

void NewCutBuffer(const char *text)
{
  SetPrimaryText(text);
  if (!theDisp) return;
  XStoreBytes(theDisp, primaryText.data(), (int)primaryText.size());
  if (ctrlW) XSetSelectionOwner(theDisp, XA_PRIMARY, ctrlW, lastEventTime);
  if (DEBUG) std::fprintf(stderr, "DBGEVT: cut buffer %s", primaryText.c_str());
}

void CropKey(int dx, int dy, int shift, int ctrl)
{
  if (!ctrl) {
    if (shift) MoveGrowSelection(0, 0, dx, dy);
    else MoveGrowSelection(dx, dy, 0, 0);
    return;
  }
  if (!pic) return;
  // The arrow names the side that loses a pixel.
  int x = cXOFF, y = cYOFF, w = cWIDE - (dx != 0), h = cHIGH - (dy != 0);
  if (w < 1 || h < 1) {
    bell();
    return;
  }
  if (dx < 0) x++;
  if (dy < 0) y++;
  crop1(x, y, w, h, 0);
}

int HandleEvent(XEvent *event, int *done)
{
  int retval = 0;
  *done = 0;
  if (DEBUG) std::fprintf(stderr, "DBGEVT: %s %s\n", eventName(event->type), windowName(event->xany.window));
  switch (event->type) {
    case KeyPress: retval = handleKeyPress(event, done); break;
    case KeyRelease: {
      if (PUCheckEvent(event) || PSCheckEvent(event)) break;
      if (event->xkey.window == mainW) {
        char buf[8];
        KeySym ks = NoSymbol;
        XLookupString(&event->xkey, buf, (int)sizeof buf, &ks, nullptr);
        zoomFollows(event->xkey.state, ks, false);
      }
      if (JPEGCheckEvent(event) || GamCheckEvent(event)) break;
      if (BrowseCheckEvent(event, &retval, done)) break;
      TextCheckEvent(event, &retval, done);
      break;
    }
    case ButtonPress: retval = handleButtonPress(event, done); break;
    case EnterNotify:
    case LeaveNotify: handleCrossing(&event->xcrossing); break;
    case Expose:
      if (PUCheckEvent(event) || PSCheckEvent(event) || JPEGCheckEvent(event) || GamCheckEvent(event)) break;
      if (BrowseCheckEvent(event, &retval, done) || TextCheckEvent(event, &retval, done)) break;
      handleExpose(&event->xexpose);
      break;
    case ConfigureNotify:
      if (BrowseCheckEvent(event, &retval, done) || TextCheckEvent(event, &retval, done)) break;
      handleConfigure(&event->xconfigure);
      break;
    case MapNotify:
    case UnmapNotify: handleMap(event); break;
    case ClientMessage:
      if (PUCheckEvent(event) || BrowseCheckEvent(event, &retval, done) || TextCheckEvent(event, &retval, done))
        break;
      handleClientMessage(&event->xclient);
      break;
    case SelectionRequest: handleSelectionRequest(&event->xselectionrequest); break;
    default:
      if (PUCheckEvent(event)) break;
      if (BrowseCheckEvent(event, &retval, done)) break;
      TextCheckEvent(event, &retval, done);
      break;
  }
  fromInterrupt = false;
  return retval;
}

int EventLoop()
{
  installInterrupt();
  // The slide-show countdown starts at once when nothing will be drawn in a
  // window first; otherwise after the picture window's first redraw.
  waitStartOK = useroot || (mainW && !isUp(mainW));
  bool waitStarted = false;
  long long waitStart = 0;
  int done = 0, retval = 0;
  while (!done) {
    if (waitsec >= 0 && waitStartOK && !waitStarted && !XPending(theDisp)) {
      waitStart = nowMs();
      waitStarted = true;
    }
    if ((waitsec < 0 && !polling && !HaveSelection()) || XPending(theDisp)) {
      if (!WaitEvent(-1)) continue;
      XEvent ev;
      XNextEvent(theDisp, &ev);
      retval = HandleEvent(&ev, &done);
      continue;
    }
    if (HaveSelection()) {
      DrawSelection(0);
      DrawSelection(1);
      XFlush(theDisp);
      WaitEvent(200);
    }
    if (polling) {
      if (CheckPoll(2)) {
        retval = RC_POLL;
        break;
      }
      if (!XPending(theDisp) && !HaveSelection() && waitsec < 0) WaitEvent(1000);
    }
    if (waitsec >= 0) {
      if (waitStarted && nowMs() - waitStart >= (long long)waitsec * 1000) {
        retval = waitloop ? RC_WAITLOOP : RC_WAIT;
        break;
      }
      if (!HaveSelection()) {
        // Wakes for an event or when the delay is up.
        long long left = waitStarted ? (long long)waitsec * 1000 - (nowMs() - waitStart) : 1000;
        WaitEvent((int)std::min(1000LL, std::max(left, 0LL)));
      }
    }
  }
  if (!useroot && mainW && CropMovedWindow()) WUnCrop();
  ForgetCropPos();
  return retval;
}
