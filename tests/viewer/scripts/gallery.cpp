// The widget gallery: one of every widget of the toolkit in one window,
// and a button for every dialog. Each tracking result is printed on the
// standard output, one line per action, so scripts can drive the gallery
// as a user would and read what happened. It prints "ready WINDOW-ID" once
// the window is drawn; q quits.
//   gallery [-mono]
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/mainunit.h"
#include "ui/butt.h"
#include "ui/dial.h"
#include "ui/misc.h"
#include "ui/popup.h"
#include "ui/scrl.h"

namespace {

Window win;
BUTT push, toggle;
RBUTT *radio;
CBUTT check;
MBUTT dispMB, sizeMB;
SCRL vscrl, hscrl;
DIAL dial;
constexpr int NDLG = 6;
BUTT dlg[NDLG];
const char *dlgNames[NDLG] = {"Confirm", "Notice", "Prompt", "Grab", "Pad", "Alert"};
const char *dispItems[] = {"Raw", "Dithered", "Smooth", "\001", "Read-only colors"};
const char *sizeItems[] = {"Normal\tn", "Max Size\tm", "Double Size\t>", "Half Size\t<"};

void scrollHook(int delta, SCRL *sp)
{
  std::printf("scroll %s %d (%+d)\n", sp == &vscrl ? "v" : "h", sp->val, delta);
}
// Installed as the dial's drawobj in main, so it prints the dial's current value each time the
// dial calls it.
void dialHook() { std::printf("dial %d\n", dial.val); }

// Only widgets drawn in the main window; the scroll bars and the dial have windows of their own
// and are redrawn on their own exposures.
void redraw()
{
  BTRedraw(&push);
  BTRedraw(&toggle);
  RBRedraw(radio, -1);
  CBRedraw(&check);
  MBRedraw(&dispMB);
  MBRedraw(&sizeMB);
  for (BUTT &b : dlg) BTRedraw(&b);
}

// Half-open test: push at x 10, width 80 takes x 10 to 89, so x 90 falls outside it.
bool in(const BUTT &b, int x, int y) { return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h; }

void openDialog(int i)
{
  // Static, so each value a dialog returns is what it shows the next time it is opened.
  static char prompt[64] = "";
  static int hide, delay = 2, mode, wide = 640, high = 480, opaque = 100, omode;
  static char *text;
  const char *yesNo[] = {"\nYes", "nNo", "\033Cancel"};
  const char *okCancel[] = {"\nOk", "\033Cancel"};
  switch (i) {
    case 0: std::printf("confirm %d\n", PopUp("Do you really want to do that?", yesNo, 3)); break;
    case 1:
      std::printf("notice %d\n",
                  ErrPopUp("Can't open /usr/local/share/pictures/holidays/beach-at-night.gif", "\nBummer"));
      break;
    case 2: {
      int r = GetStrPopUp("Enter a name:", okCancel, 2, prompt, sizeof prompt, nullptr, 0);
      std::printf("prompt %d '%s'\n", r, prompt);
      break;
    }
    case 3: {
      int r = GrabPopUp(&hide, &delay);
      std::printf("grab %d hide %d delay %d\n", r, hide, delay);
      break;
    }
    case 4: {
      int r = PadPopUp(&mode, &text, &wide, &high, &opaque, &omode);
      std::printf("pad %d mode %d '%s' %dx%d opaque %d blend %d\n", r, mode, text ? text : "", wide, high,
                  opaque, omode);
      break;
    }
    // The alert stays up for the 1000 of Timer, and "alert closed" is printed only once it is
    // closed again.
    case 5:
      OpenAlert("Loading, please wait...");
      Timer(1000);
      CloseAlert();
      std::printf("alert closed\n");
      break;
    default: break;
  }
}

void press(XButtonEvent *b)
{
  if (b->button != Button1) return;
  int x = b->x, y = b->y;
  // Scroll bars and the dial get their presses in their own windows, so those are checked before
  // the main window's areas.
  if (b->window == vscrl.win) return SCTrack(&vscrl, x, y);
  if (b->window == hscrl.win) return SCTrack(&hscrl, x, y);
  if (b->window == dial.win) {
    std::printf("dial track %d\n", DTrack(&dial, x, y));
    return;
  }
  // Presses in any other window are ignored here.
  if (b->window != win) return;
  if (in(push, x, y)) std::printf("push %d\n", BTTrack(&push));
  else if (in(toggle, x, y)) {
    int r = BTTrack(&toggle);
    std::printf("toggle %d lit %d\n", r, toggle.lit);
  } else if (int n = RBClick(radio, x, y); n >= 0) {
    int r = RBTrack(radio, n);
    std::printf("radio %d which %d\n", r, RBWhich(radio));
  } else if (CBClick(&check, x, y)) {
    int r = CBTrack(&check);
    std::printf("check %d val %d\n", r, check.val);
  } else if (MBClick(&dispMB, x, y)) {
    int r = MBTrack(&dispMB);
    // Only results 0 to 2 become the display menu's selection; other results are printed without
    // changing it.
    if (r >= 0 && r < 3) MBSelect(&dispMB, r);
    std::printf("menu display %d\n", r);
  } else if (MBClick(&sizeMB, x, y)) {
    int r = MBTrack(&sizeMB);
    MBSelect(&sizeMB, r);
    std::printf("menu size %d\n", r);
  } else {
    // A dialog opens only when BTTrack returns nonzero for its button.
    for (int i = 0; i < NDLG; i++)
      if (in(dlg[i], x, y) && BTTrack(&dlg[i])) openDialog(i);
  }
}

}  // namespace

