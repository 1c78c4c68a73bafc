// Colour allocation. Invariants: every pixel value this unit obtained for
// the picture is in freecols[0..nfcols) (once per successful request, so
// freeing them all gives every reference back), and every pixel of the cube
// is in stdfreecols[0..stdnfcols); a private map (LocalCmap) is freed whole
// instead. Entries that could not be had share the closest obtained colour.
#include "color.h"

#include <X11/Xutil.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../ui/misc.h"
#include "host.h"

// How many pixels freecols holds; AllocColors resets it to 0, and FreeColors resets it after
// giving the pixels back.
int nfcols;
// Every pixel obtained for the picture, one slot per successful request, so a pixel obtained twice
// appears twice and is freed twice.
unsigned long freecols[256];
// For each freecols slot, the colormap entry whose request obtained it; closestHeld and the r/w
// store loop read it.
unsigned char fc2pcol[256];
// In r/w mode, the entry whose cell entry c uses: c itself, its group's first entry in allocation
// order, or the closest held entry.
unsigned char rwpc2pc[256];
// 1 when the last allocation used read/write cells, else 0; ApplyEditColor edits a cell in place
// only when it is 1.
int rwthistime;

// Entries with the same nonzero group number share one r/w cell, owned by the group's first entry
// in colAllocOrder.
int cellgroup[256];
int curgroup;
int editColor;
int cmapInGam = 1;
// Called by ApplyEditColor with editColor before anything else.
unsigned char *(*gammifyPic24Hook)(const unsigned char *, int, int) = nullptr;
void (*editCellHook)(int) = nullptr;

// The 3-3-2 cube, filled at static initialisation by cubeFilled and again by MakeStdCmaps and
// MakeBrowCmap.
unsigned char stdr[256], stdg[256], stdb[256];
// Kind of cube now allocated (1, 2, 3 or 5, named by cubeName), or 0 for none.
int haveStdCmap;
// For each 3-3-2 index, the pixel of its representative cube colour; stdrdisp and its sibling
// arrays hold that colour.
unsigned long stdcols[256];
unsigned char stdrdisp[256], stdgdisp[256], stdbdisp[256];
int stdnfcols;
unsigned long stdfreecols[256];
char stdCmapSuccess[80];

unsigned char browR[256], browG[256], browB[256];
unsigned long browcols[256];
Colormap browCmap;
int browPerfect;

