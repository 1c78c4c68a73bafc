// Colour editor model: the editor's colour map, the pipeline that turns it
// (or a 24-bit picture) into displayed colours, the editor states and the
// settings text. No windows: the editor's window (gam-window.cpp) reads
// these globals and calls the entry points; this unit tells it of changes
// through StateChanged(SC_GAM, ...).
// Invariants: hremap is build_hremap's result for hmap; hsvnonlinear is
// calcHSVnonlinear's result after every change made here; the undo ring's
// current entry equals the controls after changedGam (a state is pushed
// only when it differs from it).
#include "gam.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../core/display.h"
#include "../core/host.h"
#include "../ui/misc.h"

// The editor's colour map, one entry per cell: the colours the user edits, which Gammify1 turns
// into the displayed rMap, gMap and bMap.
unsigned char rcmap[256], gcmap[256], bcmap[256];
int maxgroup;
PREVCMAP prevcmap;
// When nonzero, the dials in ecvals hold hue 0..359 and saturation and value 0..100; otherwise
// red, green and blue 0..255.
int hsvmode;
int ecvals[3];
HMAP hmap[NHMAPS];
// Hue in whole degrees to remapped hue, rebuilt by build_hremap from hmap.
int hremap[360];
// Applied to pixels that have no hue (greys): whtSat is a percentage, 0..100 as the settings
// parser accepts it.
int whtHue, whtSat, whtEnab;
// Percentage added to every saturation after the hue and white stages; the settings parser accepts
// -100..100.
int satval;
GRAF intGraf, rGraf, gGraf, bGraf;
// gamEnable off shows the editor map unchanged and makes GammifyPic24 return null; dragApply
// matters only while a control is dragged; autoReset makes NewCMap load defstate.
int gamEnable = 1, autoApply = 1, dragApply = 0, autoReset = 1;
// Zero means the HSV stage is skipped in both the 8-bit and 24-bit paths.
int hsvnonlinear;
// Filled by InitGam, then overwritten by resources and by the store buttons.
GAMSTATE defstate, presets[4];

// ---------------------------------------------------------------- hue table

namespace {
const char *dirName(int ccw) { return ccw ? "CCW" : "CW"; }
// Wraps negatives too: mod360(-30) is 330, where -30 % 360 alone gives -30.
int mod360(int a) { return ((a % 360) + 360) % 360; }
// Compares raw values, so a mapping onto exactly its own arc and direction is skipped by
// build_hremap.
bool hmapIdentity(const HMAP &m)
{
  return m.src_st == m.dst_st && m.src_en == m.dst_en && m.src_ccw == m.dst_ccw;
}
}  // namespace

// Resets the table to identity, then each non-identity mapping in turn overwrites the hues of its
// source arc, so a later mapping wins where arcs overlap. n is the source arc's length walked in
// its own direction, mlen the destination's signed length. Example: source 0..60 CW onto 0..120 CW
// gives n 60, mlen 120, and hue 30 maps to 0 + 30*120/60 = 60. Source 350..10 CW gives n
// (10-350+360)%360 = 20.
void build_hremap()
{
  for (int i = 0; i < 360; i++) hremap[i] = i;
  for (int i = 0; i < NHMAPS; i++) {
    const HMAP &m = hmap[i];
    if (hmapIdentity(m)) continue;
    int st = mod360(m.src_st), en = mod360(m.src_en);
    int dst = mod360(m.dst_st), den = mod360(m.dst_en);
    int n = m.src_ccw ? (st - en + 360) % 360 : (en - st + 360) % 360;
    int dlen = m.dst_ccw ? (dst - den + 360) % 360 : (den - dst + 360) % 360;
    int sign = m.src_ccw ? -1 : 1;
    int mlen = m.dst_ccw ? -dlen : dlen;
    if (DEBUG)
      std::fprintf(stderr, "mapping %d: %d,%d %s  %d,%d %s\n", i, m.src_st, m.src_en, dirName(m.src_ccw),
                   m.dst_st, m.dst_en, dirName(m.dst_ccw));
    // A zero-length source arc maps its single hue to the destination start; this also keeps n out
    // of the division below.
    if (n == 0) {
      hremap[st] = dst;
      if (DEBUG) std::fprintf(stderr, "(%d->%d)  \n", st, dst);
      continue;
    }
    for (int j = 0; j <= n; j++) {
      // Both ends taken mod 360: an arc across 0 stays in the table.
      int a = mod360(st + sign * j);
      // Integer division truncates toward zero: for destination 60..0 CCW, mlen is -60, so with n
      // 60 step 30 gives 60 + (-30) = 30.
      hremap[a] = mod360(dst + j * mlen / n);
      if (DEBUG) std::fprintf(stderr, "(%d->%d)  ", a, hremap[a]);
    }
    if (DEBUG) std::fprintf(stderr, "\n");
  }
}

namespace {
bool funcIdentity(const GRAF &g)
{
  for (int i = 0; i < 256; i++)
    if (g.func[i] != i) return false;
  return true;
}
}  // namespace

// The intensity curve is counted inside hsvnonlinear, so this checks every stage; GammifyPic24
// skips the copy when it holds.
bool GamPipelineIdentity()
{
  return !hsvnonlinear && funcIdentity(rGraf) && funcIdentity(gGraf) && funcIdentity(bGraf);
}

// Counts the active HSV stages: a remapped hue (counted once however many entries differ), a white
// mapping with saturation, a saturation offset and a non-identity intensity curve. This file only
// tests the result for zero.
int calcHSVnonlinear()
{
  int n = 0;
  for (int i = 0; i < 360; i++)
    if (hremap[i] != i) {
      n++;
      break;
    }
  if (whtEnab && whtSat) n++;
  if (satval) n++;
  if (!funcIdentity(intGraf)) n++;
  return n;
}

// ---------------------------------------------------------------- pipeline