int main(int argc, char **argv)
{
  // Line buffering sends each printed line through a pipe at once, so a driving script sees each
  // action as it happens.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  cmd = "gallery";
  if (!InitDisplay(nullptr)) {
    std::fprintf(stderr, "gallery: can't open the display\n");
    return 1;
  }
  // Set before any widget is created, so every widget below is built with ctrlColor 0.
  if (argc > 1 && std::strcmp(argv[1], "-mono") == 0) ctrlColor = 0;
  unsigned long fg = fgcolor, bg = bgcolor, hi = hicol, lo = locol;
  win = CreateWindow("qz widget gallery", "QZgallery", "+20+20", 560, 300, fg, bg, 0);
  XSelectInput(theDisp, win, ExposureMask | ButtonPressMask | KeyPressMask);

  BTCreate(&push, win, 10, 10, 80, 24, "Push", fg, bg, hi, lo);
  BTCreate(&toggle, win, 100, 10, 80, 24, "Toggle", fg, bg, hi, lo);
  toggle.toggle = 1;
  radio = RBCreate(nullptr, win, 10, 50, "Red", fg, bg, hi, lo);
  RBCreate(radio, win, 10, 70, "Green", fg, bg, hi, lo);
  RBCreate(radio, win, 10, 90, "Blue", fg, bg, hi, lo);
  RBSetActive(radio, 2, 0);
  CBCreate(&check, win, 100, 50, "Check me", fg, bg, hi, lo);
  MBCreate(&dispMB, win, 100, 90, 80, 20, "Display", dispItems, 5, fg, bg, hi, lo);
  // hascheck with flags[0] set starts the first item flagged; dim[4] is set for the last item.
  dispMB.hascheck = 1;
  dispMB.flags[0] = 1;
  dispMB.dim[4] = 1;
  MBCreate(&sizeMB, win, 200, 90, 110, 20, nullptr, sizeItems, 4, fg, bg, hi, lo);
  sizeMB.hascheck = 1;
  sizeMB.flags[0] = 1;
  SCCreate(&vscrl, win, 530, 10, 1, 240, 0, 100, 0, 10, fg, bg, hi, lo, scrollHook);
  SCCreate(&hscrl, win, 10, 130, 0, 300, 0, 1000, 500, 100, fg, bg, hi, lo, scrollHook);
  DCreate(&dial, win, 360, 10, 100, 150, -10, 10, 0, 5, fg, bg, hi, lo, "Dial", "%");
  dial.drawobj = dialHook;
  for (int i = 0; i < NDLG; i++)
    BTCreate(&dlg[i], win, 10 + i * 85, 200, 80, 24, dlgNames[i], fg, bg, hi, lo);

  // Only the widgets' own windows: a menu's pop-up stays unmapped.
  for (Window w : {vscrl.win, hscrl.win, dial.win}) XMapWindow(theDisp, w);
  XMapWindow(theDisp, win);
  XEvent ev;
  // Blocks until the main window's first exposure, so the first drawing is not lost on an unmapped
  // window.
  XWindowEvent(theDisp, win, ExposureMask, &ev);
  redraw();
  SCRedraw(&vscrl);
  SCRedraw(&hscrl);
  DRedraw(&dial);
  // The round trip puts all drawing on the server before "ready" is printed.
  XSync(theDisp, False);
  std::printf("ready %lu\n", (unsigned long)win);

  for (;;) {
    XNextEvent(theDisp, &ev);
    // Events that PUCheckEvent handles never reach the widget code below.
    if (PUCheckEvent(&ev)) continue;
    switch (ev.type) {
      case Expose:
        // A nonzero count means more exposures of the same window follow; redrawing once, on the
        // last, avoids repeated drawing.
        if (ev.xexpose.count) break;
        if (ev.xexpose.window == win) redraw();
        if (ev.xexpose.window == vscrl.win) SCRedraw(&vscrl);
        if (ev.xexpose.window == hscrl.win) SCRedraw(&hscrl);
        if (ev.xexpose.window == dial.win) DRedraw(&dial);
        break;
      case ButtonPress: press(&ev.xbutton); break;
      case KeyPress:
        // Index 0 is the unshifted keysym of the key, so only lower-case q quits.
        if (XLookupKeysym(&ev.xkey, 0) == XK_q) {
          std::printf("quit\n");
          CloseDisplay();
          return 0;
        }
        break;
      default: break;
    }
  }
}
