// The list widget and the control window on a real X server: double clicks
// after scrolling, data changes, keys from the top, middle and end, drag
// scrolling, typed lists with unselectable directories and their icons, an
// empty list; the control window's size, title, class, buttons and menus.
#include "xdrive.h"

#include <atomic>
#include <string>

#include "ui/ctrl.h"

using namespace xdrive;

namespace {

// Shared by every test in this file: in is the input driver the environment opens, and host is the
// 400 by 300 window each list is created in.
Input *in;
Window host;
// store owns the name strings and names holds pointers into it; each entries call clears and
// refills both, so the pointers from one call stay usable only until the next.
std::vector<std::string> store;
std::vector<const char *> names;

class X : public ::testing::Environment {
 public:
  void SetUp() override
  {
    // ASSERT_NO_FATAL_FAILURE ends SetUp early when opening the display fails, so the window calls
    // below are not reached.
    ASSERT_NO_FATAL_FAILURE(OpenDisplayAndInput(in));
    host = CreateWindow("lists", "QZtest", "+0+0", 400, 300, fgcolor, bgcolor, 0);
    ASSERT_TRUE(in->mapAndWait(host));
  }
  void TearDown() override
  {
    CloseDisplayAndInput(in);
  }
};
// Registering during static initialisation runs SetUp once before all tests and TearDown once
// after them; gtest takes ownership of the object, and env only holds the call's result.
auto *env = ::testing::AddGlobalTestEnvironment(new X);

const char *const *entries(int n, const char *prefix = "entry ")
{
  store.clear();
  names.clear();
  for (int i = 0; i < n; i++) store.push_back(prefix + std::to_string(i));
  // names is filled only after store is complete, because pushing into store can move its strings
  // and leave earlier c_str pointers stale. For example, entries(3) gives "entry 0", "entry 1" and
  // "entry 2".
  for (auto &s : store) names.push_back(s.c_str());
  return names.data();
}

// Handles events until done(); button presses in the list go to LSClick
// and the last double click's result is kept.
int lastDouble = -2;
auto listEvents(LIST *lp)
{
  // Each event is routed by its window: presses in the list go to LSClick, presses on its
  // scrollbar to SCTrack, and exposures redraw whichever was exposed. A null lp makes the handler
  // ignore everything. lastDouble changes only when LSClick returns 0 or more, so tests reset it
  // to -2 to tell a double click from none.
  return [lp](XEvent &ev) {
    if (ev.type == ButtonPress && lp && ev.xbutton.window == lp->win) {
      int r = LSClick(lp, &ev.xbutton);
      if (r >= 0) lastDouble = r;
    } else if (ev.type == ButtonPress && lp && ev.xbutton.window == lp->scrl.win) {
      SCTrack(&lp->scrl, ev.xbutton.x, ev.xbutton.y);
    } else if (ev.type == Expose && lp && ev.xexpose.window == lp->win) {
      LSRedraw(lp);
    } else if (ev.type == Expose && lp && ev.xexpose.window == lp->scrl.win) {
      SCRedraw(&lp->scrl);
    }
  };
}
void pump(LIST *lp, const std::function<bool()> &done)
{
  // There is no timeout: the loop ends only when done returns true, sleeping 5 ms between rounds
  // of event handling.
  for (;;) {
    settle(listEvents(lp));
    if (done()) return;
    sleepMs(5);
  }
}
void clickRow(LIST *lp, int row)
{
  // The pointer goes to the middle of the row, shifted by in0, which is 2 when ctrlColor is set
  // and 0 otherwise; with a row height of 15 and ctrlColor set, row 2 is clicked at y = 2 + 30 + 7
  // = 39. Settling afterwards lets LSClick see the press before the caller checks.
  int rh = LSRowHeight(), in0 = ctrlColor ? 2 : 0;
  in->moveTo(lp->win, 40, in0 + row * rh + rh / 2);
  in->button(true);
  in->button(false);
  settle(listEvents(lp));
}

TEST(List, DoubleClickAfterScrollingGivesTheWholeListIndex)
{
  Step st("double click");
  LIST l;
  // 30 entries in 5 visible rows. Paging moves the top by 4, so with the top at 4, row 2 is entry
  // 6: both the selection and the double-click result index the whole list, not the visible row.
  LSCreate(&l, host, 10, 10, 200, 5 * LSRowHeight(), 5, entries(30), 30, fgcolor, bgcolor, hicol, locol,
           nullptr, 0, 0);
  settle(listEvents(&l));
  LSKey(&l, 1);  // page down by 4
  EXPECT_EQ(l.scrl.val, 4);
  lastDouble = -2;
  clickRow(&l, 2);
  EXPECT_EQ(l.selected, 6);
  EXPECT_EQ(lastDouble, -2);
  // The second click on the same row, right after the first, gives the double click; the first
  // click only selects.
  clickRow(&l, 2);
  EXPECT_EQ(lastDouble, 6);
  // Far apart in time: two single clicks.
  lastDouble = -2;
  clickRow(&l, 1);
  // With 600 ms between them, the second click must count as a fresh single click.
  sleepMs(600);
  clickRow(&l, 1);
  EXPECT_EQ(lastDouble, -2);
  // LSCreate made a list window and a scrollbar window under host; both are destroyed so the next
  // test starts from a bare host.
  XDestroyWindow(theDisp, l.win);
  XDestroyWindow(theDisp, l.scrl.win);
}

TEST(List, ChangeDataWithFewerEntries)
{
  Step st("change data");
  LIST l;
  LSCreate(&l, host, 10, 10, 200, 5 * LSRowHeight(), 5, entries(30), 30, fgcolor, bgcolor, hicol, locol,
           nullptr, 0, 0);
  // Key 5 moves the top to the last full page, 30 - 5 = 25.
  LSKey(&l, 5);
  EXPECT_EQ(l.scrl.val, 25);
  LSKey(&l, 3);  // selection outside: first visible row
  EXPECT_EQ(l.selected, 25);
  // With ten entries, selection 25 is out of range and is dropped, and the top is clamped to 10 -
  // 5 = 5.
  LSChangeData(&l, entries(10), 10);
  EXPECT_EQ(l.selected, -1);
  EXPECT_EQ(l.scrl.val, 5);
  LSKey(&l, 3);
  EXPECT_EQ(l.selected, 5);
  LSChangeData(&l, entries(8), 8);  // still valid: kept
  EXPECT_EQ(l.selected, 5);
  // The top is clamped to 8 - 5 = 3.
  EXPECT_EQ(l.scrl.val, 3);
  // LSNewData, unlike LSChangeData, resets both the selection and the top, even though selection 5
  // would still fit.
  LSNewData(&l, entries(8), 8);
  EXPECT_EQ(l.selected, -1);
  EXPECT_EQ(l.scrl.val, 0);
  XDestroyWindow(theDisp, l.win);
  XDestroyWindow(theDisp, l.scrl.win);
}

TEST(List, KeysFromTopMiddleAndEnd)
{
  Step st("keys");
  struct Case {
    int top, sel, key, wantTop, wantSel;
  };
  // 30 entries, 5 rows: pages of 4, last top 25.
  const Case cases[] = {
      {0, -1, 0, 0, -1},   {0, -1, 1, 4, -1},   {0, -1, 2, 0, 4},    {0, -1, 3, 0, 0},
      {0, 0, 2, 0, 0},     {0, 4, 3, 1, 5},     {0, -1, 4, 0, -1},   {0, -1, 5, 25, -1},
      {12, 14, 0, 8, 14},  {12, 14, 1, 16, 14}, {12, 14, 2, 12, 13}, {12, 14, 3, 12, 15},
      {12, 12, 2, 11, 11}, {12, 16, 3, 13, 17}, {12, 14, 4, 0, 14},  {12, 14, 5, 25, 14},
      {12, 2, 2, 12, 16},  {12, 2, 3, 12, 12},  {25, 29, 3, 25, 29}, {25, 29, 1, 25, 29},
      {25, 27, 0, 21, 27}, {25, -1, 2, 25, 29}, {25, 25, 2, 24, 24}, {25, 29, 5, 25, 29},
  };
  LIST l;
  LSCreate(&l, host, 10, 10, 200, 5 * LSRowHeight(), 5, entries(30), 30, fgcolor, bgcolor, hicol, locol,
           nullptr, 0, 0);
  // As the table shows, keys 0 and 1 move the top up or down by a page of 4, keys 2 and 3 move the
  // selection by one and scroll it into view, and keys 4 and 5 jump to the first and last page.
  // With no selection, or one outside the view, key 2 selects the bottom visible row and key 3 the
  // top one. Each case sets the top and selection itself, so the cases do not depend on their
  // order.
  for (const Case &c : cases) {
    SCSetVal(&l.scrl, c.top);
    l.selected = c.sel;
    LSKey(&l, c.key);
    EXPECT_EQ(l.scrl.val, c.wantTop) << "top " << c.top << " sel " << c.sel << " key " << c.key;
    EXPECT_EQ(l.selected, c.wantSel) << "top " << c.top << " sel " << c.sel << " key " << c.key;
  }
  XDestroyWindow(theDisp, l.win);
  XDestroyWindow(theDisp, l.scrl.win);
}

TEST(List, EmptyListIgnoresKeysAndClicks)
{
  Step st("empty");
  LIST l;
  LSCreate(&l, host, 10, 10, 200, 5 * LSRowHeight(), 5, nullptr, 0, fgcolor, bgcolor, hicol, locol, nullptr,
           0, 0);
  // Every key code from 0 to 5, and ScrollToCurrent, must leave the 0-entry list without a
  // selection.
  for (int k = 0; k <= 5; k++) LSKey(&l, k);
  ScrollToCurrent(&l);
  EXPECT_EQ(l.selected, -1);
  lastDouble = -2;
  clickRow(&l, 0);
  clickRow(&l, 0);
  EXPECT_EQ(lastDouble, -2);
  EXPECT_EQ(l.selected, -1);
  // A selection past the end after new data is dropped, never read.
  LSNewData(&l, entries(3), 3);
  l.selected = 2;
  LSChangeData(&l, entries(1), 1);
  EXPECT_EQ(l.selected, -1);
  XDestroyWindow(theDisp, l.win);
  XDestroyWindow(theDisp, l.scrl.win);
}

TEST(List, DraggingAboveAndBelowScrollsAndSelects)
{
  Step st("drag", 20);
  LIST l;
  // The list is placed at y 40 so the pointer can go 15 pixels above it and still be inside host.
  LSCreate(&l, host, 10, 40, 200, 5 * LSRowHeight(), 5, entries(30), 30, fgcolor, bgcolor, hicol, locol,
           nullptr, 0, 0);
  settle(listEvents(&l));
  // Press on the first row, move to y and hold there for ms.
  auto dragTo = [&](int y, int ms) {
    // released is atomic because the driving function sets it while the pumping function reads it;
    // the pump keeps handling events until the button is up.
    std::atomic<bool> released{false};
    whileDriving(
        [&] {
          in->moveTo(l.win, 40, 5);
          in->button(true);
          sleepMs(50);
          in->moveTo(l.win, 40, y);
          sleepMs(ms);  // 100 ms a step
          in->button(false);
          released = true;
        },
        [&] {
          pump(&l, [&] { return released.load(); });
          return 0;
        });
    settle(listEvents(&l));
  };
  // Holding 15 pixels below the list for 700 ms, at 100 ms a step, must scroll at least 3 rows,
  // and the selection follows to the last visible row, top + 4.
  dragTo(l.h + 15, 700);
  EXPECT_GE(l.scrl.val, 3);
  EXPECT_EQ(l.selected, l.scrl.val + 4);
  int topBelow = l.scrl.val;
  // Holding above the list for 400 ms scrolls back up and selects the top visible row.
  dragTo(-15, 400);
  EXPECT_LT(l.scrl.val, topBelow);
  EXPECT_EQ(l.selected, l.scrl.val);
  XDestroyWindow(theDisp, l.win);
  XDestroyWindow(theDisp, l.scrl.win);
}

TEST(List, TypedListWithUnselectableDirectories)
{
  Step st("typed");
  const char *typed[] = {"ddir", "llink", "fpipe", "cchr", "bblk", "ssock", "xexe", "-file"};
  LIST l;
  // Each entry starts with a letter that picks its kind, as the differing icons checked below
  // show; of the rows tried, only row 7, "-file", is expected to give a double click and a
  // selection.
  LSCreate(&l, host, 10, 10, 250, 8 * LSRowHeight(), 8, typed, 8, fgcolor, bgcolor, hicol, locol, nullptr, 1,
           1);
  settle(listEvents(&l));
  int rh = LSRowHeight(), in0 = ctrlColor ? 2 : 0;
  // Every kind draws its own icon.
  {
    Shot s(l.win, l.w, l.h);
    std::vector<std::vector<unsigned long>> icons;
    for (int r = 0; r < 8; r++) {
      std::vector<unsigned long> px;
      for (int y = 0; y < 13; y++)
        for (int x = 0; x < 20; x++) px.push_back(s.at(in0 + 3 + x, in0 + r * rh + (rh - 13) / 2 + y));
      for (auto &other : icons) EXPECT_NE(px, other) << "row " << r;
      icons.push_back(px);
    }
  }
  // The selected-row background is locol when ctrlColor is set and fgcolor otherwise.
  unsigned long selBg = ctrlColor ? locol : fgcolor;
  for (int r : {0, 1}) {
    lastDouble = -2;
    clickRow(&l, r);
    clickRow(&l, r);
    EXPECT_EQ(lastDouble, -2) << "row " << r;
    Shot s(l.win, l.w, l.h);
    // Rows 0 and 1 give no double click, and a pixel near the right end of the row must not show
    // the selection background.
    EXPECT_NE(s.at(l.w - 10, in0 + r * rh + 1), selBg) << "row " << r;
  }
  lastDouble = -2;
  clickRow(&l, 7);
  clickRow(&l, 7);
  EXPECT_EQ(lastDouble, 7);
  Shot s(l.win, l.w, l.h);
  EXPECT_EQ(s.at(l.w - 10, in0 + 7 * rh + 1), selBg);
  XDestroyWindow(theDisp, l.win);
  XDestroyWindow(theDisp, l.scrl.win);
}

TEST(Ctrl, WindowButtonsAndMenus)
{
  Step st("control window", 30);
  const char *files[] = {"a.gif", "b.gif", "c.gif"};
  // The control window's list shows namelist, so three names give nstr 3.
  namelist = const_cast<char **>(files);
  numnames = 3;
  CreateCtrl(nullptr);
  CtrlBox(1);
  XSync(theDisp, False);
  ASSERT_TRUE(in->waitViewable(ctrlW));
  EXPECT_EQ(ctrlUp, 1);
  XWindowAttributes a;
  XGetWindowAttributes(in->d, ctrlW, &a);
  EXPECT_EQ(a.width, 440);
  EXPECT_EQ(a.height, 348);
  char *name = nullptr;
  XFetchName(in->d, ctrlW, &name);
  EXPECT_STREQ(name, "qz controls");
  XFree(name);
  XClassHint ch{};
  ASSERT_TRUE(XGetClassHint(in->d, ctrlW, &ch));
  EXPECT_STREQ(ch.res_class, "QZcontrols");
  XFree(ch.res_name);
  XFree(ch.res_class);
  EXPECT_EQ(nList.nstr, 3);
  EXPECT_EQ(nList.nlines, 11);
  EXPECT_EQ(nList.x, 5);
  EXPECT_EQ(nList.y, 52);
  EXPECT_EQ(nList.w + 20, 351);
  // Every button inside the window, none overlapping another; sizes.
  for (int i = 0; i < NBUTTS; i++) {
    const BUTT &b = but[i];
    EXPECT_GE(b.x, 0) << i;
    EXPECT_LE(b.x + b.w, 440) << i;
    EXPECT_LE(b.y + b.h, 348) << i;
    for (int j = 0; j < i; j++) {
      const BUTT &o = but[j];
      // Two rectangles are disjoint when one lies wholly left of, right of, above or below the
      // other; each pair is checked once.
      EXPECT_TRUE(b.x + b.w <= o.x || o.x + o.w <= b.x || b.y + b.h <= o.y || o.y + o.h <= b.y) << i << " " << j;
    }
    // Expected widths: 71 for buttons up to BPRINT, for BGRAB and for BCROP to BQUIT; 100 for BQZ;
    // 35 for the rest.
    int w = i <= BPRINT ? 71 : (i == BGRAB || (i >= BCROP && i <= BQUIT)) ? 71 : i == BQZ ? 100 : 35;
    EXPECT_EQ(b.w, w) << i;
  }
  for (int i = 0; i <= BPRINT; i++) EXPECT_EQ(but[i].x, 363);
  EXPECT_STREQ(but[BNEXT].str, "Next");
  EXPECT_STREQ(but[BQUIT].str, "Quit");
  EXPECT_STREQ(but[BABOUT].str, "About QZ");
  EXPECT_EQ(but[BQZ].x, 5);
  EXPECT_EQ(but[BQZ].y, 5);
  EXPECT_EQ(algMB.nlist, 13);
  EXPECT_STREQ(algMB.list[0], "Undo All\t\xA4u");
  EXPECT_TRUE(algMB.dim[0]);  // nothing to undo
  EXPECT_STREQ(conv24MB.list[0], "8-bit mode\t\xA4" "8");
  EXPECT_EQ(dispMB.nlist, 10);
  // Read/Write Colors only where the visual has writable cells.
  int cls = DefaultVisual(in->d, DefaultScreen(in->d))->c_class;
  EXPECT_EQ(dispMB.dim[DMB_RW], cls == PseudoColor || cls == GrayScale ? 0 : 1) << "visual class " << cls;
  EXPECT_EQ(rootMB.nlist, 11);
  EXPECT_EQ(windowMB.nlist, 8);
  EXPECT_EQ(sizeMB.nlist, 12);
  // Item 7 of the size menu is the "\001" marker that the sep check below treats as a separator.
  EXPECT_STREQ(sizeMB.list[7], "\001");

  // Clicks resolve to the button index; inactive buttons and misses to -1.
  auto press = [&](int x, int y) {
    in->moveTo(ctrlW, x, y);
    in->button(true);
    in->button(false);
    XSync(theDisp, False);
    // ClickCtrl is given the same coordinates once the real click has reached the server, and must
    // return the button index, or -1.
    return ClickCtrl(x, y);
  };
  for (int i : {BNEXT, BPREV, BQUIT, BCOPY, BROTR, BQZ}) EXPECT_EQ(press(but[i].x + 5, but[i].y + 5), i);
  BTSetActive(&but[BNEXT], 0);
  EXPECT_EQ(press(but[BNEXT].x + 5, but[BNEXT].y + 5), -1);
  BTSetActive(&but[BNEXT], 1);
  // (2, 345), near the bottom-left corner, hits no button.
  EXPECT_EQ(press(2, 345), -1);

  // Each menu pops up at its size and gives each item; separators nothing.
  for (MBUTT *mb : {&dispMB, &conv24MB, &rootMB, &windowMB, &sizeMB, &algMB}) {
    for (int i = 0; i < mb->nlist; i++) {
      int high = 0, I = mfinfo->ascent + mfinfo->descent + 3, T = mfinfo->ascent + mfinfo->descent + 6;
      in->moveTo(ctrlW, mb->x + 5, mb->y + 5);
      in->button(true);
      // MBTrack runs while the driving function waits for the popup, records its height and
      // releases the button over item i.
      int r = whileDriving(
          [&] {
            in->waitViewable(mb->mwin);
            XWindowAttributes ma;
            XGetWindowAttributes(in->d, mb->mwin, &ma);
            high = ma.height;
            in->moveTo(mb->mwin, ma.width / 2, T + i * I + I / 2);
            sleepMs(30);
            in->button(false);
          },
          [&] { return MBTrack(mb); });
      EXPECT_EQ(high, T + mb->nlist * I + 2) << mb->title;
      bool sep = mb->list[i][0] == '\001' || mb->dim[i];
      EXPECT_EQ(r, sep ? -1 : i) << mb->title << " item " << i;
      // Waiting until the popup is unmapped keeps the next press from landing on a menu that is
      // still open.
      in->waitUnmapped(mb->mwin);
    }
  }
  // CtrlBox(0) hides the window again and clears ctrlUp.
  CtrlBox(0);
  XSync(theDisp, False);
  EXPECT_TRUE(in->waitUnmapped(ctrlW));
  EXPECT_EQ(ctrlUp, 0);
}

}  // namespace