void Gammify1(int cell)
{
  // Turns one editor cell into its displayed colour: the optional HSV stage, then the per-channel
  // curves, which apply whatever hsvnonlinear is. Out-of-range cells are ignored.
  if (cell < 0 || cell > 255) return;
  int r = rcmap[cell], g = gcmap[cell], b = bcmap[cell];
  if (hsvnonlinear) {
    double h, s, v;
    rgb2hsv(r, g, b, &h, &s, &v);
    // Near-black colours lose their saturation, the same cut as hsvStage24's v <= 16.
    if (v <= 0.0625) s = 0.0;
    // Value 0..1 scaled to an index with rounding: 0.5 reads func[128].
    v = intGraf.func[(int)std::floor(v * 255 + 0.5)] / 255.0;
    // A negative hue is rgb2hsv's mark for grey; the white mapping then supplies hue and
    // saturation, and hue 0 with saturation 0 keeps the colour grey.
    if (h >= 0) {
      h = hremap[(int)h % 360];
    } else if (whtEnab) {
      h = whtHue;
      s = whtSat / 100.0;
      if (whtHue == 0 && whtSat == 0) h = -1;
    }
    // Clamped after the offset: saturation 0.9 with satval 20 gives 1.0.
    s = std::clamp(s + satval / 100.0, 0.0, 1.0);
    hsv2rgb(h, s, v, &r, &g, &b);
  }
  // The clamps guard the curve tables against hsv2rgb results outside 0..255.
  rMap[cell] = rGraf.func[std::clamp(r, 0, 255)];
  gMap[cell] = gGraf.func[std::clamp(g, 0, 255)];
  bMap[cell] = bGraf.func[std::clamp(b, 0, 255)];
  // With no colours allocated, each cell shows black or white by whether its displayed channels
  // sum below 384: 100+100+100 = 300 is black.
  if (ncols == 0 && theDisp)
    cols[cell] = rMap[cell] + gMap[cell] + bMap[cell] < 384 ? BlackPixel(theDisp, theScreen)
                                                             : WhitePixel(theDisp, theScreen);
}

void GammifyColors()
{
  // Only 8-bit pictures have a map to gammify; 24-bit pixels go through GammifyPic24 instead.
  if (picType != PIC8) return;
  if (gamEnable) {
    for (int i = 0; i < 256; i++) Gammify1(i);
    return;
  }
  std::memcpy(rMap, rcmap, 256);
  std::memcpy(gMap, gcmap, 256);
  std::memcpy(bMap, bcmap, 256);
  if (ncols == 0 && theDisp)
    for (int i = 0; i < 256; i++)
      cols[i] = rMap[i] + gMap[i] + bMap[i] < 384 ? BlackPixel(theDisp, theScreen) : WhitePixel(theDisp, theScreen);
}

namespace {
// The HSV stage of one 24-bit pixel, in integers.
inline void hsvStage24(int &r, int &g, int &b)
{
  // Integer HSV with saturation in percent and hue first in hundredths of a sextant (0..599), then
  // degrees. Example: 255,128,0 gives v 255, delta 255, s 100, h100 (128-0)*100/255 = 50 and hue
  // 50*60/100 = 30.
  int v = std::max(r, std::max(g, b));
  int mn = std::min(r, std::min(g, b));
  int delta = v - mn;
  int s = v ? delta * 100 / v : 0;
  int hue = -1;
  if (s > 0) {
    int h100;
    if (r == v) h100 = (g - b) * 100 / delta;
    else if (g == v) h100 = (b - r) * 100 / delta + 200;
    else h100 = (r - g) * 100 / delta + 400;
    // Red largest with blue above green goes negative: 255,0,128 gives h100 -50, then 550, hue
    // 330.
    if (h100 < 0) h100 += 600;
    hue = h100 * 60 / 100;
    if (hue > 359) hue -= 360;
  }
  // Matches Gammify1's 0.0625 of full value.
  if (v <= 16) s = 0;
  // The value is already a 0..255 index, so the intensity curve needs no rounding here.
  int V = intGraf.func[v];
  if (hue >= 0) {
    hue = hremap[hue];
  } else if (whtEnab) {
    hue = whtHue;
    s = whtSat;
    if (hue == 0 && s == 0) hue = -1;
  }
  s = std::clamp(s + satval, 0, 100);
  // No saturation or no hue leaves a grey of the curved value on all three channels.
  if (s < 1 || hue < 0) {
    r = g = b = V;
    return;
  }
  // w is saturation times value, p the lowest channel, d the distance into the sextant scaled by
  // w. Example: hue 30, s 100, V 255 gives w 25500, p 0, i 0, d 50*25500/10000 = 127, q 128.
  int w = s * V;
  int p = V - w / 100;
  int i = hue / 60;
  int d = (hue * 100 / 60 - 100 * i) * w / 10000;
  int q = V - d;
  sextant(i, V, p, q, p + d, r, g, b);
}
}  // namespace

namespace {
// A block for a whole picture, freed with free(). Large ones are asked for
// in huge pages: touching fresh 4 KB pages costs more than the curves'
// lookups themselves.
unsigned char *newPixels(size_t n)
{
  // Blocks under 2 MiB come from malloc; larger ones are rounded up to whole 2 MiB units and
  // aligned to them.
  constexpr size_t HUGE = (size_t)1 << 21;
  if (n < HUGE) return static_cast<unsigned char *>(std::malloc(n));
  // aligned_alloc needs a size that is a multiple of the alignment: 3 MB becomes 4 MiB.
  size_t len = (n + HUGE - 1) & ~(HUGE - 1);
  auto *p = static_cast<unsigned char *>(std::aligned_alloc(HUGE, len));
  // madvise is only a hint; its result is ignored and the block is used either way.
  if (p) madvise(p, len, MADV_HUGEPAGE);
  return p;
}
}  // namespace

// Returns a new block from newPixels for the caller to free with free(), or null to show pic24 as
// it is: disabled, no picture, an identity pipeline, a size past SIZE_MAX, or a failed allocation.
unsigned char *GammifyPic24(const unsigned char *pic24, int w, int h)
{
  if (!gamEnable || !pic24 || w <= 0 || h <= 0) return nullptr;
  if (GamPipelineIdentity()) return nullptr;
  size_t npix = (size_t)w * (size_t)h;
  // Keeps npix * 3 from wrapping.
  if (npix > SIZE_MAX / 3) return nullptr;
  auto *out = newPixels(npix * 3);
  if (!out) return nullptr;
  // The channel curves apply last, after the HSV stage when there is one, as in Gammify1.
  const unsigned char *rf = rGraf.func, *gf = gGraf.func, *bf = bGraf.func;
  const unsigned char *src = pic24;
  unsigned char *dst = out;
  // Busy cursor every 32768 pixels, in blocks so the inner loop stays plain.
  constexpr size_t BLOCK = 32768;
  for (size_t done = 0; done < npix; done += BLOCK) {
    size_t n = std::min(BLOCK, npix - done);
    // Skipped before the first block, so a picture of 32768 pixels or fewer never calls
    // WaitCursor.
    if (done) WaitCursor();
    if (hsvnonlinear) {
      for (size_t k = 0; k < n; k++, src += 3, dst += 3) {
        int r = src[0], g = src[1], b = src[2];
        hsvStage24(r, g, b);
        dst[0] = rf[r], dst[1] = gf[g], dst[2] = bf[b];
      }
    } else {
      for (size_t k = 0; k < n; k++, src += 3, dst += 3) dst[0] = rf[src[0]], dst[1] = gf[src[1]], dst[2] = bf[src[2]];
    }
  }
  return out;
}

