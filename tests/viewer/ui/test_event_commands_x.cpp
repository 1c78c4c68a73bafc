// The window commands on a real X server, in process: the size items resize
// the picture window as their arithmetic says; a button-2 read-out leaves
// the pixel's exact text; a Shift+button-2 stroke paints exactly the pixels
// of its digital line; a blur dab leaves 3x3 means; the X error handler lets
// a BadWindow from GetProperty pass and stops on a BadPixmap. Input comes
// from a second connection (XTest) in a helper thread while the command
// tracks the pointer here.
#include "xdrive.h"

#include <X11/Xproto.h>

#include <atomic>
#include <string>

#include "core/color.h"
#include "core/image.h"
#include "core/root.h"
#include "ui/ctrl.h"
#include "ui/event.h"
#include "ui/ps-dialog.h"

using namespace xdrive;

namespace {

Input *in;
constexpr int PW = 64, PH = 48;

// The picture: curved, so a 3x3 mean differs from its centre, and no
// pixel has the read-out colour used below (red stays under 199).
unsigned char original(int x, int y, int c)
{
  return (unsigned char)(c == 0 ? (x * x * 3 + y) % 199 : c == 1 ? (y * y * 5 + x * 7) & 255 : (x * y) & 255);
}

void installPicture()
{
  PICDESC pd;
  InitPicDesc(&pd);
  pd.pic = static_cast<unsigned char *>(std::malloc((size_t)PW * PH * 3));
  pd.w = PW, pd.h = PH, pd.type = PIC24;
  for (int y = 0; y < PH; y++)
    for (int x = 0; x < PW; x++)
      for (int c = 0; c < 3; c++) pd.pic[(y * PW + x) * 3 + c] = original(x, y, c);
  // The read-out pixel.
  unsigned char *p = pd.pic + (7 * PW + 10) * 3;
  p[0] = 200, p[1] = 100, p[2] = 50;
  InstallLoadedPic(&pd);
  eWIDE = PW, eHIGH = PH;
  InstallNewPic();
}

class X : public ::testing::Environment {
 public:
  void SetUp() override
  {
    ASSERT_NO_FATAL_FAILURE(OpenDisplayAndInput(in));
    installPicture();
    mainW = XCreateSimpleWindow(theDisp, rootW, 0, 0, (unsigned)eWIDE, (unsigned)eHIGH, 0, infofg, infobg);
    XSelectInput(theDisp, mainW, ExposureMask | ButtonPressMask | StructureNotifyMask);
    ASSERT_TRUE(in->mapAndWait(mainW));
  }
  void TearDown() override
  {
    CloseDisplayAndInput(in);
  }
};
auto *env = ::testing::AddGlobalTestEnvironment(new X);

// An event handled as the dispatcher would: exposures redraw, a configure
// that changes the size regenerates the display picture.
void pictureEvent(XEvent &ev)
{
  if (ev.type == Expose && ev.xexpose.window == mainW)
    DrawWindow(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height);
  if (ev.type == ConfigureNotify && ev.xconfigure.window == mainW &&
      (ev.xconfigure.width != eWIDE || ev.xconfigure.height != eHIGH)) {
    Resize(ev.xconfigure.width, ev.xconfigure.height);
    DrawWindow(0, 0, eWIDE, eHIGH);
  }
}
// Handles events until one of type `type` for the picture window arrives
// (or `ms` pass).
bool waitFor(int type, XEvent *out, int ms = 5000)
{
  for (int t = 0; t <= ms; t += 2) {
    while (XPending(theDisp)) {
      XEvent ev;
      XNextEvent(theDisp, &ev);
      pictureEvent(ev);
      if (ev.type == type && ev.xany.window == mainW) {
        if (out) *out = ev;
        return true;
      }
    }
    if (t < ms) sleepMs(2);
  }
  return false;
}


void windowSize(int *w, int *h)
{
  XWindowAttributes a;
  XGetWindowAttributes(theDisp, mainW, &a);
  *w = a.width, *h = a.height;
}

// Back to the picture at 1:1.
void normalSize()
{
  if (eWIDE == PW && eHIGH == PH) return;
  SelectSizeMB(0);
  XEvent ev;
  ASSERT_TRUE(waitFor(ConfigureNotify, &ev));
  settle(pictureEvent);
  ASSERT_EQ(eWIDE, PW);
  ASSERT_EQ(eHIGH, PH);
}

TEST(EventX, SizeItemsResizeThePictureWindow)
{
  Step s("size items");
  // From 64 x 48 on a 4:3 screen, one item after the other.
  struct Row {
    int item;
    int w, h;  // 0: the screen's side; -2: half of it
  } rows[] = {
      {3, 128, 96},  // Double
      {5, 140, 105},  // 10% larger
      {6, 126, 94},  // 10% smaller
      {11, 128, 96},  // Int. Expand: 1.97 and 1.96 become 2
      {4, 64, 48},  // Half
      {6, 57, 43},  // 10% smaller
      {10, 57, 42},  // 4x3
      {9, 57, 43},  // Re-Aspect: 57 * 48 / 64 rounded
      {0, 64, 48},  // Normal
      {2, 0, 0},  // Maxpect fills the 4:3 screen
      {4, -2, -2},  // Half
      {1, 0, 0},  // Max Size
      {0, 64, 48},  // Normal
  };
  for (const Row &r : rows) {
    int ew = r.w == 0 ? dispWIDE : r.w == -2 ? dispWIDE / 2 : r.w;
    int eh = r.h == 0 ? dispHIGH : r.h == -2 ? dispHIGH / 2 : r.h;
    SelectSizeMB(r.item);
    XEvent ev;
    ASSERT_TRUE(waitFor(ConfigureNotify, &ev)) << "item " << r.item;
    settle(pictureEvent);
    int w, h;
    windowSize(&w, &h);
    EXPECT_EQ(w, ew) << "item " << r.item;
    EXPECT_EQ(h, eh) << "item " << r.item;
    EXPECT_EQ(eWIDE, ew) << "item " << r.item;
    EXPECT_EQ(eHIGH, eh) << "item " << r.item;
  }
  // A window as large as the screen stays on it.
  XWindowAttributes a;
  SelectSizeMB(1);
  ASSERT_TRUE(waitFor(ConfigureNotify, nullptr));
  XGetWindowAttributes(theDisp, mainW, &a);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  normalSize();
}

TEST(EventX, ReadOutLeavesTheExactTextAndTheBarAtTheBottom)
{
  normalSize();
  settle(pictureEvent);
  unsigned long barBg = infobg, topLeft = in->pixel(mainW, 1, 1);
  std::atomic<bool> barAtBottom{false}, topUntouched{false};
  XEvent press;
  DEBUG = 1;
  testing::internal::CaptureStderr();
  whileDriving(
      [&] {
        Step s("read-out: press button 2 on pixel 10,7");
        in->moveTo(mainW, 10, 7);
        in->button(true, 2);
        // The bar shows while the button is held: wait for it (bounded).
        for (int t = 0; t < 3000 && !barAtBottom; t += 5) {
          barAtBottom = in->pixel(mainW, 1, PH - 2) == barBg;
          if (!barAtBottom) sleepMs(5);
        }
        topUntouched = in->pixel(mainW, 1, 1) == topLeft;
        in->button(false, 2);
      },
      [&] {
        Step s("read-out: the press reaches the picture window");
        EXPECT_TRUE(waitFor(ButtonPress, &press));
        TrackPicValues(press.xbutton.x, press.xbutton.y);
        return 0;
      });
  std::string err = testing::internal::GetCapturedStderr();
  DEBUG = 0;
  EXPECT_NE(err.find("  10,   7 = 200,100, 50  #c86432  ( 20  75  78 HSV)  [    0,    0]\n"), std::string::npos)
      << err;
  EXPECT_TRUE(barAtBottom);
  EXPECT_TRUE(topUntouched);
  // The pixel's colour is the paint colour now.
  EXPECT_EQ(clearR, 200);
  EXPECT_EQ(clearG, 100);
  EXPECT_EQ(clearB, 50);
  // The bar is gone: the picture is back under it.
  settle(pictureEvent);
  if (theVisual->c_class == TrueColor && dispDEEP == 24) {
    EXPECT_EQ(in->pixel(mainW, 1, PH - 2), TrueColorPixel(original(1, PH - 2, 0), original(1, PH - 2, 1),
                                                           original(1, PH - 2, 2), theVisual->red_mask,
                                                           theVisual->green_mask, theVisual->blue_mask, 0, 256));
  }
}

unsigned long displayed(int r, int g, int b)
{
  return TrueColorPixel(r, g, b, theVisual->red_mask, theVisual->green_mask, theVisual->blue_mask, 0, 256);
}

// Presses button b with Shift at window point (x, y) and lets go; the
// command `track` follows the press here.
void shiftDab(unsigned b, int x, int y, void (*track)(int, int))
{
  KeyCode shift = XKeysymToKeycode(in->d, XK_Shift_L);
  XEvent press;
  whileDriving(
      [&] {
        in->moveTo(mainW, x, y);
        XTestFakeKeyEvent(in->d, shift, True, 0);
        in->button(true, b);
        in->button(false, b);
        XTestFakeKeyEvent(in->d, shift, False, 0);
        XSync(in->d, False);
      },
      [&] {
        EXPECT_TRUE(waitFor(ButtonPress, &press));
        track(press.xbutton.x, press.xbutton.y);
        return 0;
      });
}

TEST(EventX, PenStrokePaintsExactlyTheDigitalLine)
{
  normalSize();
  clearR = 200, clearG = 100, clearB = 50;
  std::vector<unsigned char> before(pic, pic + (size_t)PW * PH * 3);
  XEvent press;
  KeyCode shift = XKeysymToKeycode(in->d, XK_Shift_L);
  whileDriving(
      [&] {
        Step s("pen: Shift+button 2 from 5,30 to 40,20");
        in->moveTo(mainW, 5, 30);
        XTestFakeKeyEvent(in->d, shift, True, 0);
        in->button(true, 2);
        in->moveTo(mainW, 40, 20);
        in->button(false, 2);
        XTestFakeKeyEvent(in->d, shift, False, 0);
        XSync(in->d, False);
      },
      [&] {
        Step s("pen: the press reaches the picture window");
        EXPECT_TRUE(waitFor(ButtonPress, &press));
        EXPECT_TRUE(press.xbutton.state & ShiftMask);
        PaintPen(press.xbutton.x, press.xbutton.y);
        return 0;
      });
  std::vector<PPoint> line = DigitalLine(5, 30, 40, 20);
  ASSERT_EQ(line.size(), 36u);
  std::vector<bool> on((size_t)PW * PH);
  for (PPoint p : line) on[(size_t)(p.y * PW + p.x)] = true;
  int wrong = 0;
  for (int y = 0; y < PH; y++)
    for (int x = 0; x < PW; x++) {
      const unsigned char *p = pic + (y * PW + x) * 3, *o = before.data() + (y * PW + x) * 3;
      bool ok = on[(size_t)(y * PW + x)] ? (p[0] == 200 && p[1] == 100 && p[2] == 50)
                                         : (p[0] == o[0] && p[1] == o[1] && p[2] == o[2]);
      if (!ok && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
  // On screen too, at 1:1.
  settle(pictureEvent);
  if (theVisual->c_class == TrueColor && dispDEEP == 24) {
    Shot shot(mainW, PW, PH);
    for (PPoint p : line) EXPECT_EQ(shot.at(p.x, p.y), displayed(200, 100, 50)) << p.x << "," << p.y;
  }
}

TEST(EventX, BlurDabsLeaveTheThreeByThreeMeans)
{
  Step s("blur dabs", 20);
  normalSize();
  struct {
    int x, y;
  } dabs[] = {{20, 20}, {0, 0}, {PW - 1, 10}};
  for (auto d : dabs) {
    std::vector<unsigned char> before(pic, pic + (size_t)PW * PH * 3);
    int want[3] = {0, 0, 0}, n = 0;
    for (int y = d.y - 1; y <= d.y + 1; y++)
      for (int x = d.x - 1; x <= d.x + 1; x++) {
        if (x < 0 || y < 0 || x >= PW || y >= PH) continue;
        for (int c = 0; c < 3; c++) want[c] += before[(size_t)((y * PW + x) * 3 + c)];
        n++;
      }
    for (int &v : want) v = (v + n / 2) / n;
    shiftDab(3, d.x, d.y, PaintBlur);
    const unsigned char *p = pic + (d.y * PW + d.x) * 3;
    EXPECT_EQ(p[0], want[0]) << d.x << "," << d.y;
    EXPECT_EQ(p[1], want[1]) << d.x << "," << d.y;
    EXPECT_EQ(p[2], want[2]) << d.x << "," << d.y;
    // Nothing else changed.
    int changed = 0;
    for (size_t i = 0; i < before.size(); i += 3)
      if (std::memcmp(&before[i], pic + i, 3) != 0) changed++;
    EXPECT_EQ(changed, 1);
    settle(pictureEvent);
    if (theVisual->c_class == TrueColor && dispDEEP == 24) {
      EXPECT_EQ(in->pixel(mainW, d.x, d.y), displayed(want[0], want[1], want[2]));
    }
  }
}

void windowBox(int *x, int *y, int *w, int *h)
{
  XWindowAttributes a;
  XGetWindowAttributes(theDisp, mainW, &a);
  *x = a.x, *y = a.y, *w = a.width, *h = a.height;
}

TEST(EventX, CropMovesTheWindowWithThePictureAndUnCropPutsItBack)
{
  Step s("crop and uncrop");
  normalSize();
  XMoveWindow(theDisp, mainW, 100, 80);
  ASSERT_TRUE(waitFor(ConfigureNotify, nullptr));
  settle(pictureEvent);
  // At 1:1 the cropped part stays where it was on the screen.
  crop1(10, 5, 30, 20, 0);
  ASSERT_TRUE(waitFor(ConfigureNotify, nullptr));
  settle(pictureEvent);
  int x, y, w, h;
  windowBox(&x, &y, &w, &h);
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 85);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  EXPECT_TRUE(CropMovedWindow());
  // A second crop moves on from there; the first position is kept.
  crop1(12, 6, 10, 10, 0);
  ASSERT_TRUE(waitFor(ConfigureNotify, nullptr));
  settle(pictureEvent);
  windowBox(&x, &y, &w, &h);
  EXPECT_EQ(x, 112);
  EXPECT_EQ(y, 86);
  UnCrop();
  ASSERT_TRUE(waitFor(ConfigureNotify, nullptr));
  settle(pictureEvent);
  windowBox(&x, &y, &w, &h);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 80);
  EXPECT_EQ(w, PW);
  EXPECT_EQ(h, PH);
  ForgetCropPos();
  EXPECT_FALSE(CropMovedWindow());
  XMoveWindow(theDisp, mainW, 0, 0);
  ASSERT_TRUE(waitFor(ConfigureNotify, nullptr));
  settle(pictureEvent);
}

// The dialog window (shared by every pop-up) once it shows `title`.
Window waitDialog(const char *title, int ms = 5000) { return in->waitTitled("QZconfirm", title, ms); }

// Types text as a keyboard would, with Shift where the character needs it.
void typeText(const char *s)
{
  KeyCode shift = XKeysymToKeycode(in->d, XK_Shift_L);
  for (; *s; s++) {
    KeySym ks = *s == ' ' ? XK_space : (KeySym)(unsigned char)*s;
    KeyCode c = XKeysymToKeycode(in->d, ks);
    bool up = XkbKeycodeToKeysym(in->d, c, 0, 0) != ks;
    if (up) XTestFakeKeyEvent(in->d, shift, True, 0);
    XTestFakeKeyEvent(in->d, c, True, 0);
    XTestFakeKeyEvent(in->d, c, False, 0);
    if (up) XTestFakeKeyEvent(in->d, shift, False, 0);
  }
  XSync(in->d, False);
}

TEST(EventX, SetSizeDialogResizesOrRefuses)
{
  normalSize();
  struct Row {
    const char *text;
    const char *notice;  // title of the dialog that follows, or none
    int w, h;
  } rows[] = {
      {"50%", nullptr, 32, 24},
      {"200 x 50%", nullptr, 200, 24},
      {"x", "qz confirm", 200, 24},
      {"70000 x 10", "qz confirm", 200, 24},
      {"99999999999%", "qz confirm", 200, 24},
      {"10 x 10 x 10", "qz confirm", 200, 24},
  };
  for (const Row &r : rows) {
    Step s(r.text, 20);
    std::atomic<bool> prompted{false}, noticed{false};
    whileDriving(
        [&] {
          if (!waitDialog("qz prompt")) return;
          prompted = true;
          in->key(XK_u, true);  // Ctrl-U: erase the default
          typeText(r.text);
          in->key(XK_Return);
          if (r.notice && waitDialog(r.notice)) {
            noticed = true;
            in->key(XK_Return);
          }
        },
        [&] {
          SelectSizeMB(8);
          return 0;
        });
    EXPECT_TRUE(prompted) << r.text;
    EXPECT_EQ(noticed.load(), r.notice != nullptr) << r.text;
    if (!r.notice) {
      EXPECT_TRUE(waitFor(ConfigureNotify, nullptr)) << r.text;
    }
    settle(pictureEvent);
    int w, h;
    windowSize(&w, &h);
    EXPECT_EQ(w, r.w) << r.text;
    EXPECT_EQ(h, r.h) << r.text;
  }
  normalSize();
}

TEST(EventX, AnnotateSetsTheTextIntoThePicture)
{
  normalSize();
  clearR = 200, clearG = 100, clearB = 50;
  std::vector<unsigned char> before(pic, pic + (size_t)PW * PH * 3);
  {
    Step s("annotate", 20);
    whileDriving(
        [&] {
          if (!waitDialog("qz prompt")) return;
          typeText("hi");
          in->key(XK_Return);
        },
        [&] {
          DoAnnotate();
          return 0;
        });
  }
  // Centred on the picture, in the paint colour, nothing else touched.
  int tw = XTextWidth(mfinfo, "hi", 2), th = mfinfo->ascent + mfinfo->descent;
  int x0 = (PW - tw) / 2, y0 = (PH - th) / 2;
  int painted = 0, stray = 0;
  for (int y = 0; y < PH; y++)
    for (int x = 0; x < PW; x++) {
      const unsigned char *p = pic + (y * PW + x) * 3;
      if (std::memcmp(p, before.data() + (y * PW + x) * 3, 3) == 0) continue;
      bool inside = x >= x0 && x < x0 + tw && y >= y0 && y < y0 + th;
      if (inside && p[0] == 200 && p[1] == 100 && p[2] == 50)
        painted++;
      else
        stray++;
    }
  EXPECT_GT(painted, 4);
  EXPECT_EQ(stray, 0);
}

TEST(EventX, PrintPromptKeepsTheCommandAndPrintsThroughIt)
{
  normalSize();
  std::snprintf(printCmd, sizeof printCmd, "%s", "lpr");
  // The "printer" is a command that keeps what it reads.
  std::string out = testing::TempDir() + "printed" + std::to_string(getpid()) + ".ps";
  std::remove(out.c_str());
  std::string cmd = "cat > " + out;
  {
    Step s("print prompt", 20);
    whileDriving(
        [&] {
          Window w = waitDialog("qz prompt");
          if (!w) return;
          in->key(XK_u, true);
          typeText(cmd.c_str());
          // " Color", the first of four buttons (80 x 24 each, 90 apart,
          // right-aligned, 34 from the bottom of the 400 x 170 dialog).
          in->moveTo(w, 400 - 4 * 90 + 40, 170 - 34 + 12);
          in->button(true);
          in->button(false);
          // The save dialog hands over to the PostScript dialog: its Ok.
          Window ps = in->waitTitled("QZps", "qz postscript");
          if (!ps) return;
          in->moveTo(ps, 300, 300);
          in->key(XK_Return);
        },
        [&] {
          DoPrint();
          // The PostScript dialog is up; the dispatcher serves it until
          // its Ok has printed and closed it.
          EXPECT_EQ(psUp, 1);
          for (int ms = 0; psUp && ms < 10000; ms += 5) {
            while (psUp && XPending(theDisp)) {
              XEvent ev;
              XNextEvent(theDisp, &ev);
              int done = 0;
              HandleEvent(&ev, &done);
            }
            sleepMs(5);
          }
          EXPECT_EQ(psUp, 0);
          return 0;
        });
  }
  EXPECT_STREQ(printCmd, cmd.c_str());
  // The save dialog was put in PostScript mode and its Save pressed.
  FILE *fp = std::fopen(out.c_str(), "rb");
  ASSERT_TRUE(fp) << out;
  char head[5] = {};
  EXPECT_EQ(std::fread(head, 1, 4, fp), 4u);
  std::fclose(fp);
  EXPECT_STREQ(head, "%!PS");
  std::remove(out.c_str());
}

TEST(EventX, RotationSwapsTheWindowAndCountsItsConfigure)
{
  Step s("rotate");
  normalSize();
  rotatesLeft = 0;
  Rotate(0);
  EXPECT_EQ(rotatesLeft, 1);
  ASSERT_TRUE(waitFor(ConfigureNotify, nullptr));
  settle(pictureEvent);
  int w, h;
  windowSize(&w, &h);
  EXPECT_EQ(w, PH);
  EXPECT_EQ(h, PW);
  Rotate(1);
  ASSERT_TRUE(waitFor(ConfigureNotify, nullptr));
  settle(pictureEvent);
  windowSize(&w, &h);
  EXPECT_EQ(w, PW);
  EXPECT_EQ(h, PH);
  rotatesLeft = 0;
}

TEST(EventX, DisplayModesAndTheOnceOnlyWarning)
{
  normalSize();
  SelectDispMB(EM_SMOOTH);
  EXPECT_EQ(epicMode, EM_SMOOTH);
  EXPECT_TRUE(dispMB.flags[EM_SMOOTH]);
  EXPECT_FALSE(dispMB.flags[EM_RAW]);
  SelectDispMB(EM_RAW);
  EXPECT_EQ(epicMode, EM_RAW);
  // 24 -> 8 -> 24 warns once; the next round trip does not.
  state824 = 0;
  for (int round = 0; round < 2; round++) {
    Step s(round ? "24/8 again, no warning" : "24/8 warning", 20);
    Select24to8MB(0);
    EXPECT_EQ(picType, PIC8);
    std::atomic<bool> warned{false};
    std::atomic<bool> stop{false};
    whileDriving(
        [&] {
          // The warning, if any, shows before the switch returns.
          while (!stop) {
            if (in->findClass("QZconfirm")) {
              warned = true;
              in->key(XK_Return);
              return;
            }
            sleepMs(5);
          }
        },
        [&] {
          Select24to8MB(1);
          stop = true;
          return 0;
        });
    EXPECT_EQ(picType, PIC24);
    EXPECT_EQ(warned.load(), round == 0);
  }
  state824 = 0;
  installPicture();
  settle(pictureEvent);
}

TEST(EventX, DisplayMenuGreysRawWhenRawAndDitheredWithoutAColourMap)
{
  // Only the menus are read: the picture's type and colours are stood in.
  int keepType = picType, keepCols = numcols, keepMode = epicMode;
  struct Row {
    int type, ncolours, mode;
    bool raw, dith, smooth;  // greyed
  } rows[] = {
      {PIC24, 0, EM_RAW, true, true, false},    {PIC24, 0, EM_SMOOTH, false, true, false},
      {PIC8, 200, EM_RAW, true, false, false},  {PIC8, 200, EM_DITH, false, false, false},
      {PIC8, 200, EM_SMOOTH, false, false, false}, {PIC8, 0, EM_SMOOTH, false, true, false},
  };
  for (const Row &r : rows) {
    picType = r.type, numcols = r.ncolours, epicMode = r.mode;
    SetEpicMode();
    std::string at = "type " + std::to_string(r.type) + " colours " + std::to_string(r.ncolours) + " mode " +
                     std::to_string(r.mode);
    EXPECT_EQ(dispMB.dim[DMB_RAW] != 0, r.raw) << at;
    EXPECT_EQ(dispMB.dim[DMB_DITH] != 0, r.dith) << at;
    EXPECT_EQ(dispMB.dim[DMB_SMOOTH] != 0, r.smooth) << at;
    for (int i = DMB_RAW; i <= DMB_SMOOTH; i++) EXPECT_EQ(dispMB.flags[i] != 0, i == r.mode) << at << " item " << i;
  }
  picType = keepType, numcols = keepCols, epicMode = keepMode;
  SetEpicMode();
}

TEST(EventX, EightAndTwentyFourBitModesSetTheirMenus)
{
  Step s("8/24-bit menus", 20);
  normalSize();
  ASSERT_EQ(picType, PIC24);
  // 8-bit: its mark, the colour-map modes usable in a window, raw display.
  SelectDispMB(EM_SMOOTH);
  Change824Mode(PIC8);
  ASSERT_EQ(picType, PIC8);
  EXPECT_TRUE(conv24MB.flags[C24_8BIT]);
  EXPECT_FALSE(conv24MB.flags[C24_24BIT]);
  for (int i : {DMB_COLNORM, DMB_COLPERF, DMB_COLOWNC}) EXPECT_FALSE(dispMB.dim[i]) << "item " << i;
  EXPECT_EQ(epicMode, EM_RAW);
  EXPECT_TRUE(dispMB.flags[DMB_RAW]);
  EXPECT_FALSE(dispMB.flags[DMB_SMOOTH]);
  // On the root only Normal Colors stays.
  useroot = 1;
  Mark824Menus(PIC8);
  useroot = 0;
  EXPECT_FALSE(dispMB.dim[DMB_COLNORM]);
  EXPECT_TRUE(dispMB.dim[DMB_COLPERF]);
  EXPECT_TRUE(dispMB.dim[DMB_COLOWNC]);
  // 24-bit: its mark, no colour-map modes, raw display again.
  SelectDispMB(EM_SMOOTH);
  state824 = 2;  // the once-only warning has been given
  Select24to8MB(C24_24BIT);
  ASSERT_EQ(picType, PIC24);
  EXPECT_FALSE(conv24MB.flags[C24_8BIT]);
  EXPECT_TRUE(conv24MB.flags[C24_24BIT]);
  for (int i : {DMB_COLNORM, DMB_COLPERF, DMB_COLOWNC}) EXPECT_TRUE(dispMB.dim[i]) << "item " << i;
  EXPECT_FALSE(dispMB.dim[DMB_COLSTDC]);
  EXPECT_EQ(epicMode, EM_RAW);
  state824 = 0;
  installPicture();
  settle(pictureEvent);
}

TEST(EventX, EightBitPicturesPaintMapEntries)
{
  Step s("8-bit painting", 20);
  normalSize();
  Change824Mode(PIC8);
  ASSERT_EQ(picType, PIC8);
  settle(pictureEvent);
  // The pen sets the edited entry.
  editColor = pic[0] == 3 ? 4 : 3;
  shiftDab(2, 30, 30, PaintPen);
  EXPECT_EQ(pic[30 * PW + 30], editColor);
  // With the mode locked, blur stays 8-bit: the nearest entry to the mean.
  lock824 = 1;
  int sum[3] = {0, 0, 0};
  for (int y = 9; y <= 11; y++)
    for (int x = 19; x <= 21; x++) {
      int v = pic[y * PW + x];
      sum[0] += rMap[v], sum[1] += gMap[v], sum[2] += bMap[v];
    }
  int want = NearestMapEntry((sum[0] + 4) / 9, (sum[1] + 4) / 9, (sum[2] + 4) / 9, rMap, gMap, bMap, numcols);
  shiftDab(3, 20, 10, PaintBlur);
  EXPECT_EQ(picType, PIC8);
  EXPECT_EQ(pic[10 * PW + 20], want);
  // Unlocked, blur switches the picture to 24-bit first.
  lock824 = 0;
  shiftDab(3, 40, 10, PaintBlur);
  EXPECT_EQ(picType, PIC24);
  installPicture();
  settle(pictureEvent);
}

TEST(EventX, BadWindowFromGetPropertyIsIgnored)
{
  XErrorHandler old = XSetErrorHandler(qzErrorHandler);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char *data = nullptr;
  xerrcode = 0;
  int st = XGetWindowProperty(theDisp, 0x3ffffff0, XA_WM_NAME, 0, 10, False, AnyPropertyType, &type, &format, &n,
                              &after, &data);
  XSync(theDisp, False);
  EXPECT_NE(st, Success);
  EXPECT_EQ(xerrcode, BadWindow);
  if (data) XFree(data);
  XSetErrorHandler(old);
}

TEST(EventXDeath, BadPixmapFromFreePixmapStopsWithItsText)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XSetErrorHandler(qzErrorHandler);
        XFreePixmap(theDisp, 0x3ffffff0);
        XSync(theDisp, False);
      },
      ::testing::ExitedWithCode(255), "X Error: BadPixmap \\(invalid Pixmap parameter\\)\n  Major Opcode:  54\n");
}

}  // namespace