namespace {

// Above any dist2 of 8-bit colours (at most 3 × 255² = 195075), so any candidate beats it.
constexpr long NOTHING = 1000000;  // start of every nearest-colour search

inline long dist2(int r1, int g1, int b1, int r2, int g2, int b2)
{
  long dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
  return dr * dr + dg * dg + db * db;
}

// The 3-3-2 cube: index (R << 5) | (G << 2) | B.
void fill332(unsigned char *r, unsigned char *g, unsigned char *b)
{
  // Each field is scaled to 0..255: index 182 (R 5, G 5, B 2) gives 182, 182, 170, and 255 gives
  // white.
  for (int i = 0; i < 256; i++) {
    r[i] = (unsigned char)(((i >> 5) & 7) * 255 / 7);
    g[i] = (unsigned char)(((i >> 2) & 7) * 255 / 7);
    b[i] = (unsigned char)((i & 3) * 85);
  }
}

// The cube is wanted without a display too (3-3-2 dithering of a file).
const bool cubeFilled = (fill332(stdr, stdg, stdb), true);

// False with no display, because theVisual is then null.
bool visualIs(int cls) { return theVisual && theVisual->c_class == cls; }
bool computedPixels() { return visualIs(TrueColor) || visualIs(DirectColor); }
bool privateMapPossible() { return visualIs(PseudoColor) || visualIs(GrayScale); }

int highbit(unsigned long m)
{
  // Index of the highest set bit, or -1 for zero: 0xF800 gives 15 and 0xFF0000 gives 23.
  int h = -1;
  for (int i = 0; i < (int)(8 * sizeof m); i++)
    if (m & (1UL << i)) h = i;
  return h;
}

// The request for a desired 8-bit colour (grey when mono).
XColor request(int r, int g, int b)
{
  XColor c{};
  if (mono) r = g = b = MONO(r, g, b);
  // Widens 8 bits to X's 16 by a shift, so 255 becomes 0xFF00.
  c.red = (unsigned short)(r << 8);
  c.green = (unsigned short)(g << 8);
  c.blue = (unsigned short)(b << 8);
  c.flags = DoRed | DoGreen | DoBlue;
  return c;
}

// Asks for the entry's desired colour from rMap, gMap and bMap.
XColor entryRequest(int c) { return request(rMap[c], gMap[c], bMap[c]); }

// Records the colour the server actually granted (top 8 bits), which can differ from the one asked
// for.
void takeColor(int c, const XColor &got)
{
  cols[c] = got.pixel;
  rdisp[c] = (unsigned char)(got.red >> 8);
  gdisp[c] = (unsigned char)(got.green >> 8);
  bdisp[c] = (unsigned char)(got.blue >> 8);
}

// c reuses from's pixel without a new request, so freeing gives back nothing extra.
void shareColor(int c, int from)
{
  cols[c] = cols[from];
  rdisp[c] = rdisp[from];
  gdisp[c] = gdisp[from];
  bdisp[c] = bdisp[from];
}

// Linear scan used only to count distinct pixels.
bool held(unsigned long pixel)
{
  for (int i = 0; i < nfcols; i++)
    if (freecols[i] == pixel) return true;
  return false;
}

void hold(unsigned long pixel, int c)
{
  freecols[nfcols] = pixel;
  fc2pcol[nfcols] = (unsigned char)c;
  nfcols++;
}

// The obtained entry (from fc2pcol) closest to entry c's desired colour, or -1.
int closestHeld(int c, bool byDesired)
{
  // byDesired compares desired colours, which r/w cells will really show once stored; otherwise it
  // compares the displayed colours granted. The result is -1 only when nothing is held.
  long best = NOTHING;
  int bi = -1;
  for (int k = 0; k < nfcols; k++) {
    int e = fc2pcol[k];
    long d = byDesired ? dist2(rMap[c], gMap[c], bMap[c], rMap[e], gMap[e], bMap[e])
                       : dist2(rMap[c], gMap[c], bMap[c], rdisp[e], gdisp[e], bdisp[e]);
    if (d < best) {
      best = d;
      bi = e;
    }
  }
  return bi;
}

// Switches to a fresh private map: gives back what the shared map gave us,
// sets the map on the picture window and marks everything to be asked again.
bool installPrivateMap(Colormap &cmap, std::array<bool, 256> &failed, int &unique)
{
  Colormap cm = XCreateColormap(theDisp, vrootW, theVisual, AllocNone);
  if (!cm) return false;
  // The shared map's pixels are given back one request each, so that duplicates are each released.
  for (int k = 0; k < nfcols; k++) qzFreeColors(theDisp, theCmap, &freecols[k], 1, 0);
  LocalCmap = cm;
  // In root mode the picture window does not take the map.
  if (mainW && !useroot) {
    XSetWindowColormap(theDisp, mainW, LocalCmap);
    if (cmapInGam && gamW) XSetWindowColormap(theDisp, gamW, LocalCmap);
  }
  cmap = LocalCmap;
  // Every entry is asked for again in the new map; callers set i to -1 so their loop restarts at
  // entry 0.
  failed.fill(true);
  nfcols = unique = 0;
  if (DEBUG) std::fprintf(stderr, "%s: installed a private colormap\n", cmd);
  return true;
}

// Modes 1 and 2 answer the first failure with a private map, once.
bool failureGoesPrivate()
{
  // Once only, because a LocalCmap already present makes this false.
  return (colorMapMode == CM_PERFECT || colorMapMode == CM_OWNCMAP) && !LocalCmap && privateMapPossible();
}

bool allObtained(const std::array<bool, 256> &failed)
{
  // Only the first numcols entries count.
  for (int c = 0; c < numcols; c++)
    if (failed[(size_t)c]) return false;
  return true;
}

const char *cubeName(int kind)
{
  switch (kind) {
    case 1: return "2x2x2";
    case 2: return "4x4x4";
    case 3: return "4x8x4";
    case 5: return "8x8x4";
    default: return "no";
  }
}

void allocROColors()
{
  // Marks this allocation as read-only for ApplyEditColor.
  rwthistime = 0;
  std::array<bool, 256> failed;
  failed.fill(true);
  Colormap cmap = LocalCmap ? LocalCmap : theCmap;
  int unique = 0;

  // Pass 1: the entries in allocation order, exactly.
  for (int i = 0; i < numcols && unique < ncols; i++) {
    int c = colAllocOrder[i];
    XColor def = entryRequest(c);
    // Own-map mode moves to a private map before asking for anything. Once it is installed, cmap
    // differs from theCmap and this branch is no longer taken.
    if (colorMapMode == CM_OWNCMAP && cmap == theCmap && privateMapPossible()) {
      if (!LocalCmap && installPrivateMap(cmap, failed, unique)) i = -1;
      continue;
    }
    if (qzAllocColor(theDisp, cmap, &def)) {
      takeColor(c, def);
      failed[(size_t)c] = false;
      // hold is called even for a duplicate pixel, keeping one free per successful request.
      if (!held(def.pixel)) unique++;
      hold(def.pixel, c);
    } else if (failureGoesPrivate()) {
      if (installPrivateMap(cmap, failed, unique)) i = -1;
    }
  }

  if (allObtained(failed)) {
    if (unique == nfcols) SetISTR(8, "Got all %d colors.", numcols);
    else SetISTR(8, "Got all %d colors.  (%d unique)", numcols, unique);
    SetISTR(9, "%s", "");
    return;
  }
  SetISTR(8, "Got %d of %d colors.  (%d unique)", nfcols, numcols, unique);

  // Pass 2: the closest cells of the map, as they are.
  int close = 0;
  // Pass 2 runs only while the budget has room. It takes the existing cell whose colour is nearest
  // the wish and allocates that exact colour, which can share the cell.
  if (unique < ncols) {
    // Reads at most 256 cells, treating pixel values 0..n-1 as the cells.
    int n = ncells < 256 ? ncells : 256;
    std::array<XColor, 256> ctab{};
    for (int j = 0; j < n; j++) {
      ctab[(size_t)j].pixel = (unsigned long)j;
      ctab[(size_t)j].flags = DoRed | DoGreen | DoBlue;
    }
    if (n > 0) XQueryColors(theDisp, cmap, ctab.data(), n);
    for (int i = 0; i < numcols && unique < ncols; i++) {
      int c = colAllocOrder[i];
      if (!failed[(size_t)c]) continue;
      XColor want = entryRequest(c);
      long best = NOTHING;
      int bj = -1;
      for (int j = 0; j < n; j++) {
        long d = dist2(want.red >> 8, want.green >> 8, want.blue >> 8, ctab[(size_t)j].red >> 8,
                       ctab[(size_t)j].green >> 8, ctab[(size_t)j].blue >> 8);
        if (d < best) {
          best = d;
          bj = j;
        }
      }
      // Reached only when no cells were read (n is 0); with n > 0 some distance is below NOTHING.
      if (bj < 0) FatalError("This Can't Happen! (How reassuring.)");
      XColor def = ctab[(size_t)bj];
      if (qzAllocColor(theDisp, cmap, &def)) {
        takeColor(c, def);
        failed[(size_t)c] = false;
        hold(def.pixel, c);
        close++;
        unique++;
      }
    }
  }

  // Pass 3: share the closest colour obtained.
  for (int i = 0; i < numcols; i++) {
    int c = colAllocOrder[i];
    if (!failed[(size_t)c]) continue;
    // With nothing held at all, no entry has a colour to share.
    if (nfcols == 0) FatalError("Pass3: Failed to alloc ANY colors!\n");
    shareColor(c, closestHeld(c, false));
  }

  if (close) SetISTR(9, "Got %d 'close' color%s.", close, close > 1 ? "s" : "");
  else SetISTR(9, "%s", "");
}

void allocRWColors()
{
  // Marks the cells as writable for ApplyEditColor's in-place edit.
  rwthistime = 1;
  std::array<bool, 256> failed;
  failed.fill(true);
  Colormap cmap = LocalCmap ? LocalCmap : theCmap;
  int unique = 0;  // unused here; the private-map switch resets it

  // At most ncols cells are asked for; later entries stay failed and share below.
  for (int i = 0; i < numcols && i < ncols; i++) {
    int c = colAllocOrder[i];
    // A later member of a group copies the owner's pixel and failure state. It takes its own
    // desired colour for display.
    if (cellgroup[c]) {
      int j = 0;
      while (j < i && cellgroup[colAllocOrder[j]] != cellgroup[c]) j++;
      if (j < i) {
        int owner = colAllocOrder[j];
        rwpc2pc[c] = (unsigned char)owner;
        failed[(size_t)c] = failed[(size_t)owner];
        cols[c] = cols[owner];
        rdisp[c] = rMap[c];
        gdisp[c] = gMap[c];
        bdisp[c] = bMap[c];
        continue;
      }
    }
    // Same switch to a private map as in allocROColors; i = -1 restarts the loop.
    if (colorMapMode == CM_OWNCMAP && cmap == theCmap && privateMapPossible()) {
      if (!LocalCmap && installPrivateMap(cmap, failed, unique)) i = -1;
      continue;
    }
    unsigned long pixel;
    // One private cell with no planes; its colour is stored at the end of this function.
    if (XAllocColorCells(theDisp, cmap, False, nullptr, 0, &pixel, 1)) {
      cols[c] = pixel;
      failed[(size_t)c] = false;
      rwpc2pc[c] = (unsigned char)c;
      // The displayed colour is the desired one because the cell will be stored with exactly that
      // colour.
      rdisp[c] = rMap[c];
      gdisp[c] = gMap[c];
      bdisp[c] = bMap[c];
      hold(pixel, c);
    } else if (failureGoesPrivate()) {
      if (installPrivateMap(cmap, failed, unique)) i = -1;
    }
  }

  if (allObtained(failed)) {
    SetISTR(8, "Got all %d colors.", numcols);
    SetISTR(9, "%s", "");
  } else if (nfcols == 0 && !LocalCmap) {
    std::string old = GetISTR(1);
    if (old.empty()) SetISTR(1, "%s", "No r/w cells available.  Using r/o color.");
    else SetISTR(1, "%s  %s", old.c_str(), "No r/w cells available.  Using r/o color.");
    allocROColors();
    return;
  } else {
    SetISTR(8, "Got %d of %d colors.", nfcols, numcols);
    SetISTR(9, "%s", "");
    // Failed entries point at the held entry with the nearest desired colour, since that is what
    // its cell will show.
    for (int i = 0; i < numcols; i++) {
      int c = colAllocOrder[i];
      if (!failed[(size_t)c]) continue;
      int e = closestHeld(c, true);
      // Reached only when nothing is held, which here means a private map in which no cell could
      // be had.
      if (e < 0) FatalError("This Can't Happen! (How reassuring.)");
      rwpc2pc[c] = (unsigned char)e;
      shareColor(c, e);
    }
  }

  // Writes each held cell with its owner entry's desired colour; grouped and sharing entries show
  // it through the same pixel.
  for (int k = 0; k < nfcols; k++) {
    int c = fc2pcol[k];
    XColor def = entryRequest(c);
    def.pixel = freecols[k];
    XStoreColor(theDisp, cmap, &def);
  }
}

}  // namespace

