// The colour editor's window: it shows the model of gam.h (gam.cpp) and
// turns the user's presses into calls of the model. Layout: on the left
// the colour-cell grid (16 cells a row), the cell dials, the map buttons,
// the check boxes and the other buttons; on the right the hue mappings
// (a choice of six, each shown by the "From" and "To" hue dials), the
// "White" dial, the "Saturation" dial and the four curves. Everything is
// drawn into the one top-level window gamW except the dials and curves,
// which have windows of their own. The window writes the model's controls
// only through gam.h's variables and functions, then calls changedGam.
#include "gam-window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../core/color.h"
#include "../core/display.h"
#include "../core/host.h"
#include "dial.h"
#include "event.h"
#include "graf.h"
#include "misc.h"
#include "../ops/gam.h"

// One entry per G_B index; bdefs gives every index from 0 to 23 a label and a place, and CreateGam
// makes each one.
BUTT gbut[G_NBUTTS];

namespace {

// The window's fixed size; CreateGam passes it to SetFixedHints, so the layout constants below
// never have to adapt to a resize.
constexpr int GAMW = 720, GAMH = 540;
// The colour-cell grid: cell i at (CX0 + CW (i mod 16), CY0 + CH (i div 16)).
constexpr int CX0 = 10, CY0 = 17, CW = 12, CH = 9;
// The three cell dials stand side by side from CX0, each DIALW wide.
constexpr int DIALY = 172, DIALW = 64, DIALH = 100;
// From sits at HX, and To and White follow, each HW + 8 further right; White is 20 shorter to
// leave room for its "On" check box.
constexpr int HX = 250, HY = 20, HW = 112, HH = 136;  // hue dials
// Top-left of the first curve; CreateGam lays out the four curves two by two from here.
constexpr int GRX = 255, GRY = 180;                 // curves

// setCellDials sets their titles and ranges from hsvmode; CreateGam first makes them with the RGB
// range.
DIAL cdial[3];  // cell dials: R G B or H S V
DIAL satDial;
CBUTT cbEnable, cbAuto, cbDrag, cbReset, cbWhite;
// Head of the radio group, one button per hue mapping; its selection is copied into curMap.
RBUTT *mapRB;
// Index into hmap, changed only by the radio buttons in clickMain.
int curMap;  // the hue mapping the "From" and "To" dials show
// The last show argument that GamBox was given.
int gamUp;
// Same order as grafTitles, so entry i of each belongs to the same curve.
GRAF *const grafs[4] = {&intGraf, &rGraf, &gGraf, &bGraf};
const char *const grafTitles[4] = {"Intensity", "Red", "Green", "Blue"};

// ---------------------------------------------------------------- hue dials
// A circle, hue 0 to the right and growing clockwise. "From" and "To" show
// an arc of the chosen mapping: its start (filled dot), its end (ring) and
// its direction, written below; a press on that text turns the direction
// round, a drag in the circle moves the nearer end. "White" shows a hue as
// the angle and a saturation as the distance from the centre.
struct HDIAL {
  int x, y, w, h;
  const char *title;
  int kind;  // 0 From, 1 To, 2 White
};
HDIAL hFrom{HX, HY, HW, HH, "From", 0}, hTo{HX + HW + 8, HY, HW, HH, "To", 1},
    hWhite{HX + 2 * (HW + 8), HY, HW, HH - 20, "White", 2};

// Half of the smaller of the width and the height less 36 (title above, text below), minus a
// 4-pixel margin: From gives min(112, 100) / 2 - 4 = 46, White gives min(112, 80) / 2 - 4 = 36.
int hdRad(const HDIAL &d) { return std::min(d.w, d.h - 36) / 2 - 4; }
int hdCx(const HDIAL &d) { return d.x + d.w / 2; }
// The centre sits 16 below the top for the title, plus the radius, plus 2: for From that is 20 +
// 16 + 46 + 2 = 84.
int hdCy(const HDIAL &d) { return d.y + 16 + hdRad(d) + 2; }
// Baseline of the text line, 16 below the circle's bottom: for From 84 + 46 + 16 = 146, inside the
// box, which ends at 156.
int textY(const HDIAL &d) { return hdCy(d) + hdRad(d) + 16; }

// Screen y grows downwards, so a positive sine moves the point down, and that makes hue grow
// clockwise.
void hdPoint(const HDIAL &d, int hue, double frac, int *px, int *py)
{
  double a = hue * M_PI / 180.0, r = hdRad(d) * frac;
  *px = hdCx(d) + (int)std::lround(r * std::cos(a));
  *py = hdCy(d) + (int)std::lround(r * std::sin(a));
}

int hdAngle(const HDIAL &d, int mx, int my)
{
  double a = std::atan2((double)(my - hdCy(d)), (double)(mx - hdCx(d))) * 180.0 / M_PI;
  int h = (int)std::lround(a);
  // atan2 gives -180..180; a press straight above the centre gives -90, which becomes 270.
  return ((h % 360) + 360) % 360;
}

void drawText(int x, int y, const char *s)
{
  XDrawString(theDisp, gamW, theGC, x, y, s, (int)std::strlen(s));
}

void hdRedraw(const HDIAL &d)
{
  // Before CreateGam there is nothing to draw into, so model changes can arrive safely at any
  // time.
  if (!gamW) return;
  XSetForeground(theDisp, theGC, bgcolor);
  XFillRectangle(theDisp, gamW, theGC, d.x, d.y, (unsigned)d.w, (unsigned)d.h);
  XSetForeground(theDisp, theGC, fgcolor);
  XDrawRectangle(theDisp, gamW, theGC, d.x, d.y, (unsigned)d.w - 1, (unsigned)d.h - 1);
  drawText(d.x + 4, d.y + 13, d.title);
  int r = hdRad(d), cx = hdCx(d), cy = hdCy(d);
  // X arc angles are in 64ths of a degree, so 360 * 64 is the full circle.
  XDrawArc(theDisp, gamW, theGC, cx - r, cy - r, (unsigned)(2 * r), (unsigned)(2 * r), 0, 360 * 64);
  char t[40];
  if (d.kind == 2) {
    int px, py;
    // whtSat 0..100 is scaled to a fraction of the radius, so 100 reaches the rim.
    hdPoint(d, whtHue, whtSat / 100.0, &px, &py);
    XDrawLine(theDisp, gamW, theGC, cx, cy, px, py);
    XFillArc(theDisp, gamW, theGC, px - 3, py - 3, 7, 7, 0, 360 * 64);
    std::snprintf(t, sizeof t, "%3d %3d%%", whtHue, whtSat);
  } else {
    const HMAP &m = hmap[curMap];
    // kind 1 (To) reads the destination arc, kind 0 (From) the source arc.
    int st = d.kind ? m.dst_st : m.src_st, en = d.kind ? m.dst_en : m.src_en, ccw = d.kind ? m.dst_ccw : m.src_ccw;
    // Degrees covered in the arc's own direction: st 30, en 90 gives 60 clockwise but (30 - 90 +
    // 360) % 360 = 300 counter-clockwise.
    int len = ccw ? (st - en + 360) % 360 : (en - st + 360) % 360;
    XSetLineAttributes(theDisp, theGC, 3, LineSolid, CapButt, JoinMiter);
    int ar = r - 6;
    // X counts angles counter-clockwise with y up, while hue runs clockwise on the screen, so the
    // start is -st and a clockwise arc gets a negative extent: st 30, CW, len 60 sweeps from -30
    // to -90 in X terms.
    XDrawArc(theDisp, gamW, theGC, cx - ar, cy - ar, (unsigned)(2 * ar), (unsigned)(2 * ar), -st * 64,
             (ccw ? len : -len) * 64);
    // Back to thin lines, so the spokes and every later drawing with theGC are not 3 wide.
    XSetLineAttributes(theDisp, theGC, 0, LineSolid, CapButt, JoinMiter);
    int px, py;
    hdPoint(d, st, 1.0, &px, &py);
    XDrawLine(theDisp, gamW, theGC, cx, cy, px, py);
    XFillArc(theDisp, gamW, theGC, px - 4, py - 4, 9, 9, 0, 360 * 64);
    hdPoint(d, en, 1.0, &px, &py);
    XDrawLine(theDisp, gamW, theGC, cx, cy, px, py);
    XDrawArc(theDisp, gamW, theGC, px - 4, py - 4, 8, 8, 0, 360 * 64);
    std::snprintf(t, sizeof t, "%3d %3d %s", st, en, ccw ? "CCW" : "CW");
  }
  drawText(d.x + 4, textY(d), t);
}

// hdClick needs these before their definitions below.
void ctrlDrag();
void ctrlDone();

// A press in a hue dial: 1 when it was one.
int hdClick(const HDIAL &d, int mx, int my)
{
  // 0 lets clickMain try the next control.
  if (mx < d.x || mx >= d.x + d.w || my < d.y || my >= d.y + d.h) return 0;
  HMAP &m = hmap[curMap];
  // From and To only: a press on or just above the text line turns the direction round instead of
  // starting a drag.
  if (d.kind < 2 && my > textY(d) - 14) {
    int &ccw = d.kind ? m.dst_ccw : m.src_ccw;
    ccw = !ccw;
    // The remap table is rebuilt after every change to hmap, before the dial and the picture are
    // redrawn.
    build_hremap();
    hdRedraw(d);
    ctrlDone();
    return 1;
  }
  int *st = d.kind ? &m.dst_st : &m.src_st, *en = d.kind ? &m.dst_en : &m.src_en;
  int *moving = nullptr;
  if (d.kind < 2) {
    int a = hdAngle(d, mx, my);
    // Circular distance between hues: a 350 and b 10 give |340| % 360 = 340, so min(340, 20) = 20.
    auto dist = [a](int b) { int x = std::abs(a - b) % 360; return std::min(x, 360 - x); };
    // On a tie the start end moves.
    moving = dist(*st) <= dist(*en) ? st : en;
  }
  // The first pass of the loop uses the press point itself, so a press without a drag still moves
  // the end.
  int px = mx, py = my;
  bool held, changed = false;
  do {
    if (d.kind == 2) {
      int dx = px - hdCx(d), dy = py - hdCy(d);
      // Distance from the centre as a percentage of the radius, capped at 100: 18 pixels out on
      // White (radius 36) gives 50.
      int sat = std::min(100, (int)std::lround(std::sqrt((double)dx * dx + (double)dy * dy) * 100.0 / hdRad(d)));
      int hue = hdAngle(d, px, py);
      // The model is told only when hue or saturation really changed, so holding the pointer still
      // does no work.
      if (hue != whtHue || sat != whtSat) whtHue = hue, whtSat = sat, changed = true, hdRedraw(d), ctrlDrag();
    } else {
      int a = hdAngle(d, px, py);
      if (a != *moving) *moving = a, changed = true, build_hremap(), hdRedraw(d), ctrlDrag();
    }
    XFlush(theDisp);
    // TrackPointer reports where the press ended, so the last step counts.
    held = TrackPointer(gamW, &px, &py);
  } while (held);
  // A press that moved nothing ends without ctrlDone.
  if (changed) ctrlDone();
  return 1;
}

// ---------------------------------------------------------------- layout

struct BDef {
  // A G_B index into gbut.
  int idx;
  const char *label;
  int x, y;
};
// Size of the ordinary buttons; map buttons are MAPBW wide instead.
constexpr int BW = 46, BH = 20;
// The button rows start here and are 26 apart.
constexpr int BY0 = 410;
const BDef bdefs[] = {
    {G_BAPPLY, "Apply", 10, BY0},         {G_BNOMOD, "NoMod", 60, BY0},
    {G_BRESET, "Reset", 110, BY0},        {G_BSET, "Set", 160, BY0},
    {G_BPRESET1, "1", 10, BY0 + 26},      {G_BPRESET1 + 1, "2", 60, BY0 + 26},
    {G_BPRESET1 + 2, "3", 110, BY0 + 26}, {G_BPRESET1 + 3, "4", 160, BY0 + 26},
    {G_BUNDO, "Undo", 10, BY0 + 52},      {G_BREDO, "Redo", 60, BY0 + 52},
    {G_BCUTRES, "CutRes", 110, BY0 + 52}, {G_BCLOSE, "Close", 160, BY0 + 52},
    {G_BNORM, "Norm", 10, BY0 + 78},      {G_BHISTEQ, "HistEq", 60, BY0 + 78},
    {G_BBRITE, "Brite", 110, BY0 + 78},   {G_BDIM, "Dim", 160, BY0 + 78},
    {G_BSHARP, "Sharp", 10, BY0 + 104},   {G_BDULL, "Dull", 60, BY0 + 104},
    {G_BCOLUNDO, "ColUndo", 10, 280},     {G_BREVERT, "Revert", 75, 280},
    {G_BHSVRGB, "RGB/HSV", 140, 280},     {G_BGREY, "Grey", 10, 304},
    {G_BREVVID, "RevVid", 75, 304},       {G_BRANDOM, "Random", 140, 304},
};
constexpr int MAPBW = 62;
// Indices 16 to 20 and 22: they are drawn MAPBW wide, and setMapButtons makes them active only
// while mapped8 holds.
bool isMapButton(int i) { return i >= G_BCOLUNDO && i != G_BNORM && i != G_BHISTEQ; }

const char *dialTitle(int i)
{
  static const char *const hsv[3] = {"Hue", "Sat.", "Value"}, *const rgb[3] = {"Red", "Green", "Blue"};
  return hsvmode ? hsv[i] : rgb[i];
}

// True only with an 8-bit picture loaded; the grid, the cell dials and the map buttons act only
// then.
bool mapped8() { return pic && picType == PIC8; }

void trace(const char *what)
{
  // Every trace goes to stderr, and only when DEBUG is set.
  if (DEBUG) std::fprintf(stderr, "DBGEVT: gam %s\n", what);
}

// ---------------------------------------------------------------- the controls

void setCellDials()
{
  // ecvals is refreshed from the model first, so the dials show the edited cell in the current
  // mode.
  SetECvals();
  for (int i = 0; i < 3; i++) {
    // HSV gives hue 0..359 with saturation and value 0..100 (step 10); RGB gives 0..255 for each
    // (step 16).
    int max = hsvmode ? (i ? 100 : 359) : 255;
    cdial[i].title = dialTitle(i);
    if (gamW) DSetRange(&cdial[i], 0, max, ecvals[i], hsvmode ? 10 : 16);
    else cdial[i].val = ecvals[i];
    // The dials are inactive without an 8-bit map.
    if (gamW) DSetActive(&cdial[i], mapped8());
  }
}

void setUndoButtons()
{
  if (!gamW) return;
  // Undo and Redo are greyed whenever the model has nothing to undo or redo.
  BTSetActive(&gbut[G_BUNDO], GamCanUndo());
  BTSetActive(&gbut[G_BREDO], GamCanRedo());
}

void setMapButtons()
{
  // Walks indices 16..23 and touches only the map buttons.
  for (int i = G_BCOLUNDO; i < G_NBUTTS; i++)
    if (isMapButton(i) && gamW) BTSetActive(&gbut[i], mapped8());
}

void syncControls()
{
  // The check boxes take the model's flags even without a window; only the redraws below need it.
  cbEnable.val = gamEnable;
  cbAuto.val = autoApply;
  cbDrag.val = dragApply;
  cbReset.val = autoReset;
  cbWhite.val = whtEnab;
  if (!gamW) return;
  // DSetVal is called only on a difference, which avoids redrawing a dial that did not move.
  if (satDial.val != satval) DSetVal(&satDial, satval);
  for (CBUTT *cb : {&cbEnable, &cbAuto, &cbDrag, &cbReset, &cbWhite}) CBRedraw(cb);
  for (const HDIAL *d : {&hFrom, &hTo, &hWhite}) hdRedraw(*d);
  setUndoButtons();
}

// A control moved and is still moving: show the result when asked to.
void ctrlDrag() { changedGam(1); }

// A control change is complete.
void ctrlDone()
{
  // The final notice of a change (0), then the undo buttons, which the change may have affected.
  changedGam(0);
  setUndoButtons();
  trace("changed");
}

void satMoved()
{
  // The dial's range is -100..100, set in CreateGam.
  satval = satDial.val;
  ctrlDrag();
}

// Installed as grafDragHook, so every curve drag counts as a control still moving.
void grafDragged(GRAF *) { ctrlDrag(); }

void cellDialMoved()
{
  // The values are kept even when nothing can be applied, so the dials keep what the user set.
  for (int i = 0; i < 3; i++) ecvals[i] = cdial[i].val;
  // editColor at or past numcols names no real cell, so nothing is applied.
  if (!mapped8() || editColor >= numcols) return;
  ApplyEditColor(0);
  RedrawCMap();
  if (DEBUG) std::fprintf(stderr, "DBGEVT: gam dial %d %d %d\n", ecvals[0], ecvals[1], ecvals[2]);
}

// ---------------------------------------------------------------- the grid

int cellAt(int mx, int my)
{
  // Needed because integer division takes small negative offsets to 0: mx = CX0 - 5 would
  // otherwise give column 0.
  if (mx < CX0 || my < CY0) return -1;
  int c = (mx - CX0) / CW, r = (my - CY0) / CH;
  if (c > 15 || r > 15) return -1;
  int i = r * 16 + c;
  // mx 40, my 30 gives c = 30 / 12 = 2, r = 13 / 9 = 1, so cell 18, and only if numcols is over
  // 18.
  return i < numcols ? i : -1;
}

void drawCell(int i)
{
  // The same placement as cellAt, reversed.
  int x = CX0 + CW * (i % 16), y = CY0 + CH * (i / 16);
  if (i < numcols) {
    XSetForeground(theDisp, theGC, cols[i]);
    XFillRectangle(theDisp, gamW, theGC, x, y, CW, CH);
  } else {
    XSetForeground(theDisp, theGC, bgcolor);
    XFillRectangle(theDisp, gamW, theGC, x, y, CW, CH);
    XSetForeground(theDisp, theGC, fgcolor);
    // Cells past numcols are shown empty, crossed by a diagonal.
    XDrawLine(theDisp, gamW, theGC, x, y, x + CW - 1, y + CH - 1);
  }
  // Only a real cell gets the edit outline.
  if (i == editColor && i < numcols) {
    // Outlined in black and white so it shows on any colour.
    XSetForeground(theDisp, theGC, BlackPixel(theDisp, theScreen));
    XDrawRectangle(theDisp, gamW, theGC, x, y, CW - 1, CH - 1);
    XSetForeground(theDisp, theGC, WhitePixel(theDisp, theScreen));
    XDrawRectangle(theDisp, gamW, theGC, x + 1, y + 1, CW - 3, CH - 3);
  }
}

// Button 1: the cell under the pointer is the edited one while it is held.
void trackEdit(int cell)
{
  // The pressed cell becomes the edited one at once.
  ChangeEC(cell);
  int px, py;
  while (TrackPointer(gamW, &px, &py)) {
    int c = cellAt(px, py);
    // ChangeEC runs only when the pointer enters another real cell.
    if (c >= 0 && c != editColor) ChangeEC(c);
  }
}

// Button 3: grouping strokes (see the header of this unit's model).
struct GroupStroke {
  unsigned char r[256], g[256], b[256];
  int group[256];
  // Cells already handled in this stroke; a drag back over one does nothing.
  bool seen[256];
  // Whether the stroke adds cells to curgroup (true) or removes them.
  bool adding;
};

void copyColour(int to, int from)
{
  // The three component maps are copied together, so cell to shows cell from's colour.
  rcmap[to] = rcmap[from];
  gcmap[to] = gcmap[from];
  bcmap[to] = bcmap[from];
}

int firstMember(int group)
{
  // Lowest-numbered member of the group, or -1 when it has none.
  for (int i = 0; i < numcols; i++)
    if (cellgroup[i] == group) return i;
  return -1;
}

void groupCell(GroupStroke &s, int c)
{
  if (s.seen[c]) return;
  s.seen[c] = true;
  if (DEBUG) std::fprintf(stderr, "DBGEVT: gam group cell %d\n", c);
  if (!s.adding) {
    // Removing touches only members of a nonzero current group.
    if (cellgroup[c] != curgroup || !curgroup) return;
    cellgroup[c] = 0;
    int first = firstMember(curgroup);
    // When the last member leaves, there is no current group; when the edited cell leaves, editing
    // moves to the first member left.
    if (first < 0) curgroup = 0;
    else if (c == editColor) editColor = first;
    return;
  }
  // Adding needs a current group, and current members are skipped.
  if (!curgroup || cellgroup[c] == curgroup) return;
  int src = editColor;
  // A cell of another group brings its whole group along: every member joins curgroup and takes
  // the edited cell's colour.
  if (cellgroup[c]) {
    int old = cellgroup[c];
    for (int i = 0; i < numcols; i++)
      if (cellgroup[i] == old) cellgroup[i] = curgroup, copyColour(i, src);
  } else {
    cellgroup[c] = curgroup;
    copyColour(c, src);
  }
}

// The first press of a stroke: decides whether it adds or removes, and
// makes a group when there is none.
void startStroke(GroupStroke &s, int c)
{
  // Each stroke starts with nothing seen.
  std::fill(std::begin(s.seen), std::end(s.seen), false);
  if (DEBUG) std::fprintf(stderr, "DBGEVT: gam group cell %d\n", c);
  if (!curgroup) {
    // Pressing a grouped cell makes its group current; the edited cell joins it and takes the
    // first member's colour.
    if (cellgroup[c]) {
      curgroup = cellgroup[c];
      int first = firstMember(curgroup);
      cellgroup[editColor] = curgroup;
      copyColour(editColor, first >= 0 ? first : c);
    } else if (c != editColor) {
      // A new group number, maxgroup + 1, holds both the edited cell and the pressed one, which
      // takes the edited colour.
      curgroup = ++maxgroup;
      cellgroup[editColor] = cellgroup[c] = curgroup;
      copyColour(c, editColor);
    } else {
      // Pressing the edited cell with no group makes none; groupCell returns at once for every
      // later cell while curgroup stays 0.
      s.adding = true;
      s.seen[c] = true;
      return;
    }
    s.adding = true;
    s.seen[c] = s.seen[editColor] = true;
    return;
  }
  // With a current group, pressing a non-member makes the stroke add, pressing a member makes it
  // remove.
  s.adding = cellgroup[c] != curgroup;
  groupCell(s, c);
}

void trackGroup(int cell)
{
  GroupStroke s{};
  // A snapshot of maps, groups and edit cell from before the strokes, used for the restore and for
  // prevcmap below.
  PREVCMAP before{};
  std::memcpy(before.r, rcmap, 256);
  std::memcpy(before.g, gcmap, 256);
  std::memcpy(before.b, bcmap, 256);
  std::memcpy(before.cellgroup, cellgroup, sizeof before.cellgroup);
  before.curgroup = curgroup;
  before.maxgroup = maxgroup;
  before.editColor = editColor;

  // The grab keeps every press and release of the strokes in gamW while the loop polls the
  // pointer.
  XGrabPointer(theDisp, gamW, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  startStroke(s, cell);
  RedrawCMap();
  bool down = true;
  for (;;) {
    Window rw, cw;
    int rx, ry, px, py;
    unsigned mask;
    // XQueryPointer fails when the pointer is on another screen, and that ends the strokes.
    if (!XQueryPointer(theDisp, gamW, &rw, &cw, &rx, &ry, &px, &py, &mask)) break;
    bool b3 = mask & Button3Mask;
    if (b3) {
      int c = cellAt(px, py);
      // After a release, the next pressed cell starts a new stroke; while held, each cell not yet
      // seen is grouped.
      if (c >= 0 && (!down || !s.seen[c])) {
        if (!down) startStroke(s, c);
        else groupCell(s, c);
        RedrawCMap();
      }
      down = true;
    } else {
      down = false;
      if (!(mask & ShiftMask)) break;  // Shift keeps the drag going for another stroke
    }
    // The pointer is polled every 10 ms.
    Timer(10);
  }
  XUngrabPointer(theDisp, CurrentTime);
  // The presses of the strokes are done with: none may start a new drag.
  XSync(theDisp, False);
  XEvent ev;
  // The pending events are drained and thrown away.
  while (XCheckWindowEvent(theDisp, gamW, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, &ev)) {
  }
  // Cells outside the group get back their colours.
  for (int i = 0; i < 256; i++)
    if (!curgroup || cellgroup[i] != curgroup) rcmap[i] = before.r[i], gcmap[i] = before.g[i], bcmap[i] = before.b[i];
  // Only a change in membership counts: then prevcmap takes the snapshot and the edit colour is
  // applied to the group.
  if (std::memcmp(before.cellgroup, cellgroup, sizeof before.cellgroup) != 0) {
    prevcmap = before;
    ApplyEditColor(1);
  }
  // editColor may have moved during removal, so dials and curgroup are set again from it.
  ChangeEC(editColor);
  RedrawCMap();
  trace("grouped");
}

void clickGrid(int button, int cell, unsigned state)
{
  (void)state;
  // Button 1 edits, Button 2 ramps, Button 3 groups; any other button does nothing.
  if (button == Button1) trackEdit(cell);
  else if (button == Button2) {
    // Ramps from the edited cell to the pressed one; the grid is redrawn only when GamRamp reports
    // a change.
    if (cell != editColor && GamRamp(cell)) {
      RedrawCMap();
      trace("ramped");
    }
  } else if (button == Button3) {
    trackGroup(cell);
  }
}

// ---------------------------------------------------------------- buttons

void pressButton(int i)
{
  // Read before Set may be put out below, so Reset and the presets still know whether to store.
  int store = gbut[G_BSET].lit;
  // Any button but the presets, Reset and Set puts a lit Set out.
  bool keepsSet = i == G_BRESET || i == G_BSET || (i >= G_BPRESET1 && i < G_BPRESET1 + 4);
  // Set is kept only by Reset, Set itself and the presets 1 to 4.
  if (!keepsSet && gbut[G_BSET].lit) {
    gbut[G_BSET].lit = 0;
    BTRedraw(&gbut[G_BSET]);
  }
  switch (i) {
    case G_BAPPLY: GamApply(1); break;
    case G_BNOMOD: GamApply(0); break;
    case G_BNORM: GamNorm(); break;
    case G_BHISTEQ: GamHistEqButton(); break;
    case G_BBRITE: IntBrite(); break;
    case G_BDIM: IntDim(); break;
    case G_BSHARP: IntSharp(); break;
    case G_BDULL: IntDull(); break;
    case G_BRESET:
      // With store set, Reset saves the current settings instead of loading them.
      GamReset(store);
      // Set stores once, into Reset as into a preset.
      if (store) {
        gbut[G_BSET].lit = 0;
        BTRedraw(&gbut[G_BSET]);
      }
      break;
    case G_BSET: break;
    case G_BUNDO: GamUndo(); break;
    case G_BREDO: GamRedo(); break;
    case G_BCUTRES: {
      // The settings text goes to the cut buffer.
      std::string t = GamSettingsText("qz.default");
      NewCutBuffer(t.c_str());
      break;
    }
    case G_BCLOSE: GamBox(0); break;
    case G_BCOLUNDO: GamColUndo(); break;
    case G_BREVERT: GamRevert(); break;
    case G_BHSVRGB:
      GamToggleHSV();
      // The dials switch titles, ranges and values to the new mode.
      setCellDials();
      break;
    case G_BGREY: GamGrey(); break;
    case G_BREVVID: GamRevVid(); break;
    case G_BRANDOM: GamRandom(); break;
    default:
      if (i >= G_BPRESET1 && i < G_BPRESET1 + 4) {
        // Buttons 8..11 are presets 1..4.
        GamPreset(i - G_BPRESET1 + 1, store);
        if (store) {
          gbut[G_BSET].lit = 0;
          BTRedraw(&gbut[G_BSET]);
        }
      }
      break;
  }
  // After any button the controls follow the model, and with a window so do the dials and the
  // grid.
  syncControls();
  if (gamW) {
    setCellDials();
    RedrawCMap();
  }
  if (DEBUG) std::fprintf(stderr, "DBGEVT: gam button %s\n", gbut[i].str);
}

void redrawAll()
{
  // Cleared so an earlier clip set on the shared GC cannot cut the full redraw.
  XSetClipMask(theDisp, theGC, None);
  XSetForeground(theDisp, theGC, fgcolor);
  drawText(CX0, 12, "Colormap Editing");
  drawText(HX - 38, 12, "HSV Modification");
  drawText(HX - 38, HY + 12, "Map");
  RedrawCMap();
  for (const BDef &b : bdefs) BTRedraw(&gbut[b.idx]);
  for (CBUTT *cb : {&cbEnable, &cbAuto, &cbDrag, &cbReset, &cbWhite}) CBRedraw(cb);
  RBRedraw(mapRB, -1);
  for (const HDIAL *d : {&hFrom, &hTo, &hWhite}) hdRedraw(*d);
}

int clickMain(XButtonEvent *ev)
{
  int mx = ev->x, my = ev->y;
  int cell = cellAt(mx, my);
  // Presses on the grid act only with an 8-bit picture.
  if (cell >= 0 && mapped8()) {
    clickGrid((int)ev->button, cell, ev->state);
    return 1;
  }
  // Every other control answers only to Button 1; other buttons are swallowed.
  if (ev->button != Button1) return 1;
  for (const BDef &b : bdefs) {
    BUTT *bp = &gbut[b.idx];
    if (mx < bp->x || mx >= bp->x + bp->w || my < bp->y || my >= bp->y + bp->h) continue;
    // The press counts only when BTTrack reports a release over the button.
    if (BTTrack(bp)) pressButton(b.idx);
    return 1;
  }
  struct {
    CBUTT *cb;
    int *var;
  } boxes[] = {{&cbEnable, &gamEnable}, {&cbAuto, &autoApply}, {&cbDrag, &dragApply}, {&cbReset, &autoReset},
               {&cbWhite, &whtEnab}};
  for (auto &b : boxes) {
    if (!CBClick(b.cb, mx, my) || !CBTrack(b.cb)) continue;
    *b.var = b.cb->val;
    // Enable applies or removes the mods at once; White counts as a finished change; Auto, when
    // switched on, applies at once.
    if (b.cb == &cbEnable) GamApply(b.cb->val);
    else if (b.cb == &cbWhite) ctrlDone();
    else if (b.cb == &cbAuto && autoApply) applyGamma(1);
    if (DEBUG) std::fprintf(stderr, "DBGEVT: gam check %s %d\n", b.cb->str, b.cb->val);
    return 1;
  }
  // Index of the pressed radio button, negative when none was hit.
  int r = RBClick(mapRB, mx, my);
  if (r >= 0) {
    if (RBTrack(mapRB, r)) {
      // From and To switch to the chosen mapping.
      curMap = RBWhich(mapRB);
      hdRedraw(hFrom);
      hdRedraw(hTo);
    }
    return 1;
  }
  // The hue dials are tried last.
  for (const HDIAL *d : {&hFrom, &hTo, &hWhite})
    if (hdClick(*d, mx, my)) return 1;
  // A press anywhere else in gamW still counts as handled.
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- interface

void CreateGam(const char *geom)
{
  // The window is made once; later calls do nothing.
  if (gamW) return;
  gamW = CreateWindow("qz color editor", "QZcedit", geom, GAMW, GAMH, fgcolor, bgcolor, 0);
  if (!gamW) FatalError("can't create color editor window!");
  // Only exposures, presses, keys and structure changes reach GamCheckEvent.
  XSelectInput(theDisp, gamW, ExposureMask | ButtonPressMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  StoreDeleteWindowProp(gamW);
  SetFixedHints(gamW, 0, 0, GAMW, GAMH);
  // The local colour map is shown here too when both are set.
  if (cmapInGam && LocalCmap) XSetWindowColormap(theDisp, gamW, LocalCmap);

  for (const BDef &b : bdefs)
    BTCreate(&gbut[b.idx], gamW, b.x, b.y, isMapButton(b.idx) ? MAPBW : BW, BH, b.label, fgcolor, bgcolor, hicol,
             locol);
  // Set toggles: while lit, the next Reset or preset press stores instead of loading.
  gbut[G_BSET].toggle = 1;
  int cy = 336;
  CBCreate(&cbEnable, gamW, 10, cy, "Display with HSV/RGB mods.", fgcolor, bgcolor, hicol, locol);
  CBCreate(&cbAuto, gamW, 10, cy + 18, "Auto-apply HSV/RGB mods.", fgcolor, bgcolor, hicol, locol);
  CBCreate(&cbDrag, gamW, 10, cy + 36, "Auto-apply while dragging.", fgcolor, bgcolor, hicol, locol);
  CBCreate(&cbReset, gamW, 10, cy + 54, "Auto-reset on new image.", fgcolor, bgcolor, hicol, locol);
  // The White box sits just under the White dial.
  CBCreate(&cbWhite, gamW, hWhite.x + 4, hWhite.y + hWhite.h + 4, "On", fgcolor, bgcolor, hicol, locol);
  static const char *const mapNames[NHMAPS] = {"1", "2", "3", "4", "5", "6"};
  mapRB = nullptr;
  for (int i = 0; i < NHMAPS; i++) {
    // Each RBCreate joins the group headed by mapRB; the first one made becomes the head.
    RBUTT *rb = RBCreate(mapRB, gamW, HX - 36, HY + 20 + 18 * i, mapNames[i], fgcolor, bgcolor, hicol, locol);
    if (!mapRB) mapRB = rb;
  }
  RBSelect(mapRB, curMap);

  for (int i = 0; i < 3; i++) {
    // Made with the RGB range; setCellDials at the end sets the mode's real range.
    DCreate(&cdial[i], gamW, CX0 + i * DIALW, DIALY, DIALW, DIALH, 0, 255, 0, 16, fgcolor, bgcolor, hicol, locol,
            dialTitle(i), nullptr);
    cdial[i].drawobj = cellDialMoved;
  }
  // Saturation runs -100..100, starting from the model's satval.
  DCreate(&satDial, gamW, hWhite.x + hWhite.w + 8, HY, 96, HH, -100, 100, satval, 10, fgcolor, bgcolor, hicol, locol,
          "Saturation", "%");
  satDial.drawobj = satMoved;
  for (int i = 0; i < 4; i++)
    CreateGraf(grafs[i], gamW, GRX + (i % 2) * (GRAF_WIDE + 10), GRY + (i / 2) * (GRAF_HIGH + 12), fgcolor, bgcolor,
               grafTitles[i]);
  grafDragHook = grafDragged;
  // Only the children are mapped; gamW stays unmapped until GamBox shows it.
  XMapSubwindows(theDisp, gamW);
  syncControls();
  setCellDials();
  setMapButtons();
}

void GamBox(int show)
{
  // Without a display there is nothing to do.
  if (!theDisp) return;
  if (!gamW && show) CreateGam(nullptr);
  if (!gamW) return;
  if (show) {
    syncControls();
    setCellDials();
    setMapButtons();
    XMapRaised(theDisp, gamW);
  } else {
    XUnmapWindow(theDisp, gamW);
  }
  // Recorded even when the window was already in that state.
  gamUp = show;
  XFlush(theDisp);
}

void GamSetAutoApply(int flag)
{
  // Any nonzero flag becomes 1.
  autoApply = flag ? 1 : 0;
  cbAuto.val = autoApply;
  if (gamW) CBRedraw(&cbAuto);
}

void RedrawCMap()
{
  if (!theDisp || !gamW) return;
  // Without an 8-bit picture the whole grid area is cleared and a message is centred in it.
  if (!mapped8()) {
    XSetForeground(theDisp, theGC, bgcolor);
    XFillRectangle(theDisp, gamW, theGC, CX0, CY0, 16 * CW, 16 * CH);
    XSetForeground(theDisp, theGC, fgcolor);
    const char *t = "No colormap in 24-bit mode.";
    CenterString(gamW, CX0 + 8 * CW, CY0 + 8 * CH, t);
  } else {
    // All 256 places are drawn, crossing those past numcols.
    for (int i = 0; i < 256; i++) drawCell(i);
  }
  XFlush(theDisp);
  trace("cmap drawn");
}

void ChangeEC(int cell)
{
  // Cells outside 0..255 are ignored.
  if (cell < 0 || cell > 255) return;
  int old = editColor;
  editColor = cell;
  // The current group follows the edited cell (0 when it has none).
  curgroup = cellgroup[cell];
  setCellDials();
  if (gamW && mapped8()) {
    // The old cell is redrawn to lose its outline, the new one to gain it.
    drawCell(old);
    drawCell(cell);
    XFlush(theDisp);
  }
  if (DEBUG) std::fprintf(stderr, "DBGEVT: gam cell %d pixel %lu\n", cell, cols[cell]);
}

void GamStateChanged(int what)
{
  switch (what) {
    // Flags, saturation, hue dials and undo buttons follow the model.
    case GAM_CONTROLS: syncControls(); break;
    case GAM_CMAP:
      // A new colour map: the dials, the map buttons and the grid follow it.
      setCellDials();
      setMapButtons();
      RedrawCMap();
      break;
    case GAM_SETOFF:
      // Set goes out, and is redrawn only with a window.
      if (gbut[G_BSET].lit) {
        gbut[G_BSET].lit = 0;
        if (gamW) BTRedraw(&gbut[G_BSET]);
      }
      break;
    default: break;
  }
}

int GamCheckEvent(XEvent *ev)
{
  if (!gamW) return 0;
  Window w = ev->xany.window;
  for (GRAF *gp : grafs) {
    // A curve has two windows, and either one belongs to it.
    if (w != gp->win && w != gp->gwin) continue;
    if (ev->type == Expose) {
      // Only the last Expose of a series redraws, so each exposure costs one redraw.
      if (ev->xexpose.count == 0) RedrawGraf(gp, 1);
    } else if (ev->type == ButtonPress && ev->xbutton.button == Button1) {
      // ClickGraf's nonzero result means the curve changed, which counts as a finished change.
      if (ClickGraf(gp, w, ev->xbutton.x, ev->xbutton.y)) ctrlDone();
    }
    return 1;
  }
  for (DIAL *dp : {&cdial[0], &cdial[1], &cdial[2], &satDial}) {
    if (w != dp->win) continue;
    if (ev->type == Expose) {
      if (ev->xexpose.count == 0) DRedraw(dp);
    } else if (ev->type == ButtonPress && ev->xbutton.button == Button1) {
      // A cell dial's drag can be undone with ColUndo as a whole.
      if (dp != &satDial && mapped8()) SavePrevCmap();
      if (DTrack(dp, ev->xbutton.x, ev->xbutton.y)) {
        // Saturation finishes as a change; a cell dial already updated the model through
        // cellDialMoved while dragging, so only the grid is redrawn.
        if (dp == &satDial) ctrlDone();
        else RedrawCMap();
      }
    }
    return 1;
  }
  // Events for other windows are left to the caller.
  if (w != gamW) return 0;
  switch (ev->type) {
    case Expose:
      // The whole window is redrawn on the last Expose of a series.
      if (ev->xexpose.count == 0) redrawAll();
      return 1;
    case ButtonPress: return clickMain(&ev->xbutton);
    case KeyPress: {
      char buf[8] = "";
      KeySym ks;
      // Leaves room for the terminator, and a negative or zero count gives an empty string.
      int n = XLookupString(&ev->xkey, buf, (int)sizeof buf - 1, &ks, nullptr);
      buf[n > 0 ? n : 0] = '\0';
      int x = ev->xkey.x, y = ev->xkey.y;
      for (GRAF *gp : grafs) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(theDisp, gp->win, &a)) continue;
        // A key is routed to the curve whose window holds the pointer; a.x and a.y are relative to
        // gamW, as the key's coordinates are.
        if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) {
          if (GrafKey(gp, buf)) ctrlDone();
          return 1;
        }
      }
      // A key elsewhere in gamW is still consumed.
      return 1;
    }
    // Any other event type on gamW goes back unhandled.
    default: return 0;
  }
}