// ---------------------------------------------------------------- applying

void applyGamma(int fromEdit)
{
  // Needs both the picture and its displayed copy.
  if (!pic || !epic) return;
  if (picType == PIC8) {
    // The old displayed map is kept to tell whether anything changed; an unchanged map returns
    // without redrawing.
    unsigned char r0[256], g0[256], b0[256];
    std::memcpy(r0, rMap, 256), std::memcpy(g0, gMap, 256), std::memcpy(b0, bMap, 256);
    GammifyColors();
    if (!std::memcmp(r0, rMap, 256) && !std::memcmp(g0, gMap, 256) && !std::memcmp(b0, bMap, 256)) return;
    if (!theDisp) return;
    // In-place path: the cells listed in rwpc2pc get their new colours by XStoreColor; called from
    // the editor, it is taken only when numcols equals nfcols. Any other case frees, compacts and
    // reallocates.
    if (allocMode == 1 && rwthistime && (fromEdit == 0 || numcols == nfcols)) {
      // The held cells take the new colours in place.
      bool stored[256] = {};
      for (int i = 0; i < numcols; i++) {
        int o = rwpc2pc[i];
        if (stored[o]) continue;
        stored[o] = true;
        int r = rMap[o], g = gMap[o], b = bMap[o];
        if (mono) r = g = b = MONO(r, g, b);
        XColor def{};
        def.pixel = cols[o];
        // 8-bit channels widened to X's 16-bit ones by shifting: 200 becomes 51200.
        def.red = (unsigned short)(r << 8), def.green = (unsigned short)(g << 8), def.blue = (unsigned short)(b << 8);
        def.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(theDisp, LocalCmap ? LocalCmap : theCmap, &def);
        rdisp[o] = (unsigned char)r, gdisp[o] = (unsigned char)g, bdisp[o] = (unsigned char)b;
      }
      // Second pass: each index takes the displayed colour of the cell it names.
      for (int i = 0; i < numcols; i++) {
        int o = rwpc2pc[i];
        rdisp[i] = rdisp[o], gdisp[i] = gdisp[o], bdisp[i] = bdisp[o];
      }
    } else {
      FreeColors();
      bool used[256] = {};
      size_t npix = (size_t)pWIDE * (size_t)pHIGH;
      // Marks the cells the picture uses; only those move in the editor map below.
      for (size_t i = 0; i < npix; i++) used[pic[i]] = true;
      unsigned char trans[256];
      SortColormap(pic, pWIDE, pHIGH, &numcols, rMap, gMap, bMap, colAllocOrder, trans);
      // The editor's map and groups follow the compaction.
      for (int i = 0; i < 256; i++)
        if (used[i] && trans[i] != i) {
          int k = trans[i];
          rcmap[k] = rcmap[i], gcmap[k] = gcmap[i], bcmap[k] = bcmap[i];
          cellgroup[k] = cellgroup[i];
          if (editColor == i) editColor = k;
        }
      ColorCompress8(trans);
      AllocColors();
      // The displayed copy is regenerated except in raw mode.
      if (epicMode != EM_RAW) GenerateEpic(eWIDE, eHIGH);
    }
  }
  // For a 24-bit picture only this redraw and the cursor reset run.
  DrawEpic();
  SetCursors(-1);
}

// ---------------------------------------------------------------- states

namespace {
// The undo ring's capacity; older states are dropped from undoLo.
constexpr int UNDO_LEN = 32;
GAMSTATE undoRing[UNDO_LEN];
// Counts of states pushed: the ring holds lo..hi, cur is shown.
long undoLo, undoCur, undoHi;
GAMSTATE &ringAt(long k) { return undoRing[k % UNDO_LEN]; }

// In gamma mode only the gamma value counts; handles past nhandles are ignored.
bool grafStateEqual(const GRAF_STATE &a, const GRAF_STATE &b)
{
  if (a.gammamode != b.gammamode) return false;
  if (a.gammamode) return a.gamma == b.gamma;
  if (a.spline != b.spline || a.nhandles != b.nhandles) return false;
  for (int i = 0; i < a.nhandles && i < GRAF_MAXHANDS; i++)
    if (a.handles[i].x != b.handles[i].x || a.handles[i].y != b.handles[i].y) return false;
  return true;
}

bool stateEqual(const GAMSTATE &a, const GAMSTATE &b)
{
  for (int i = 0; i < NHMAPS; i++) {
    const HMAP &x = a.hmap[i], &y = b.hmap[i];
    if (x.src_st != y.src_st || x.src_en != y.src_en || x.src_ccw != y.src_ccw || x.dst_st != y.dst_st ||
        x.dst_en != y.dst_en || x.dst_ccw != y.dst_ccw)
      return false;
  }
  return a.wht_hue == b.wht_hue && a.wht_sat == b.wht_sat && a.wht_enab == b.wht_enab && a.satval == b.satval &&
         grafStateEqual(a.istate, b.istate) && grafStateEqual(a.rstate, b.rstate) &&
         grafStateEqual(a.gstate, b.gstate) && grafStateEqual(a.bstate, b.bstate);
}

// Snapshots the controls; a state equal to the shown entry is not pushed, so a change that changes
// nothing adds no undo step. A push drops any redo states by setting undoHi to undoCur.
void pushState()
{
  GAMSTATE st;
  GetGamState(&st);
  if (stateEqual(st, ringAt(undoCur))) return;
  undoCur++;
  undoHi = undoCur;
  if (undoHi - undoLo >= UNDO_LEN) undoLo = undoHi - UNDO_LEN + 1;
  ringAt(undoCur) = st;
}

// Leaves one entry, the current controls, so undo and redo are both unavailable.
void resetUndo()
{
  undoLo = undoCur = undoHi = 0;
  GetGamState(&undoRing[0]);
}

// The neutral state: mapping i is the arc i*60..i*60+60 onto itself, no
// white mapping, no saturation offset, identity curves (four spline
// handles).
void neutralState(GAMSTATE *st)
{
  for (int i = 0; i < NHMAPS; i++) {
    int a = i * 60, b = (i * 60 + 60) % 360;
    // Source and destination are the same arc, so build_hremap skips each; mapping 5 is 300..0,
    // with 360 taken mod 360.
    st->hmap[i] = {a, b, 0, a, b, 0};
  }
  st->wht_hue = st->wht_sat = st->wht_enab = 0;
  st->satval = 0;
  GRAF g{};
  InitGraf(&g);
  GetGrafState(&g, &st->istate);
  st->rstate = st->gstate = st->bstate = st->istate;
}

// Graph text into a state; false (st unchanged) when refused.
bool grafText(GRAF_STATE *gs, const char *text)
{
  GRAF g{};
  InitGraf(&g);
  if (Str2Graf(&g, text)) return false;
  GetGrafState(&g, gs);
  return true;
}

// Each preset starts neutral; its four columns are intensity, red, green and blue, in the order of
// gs below, and a null text keeps that curve identity.
void presetStates()
{
  static const char *const texts[4][4] = {
      {"L 4 : 0,0 : 127,0 : 128,255 : 255,255", nullptr, nullptr, nullptr},
      {nullptr, "L 4 : 0,0 : 127,0 : 128,255 : 255,255", "L 4 : 0,0 : 127,0 : 128,255 : 255,255",
       "L 4 : 0,0 : 127,0 : 128,255 : 255,255"},
      {nullptr, "S 4 : 0,0 : 105,0 : 155,140 : 255,255", "S 5 : 0,0 : 57,135 : 127,255 : 198,135 : 255,0",
       "S 4 : 0,255 : 100,140 : 150,0 : 255,0"},
      {nullptr, "L 4 : 0,0 : 66,0 : 155,255 : 255,146", "L 5 : 0,0 : 28,0 : 75,255 : 162,210 : 255,46",
       "L 5 : 0,105 : 19,255 : 66,232 : 108,62:255,21"},
  };
  for (int p = 0; p < 4; p++) {
    neutralState(&presets[p]);
    // A refused text is ignored, leaving that curve neutral.
    GRAF_STATE *gs[4] = {&presets[p].istate, &presets[p].rstate, &presets[p].gstate, &presets[p].bstate};
    for (int c = 0; c < 4; c++)
      if (texts[p][c]) grafText(gs[c], texts[p][c]);
  }
}

// Tells the window the controls changed; the map notice below is separate.
void controlsChanged() { StateChanged(SC_GAM, GAM_CONTROLS); }
void cmapChanged() { StateChanged(SC_GAM, GAM_CMAP); }
}  // namespace