// ---------------------------------------------------------------- ordering

void SortColormap(const unsigned char *pic8, int w, int h, int *ncolsUsed, unsigned char *r,
                  unsigned char *g, unsigned char *b, unsigned char *order, unsigned char *trans)
{
  // Usage count per index over all w × h pixels.
  std::array<long, 256> hist{};
  size_t npix = (size_t)w * (size_t)h;
  for (size_t i = 0; i < npix; i++) hist[pic8[i]]++;

  // Identity order and an all-zero trans, kept as they are when the picture has no pixels.
  for (int i = 0; i < 256; i++) {
    order[i] = (unsigned char)i;
    trans[i] = 0;
  }

  if (DEBUG > 1) {
    std::fprintf(stderr, "%s: Desired colormap\n", cmd);
    for (int i = 0; i < 256; i++)
      if (hist[(size_t)i]) std::fprintf(stderr, "(%3d  %02x,%02x,%02x %d)\n", i, r[i], g[i], b[i], (int)hist[(size_t)i]);
    std::fprintf(stderr, "\n\n");
  }

  // Compact the used entries, in increasing index order.
  struct Entry {
    int r, g, b;
    long count, mindist;
  };
  std::array<Entry, 256> e{};
  int n = 0;
  // Moves used entries down to 0..n-1 in place. This is sound because the write index never passes
  // the read index: with entries 3 and 7 used, trans[3] = 0, trans[7] = 1, and r[1] takes r[7].
  for (int i = 0; i < 256; i++) {
    if (!hist[(size_t)i]) continue;
    trans[i] = (unsigned char)n;
    r[n] = r[i];
    g[n] = g[i];
    b[n] = b[i];
    e[(size_t)n] = {r[n], g[n], b[n], hist[(size_t)i], NOTHING};
    n++;
  }
  *ncolsUsed = n;

  if (DEBUG > 1) {
    std::fprintf(stderr, "%s: result of sorting colormap\n", cmd);
    for (int i = 0; i < n; i++) std::fprintf(stderr, "(%3d  %02x,%02x,%02x)     ", i, r[i], g[i], b[i]);
    std::fprintf(stderr, "\n\n");
  }
  // An empty picture returns with ncolsUsed 0 and the identity order.
  if (n == 0) return;

  // The most used entry first, then alternately the farthest from all those
  // chosen and (from step 10 on) the most used.
  auto pick = [&](bool byCount) {
    long best = -1;
    int bi = -1;
    for (int j = 0; j < n; j++) {
      const Entry &x = e[(size_t)j];
      if (x.count == 0) continue;
      long v = byCount ? x.count : x.mindist;
      if (v > best) {
        best = v;
        bi = j;
      }
    }
    return bi;
  };
  // Indices in order refer to the compacted table.
  int chosen = pick(true);
  order[0] = (unsigned char)chosen;
  e[(size_t)chosen].count = 0;
  // Each step first lowers every unchosen entry's mindist by its distance to the entry just
  // chosen.
  for (int l = 1; l < n; l++) {
    const Entry &last = e[(size_t)chosen];
    for (int j = 0; j < n; j++) {
      Entry &x = e[(size_t)j];
      if (x.count == 0) continue;
      long d = dist2(x.r, x.g, x.b, last.r, last.g, last.b);
      if (d < x.mindist) x.mindist = d;
    }
    // Steps 1–9 choose by distance. From step 10, odd steps choose by distance and even ones by
    // count, so order[10] is the most used of those left.
    chosen = pick(!((l & 1) || l < 10));
    order[l] = (unsigned char)chosen;
    e[(size_t)chosen].count = 0;
  }

  if (DEBUG > 1) {
    std::fprintf(stderr, "%s: allocation order table\n", cmd);
    for (int i = 0; i < n; i++) std::fprintf(stderr, "order[%d] = -> %d\n", i, order[i]);
  }
}

