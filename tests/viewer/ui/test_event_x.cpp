// The dispatcher in-process on a real X server: exposures queued before the
// first is handled give one redraw, a storm of resizes one regeneration,
// the pop-up's wait acts on SIGQUIT between requests, and Return without a
// list selection raises no code.
#include "xdrive.h"

#include <signal.h>

#include <cstdlib>

#include "ui/ctrl.h"
#include "ui/event.h"

using namespace xdrive;

namespace {

Input *in;

class X : public ::testing::Environment {
 public:
  void SetUp() override
  {
    ASSERT_NO_FATAL_FAILURE(OpenDisplayAndInput(in));
    // A 40 x 30 24-bit gradient as the current picture.
    PICDESC pd;
    InitPicDesc(&pd);
    pd.w = 40, pd.h = 30, pd.type = PIC24;
    pd.pic = static_cast<unsigned char *>(std::malloc(40 * 30 * 3));
    for (int i = 0; i < 40 * 30 * 3; i++) pd.pic[i] = (unsigned char)(i * 7);
    InstallLoadedPic(&pd);
    eWIDE = 40, eHIGH = 30;
    InstallNewPic();
    mainW = CreateWindow("qz", "QZ", "+0+0", eWIDE, eHIGH, infofg, infobg, 1);
    XSelectInput(theDisp, mainW, ExposureMask | KeyPressMask | StructureNotifyMask);
    ASSERT_TRUE(in->mapAndWait(mainW));
  }
  void TearDown() override
  {
    CloseDisplayAndInput(in);
  }
};
auto *env = ::testing::AddGlobalTestEnvironment(new X);

// Handles every event queued now (after a round trip).
void drain()
{
  XSync(theDisp, False);
  while (XPending(theDisp)) {
    XEvent ev;
    XNextEvent(theDisp, &ev);
    int done = 0;
    HandleEvent(&ev, &done);
  }
}

int queuedExposes(Window w)
{
  XSync(theDisp, False);
  int n = 0;
  XEvent ev;
  std::vector<XEvent> back;
  while (XCheckTypedWindowEvent(theDisp, w, Expose, &ev)) back.push_back(ev), n++;
  for (auto it = back.rbegin(); it != back.rend(); ++it) XPutBackEvent(theDisp, &*it);
  return n;
}

TEST(Dispatch, FiftyQueuedExposuresGiveOneRedraw)
{
  Step s("fifty exposures");
  drain();
  for (int i = 0; i < 50; i++) GenExpose(mainW, i % 40, i % 30, 1, 1);
  ASSERT_EQ(queuedExposes(mainW), 50);
  long before = picExposeRedraws;
  XEvent ev;
  XNextEvent(theDisp, &ev);
  int done = 0;
  HandleEvent(&ev, &done);
  EXPECT_EQ(picExposeRedraws - before, 1);
  EXPECT_EQ(queuedExposes(mainW), 0);
  EXPECT_EQ(done, 0);
}

TEST(Dispatch, QueuedResizesGiveOneRegeneration)
{
  Step s("resize storm");
  drain();
  long before = picResizeRegens;
  for (int k = 1; k <= 5; k++) XResizeWindow(theDisp, mainW, (unsigned)(40 + 10 * k), (unsigned)(30 + 5 * k));
  drain();
  EXPECT_EQ(picResizeRegens - before, 1);
  EXPECT_EQ(eWIDE, 90);
  EXPECT_EQ(eHIGH, 55);
  // The regenerated picture is on the screen.
  EXPECT_NE(in->pixel(mainW, 89, 54), ~0UL);
}

TEST(Dispatch, ExposureWhileASizeChangeIsQueuedIsIgnored)
{
  Step s("expose before configure");
  drain();
  long before = picExposeRedraws, regens = picResizeRegens;
  GenExpose(mainW, 0, 0, 10, 10);
  XResizeWindow(theDisp, mainW, 45, 35);
  drain();
  // The exposure waits for the size; the resize draws the whole window.
  EXPECT_EQ(picExposeRedraws - before, 0);
  EXPECT_EQ(picResizeRegens - regens, 1);
}

TEST(Dispatch, UnknownWindowsAreIgnored)
{
  Step s("unknown window");
  XEvent ev{};
  ev.type = Expose;
  ev.xexpose.window = 0x7ffffff;
  ev.xexpose.width = ev.xexpose.height = 5;
  long before = picExposeRedraws;
  int done = 0;
  EXPECT_EQ(HandleEvent(&ev, &done), 0);
  ev.type = KeyPress;
  ev.xkey.display = theDisp;
  ev.xkey.window = 0x7ffffff;
  ev.xkey.keycode = XKeysymToKeycode(theDisp, XK_q);
  EXPECT_EQ(HandleEvent(&ev, &done), 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(picExposeRedraws, before);
}

TEST(Dispatch, KeysGiveTheirCodes)
{
  Step s("key codes");
  struct Row {
    KeySym ks;
    unsigned state;
    int code;
  } rows[] = {{XK_space, 0, RC_NEXT}, {XK_Tab, 0, RC_NEXT}, {XK_BackSpace, 0, RC_PREV},
              {XK_Delete, 0, RC_PREV}, {XK_q, 0, RC_QUIT}, {XK_q, ControlMask, RC_QUIT},
              {XK_Return, 0, 0}};
  for (const Row &r : rows) {
    XEvent ev{};
    ev.type = KeyPress;
    ev.xkey.display = theDisp;
    ev.xkey.window = mainW;
    ev.xkey.state = r.state;
    ev.xkey.keycode = XKeysymToKeycode(theDisp, r.ks);
    int done = 0;
    // Return: no list, so no selection, so nothing.
    EXPECT_EQ(HandleEvent(&ev, &done), r.code) << XKeysymToString(r.ks);
    EXPECT_EQ(done, r.code != 0) << XKeysymToString(r.ks);
  }
}

// PRIMARY requests on the control window get the remembered text with its
// terminating zero; other targets are refused.
std::string askPrimary(Atom target, bool *refused)
{
  Display *d = in->d;
  Window req = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom prop = XInternAtom(d, "QZ_TEST_PROP", False);
  XConvertSelection(d, XA_PRIMARY, target, prop, req, CurrentTime);
  XSync(d, False);
  drain();
  XEvent ev{};
  bool got = false;
  for (int t = 0; t < 200 && !got; t++) {
    got = XCheckTypedWindowEvent(d, req, SelectionNotify, &ev);
    if (!got) sleepMs(10);
  }
  std::string text = "<no reply>";
  if (got) {
    *refused = ev.xselection.property == None;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char *data = nullptr;
    if (!*refused && XGetWindowProperty(d, req, prop, 0, 1000, True, AnyPropertyType, &type, &format, &n, &after,
                                        &data) == Success && data) {
      text.assign(reinterpret_cast<char *>(data), n);
      XFree(data);
    }
  }
  XDestroyWindow(d, req);
  return text;
}

TEST(Dispatch, PrimaryRequestsOnTheControlWindow)
{
  Step s("selection request");
  Window saved = ctrlW;
  ctrlW = XCreateSimpleWindow(theDisp, rootW, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(theDisp, XA_PRIMARY, ctrlW, CurrentTime);
  XSync(theDisp, False);
  bool refused = true;
  SetPrimaryText("12,  3 = 255,  0,  0\n");
  // STRING holds no NUL: the text without its terminating zero.
  EXPECT_EQ(askPrimary(XA_STRING, &refused), std::string("12,  3 = 255,  0,  0\n"));
  EXPECT_FALSE(refused);
  SetPrimaryText(nullptr);
  EXPECT_EQ(askPrimary(XA_STRING, &refused), std::string());
  EXPECT_FALSE(refused);
  askPrimary(XInternAtom(theDisp, "TARGETS", False), &refused);
  EXPECT_TRUE(refused);
  XDestroyWindow(theDisp, ctrlW);
  ctrlW = saved;
  drain();
}

// The page prompt: a digit run of any length or a number out of range
// rings the bell and asks again; a number in range becomes the page.
TEST(Dispatch, PagePromptRefusesHostileNumbers)
{
  Step s("page prompt", 30);
  drain();
  numPages = 3;
  curPage = 0;
  in->takeBells();
  auto answer = [](const char *digits) {
    Window pop = in->waitClass("QZconfirm");
    if (!pop) return;
    in->moveTo(pop, 20, 20);
    in->key(XK_BackSpace);
    in->type(digits);
    in->key(XK_Return);
    in->waitUnmapped(pop);
  };
  long bells = 0;
  int code = whileDriving(
      [&] {
        answer("99999999999");
        answer("4");
        answer("0");
        bells = in->waitBells(3);
        answer("2");
      },
      [] {
        XEvent ev{};
        ev.type = KeyPress;
        ev.xkey.display = theDisp;
        ev.xkey.window = mainW;
        ev.xkey.keycode = XKeysymToKeycode(theDisp, XK_p);
        int done = 0;
        int rc = HandleEvent(&ev, &done);
        return done ? rc : 0;
      });
  EXPECT_EQ(code, RC_PREVPAGE);
  EXPECT_EQ(curPage, 2);
  EXPECT_EQ(bells, 3);
  numPages = 0;
  curPage = 0;
  drain();
}

// The wait every loop uses runs the signal's action between requests, once
// for a burst, and wakes for it.
int actions;
void countAction() { actions++; }

TEST(Wait, SignalsAreActedOnByTheWaitingLoop)
{
  Step s("signal wait");
  drain();
  InitSignalPipe();
  auto old = signalAction;
  signalAction = countAction;
  signal(SIGUSR1, [](int) { NoteSignal(); });
  actions = 0;
  for (int i = 0; i < 200; i++) raise(SIGUSR1);
  EXPECT_EQ(actions, 0);  // nothing in the handler itself
  EXPECT_EQ(WaitEvent(5000), 0);  // back at once to look again
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(WaitEvent(50), 0);
  EXPECT_EQ(actions, 1);
  // An event ends the wait at once.
  GenExpose(mainW, 0, 0, 1, 1);
  XFlush(theDisp);
  EXPECT_EQ(WaitEvent(5000), 1);
  signal(SIGUSR1, SIG_DFL);
  signalAction = old;
  drain();
}

}  // namespace