// Reads the controls into st; the undo ring and presets are all made by this.
void GetGamState(GAMSTATE *st)
{
  std::copy(hmap, hmap + NHMAPS, st->hmap);
  st->wht_hue = whtHue, st->wht_sat = whtSat, st->wht_enab = whtEnab;
  st->satval = satval;
  GetGrafState(&intGraf, &st->istate);
  GetGrafState(&rGraf, &st->rstate);
  GetGrafState(&gGraf, &st->gstate);
  GetGrafState(&bGraf, &st->bstate);
}

namespace {
// The controls := st, without telling the window.
void loadState(const GAMSTATE *st)
{
  GAMSTATE s = *st;  // st may be the ring entry a push overwrites
  std::copy(s.hmap, s.hmap + NHMAPS, hmap);
  whtHue = s.wht_hue, whtSat = s.wht_sat, whtEnab = s.wht_enab;
  satval = s.satval;
  SetGrafState(&intGraf, &s.istate);
  SetGrafState(&rGraf, &s.rstate);
  SetGrafState(&gGraf, &s.gstate);
  SetGrafState(&bGraf, &s.bstate);
  build_hremap();
  hsvnonlinear = calcHSVnonlinear();
}
}  // namespace

// Loads the controls and tells the window, but neither pushes an undo state nor touches the
// picture; callers follow with changedGam or applyGamma.
void SetGamState(const GAMSTATE *st)
{
  loadState(st);
  controlsChanged();
}

// Call after any control change: hremap and hsvnonlinear are recomputed first. While dragging, the
// picture updates only with both autoApply and dragApply, and no undo state is pushed; otherwise
// the state is pushed, the window told and the picture updated under autoApply.
void changedGam(int drag)
{
  build_hremap();
  hsvnonlinear = calcHSVnonlinear();
  if (drag) {
    if (autoApply && dragApply) applyGamma(0);
    return;
  }
  pushState();
  controlsChanged();
  if (autoApply) applyGamma(1);
}

void GamReset(int store)
{
  // store saves the current controls as the default; otherwise the default is loaded and
  // changedGam makes it one undo step.
  if (store) {
    GetGamState(&defstate);
    return;
  }
  SetGamState(&defstate);
  changedGam();
}

void GamPreset(int n, int store)
{
  // Presets are numbered 1..4; other numbers do nothing.
  if (n < 1 || n > 4) return;
  if (store) {
    GetGamState(&presets[n - 1]);
    StateChanged(SC_GAM, GAM_SETOFF);
    return;
  }
  SetGamState(&presets[n - 1]);
  changedGam();
}

int GamCanUndo() { return undoCur > undoLo; }
int GamCanRedo() { return undoCur < undoHi; }

// Moves along the ring without pushing, so redo stays available.
void GamUndo()
{
  if (!GamCanUndo()) return;
  undoCur--;
  SetGamState(&ringAt(undoCur));
  if (autoApply) applyGamma(1);
}

void GamRedo()
{
  if (!GamCanRedo()) return;
  undoCur++;
  SetGamState(&ringAt(undoCur));
  if (autoApply) applyGamma(1);
}

// Applies whatever autoApply says, since turning the display on or off is itself the change.
void GamApply(int on)
{
  gamEnable = on ? 1 : 0;
  controlsChanged();
  applyGamma(1);
}

// ---------------------------------------------------------------- histogram

bool GamHistogram(long long hist[256], int *lo, int *hi)
{
  // Counts greys of the displayed copy when there is one, else of the picture; 8-bit cells are
  // greyed through the editor map. lo and hi are the lowest and highest grey with pixels. False,
  // with hist zeroed, when there is no picture.
  std::fill(hist, hist + 256, 0LL);
  const unsigned char *src = epic ? epic : pic;
  int w = epic ? eWIDE : pWIDE, h = epic ? eHIGH : pHIGH;
  if (!src || w <= 0 || h <= 0) return false;
  size_t npix = (size_t)w * (size_t)h;
  if (picType == PIC8) {
    unsigned char grey[256];
    for (int i = 0; i < 256; i++) grey[i] = (unsigned char)MONO(rcmap[i], gcmap[i], bcmap[i]);
    for (size_t i = 0; i < npix; i++) hist[grey[src[i]]]++;
  } else {
    for (size_t i = 0; i < npix; i++, src += 3) hist[MONO(src[0], src[1], src[2])]++;
  }
  int l = 0, u = 255;
  while (l < 255 && !hist[l]) l++;
  while (u > 0 && !hist[u]) u--;
  *lo = l, *hi = u;
  return true;
}