void ColorCompress8(const unsigned char *trans)
{
  // Only 8-bit pictures have indices to rewrite.
  if (picType != PIC8) return;
  auto rewrite = [&](unsigned char *p, int w, int h) {
    size_t n = (size_t)w * (size_t)h;
    for (size_t i = 0; i < n; i++) p[i] = trans[p[i]];
  };
  // An alias of a buffer already rewritten is skipped, so no pixel goes through trans twice.
  if (pic) rewrite(pic, pWIDE, pHIGH);
  if (cpic && cpic != pic) rewrite(cpic, cWIDE, cHIGH);
  if (epic && epic != cpic) rewrite(epic, eWIDE, eHIGH);
}

// Orders n colours for allocation: the brightest first, then each time the colour farthest from
// all chosen ones, so a shortage falls on near-duplicates.
void diverseOrder(const unsigned char *r, const unsigned char *g, const unsigned char *b, int n,
                  unsigned char *order)
{
  if (n <= 0) return;
  std::array<long, 256> mindist;
  mindist.fill(NOTHING);
  long best = -1;
  int last = 0;
  for (int i = 0; i < n; i++) {
    // Brightness as squared length; in a cube, white (255, 255, 255) comes first.
    long v = (long)r[i] * r[i] + (long)g[i] * g[i] + (long)b[i] * b[i];
    if (v > best) {
      best = v;
      last = i;
    }
  }
  order[0] = (unsigned char)last;
  for (int l = 1; l < n; l++) {
    best = 0;
    int bi = 0;
    for (int i = 0; i < n; i++) {
      long d = dist2(r[i], g[i], b[i], r[last], g[last], b[last]);
      // A chosen colour gets mindist 0 at the next step and is no longer picked while any positive
      // distance remains.
      if (d < mindist[(size_t)i]) mindist[(size_t)i] = d;
      if (mindist[(size_t)i] > best) {
        best = mindist[(size_t)i];
        bi = i;
      }
    }
    last = bi;
    order[l] = (unsigned char)last;
  }
}

// ---------------------------------------------------------------- pixels

