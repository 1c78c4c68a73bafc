// The graph editor's lower floor: a curve's state, its function and its
// text form, with no window. The widget (graf.cpp) draws and tracks; it
// reaches this file through the functions below and redraws itself when
// asked through grafRedrawHook, so nothing here calls a window.
#include "graf-core.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../core/spline.h"
#include "../ui/misc.h"

// Starts null, and every caller checks it before use, so curves can be built, edited and turned
// into text without any window code present.
void (*grafRedrawHook)(GRAF *gp) = nullptr;

namespace {

// These four points lie on y = x, so InitGraf and GrafReset both give the identity curve.
constexpr GRAF_PT initHandles[4] = {{0, 0}, {64, 64}, {192, 192}, {255, 255}};

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void setGammaText(GRAF *gp) { snprintf(gp->gvstr, sizeof gp->gvstr, "%.5g", gp->gamma); }

// Str2Graf, GrafSetGamma and SetGrafState all use this test, so any stored gamma is a finite
// number within ±1000.
bool gammaOk(double g) { return std::isfinite(g) && g >= -1000.0 && g <= 1000.0; }

// Clamps every coordinate to 0..255 and pins the ends to x 0 and 255. Then it makes the inner x
// strictly increasing, which needs nhandles of at least 2.
void normalise(GRAF *gp)
{
  int n = gp->nhandles;
  GRAF_PT *h = gp->handles;
  for (int i = 0; i < n; i++) {
    h[i].x = (int16_t)clamp255(h[i].x);
    h[i].y = (int16_t)clamp255(h[i].y);
  }
  h[0].x = 0;
  h[n - 1].x = 255;
  for (int i = 1; i < n - 1; i++) {
    int x = h[i].x;
    // Handle i must leave room for i handles below it and n-1-i above it. With n = 4, handle 1
    // gets x in 1..253 and handle 2 gets x in 2..254.
    if (x < i) x = i;
    if (x > i - n + 256) x = i - n + 256;
    // The predecessor is at most i-n+255, so this step never passes the upper bound above, and the
    // last handle (255) stays greater.
    if (x < h[i - 1].x + 1) x = h[i - 1].x + 1;
    h[i].x = (int16_t)x;
  }
}

// Reads decimal digits at *p; false when there are none. Values past
// 99999 saturate (they are refused by every range check), so no overflow.
bool readNum(const char *&p, int *v)
{
  // With no digit here, p is left unmoved and the caller refuses the text.
  if (!isdigit((unsigned char)*p)) return false;
  long n = 0;
  while (isdigit((unsigned char)*p)) {
    // Once n reaches 100000 it stops growing, so "1234567" reads as 123456 and fails the caller's
    // range checks.
    if (n < 100000) n = n * 10 + (*p - '0');
    p++;
  }
  *v = (int)n;
  return true;
}

}  // namespace

void InitGraf(GRAF *gp)
{
  gp->spline = 1;
  gp->gammamode = 0;
  gp->gamma = 1.0;
  gp->nhandles = 4;
  for (int i = 0; i < 4; i++) gp->handles[i] = initHandles[i];
  for (int i = 4; i < GRAF_MAXHANDS; i++) gp->handles[i] = {0, 0};
  setGammaText(gp);
  GenerateGrafFunc(gp, 0);
}

void GenerateGrafFunc(GRAF *gp, int redraw)
{
  // Clamped first because normalise indexes h[n-1].
  if (gp->nhandles < GRAF_MINHANDS) gp->nhandles = GRAF_MINHANDS;
  if (gp->nhandles > GRAF_MAXHANDS) gp->nhandles = GRAF_MAXHANDS;
  normalise(gp);
  int n = gp->nhandles;
  GRAF_PT *h = gp->handles;

  if (gp->gammamode) {
    double g = gp->gamma;
    // A zero or non-finite gamma gives an all-zero function and puts every handle at y 0.
    if (g == 0.0 || !std::isfinite(g)) {
      memset(gp->func, 0, sizeof gp->func);
    } else {
      // The exponent is 1/|g|. A negative gamma stores the same values in reverse order, which
      // inverts the curve. For example, with g = 2 and i = 64, 255·(64/255)^0.5 ≈ 127.7, which
      // CurveByte turns into a byte; g = -2 puts that byte at func[191].
      double e = g > 0 ? 1.0 / g : -1.0 / g;
      for (int i = 0; i < 256; i++) {
        unsigned char v = CurveByte(255.0 * pow(i / 255.0, e));
        gp->func[g > 0 ? i : 255 - i] = v;
      }
    }
    // The handles follow the gamma curve, so an edit that leaves gamma mode starts from the shape
    // that was shown.
    for (int i = 0; i < n; i++) h[i].y = gp->func[h[i].x];
  } else if (gp->spline) {
    int x[GRAF_MAXHANDS], y[GRAF_MAXHANDS];
    for (int i = 0; i < n; i++) x[i] = h[i].x, y[i] = h[i].y;
    SplineTable(x, y, n, gp->func);
  } else {
    // Since x strictly increases, x1 - x0 ≥ 1 and the division never sees zero. Shared end points
    // are written twice with the same y.
    for (int j = 0; j + 1 < n; j++) {
      int x0 = h[j].x, x1 = h[j + 1].x, y0 = h[j].y, y1 = h[j + 1].y;
      for (int i = x0; i <= x1; i++)
        gp->func[i] = CurveByte(y0 + (double)(i - x0) * (y1 - y0) / (x1 - x0));
    }
  }

  if (redraw && gp->win && grafRedrawHook) grafRedrawHook(gp);
}