void DoHistEq()
{
  long long hist[256];
  int lo, hi;
  if (!GamHistogram(hist, &lo, &hi)) return;
  // Positive, since GamHistogram succeeded with w and h above zero.
  long long npix = 0;
  for (int i = 0; i < 256; i++) npix += hist[i];
  // Cumulative count below each level, times 255, over the pixel count
  // (in 64 bits: 255 times 12 million is past 32).
  long long curve[256], below = 0;
  for (int i = 0; i < 256; i++) {
    // Share of pixels strictly below each level, scaled to 255: half the pixels below level 100
    // gives curve[100] 127.
    curve[i] = below * 255 / npix;
    below += hist[i];
  }
  // One grey level: nothing to equalise.
  if (curve[hi] <= 0) return;
  int table[256];
  // Rescaled so level hi reaches 255: with curve[hi] 200, curve 100 gives 127; levels above hi
  // clamp to 255.
  for (int i = 0; i < 256; i++) table[i] = (int)std::clamp(curve[i] * 255 / curve[hi], 0LL, 255LL);
  // The graph holds at most GRAF_MAXHANDS handles joined by lines: the ends
  // and the corners of the used range first, then one at a time where the
  // broken line strays furthest from the table. Fixed places would leave
  // a narrow range (a low-contrast picture) with a handful of handles.
  std::vector<int> xs = {0, lo, hi, 255};
  // xs is sorted since 0 <= lo <= hi <= 255, so unique drops a repeat when lo is 0 or hi is 255.
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  while ((int)xs.size() < GRAF_MAXHANDS) {
    // Starting at half a level means points the line already meets within rounding are never
    // added; the loop ends when none strays further or the handles run out.
    double worst = 0.5;
    int at = -1;
    size_t before = 0;
    for (size_t j = 0; j + 1 < xs.size(); j++) {
      int x0 = xs[j], x1 = xs[j + 1];
      for (int i = x0 + 1; i < x1; i++) {
        double line = table[x0] + (double)(i - x0) * (table[x1] - table[x0]) / (x1 - x0);
        double err = std::abs(line - table[i]);
        if (err > worst) worst = err, at = i, before = j + 1;
      }
    }
    if (at < 0) break;
    // Inserted into its own gap, so xs stays sorted.
    xs.insert(xs.begin() + (long)before, at);
  }
  intGraf.gammamode = 0;
  intGraf.spline = 0;
  intGraf.nhandles = (int)xs.size();
  for (size_t k = 0; k < xs.size(); k++) intGraf.handles[k] = {(int16_t)xs[k], (int16_t)table[xs[k]]};
  GenerateGrafFunc(&intGraf, 1);
}

void DoNorm()
{
  long long hist[256];
  int lo, hi;
  if (!GamHistogram(hist, &lo, &hi)) return;
  if (picType == PIC8) {
    // For 8-bit pictures the range comes from the first numcols cells of the editor map, not from
    // the pixel counts.
    lo = 255, hi = 0;
    for (int i = 0; i < numcols && i < 256; i++) {
      int g = MONO(rcmap[i], gcmap[i], bcmap[i]);
      lo = std::min(lo, g), hi = std::max(hi, g);
    }
  }
  // One grey level (or none): no range to stretch, the curve stays.
  if (lo >= hi) return;
  // Kept inside 1..254 so the inner handles differ from the end ones at 0 and 255: lo 0 becomes 1.
  if (lo < 1) lo = 1;
  if (hi > 254) hi = 254;
  intGraf.gammamode = 0;
  intGraf.spline = 0;
  // A broken line: levels up to lo go to 0, from hi up to 255, linear between; with lo 50 and hi
  // 200, level 125 gives 127.
  intGraf.nhandles = 4;
  intGraf.handles[0] = {0, 0};
  intGraf.handles[1] = {(int16_t)lo, 0};
  intGraf.handles[2] = {(int16_t)hi, 255};
  intGraf.handles[3] = {255, 255};
  GenerateGrafFunc(&intGraf, 1);
}

void GamNorm()
{
  // changedGam after the curve edit makes it an undo step and applies it.
  DoNorm();
  changedGam();
}

void GamHistEqButton()
{
  DoHistEq();
  changedGam();
}

namespace {
// Each intensity handle's output through f(x, y); the curve leaves gamma
// mode (its handles sit on the gamma curve).
template <class F> void editIntHandles(F f)
{
  // Leaving gamma mode keeps the handles where the gamma curve put them, so the edit starts from
  // what was shown.
  intGraf.gammamode = 0;
  for (int i = 0; i < intGraf.nhandles && i < GRAF_MAXHANDS; i++)
    intGraf.handles[i].y = (int16_t)std::clamp(f(intGraf.handles[i].x, intGraf.handles[i].y), 0, 255);
  GenerateGrafFunc(&intGraf, 1);
  changedGam();
}
}  // namespace

void IntBrite() { editIntHandles([](int, int y) { return y + 10; }); }
void IntDim() { editIntHandles([](int, int y) { return y - 10; }); }
// Handles right of the middle rise and left ones fall, steepening the curve.
void IntSharp() { editIntHandles([](int x, int y) { return x > 127 ? y + 10 : y - 10; }); }
void IntDull()
{
  // Pulls toward 128 without crossing it: 133 becomes 128, 200 becomes 190.
  editIntHandles([](int, int y) { return y > 127 ? std::max(y - 10, 128) : std::min(y + 10, 128); });
}

// ---------------------------------------------------------------- cell dials

namespace {
void cellToDials(int c, int v[3])
{
  if (!hsvmode) {
    v[0] = rcmap[c], v[1] = gcmap[c], v[2] = bcmap[c];
    return;
  }
  double h, s, vv;
  rgb2hsv(rcmap[c], gcmap[c], bcmap[c], &h, &s, &vv);
  // A grey cell shows hue 0; rounding wraps, so 359.6 shows as 0.
  v[0] = h < 0 ? 0 : (int)std::floor(h + 0.5) % 360;
  v[1] = (int)std::floor(s * 100 + 0.5);
  v[2] = (int)std::floor(vv * 100 + 0.5);
}
int editCell() { return std::clamp(editColor, 0, 255); }
// The dial values last taken from a cell: dials that still show them were
// not moved, and leave the cell (which others may have written) alone.
int ecSynced[3];
}  // namespace

void SetECvals()
{
  // ecSynced records what was shown, so ApplyECctrls can tell a moved dial from an untouched one.
  cellToDials(editCell(), ecvals);
  std::copy(ecvals, ecvals + 3, ecSynced);
}