int qzAllocColor(Display *dpy, Colormap cmap, XColor *def)
{
  // Visuals with a colormap ask the server; TrueColor and DirectColor pixels are computed here and
  // never allocated.
  if (!computedPixels()) return XAllocColor(dpy, cmap, def);

  unsigned long c[3] = {def->red, def->green, def->blue};
  if (visualIs(DirectColor)) {
    int entries = theVisual->map_entries < 256 ? theVisual->map_entries : 256;
    // The shift keeps as many top bits as the map has entries: 256 entries give s = 8, so v >> 8
    // is the 8-bit value.
    int s = 15 - highbit((unsigned long)(entries - 1));
    for (auto &v : c) v = (unsigned long)directConv[(v >> s) & 0xFF] << s;
  }
  const unsigned long mask[3] = {theVisual->red_mask, theVisual->green_mask, theVisual->blue_mask};
  unsigned long pixel = 0, exact[3];
  // Lines up bit 15 of the 16-bit value with the mask's high bit. For green mask 0x07E0 (h = 10),
  // 0xFF00 >> 5 is 0x7F8, masked to 0x7E0, and exact shifts back to 0xFC00.
  for (int k = 0; k < 3; k++) {
    int h = highbit(mask[k]);
    unsigned long part = h <= 15 ? mask[k] & (c[k] >> (15 - h)) : mask[k] & (c[k] << (h - 15));
    pixel |= part;
    exact[k] = h <= 15 ? part << (15 - h) : part >> (h - 15);
  }
  if (DEBUG > 1) {
    std::fprintf(stderr, "qzAlloc: col=%04lx,%04lx,%04lx -> exact=%04x,%04x,%04x\n",
                 (unsigned long)def->red, (unsigned long)def->green, (unsigned long)def->blue,
                 (unsigned)(exact[0] & 0xFFFF), (unsigned)(exact[1] & 0xFFFF), (unsigned)(exact[2] & 0xFFFF));
    std::fprintf(stderr, "         mask=%04lx,%04lx,%04lx  pix=%08lx\n", mask[0], mask[1], mask[2], pixel);
  }
  // def is given the colour the pixel really shows; a computed request always succeeds.
  def->pixel = pixel;
  def->red = (unsigned short)exact[0];
  def->green = (unsigned short)exact[1];
  def->blue = (unsigned short)exact[2];
  return 1;
}

void qzFreeColors(Display *dpy, Colormap cmap, unsigned long *pixels, int npixels, unsigned long planes)
{
  // Computed pixels were never allocated, so there is nothing to free.
  if (computedPixels() || npixels <= 0) return;
  XFreeColors(dpy, cmap, pixels, npixels, planes);
}

// ---------------------------------------------------------------- policies

void AllocColors()
{
  // Assumes the previous pixels were already given back, as ApplyEditColor and ChangeCmapMode do
  // through FreeColors first.
  nfcols = 0;
  // No colours allowed: every entry gets the black or the white pixel.
  if (ncols == 0) {
    unsigned long black = 0, white = 0;
    if (theDisp) {
      // Computed where the visual computes pixels (the map may be our own).
      black = BlackPixel(theDisp, theScreen), white = WhitePixel(theDisp, theScreen);
      if (computedPixels()) {
        XColor k = request(0, 0, 0), w = request(255, 255, 255);
        qzAllocColor(theDisp, theCmap, &k);
        qzAllocColor(theDisp, theCmap, &w);
        black = k.pixel, white = w.pixel;
      }
    }
    for (int i = 0; i < 256; i++) {
      rdisp[i] = rMap[i];
      gdisp[i] = gMap[i];
      bdisp[i] = bMap[i];
      // A sum below 384 is black: (128, 128, 127) sums to 383 and is black, (128, 128, 128) to 384
      // and is white.
      if (theDisp) cols[i] = rMap[i] + gMap[i] + bMap[i] < 384 ? black : white;
    }
    SetISTR(8, "%s", "Dithering with 'black' & 'white'.");
    SetISTR(9, "%s", "");
    rwthistime = 0;
  } else if (colorMapMode == CM_STDCMAP) {
    if (!haveStdCmap) MakeStdCmaps();
    ShowStdCmapInfo();
    for (int i = 0; i < numcols; i++) {
      // The 3-3-2 index from the top bits: (200, 100, 50) gives 0xC0 | 12 | 0 = 204, that is R 6,
      // G 3, B 0.
      int k = (rMap[i] & 0xE0) | ((gMap[i] >> 3) & 0x1C) | (bMap[i] >> 6);
      cols[i] = stdcols[k];
      rdisp[i] = stdrdisp[k];
      gdisp[i] = stdgdisp[k];
      bdisp[i] = stdbdisp[k];
    }
    rwthistime = 0;
  } else if (allocMode == 1 && privateMapPossible()) {
    // Read/write cells exist only in the maps of writable visuals.
    allocRWColors();
  } else {
    allocROColors();
  }
  // The colour editor's grid shows the new cells.
  StateChanged(SC_GAM, GAM_CMAP);
}

void ShowStdCmapInfo()
{
  // A 24-bit picture on a computed visual uses the visual directly, not a cube.
  if (picType == PIC24 && computedPixels()) {
    SetISTR(8, "Using %s visual.", visualIs(TrueColor) ? "TrueColor" : "DirectColor");
    SetISTR(9, "%s", "");
    return;
  }
  SetISTR(8, "Using %s colormap.", cubeName(haveStdCmap));
  if (ncols < 1) SetISTR(9, "%s", "Dithering with 'black' & 'white'.");
  else SetISTR(9, "%s", stdCmapSuccess);
}

void FreeColors()
{
  // A private map is detached from the windows and freed whole, taking all its cells with it.
  if (LocalCmap) {
    XSetWindowAttributes xswa{};
    xswa.colormap = None;
    if (mainW) XChangeWindowAttributes(theDisp, mainW, CWColormap, &xswa);
    if (cmapInGam && gamW) XChangeWindowAttributes(theDisp, gamW, CWColormap, &xswa);
    XFreeColormap(theDisp, LocalCmap);
    LocalCmap = 0;
    nfcols = 0;
    return;
  }
  // One request per pixel on the shared map, so duplicates are each freed.
  for (int i = 0; i < nfcols; i++) qzFreeColors(theDisp, theCmap, &freecols[i], 1, 0);
  nfcols = 0;
  if (theDisp) XFlush(theDisp);
}

