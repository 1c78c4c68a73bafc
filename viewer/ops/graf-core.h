// The graph editor's lower floor (graf-core.cpp, in qz-lower, no windows):
// the curve record, its 256-entry function (gamma, spline or lines through
// 2..16 handles), its text form and the handle edits the widget's buttons
// make. Invariant after GenerateGrafFunc: handles normalised (x strictly
// increasing, first 0, last 255, all within 0..255) and func matching them.
// The colour editor's model includes this, never graf.h.
#pragma once

#include <cstdint>

enum {
  GRAF_MAXHANDS = 16,   // handles a curve holds at most
  GRAF_MINHANDS = 2,    // and at least
  GRAF_STRLEN = 256,    // room for Graf2Str's longest text and its end
  GRAF_GVLEN = 16,      // room for the gamma as "%.5g"
};

struct GRAF_PT {
  int16_t x, y;
};

struct GrafWin;  // the widget's private part (graf.cpp); null without a window

struct GRAF {
  // Windows, as plain X ids (0 until CreateGraf): the widget's window and
  // the curve's drawing area inside it.
  unsigned long win, gwin;
  unsigned long fg, bg;
  const char *title;
  GrafWin *ui;

  int spline;     // 1 spline, 0 straight lines (ignored in gamma mode)
  int gammamode;  // 1: the curve is the gamma curve
  double gamma;
  int nhandles;   // 2..GRAF_MAXHANDS
  GRAF_PT handles[GRAF_MAXHANDS];
  unsigned char func[256];  // output for each input 0..255
  char gvstr[GRAF_GVLEN];   // gamma as shown, "%.5g"
};

// The part of a curve a saved state holds: the curve's shape, not its
// function or windows.
struct GRAF_STATE {
  int spline;
  int gammamode;
  double gamma;
  int nhandles;
  GRAF_PT handles[GRAF_MAXHANDS];
};

// Spline mode, (0,0) (64,64) (192,192) (255,255), gamma 1.0 not in use, the
// function generated; windows left as they are (0 in a new record).
void InitGraf(GRAF *gp);

// Normalises the handles, computes func from the mode and, in gamma mode,
// puts each handle on the curve. With redraw set and a window present, the
// widget redraws (through grafRedrawHook).
void GenerateGrafFunc(GRAF *gp, int redraw);

// Text form: "G %g", or "S n" / "L n" then " : x,y" per handle. str holds
// at least GRAF_STRLEN bytes.
void Graf2Str(const GRAF *gp, char *str);
// Reads the text form (blanks and control characters ignored, letters in
// either case). 0: state replaced and func regenerated (no redraw); 1: the
// text was refused and gp is untouched.
int Str2Graf(GRAF *gp, const char *str);

void GetGrafState(const GRAF *gp, GRAF_STATE *gs);
// Copies the state in, regenerates and redraws; 1 when anything changed.
int SetGrafState(GRAF *gp, const GRAF_STATE *gs);

// ---- the edits of the widget's buttons; 1 when the curve changed ----
// Back to InitGraf's curve (the identity in spline mode, four handles).
int GrafReset(GRAF *gp);
// Spline (1) or lines (0); leaves gamma mode.
int GrafSetSpline(GRAF *gp, int spline);
// Gamma mode with gamma g (refused, 0, outside -1000..1000 or not a number).
int GrafSetGamma(GRAF *gp, double g);
// A new handle in the middle of the widest gap between two handles (none
// at GRAF_MAXHANDS or when no gap is at least 2 wide); leaves gamma mode.
int GrafAddHandle(GRAF *gp);
// Removes the inner handle whose neighbours are closest together (none at
// GRAF_MINHANDS); leaves gamma mode.
int GrafDelHandle(GRAF *gp);
// Moves handle i to x, y within its limits (the ends keep x 0 and 255;
// inner handles stay one past their neighbours); leaves gamma mode.
int GrafMoveHandle(GRAF *gp, int i, int x, int y);

// Installed by the widget (graf.cpp) when the first graph window is made:
// redraws gp's window. The lower floor never calls the window half itself.
extern void (*grafRedrawHook)(GRAF *gp);