void ApplyECctrls()
{
  // Untouched dials return early, so a cell written elsewhere is not overwritten by stale dial
  // values.
  if (std::equal(ecvals, ecvals + 3, ecSynced)) return;
  std::copy(ecvals, ecvals + 3, ecSynced);
  int c = editCell();
  int r, g, b;
  if (hsvmode) {
    // HSV dials are clamped to their ranges before conversion; RGB values are clamped when stored.
    hsv2rgb(std::clamp(ecvals[0], 0, 359), std::clamp(ecvals[1], 0, 100) / 100.0,
            std::clamp(ecvals[2], 0, 100) / 100.0, &r, &g, &b);
  } else {
    r = ecvals[0], g = ecvals[1], b = ecvals[2];
  }
  rcmap[c] = (unsigned char)std::clamp(r, 0, 255);
  gcmap[c] = (unsigned char)std::clamp(g, 0, 255);
  bcmap[c] = (unsigned char)std::clamp(b, 0, 255);
}

// ---------------------------------------------------------------- map buttons

void SavePrevCmap()
{
  // One-level snapshot of the editor map, groups and edit cell, for GamColUndo.
  std::memcpy(prevcmap.r, rcmap, 256);
  std::memcpy(prevcmap.g, gcmap, 256);
  std::memcpy(prevcmap.b, bcmap, 256);
  std::memcpy(prevcmap.cellgroup, cellgroup, sizeof cellgroup);
  prevcmap.curgroup = curgroup, prevcmap.maxgroup = maxgroup, prevcmap.editColor = editColor;
}

namespace {
// After a map button: the dials follow the edited cell and the picture
// shows the map (reallocated when the groups changed).
void mapChanged(bool regrouped)
{
  // The dials are refreshed first so they show the edited cell's new colour.
  SetECvals();
  cmapChanged();
  if (picType != PIC8 || !pic) return;
  // Changed groups go through ApplyEditColor; other changes through applyGamma.
  if (regrouped && theDisp && epic) {
    GammifyColors();
    ApplyEditColor(1);
  } else {
    applyGamma(1);
  }
}
}  // namespace

void GamColUndo()
{
  PREVCMAP now;
  std::memcpy(now.r, rcmap, 256), std::memcpy(now.g, gcmap, 256), std::memcpy(now.b, bcmap, 256);
  std::memcpy(now.cellgroup, cellgroup, sizeof cellgroup);
  now.curgroup = curgroup, now.maxgroup = maxgroup, now.editColor = editColor;
  // Swaps the snapshot with the current map, so a second call redoes the first.
  bool regrouped = std::memcmp(now.cellgroup, prevcmap.cellgroup, sizeof cellgroup) != 0;
  std::memcpy(rcmap, prevcmap.r, 256), std::memcpy(gcmap, prevcmap.g, 256), std::memcpy(bcmap, prevcmap.b, 256);
  std::memcpy(cellgroup, prevcmap.cellgroup, sizeof cellgroup);
  curgroup = prevcmap.curgroup, maxgroup = prevcmap.maxgroup, editColor = std::clamp(prevcmap.editColor, 0, 255);
  prevcmap = now;
  mapChanged(regrouped);
}

void GamRevert()
{
  SavePrevCmap();
  bool regrouped = false;
  // Only a map that had groups counts as regrouped, since every group is cleared here.
  for (int i = 0; i < 256; i++) regrouped |= cellgroup[i] != 0;
  std::memcpy(rcmap, rorg, 256), std::memcpy(gcmap, gorg, 256), std::memcpy(bcmap, borg, 256);
  std::fill(cellgroup, cellgroup + 256, 0);
  curgroup = maxgroup = 0;
  mapChanged(regrouped);
}

void GamGrey()
{
  SavePrevCmap();
  // Each cell becomes its own grey; cells stay distinct and groups are kept.
  for (int i = 0; i < 256; i++) rcmap[i] = gcmap[i] = bcmap[i] = (unsigned char)MONO(rcmap[i], gcmap[i], bcmap[i]);
  mapChanged(false);
}

void GamRevVid()
{
  SavePrevCmap();
  for (int i = 0; i < 256; i++) {
    if (!hsvmode) {
      rcmap[i] = (unsigned char)(255 - rcmap[i]);
      gcmap[i] = (unsigned char)(255 - gcmap[i]);
      bcmap[i] = (unsigned char)(255 - bcmap[i]);
      continue;
    }
    double h, s, v;
    rgb2hsv(rcmap[i], gcmap[i], bcmap[i], &h, &s, &v);
    // In HSV mode only the value is inverted, floored at 0.05, so white becomes a near-black that
    // still carries the cell's hue.
    v = std::max(1.0 - v, 0.05);
    int r, g, b;
    hsv2rgb(h, s, v, &r, &g, &b);
    rcmap[i] = (unsigned char)r, gcmap[i] = (unsigned char)g, bcmap[i] = (unsigned char)b;
  }
  mapChanged(false);
}

void GamRandom()
{
  SavePrevCmap();
  // Indexed by group; group 0 and out-of-range groups give each cell its own colour.
  int first[256];  // by group: its first cell, -1 none yet
  std::fill(first, first + 256, -1);
  for (int i = 0; i < 256; i++) {
    int grp = cellgroup[i];
    // A later cell of a group copies the group's first colour, so groups stay one colour.
    if (grp > 0 && grp < 256 && first[grp] >= 0) {
      int f = first[grp];
      rcmap[i] = rcmap[f], gcmap[i] = gcmap[f], bcmap[i] = bcmap[f];
      continue;
    }
    if (grp > 0 && grp < 256) first[grp] = i;
    rcmap[i] = (unsigned char)(std::rand() & 0xff);
    gcmap[i] = (unsigned char)(std::rand() & 0xff);
    bcmap[i] = (unsigned char)(std::rand() & 0xff);
  }
  mapChanged(false);
}

void GamToggleHSV()
{
  // Only the dials change; the map and picture are untouched.
  hsvmode = !hsvmode;
  SetECvals();
  cmapChanged();
}