void ApplyEditColor(int regroup)
{
  if (editCellHook) editCellHook(editColor);

  // In-place edit is possible only for cells allocated writable by the last allocation, and when
  // no regrouping was asked for.
  if (!regroup && allocMode == 1 && rwthistime == 1) {
    // Counts entries using the edited entry's cell, minus the other members of the current group.
    // If one remains, the cell is the edited entry's alone; for example, a cell used by the entry
    // and one group member gives 2 − 1 = 1.
    int owner = rwpc2pc[editColor], sharers = 0;
    for (int i = 0; i < numcols; i++)
      if (rwpc2pc[i] == owner) sharers++;
    if (curgroup)
      for (int i = 0; i < numcols; i++)
        if (i != editColor && cellgroup[i] == curgroup) sharers--;
    if (sharers == 1) {
      XColor def = entryRequest(editColor);
      def.pixel = cols[editColor];
      // Rewriting the cell recolours the screen at once; every entry on that cell is shown with
      // the new colour.
      XStoreColor(theDisp, LocalCmap ? LocalCmap : theCmap, &def);
      for (int i = 0; i < numcols; i++)
        if (rwpc2pc[i] == owner) {
          rdisp[i] = rMap[editColor];
          gdisp[i] = gMap[editColor];
          bdisp[i] = bMap[editColor];
        }
      return;
    }
  }

  // Otherwise everything is given back and asked for again.
  FreeColors();
  // The edited entry is asked for first this time.
  for (int i = 1; i < numcols; i++)
    if (colAllocOrder[i] == editColor) {
      // Shifts the first i entries down one: order [4, 9, 2, 7] with editColor 2 becomes [2, 4, 9,
      // 7].
      std::memmove(colAllocOrder + 1, colAllocOrder, (size_t)i);
      colAllocOrder[0] = (unsigned char)editColor;
      break;
    }
  AllocColors();
  DrawEpic();
  SetCursors(-1);
}

// ---------------------------------------------------------------- cubes