void Graf2Str(const GRAF *gp, char *str)
{
  if (gp->gammamode) {
    snprintf(str, GRAF_STRLEN, "G %g", gp->gamma);
    return;
  }
  // snprintf returns the length it wanted, so the loop stops once the buffer is full. The longest
  // text, "S 16" plus 16 × " : 255,255", is 164 bytes.
  int n = gp->nhandles, len = snprintf(str, GRAF_STRLEN, "%c %d", gp->spline ? 'S' : 'L', n);
  for (int i = 0; i < n && len < GRAF_STRLEN; i++)
    len += snprintf(str + len, (size_t)(GRAF_STRLEN - len), " : %d,%d", gp->handles[i].x, gp->handles[i].y);
}

int Str2Graf(GRAF *gp, const char *str)
{
  // The text without blanks and control characters, bounded: anything
  // longer than the longest valid text is refused.
  char buf[GRAF_STRLEN];
  size_t k = 0;
  for (const unsigned char *s = (const unsigned char *)str; *s; s++) {
    if (*s < '!') continue;
    // Text longer than 255 significant bytes is refused before anything is parsed.
    if (k + 1 >= sizeof buf) return 1;
    buf[k++] = (char)*s;
  }
  buf[k] = '\0';

  // An empty text leaves buf[0] as '\0', which falls to the default case and is refused.
  const char *p = buf + 1;
  switch (toupper((unsigned char)buf[0])) {
    case 'G': {
      if (!*p) return 1;
      char *end;
      double g = strtod(p, &end);
      // Trailing text is refused: "G 2.2" is read, but "G 2x" is not.
      if (*end || !gammaOk(g)) return 1;
      gp->gammamode = 1;
      gp->gamma = g;
      setGammaText(gp);
      GenerateGrafFunc(gp, 0);
      return 0;
    }
    case 'S':
    case 'L': {
      int n;
      if (!readNum(p, &n) || n < GRAF_MINHANDS || n > GRAF_MAXHANDS) return 1;
      GRAF_PT hs[GRAF_MAXHANDS];
      for (int i = 0; i < n; i++) {
        int x, y;
        // After blanks are stripped, the text reads like "S4:0,0:64,64:192,192:255,255". A minus
        // sign fails readNum, so no coordinate is negative.
        if (*p++ != ':' || !readNum(p, &x) || *p++ != ',' || !readNum(p, &y)) return 1;
        // Order is not checked here; GenerateGrafFunc normalises the handles.
        if (x > 255 || y > 255) return 1;
        hs[i] = {(int16_t)x, (int16_t)y};
      }
      if (*p) return 1;
      gp->spline = toupper((unsigned char)buf[0]) == 'S';
      gp->gammamode = 0;
      gp->nhandles = n;
      // Nothing in gp is written until every field has parsed, so a refused text leaves the curve
      // untouched.
      memcpy(gp->handles, hs, sizeof hs[0] * (size_t)n);
      GenerateGrafFunc(gp, 0);
      return 0;
    }
    default:
      return 1;
  }
}

void GetGrafState(const GRAF *gp, GRAF_STATE *gs)
{
  // Zeroing the padding and unused handles lets edit compare two states byte for byte.
  memset(gs, 0, sizeof *gs);
  gs->spline = gp->spline;
  gs->gammamode = gp->gammamode;
  gs->gamma = gp->gamma;
  gs->nhandles = gp->nhandles;
  for (int i = 0; i < gp->nhandles && i < GRAF_MAXHANDS; i++) gs->handles[i] = gp->handles[i];
}