int GamRamp(int cell)
{
  // Ramps linearly between the edited cell and cell, in the editor map; returns 1 when the map
  // changed, 0 otherwise.
  int ec = editCell();
  if (cell < 0 || cell > 255 || cell == ec) return 0;
  int lo = std::min(cell, ec), hi = std::max(cell, ec), n = hi - lo;
  unsigned char r[256], g[256], b[256];
  std::memcpy(r, rcmap, 256), std::memcpy(g, gcmap, 256), std::memcpy(b, bcmap, 256);
  for (int k = 0; k <= n; k++) {
    int c = lo + k;
    // Reads the unchanged rcmap, so group copies into r below never shift later steps; integer
    // division truncates: cells 10 and 20 with red 0 and 100 give cell 15 red 50.
    int nr = rcmap[lo] + k * (rcmap[hi] - rcmap[lo]) / n;
    int ng = gcmap[lo] + k * (gcmap[hi] - gcmap[lo]) / n;
    int nb = bcmap[lo] + k * (bcmap[hi] - bcmap[lo]) / n;
    r[c] = (unsigned char)nr, g[c] = (unsigned char)ng, b[c] = (unsigned char)nb;
    // Every cell sharing a ramp cell's group takes its colour, even outside the range.
    if (cellgroup[c])
      for (int j = 0; j < 256; j++)
        if (cellgroup[j] == cellgroup[c]) r[j] = r[c], g[j] = g[c], b[j] = b[c];
  }
  // No change: no snapshot is taken, so GamColUndo still undoes the last real change.
  if (!std::memcmp(r, rcmap, 256) && !std::memcmp(g, gcmap, 256) && !std::memcmp(b, bcmap, 256)) return 0;
  SavePrevCmap();
  std::memcpy(rcmap, r, 256), std::memcpy(gcmap, g, 256), std::memcpy(bcmap, b, 256);
  mapChanged(false);
  return 1;
}

void NewCMap()
{
  // A new picture's map: the editor map starts from the displayed map, ungrouped, with the
  // snapshot equal to it.
  std::memcpy(rcmap, rMap, 256);
  std::memcpy(gcmap, gMap, 256);
  std::memcpy(bcmap, bMap, 256);
  std::fill(cellgroup, cellgroup + 256, 0);
  curgroup = maxgroup = 0;
  editColor = 0;
  SavePrevCmap();
  SetECvals();
  // autoReset loads the default and makes it the shown undo state.
  if (autoReset) {
    SetGamState(&defstate);
    pushState();
    controlsChanged();
  }
  cmapChanged();
}

// ---------------------------------------------------------------- settings text

std::string GamSettingsText(const char *prefix)
{
  // Lines in the form GamReadSettingLine reads back, one per hue mapping, then white mapping,
  // saturation and the four curves; prefix is the part before the key, such as "qz.default".
  std::string out;
  char line[GRAF_STRLEN + 128];
  for (int i = 0; i < NHMAPS; i++) {
    const HMAP &m = hmap[i];
    std::snprintf(line, sizeof line, "%s.huemap%d: %3d %3d %3s %3d %3d %3s\n", prefix, i + 1, m.src_st, m.src_en,
                  dirName(m.src_ccw), m.dst_st, m.dst_en, dirName(m.dst_ccw));
    out += line;
  }
  std::snprintf(line, sizeof line, "%s.whtmap:  %d %d %d\n", prefix, whtHue, whtSat, whtEnab);
  out += line;
  std::snprintf(line, sizeof line, "%s.satval:  %d\n", prefix, satval);
  out += line;
  const GRAF *gs[4] = {&intGraf, &rGraf, &gGraf, &bGraf};
  const char *names[4] = {"igraf", "rgraf", "ggraf", "bgraf"};
  for (int c = 0; c < 4; c++) {
    char key[64], text[GRAF_STRLEN];
    std::snprintf(key, sizeof key, "%s.%s", prefix, names[c]);
    Graf2Str(gs[c], text);
    std::snprintf(line, sizeof line, "%s: %s\n", key, text);
    out += line;
  }
  return out;
}

void GamCutRes()
{
  if (!theDisp) return;
  std::string text = GamSettingsText("qz.default");
  // XStoreBytes puts the text in cut buffer 0.
  XStoreBytes(theDisp, text.data(), (int)text.size());
}

namespace {
// Whitespace-separated words of a value, at most max of them (more is an
// error), each at most 15 characters.
bool words(const char *value, std::vector<std::string> &out, size_t max)
{
  out.clear();
  const char *p = value;
  while (*p) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) break;
    const char *s = p;
    while (*p && *p != ' ' && *p != '\t') p++;
    // Checking the count before adding refuses a word beyond max.
    if (out.size() == max || p - s > 15) return false;
    out.emplace_back(s, (size_t)(p - s));
  }
  // Fewer words than max are refused too.
  return out.size() == max;
}

bool toInt(const std::string &w, int lo, int hi, int *v)
{
  char *end;
  errno = 0;
  long x = std::strtol(w.c_str(), &end, 10);
  // The whole word must be decimal and within lo..hi: "12x" and "" are refused; errno catches
  // strtol's overflow.
  if (end == w.c_str() || *end || errno || x < INT_MIN || x > INT_MAX || x < lo || x > hi) return false;
  *v = (int)x;
  return true;
}

bool toDir(const std::string &w, int *ccw)
{
  // Case matters: "cw" is refused.
  if (w == "CW") *ccw = 0;
  else if (w == "CCW") *ccw = 1;
  else return false;
  return true;
}

std::string trim(const std::string &s)
{
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// X's boolean words; -1 for anything else.
int boolWord(const std::string &v)
{
  std::string w;
  // Case-insensitive: "On" and "TRUE" both read.
  for (char c : v) w += (char)std::tolower((unsigned char)c);
  if (w == "on" || w == "true" || w == "yes" || w == "1") return 1;
  if (w == "off" || w == "false" || w == "no" || w == "0") return 0;
  return -1;
}

// "autoApply" and the other flags: true when name is one of them.
int *flagByName(const std::string &name)
{
  if (name == "autoApply") return &autoApply;
  if (name == "dragApply") return &dragApply;
  // The resource name displayMods sets gamEnable.
  if (name == "displayMods") return &gamEnable;
  if (name == "autoReset") return &autoReset;
  return nullptr;
}

// One resource (its name after "qz."): 0 read, -1 refused and reported.
int readResource(const std::string &name, const std::string &value)
{
  int rc = -1;
  // Flags need a boolean word; other names must be "default.KEY" or "presetN.KEY" for N in 1..4.
  if (int *flag = flagByName(name)) {
    int b = boolWord(value);
    if (b >= 0) *flag = b, rc = 0;
  } else {
    size_t dot = name.find('.');
    std::string head = name.substr(0, dot);
    GAMSTATE *st = nullptr;
    if (head == "default") st = &defstate;
    else if (head.size() == 7 && head.compare(0, 6, "preset") == 0 && head[6] >= '1' && head[6] <= '4')
      st = &presets[head[6] - '1'];
    // A name with no dot, or a key GamParseSetting does not know (it returns 1), is refused as
    // well.
    if (st && dot != std::string::npos && GamParseSetting(st, name.c_str() + dot + 1, value.c_str()) == 0) rc = 0;
  }
  // Each refused resource is reported here once.
  if (rc) GamResourceError(name.c_str(), value.c_str());
  return rc;
}
}  // namespace