int MakeStdCmaps()
{
  fill332(stdr, stdg, stdb);
  // Computed visuals default to the full 8x8x4 cube, std-colormap mode to 4x8x4, others to 4x4x4.
  // A colour limit lowers it: for example, ncols 100 gives 4x4x4 and ncols 200 on a computed
  // visual gives 4x8x4.
  int desired = computedPixels() ? 5 : colorMapMode == CM_STDCMAP ? 3 : 2;
  if (ncols > 0) {
    if (ncols <= 63) desired = 1;
    else if (ncols <= 127) desired = 2;
    else if (ncols <= 255 && desired == 5) desired = 3;
  }
  if (DEBUG) std::fprintf(stderr, "MakeStdCmaps: have=%d, des=%d, ncols=%d\n", haveStdCmap, desired, ncols);
  // The same kind already allocated is kept, and 0 is returned so callers do not rebuild icons.
  if (haveStdCmap && haveStdCmap == desired) return 0;

  // The old cube's pixels are freed before the new one is asked for.
  freeStdCmaps();
  std::memset(stdcols, 0, sizeof stdcols);
  std::memset(stdfreecols, 0, sizeof stdfreecols);

  // The cube's colours, by kind.
  std::array<unsigned char, 256> cr{}, cg{}, cb{};
  int n = 0;
  switch (desired) {
    case 1:
      // Kind 1 has the eight corners, each channel 0 or 255.
      for (int i = 0; i < 8; i++) {
        cr[(size_t)i] = (unsigned char)((i >> 2) * 255);
        cg[(size_t)i] = (unsigned char)(((i >> 1) & 1) * 255);
        cb[(size_t)i] = (unsigned char)((i & 1) * 255);
      }
      n = 8;
      break;
    case 2:
      for (int i = 0; i < 64; i++) {
        // Kind 2 has four levels per channel: 0, 85, 170 and 255.
        cr[(size_t)i] = (unsigned char)((i >> 4) * 255 / 3);
        cg[(size_t)i] = (unsigned char)(((i >> 2) & 3) * 255 / 3);
        cb[(size_t)i] = (unsigned char)((i & 3) * 255 / 3);
      }
      n = 64;
      break;
    case 3:
      for (int i = 0; i < 128; i++) {
        // Kind 3 has four levels of red, eight of green and four of blue.
        cr[(size_t)i] = (unsigned char)((i >> 5) * 255 / 3);
        cg[(size_t)i] = (unsigned char)(((i >> 2) & 7) * 255 / 7);
        cb[(size_t)i] = (unsigned char)((i & 3) * 85);
      }
      n = 128;
      break;
    default:
      for (int i = 0; i < 256; i++) {
        cr[(size_t)i] = stdr[i];
        cg[(size_t)i] = stdg[i];
        cb[(size_t)i] = stdb[i];
      }
      n = 256;
      break;
  }
  if (DEBUG > 1) std::fprintf(stderr, "MakeStdCmaps:  ncols=%d  maplen=%d\n", ncols, n);

  // Which cube colour stands in for each one; a failed colour points at its nearest granted one.
  std::array<int, 256> rep;  // each colour's representative
  std::array<unsigned long, 256> pix{};
  std::array<bool, 256> failed;
  failed.fill(false);
  for (int i = 0; i < n; i++) rep[(size_t)i] = i;
  std::array<unsigned char, 256> order{};
  // Brightest first, then far apart, so that a shortage falls on colours close to ones already
  // had.
  diverseOrder(cr.data(), cg.data(), cb.data(), n, order.data());

  int distinct = 0, close = 0;
  bool nasty = false;
  // With ncols 0 nothing is allocated: every pixel stays 0 and 0 is returned.
  if (ncols) {
    bool anyFailed = false;
    for (int l = 0; l < n; l++) {
      int i = order[(size_t)l];
      XColor def = request(cr[(size_t)i], cg[(size_t)i], cb[(size_t)i]);
      if (qzAllocColor(theDisp, theCmap, &def)) {
        bool seen = false;
        for (int k = 0; k < stdnfcols; k++) seen = seen || stdfreecols[k] == def.pixel;
        if (!seen) distinct++;
        // Every success is kept, duplicates too, so that freeStdCmaps frees each request.
        stdfreecols[stdnfcols++] = def.pixel;
        pix[(size_t)i] = def.pixel;
      } else {
        failed[(size_t)i] = anyFailed = true;
      }
    }
    // Failed colours try the nearest existing cell of the shared map, as in pass 2 of
    // allocROColors; these count as close, not distinct.
    if (anyFailed) {
      int nc = ncells < 256 ? ncells : 256;
      std::array<XColor, 256> ctab{};
      for (int j = 0; j < nc; j++) {
        ctab[(size_t)j].pixel = (unsigned long)j;
        ctab[(size_t)j].flags = DoRed | DoGreen | DoBlue;
      }
      if (nc > 0) XQueryColors(theDisp, theCmap, ctab.data(), nc);
      for (int i = 0; i < n; i++) {
        if (!failed[(size_t)i]) continue;
        long best = NOTHING;
        int bj = -1;
        for (int j = 0; j < nc; j++) {
          long d = dist2(cr[(size_t)i], cg[(size_t)i], cb[(size_t)i], ctab[(size_t)j].red >> 8,
                         ctab[(size_t)j].green >> 8, ctab[(size_t)j].blue >> 8);
          if (d < best) {
            best = d;
            bj = j;
          }
        }
        // Only when no cells could be read.
        if (bj < 0) {
          nasty = true;
          continue;
        }
        XColor def = ctab[(size_t)bj];
        if (qzAllocColor(theDisp, theCmap, &def)) {
          stdfreecols[stdnfcols++] = def.pixel;
          pix[(size_t)i] = def.pixel;
          failed[(size_t)i] = false;
          close++;
        }
      }
      // Still failed: share the nearest cube colour that was obtained.
      for (int i = 0; i < n; i++) {
        if (!failed[(size_t)i]) continue;
        long best = NOTHING;
        int bj = -1;
        for (int j = 0; j < n; j++) {
          if (failed[(size_t)j]) continue;
          long d = dist2(cr[(size_t)i], cg[(size_t)i], cb[(size_t)i], cr[(size_t)j], cg[(size_t)j],
                         cb[(size_t)j]);
          if (d < best) {
            best = d;
            bj = j;
          }
        }
        if (bj < 0) nasty = true;
        else rep[(size_t)i] = bj;
      }
    }
  }

  // Maps each 3-3-2 index onto this cube kind. Index 204 (R 6, G 3, B 0) becomes 52 in kind 2,
  // which is (255, 85, 0), and 4 in kind 1, which is red.
  for (int idx = 0; idx < 256; idx++) {
    int R = idx >> 5, G = (idx >> 2) & 7, B = idx & 3, i;
    switch (desired) {
      case 1: i = (R >> 2) * 4 + (G >> 2) * 2 + (B >> 1); break;
      case 2: i = (R >> 1) * 16 + (G >> 1) * 4 + B; break;
      case 3: i = (R >> 1) * 32 + G * 4 + B; break;
      default: i = idx; break;
    }
    int rp = rep[(size_t)i];
    stdcols[idx] = pix[(size_t)rp];
    stdrdisp[idx] = cr[(size_t)rp];
    stdgdisp[idx] = cg[(size_t)rp];
    stdbdisp[idx] = cb[(size_t)rp];
  }
  // Without a perfect browser palette the browser uses this cube.
  if (!browPerfect) {
    std::memcpy(browR, stdr, 256);
    std::memcpy(browG, stdg, 256);
    std::memcpy(browB, stdb, 256);
    std::memcpy(browcols, stdcols, sizeof browcols);
  }
  // Recorded only after the tables are complete, so the check at the top sees a finished cube.
  haveStdCmap = desired;

  if (distinct == n) std::snprintf(stdCmapSuccess, sizeof stdCmapSuccess, "Got all %d colors.", n);
  else if (!close)
    std::snprintf(stdCmapSuccess, sizeof stdCmapSuccess, "Got %d out of %d colors.", distinct, n);
  else
    std::snprintf(stdCmapSuccess, sizeof stdCmapSuccess, "Got %d out of %d colors.  (%d close color%s)",
                  distinct, n, close, close >= 2 ? "s" : "");

  if (DEBUG > 1) {
    for (int i = 0; i < 256; i++)
      std::fprintf(stderr, "std %3d: %02x,%02x,%02x  pix=%lx\n", i, stdrdisp[i], stdgdisp[i], stdbdisp[i],
                   stdcols[i]);
  }
  if (nasty) FatalError("something nasty happened in makeStdCmap()\n");
  // 1 when a cube was allocated, 0 when colours are off.
  return ncols ? 1 : 0;
}