int SetGrafState(GRAF *gp, const GRAF_STATE *gs)
{
  int n = gs->nhandles < GRAF_MINHANDS ? GRAF_MINHANDS : gs->nhandles > GRAF_MAXHANDS ? GRAF_MAXHANDS : gs->nhandles;
  // Compared against the clamped count, before anything is copied in.
  int changed = gp->spline != gs->spline || gp->gammamode != gs->gammamode || gp->gamma != gs->gamma ||
                gp->nhandles != n;
  for (int i = 0; i < n && !changed; i++)
    changed = gp->handles[i].x != gs->handles[i].x || gp->handles[i].y != gs->handles[i].y;
  gp->spline = gs->spline ? 1 : 0;
  gp->gammamode = gs->gammamode ? 1 : 0;
  gp->gamma = gammaOk(gs->gamma) ? gs->gamma : 1.0;
  gp->nhandles = n;
  for (int i = 0; i < n; i++) gp->handles[i] = gs->handles[i];
  setGammaText(gp);
  GenerateGrafFunc(gp, 1);
  return changed;
}

// ---- button edits ----

namespace {
// Applies an edit to a copy and keeps it when the curve's shape changed.
template <typename F>
int edit(GRAF *gp, F f)
{
  // Because GenerateGrafFunc normalises before the second snapshot, an edit that normalising
  // undoes compares equal and returns 0.
  GRAF_STATE before;
  GetGrafState(gp, &before);
  f();
  GenerateGrafFunc(gp, 0);
  GRAF_STATE after;
  GetGrafState(gp, &after);
  int changed = memcmp(&before, &after, sizeof before) != 0;
  if (changed && gp->win && grafRedrawHook) grafRedrawHook(gp);
  return changed;
}
}  // namespace

int GrafReset(GRAF *gp)
{
  // The gamma value itself is kept, unused, until gamma mode is chosen again.
  return edit(gp, [gp] {
    gp->spline = 1;
    gp->gammamode = 0;
    gp->nhandles = 4;
    for (int i = 0; i < 4; i++) gp->handles[i] = initHandles[i];
  });
}

int GrafSetSpline(GRAF *gp, int spline)
{
  return edit(gp, [gp, spline] {
    gp->spline = spline ? 1 : 0;
    gp->gammamode = 0;
  });
}

int GrafSetGamma(GRAF *gp, double g)
{
  if (!gammaOk(g)) return 0;
  return edit(gp, [gp, g] {
    gp->gammamode = 1;
    gp->gamma = g;
    setGammaText(gp);
  });
}

int GrafAddHandle(GRAF *gp)
{
  if (gp->nhandles >= GRAF_MAXHANDS) return 0;
  // widest starts at 1, so only gaps of 2 or more qualify, and ties keep the first. For handles 0,
  // 64, 192, 255 the gaps are 64, 128 and 63, so the new handle goes at x 128.
  int n = gp->nhandles, best = -1, widest = 1;
  for (int i = 0; i + 1 < n; i++) {
    int gap = gp->handles[i + 1].x - gp->handles[i].x;
    if (gap > widest) widest = gap, best = i;
  }
  if (best < 0) return 0;
  return edit(gp, [gp, n, best] {
    int x = (gp->handles[best].x + gp->handles[best + 1].x) / 2;
    // Shifts handles best+1..n-1 up by one; n < GRAF_MAXHANDS keeps handles[n] in range.
    for (int i = n; i > best + 1; i--) gp->handles[i] = gp->handles[i - 1];
    // y is taken from the current function, so the curve's shape barely moves.
    gp->handles[best + 1] = {(int16_t)x, (int16_t)gp->func[x]};
    gp->nhandles = n + 1;
    gp->gammamode = 0;
  });
}

int GrafDelHandle(GRAF *gp)
{
  int n = gp->nhandles;
  if (n <= GRAF_MINHANDS) return 0;
  // Only inner handles 1..n-2 are candidates. For handles 0, 64, 192, 255 the neighbour spans are
  // 192 and 191, so handle 2 goes.
  int best = 1;
  for (int i = 2; i < n - 1; i++)
    if (gp->handles[i + 1].x - gp->handles[i - 1].x < gp->handles[best + 1].x - gp->handles[best - 1].x) best = i;
  return edit(gp, [gp, n, best] {
    for (int i = best; i + 1 < n; i++) gp->handles[i] = gp->handles[i + 1];
    gp->nhandles = n - 1;
    gp->gammamode = 0;
  });
}

int GrafMoveHandle(GRAF *gp, int i, int x, int y)
{
  int n = gp->nhandles;
  if (i < 0 || i >= n) return 0;
  // The ends keep their x; inner handles are held one step inside their neighbours.
  if (i == 0)
    x = 0;
  else if (i == n - 1)
    x = 255;
  else {
    if (x < gp->handles[i - 1].x + 1) x = gp->handles[i - 1].x + 1;
    if (x > gp->handles[i + 1].x - 1) x = gp->handles[i + 1].x - 1;
  }
  y = clamp255(y);
  return edit(gp, [gp, i, x, y] {
    gp->handles[i] = {(int16_t)x, (int16_t)y};
    gp->gammamode = 0;
  });
}