// Returns 0 when read, -1 for a bad value, 1 for an unknown key; st is written only when the whole
// value is good.
int GamParseSetting(GAMSTATE *st, const char *key, const char *value)
{
  std::string k = key;
  std::vector<std::string> w;
  if (k.size() == 7 && k.compare(0, 6, "huemap") == 0 && k[6] >= '1' && k[6] <= '6') {
    HMAP m;
    if (!words(value, w, 6) || !toInt(w[0], 0, 359, &m.src_st) || !toInt(w[1], 0, 359, &m.src_en) ||
        !toDir(w[2], &m.src_ccw) || !toInt(w[3], 0, 359, &m.dst_st) || !toInt(w[4], 0, 359, &m.dst_en) ||
        !toDir(w[5], &m.dst_ccw))
      return -1;
    // "huemap1" is mapping 0.
    st->hmap[k[6] - '1'] = m;
    return 0;
  }
  if (k == "whtmap") {
    int h, s, e;
    if (!words(value, w, 3) || !toInt(w[0], 0, 359, &h) || !toInt(w[1], 0, 100, &s) ||
        !toInt(w[2], INT_MIN, INT_MAX, &e))
      return -1;
    st->wht_hue = h, st->wht_sat = s, st->wht_enab = e != 0;
    return 0;
  }
  if (k == "satval") {
    int v;
    if (!words(value, w, 1) || !toInt(w[0], -100, 100, &v)) return -1;
    st->satval = v;
    return 0;
  }
  GRAF_STATE *gs = k == "igraf"   ? &st->istate
                   : k == "rgraf" ? &st->rstate
                   : k == "ggraf" ? &st->gstate
                   : k == "bgraf" ? &st->bstate
                                  : nullptr;
  if (!gs) return 1;
  return grafText(gs, value) ? 0 : -1;
}

namespace {
// A text from a file or the server as it may be shown: escaped, and cut
// after 60 bytes (a binary file is no line to echo whole).
std::string shownText(const std::string &s)
{
  constexpr size_t MAXSHOWN = 60;
  return s.size() <= MAXSHOWN ? qz_printable(s) : qz_printable(s.substr(0, MAXSHOWN)) + "...";
}
}  // namespace

void GamResourceError(const char *name, const char *value)
{
  std::fprintf(stderr, "%s: unable to parse resource 'qz.%s: %s'\n", cmd, shownText(name).c_str(),
               shownText(value).c_str());
}

int GamReadSettingLine(const char *line)
{
  std::string s = trim(line);
  if (s.empty() || s[0] == '!' || s[0] == '#') return 0;
  size_t colon = s.find(':');
  std::string name = trim(s.substr(0, colon));
  // Only the first colon splits: curve texts such as "L 4 : 0,0 : ..." keep theirs.
  std::string value = colon == std::string::npos ? std::string() : trim(s.substr(colon + 1));
  if (colon == std::string::npos || name.compare(0, 3, "qz.") != 0) {
    // No resource at all: shown as it is, not dressed up as one.
    std::fprintf(stderr, "%s: not a setting line (qz.NAME: VALUE): '%s'\n", cmd, shownText(s).c_str());
    return -1;
  }
  // "qz.preset2.satval: -20" reads as readResource("preset2.satval", "-20").
  return readResource(name.substr(3), value);
}

// No display means no text, so only the defaults are loaded.
void GamReadResources(Display *dpy) { GamReadResourceText(dpy ? XResourceManagerString(dpy) : nullptr); }

void GamReadResourceText(const char *rm)
{
  if (rm && *rm) {
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(rm);
    auto lookup = [&](const std::string &name) {
      // One ".Setting" per dot keeps the class as deep as the name: "default.satval" looks up
      // "qz.default.satval" with class "Qz.Setting.Value".
      std::string full = "qz." + name, cls = "Qz";
      for (size_t i = 0; i < name.size(); i++)
        if (name[i] == '.') cls += ".Setting";
      cls += ".Value";
      char *type = nullptr;
      XrmValue v{};
      if (!db || !XrmGetResource(db, full.c_str(), cls.c_str(), &type, &v) || !v.addr) return;
      // strnlen keeps the read within the value's size.
      readResource(name, trim(std::string(v.addr, strnlen(v.addr, v.size))));
    };
    for (const char *f : {"autoApply", "dragApply", "displayMods", "autoReset"}) lookup(f);
    static const char *const keys[] = {"huemap1", "huemap2", "huemap3", "huemap4", "huemap5", "huemap6",
                                       "whtmap",  "satval",  "igraf",   "rgraf",   "ggraf",   "bgraf"};
    for (const char *head : {"default", "preset1", "preset2", "preset3", "preset4"})
      for (const char *k : keys) lookup(std::string(head) + "." + k);
    if (db) XrmDestroyDatabase(db);
  }
  // Runs even without resource text: the controls take the default, the window is told and the
  // undo ring restarts at it; the picture is not touched here.
  SetGamState(&defstate);
  resetUndo();
}

void InitGam()
{
  // The controls' curves start as InitGraf makes them before any state is loaded.
  InitGraf(&intGraf);
  InitGraf(&rGraf);
  InitGraf(&gGraf);
  InitGraf(&bGraf);
  neutralState(&defstate);
  presetStates();
  gamEnable = 1, autoApply = 1, dragApply = 0, autoReset = 1;
  // loadState rather than SetGamState: at start-up there is no window to tell.
  loadState(&defstate);
  resetUndo();
}

namespace {
// ApplyEditColor's editor part (core/color.h's editCellHook).
void editCell(int cell)
{
  // The dials are applied to the edited cell first, so the colour copied to the group is the new
  // one.
  ApplyECctrls();
  Gammify1(cell);
  if (!curgroup) return;
  // Group members get both the editor colour and the displayed colour of cell.
  for (int i = 0; i < 256; i++)
    if (cellgroup[i] == curgroup) {
      rcmap[i] = rcmap[cell];
      gcmap[i] = gcmap[cell];
      bcmap[i] = bcmap[cell];
      rMap[i] = rMap[cell];
      gMap[i] = gMap[cell];
      bMap[i] = bMap[cell];
    }
}

// Every program with the editor has the neutral editor in place and its
// part of the pipeline reachable from the core before main runs.
[[maybe_unused]] const bool gamAtStart = (InitGam(), gammifyPic24Hook = GammifyPic24,
                                          editCellHook = editCell, true);
}  // namespace