void freeStdCmaps()
{
  // One request per pixel: a pixel obtained twice is in the list twice, and
  // a server stops freeing a list at the first pixel it no longer holds.
  for (int i = 0; theDisp && i < stdnfcols; i++) qzFreeColors(theDisp, theCmap, &stdfreecols[i], 1, 0);
  // The frees are sent at once.
  if (theDisp && stdnfcols) XFlush(theDisp);
  // Resetting haveStdCmap makes the next MakeStdCmaps build again.
  stdnfcols = 0;
  haveStdCmap = 0;
}

void MakeBrowCmap()
{
  // A perfect browser palette needs colours, a writable visual and browPerfect; otherwise the
  // shared cube is used.
  if (!(ncols && privateMapPossible() && browPerfect)) {
    browPerfect = 0;
    MakeStdCmaps();
    return;
  }
  fill332(browR, browG, browB);  // its blue B*255/3 is B*85
  std::array<unsigned char, 256> order{};
  diverseOrder(browR, browG, browB, 256, order.data());

  // A palette made earlier is freed before the new one.
  if (browCmap) XFreeColormap(theDisp, browCmap);  // a palette made before
  browCmap = XCreateColormap(theDisp, rootW, theVisual, AllocNone);
  if (!browCmap) {
    std::fprintf(stderr, "Couldn't create private colormap for browser!\n");
    browPerfect = 0;
    MakeStdCmaps();
    return;
  }
  std::array<bool, 256> ok{};
  std::array<unsigned long, 256> pix{};
  bool any = false;
  for (int l = 0; l < 256; l++) {
    int i = order[(size_t)l];
    XColor def = request(browR[i], browG[i], browB[i]);
    // The visual here is PseudoColor or GrayScale, so the server allocates from the fresh map
    // directly.
    if (XAllocColor(theDisp, browCmap, &def)) {
      ok[(size_t)i] = any = true;
      pix[(size_t)i] = def.pixel;
      if (DEBUG > 1)
        std::fprintf(stderr, "makebrowcmap: Phase 1: Alloc %x,%x,%x succeeded!\n", browR[i], browG[i], browB[i]);
    }
  }
  // A new private map that grants nothing leaves no colour to fall back on.
  if (!any) FatalError("something nasty happened in makeStdCmap()\n");
  // Each colour not granted uses the pixel of the nearest granted one.
  for (int i = 0; i < 256; i++) {
    int rp = i;
    if (!ok[(size_t)i]) {
      long best = NOTHING;
      for (int j = 0; j < 256; j++) {
        if (!ok[(size_t)j]) continue;
        long d = dist2(browR[i], browG[i], browB[i], browR[j], browG[j], browB[j]);
        if (d < best) {
          best = d;
          rp = j;
        }
      }
      if (DEBUG > 1)
        std::fprintf(stderr, "makebrowcmap: closest to %x,%x,%x = %x,%x,%x\n", browR[i], browG[i], browB[i],
                     browR[rp], browG[rp], browB[rp]);
    }
    browcols[i] = pix[(size_t)rp];
  }
}

// Writable cells need a writable visual and are not used in std-colormap mode.
int RWColorsPossible() { return privateMapPossible() && colorMapMode != CM_STDCMAP; }

void ChangeCmapMode(int mode, int redraw, int freeFirst)
{
  // The current colours are given back first unless freeFirst is set and noFreeCols holds.
  if (pic && (!freeFirst || !noFreeCols)) FreeColors();
  // The root window cannot take a private map, so those modes fall back to normal.
  if (useroot && (mode == CM_PERFECT || mode == CM_OWNCMAP)) mode = CM_NORMAL;
  int oldmode = colorMapMode;
  colorMapMode = mode;

  // Browser icons made with the cube must be made again when the cube changes.
  bool iconsNeedCube = BrowseWindowsUp() && !browPerfect && privateMapPossible();
  if (mode == CM_STDCMAP) {
    // Icons are rebuilt only when a new cube was allocated (MakeStdCmaps returned 1).
    if (MakeStdCmaps() && iconsNeedCube) RegenBrowseIcons();
  } else if (mode == CM_NORMAL) {
    bool browserCube = BrowseMayUseCube() && !browPerfect;
    // The cube kind normal mode builds on a colormap visual: 2x2x2 for 1–63 colours, else 4x4x4.
    int need = ncols >= 1 && ncols <= 63 ? 1 : 2;
    // A fitting cube the browser still uses is kept; otherwise it is freed and rebuilt only if the
    // browser uses it.
    if (!(browserCube && haveStdCmap == need)) {
      freeStdCmaps();
      if (browserCube && MakeStdCmaps() && iconsNeedCube) RegenBrowseIcons();
    }
  }

  // Reports the new mode and whether writable cells are possible.
  StateChanged(SC_CMAPMODE, mode, RWColorsPossible());

  if (pic) {
    AllocColors();
    // Entering std-colormap mode from raw display switches to dithered; leaving it from a non-raw
    // display switches back to raw; otherwise the picture is redrawn if asked.
    if (mode == CM_STDCMAP && oldmode != CM_STDCMAP && epicMode == EM_RAW) {
      StateChanged(SC_DISPMODE, EM_DITH);
    } else if (oldmode == CM_STDCMAP && mode != CM_STDCMAP && epicMode != EM_RAW) {
      StateChanged(SC_DISPMODE, EM_RAW);
    } else {
      if (redraw) DrawEpic();
      SetCursors(-1);
    }
  }
}
