// Display image without a display: the chain's geometry against netpbm's
// pamflip and pamcut, the display-size rules, autocrop (with the mended
// 24-bit rule), and the packing of X images of every depth in every byte
// and bit order (read back with Xlib's own XGetPixel, and through a server's
// pixmaps when there is a display).
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <cstdlib>
#include <cstring>

#include "app/mainunit.h"
#include "core/host.h"
#include "ops/gam.h"
#include "testutil.h"

namespace {
using namespace qztest;

const std::string kGrad = "pnm/grad50x37.p6.ppm";

// The current picture (8-bit expanded through rMap) as RGB.
RGB current(const unsigned char *p, int w, int h)
{
  // The descriptor wraps the caller's buffer without copying it, and takes its type from the
  // global picType, so the buffer must be laid out for the current picture's type; the maps are
  // copied from rMap, gMap and bMap as they stand at the call.
  PICDESC pd;
  InitPicDesc(&pd);
  pd.pic = const_cast<unsigned char *>(p), pd.w = w, pd.h = h, pd.type = picType;
  std::memcpy(pd.r, rMap, 256), std::memcpy(pd.g, gMap, 256), std::memcpy(pd.b, bMap, 256);
  return expand(pd);
}

RGB peer(const std::string &cmd)
{
  // The peer tool's output goes through ppmtoppm so that any PNM it writes reaches readP6 as P6;
  // its error output is discarded.
  std::string out = run(cmd + " | ppmtoppm 2>/dev/null");
  return readP6(std::vector<unsigned char>(out.begin(), out.end()));
}

void load(const std::string &rel)
{
  PICDESC pd;
  // An ASSERT in a helper returns only from the helper, so the calling test carries on after a
  // failed load.
  ASSERT_TRUE(LoadAnyFile(fixture(rel).c_str(), &pd)) << GetISTR(1);
  InstallLoadedPic(&pd);
  // The display size starts equal to the picture. Zero maxima mean no screen-size limit, as the
  // size-arithmetic test's "without any" case relies on.
  eWIDE = pWIDE, eHIGH = pHIGH;
  maxWIDE = maxHIGH = 0;
  InstallNewPic();
}

void installPic24(int w, int h, const std::vector<unsigned char> &px)
{
  PICDESC pd;
  InitPicDesc(&pd);
  // The pixels are copied into fresh malloc memory before InstallLoadedPic is called. The tests
  // never free that memory themselves; they call KillOldPics.
  pd.pic = static_cast<unsigned char *>(std::malloc(px.size()));
  std::memcpy(pd.pic, px.data(), px.size());
  pd.w = w, pd.h = h, pd.type = PIC24;
  InstallLoadedPic(&pd);
  eWIDE = w, eHIGH = h;
  InstallNewPic();
}

struct Geometry : ::testing::TestWithParam<const char *> {
  // TearDown frees the pictures even when an ASSERT ends the test early.
  void TearDown() override { KillOldPics(); }
};

TEST_P(Geometry, RotationsAndFlipsMatchPamflip)
{
  // Each test runs once for every file listed where the suite is instantiated.
  const std::string file = GetParam();
  struct Case {
    const char *flag;
    void (*op)();
  } cases[] = {
      {"-cw", [] { DoRotate(0); }},
      {"-ccw", [] { DoRotate(1); }},
      {"-lr", [] { FlipPic(pic, pWIDE, pHIGH, 0); }},
      {"-tb", [] { FlipPic(pic, pWIDE, pHIGH, 1); }},
  };
  for (const Case &c : cases) {
    // The file is reloaded for each case, so every rotation or flip starts from the unmodified
    // picture rather than from the previous case's result.
    load(file);
    c.op();
    // The reference is the netpbm tool applied to the fixture's .expected.ppm. DoRotate(0) is held
    // to pamflip -cw and DoRotate(1) to -ccw; FlipPic's 0 is held to -lr and 1 to -tb. A maxDiff
    // of 0 demands an exact match.
    RGB want = peer("pamflip " + std::string(c.flag) + " '" + fixture(file) + ".expected.ppm'");
    EXPECT_EQ(maxDiff(current(pic, pWIDE, pHIGH), want), 0) << file << " " << c.flag;
  }
}

TEST_P(Geometry, CropMatchesPamcutAndUncropRestores)
{
  const std::string file = GetParam();
  load(file);
  // The crop is 12x5 at (3,4); cpic must become a separate buffer rather than an alias of pic.
  DoCrop(3, 4, 12, 5);
  EXPECT_NE(cpic, pic);
  EXPECT_EQ(cWIDE, 12);
  EXPECT_EQ(cHIGH, 5);
  RGB want = peer("pamcut -left 3 -top 4 -width 12 -height 5 '" + fixture(file) + ".expected.ppm'");
  EXPECT_EQ(maxDiff(current(cpic, cWIDE, cHIGH), want), 0);
  // Rotating back and forth restores the picture and the crop rectangle.
  RGB before = current(pic, pWIDE, pHIGH);
  // After a clockwise turn the crop must equal pamcut followed by pamflip -cw, so the crop
  // rectangle turns with the picture.
  DoRotate(0);
  EXPECT_EQ(maxDiff(current(cpic, cWIDE, cHIGH), peer("pamcut -left 3 -top 4 -width 12 -height 5 '" +
                                                         fixture(file) + ".expected.ppm' | pamflip -cw")),
            0);
  // Turning back counter-clockwise must give back both the pixels and the original offsets and
  // size.
  DoRotate(1);
  EXPECT_EQ(maxDiff(current(pic, pWIDE, pHIGH), before), 0);
  EXPECT_EQ(cXOFF, 3);
  EXPECT_EQ(cYOFF, 4);
  EXPECT_EQ(cWIDE, 12);
  EXPECT_EQ(cHIGH, 5);
  // UnCrop makes cpic alias pic again, with the full width.
  UnCrop();
  EXPECT_EQ(cpic, pic);
  EXPECT_EQ(cWIDE, pWIDE);
}

INSTANTIATE_TEST_SUITE_P(Files, Geometry,
                         ::testing::Values("pnm/grad50x37.p6.ppm", "gif/pal100_30x20.87a.gif",
                                           "pnm/grey19x11.p2.pgm"));

// Worked by hand: 11*255 = 2805, /32 = 87.66; 16*255 = 4080, /32 = 127.5;
// 5*255 = 1275, /32 = 39.8; 1100 + 2400 + 1000 = 4500, /32 = 140.6;
// 110 + 320 + 150 = 580, /32 = 18.1; 16, /32 = 0.5.
TEST(Grey, HandWorkedValues)
{
  // Each expected grey is the weighted sum truncated, not rounded. For example, (0,1,0) gives
  // 16/32 = 0.5, which becomes 0, and (1,1,1) gives 32/32 = 1. MONO and greyOf must agree on every
  // case.
  const struct {
    int r, g, b, grey;
  } cases[] = {{0, 0, 0, 0},      {255, 255, 255, 255}, {255, 0, 0, 87}, {0, 255, 0, 127},
               {0, 0, 255, 39},   {100, 150, 200, 140}, {10, 20, 30, 18}, {0, 1, 0, 0},
               {1, 1, 1, 1}};
  for (const auto &c : cases) {
    EXPECT_EQ(MONO(c.r, c.g, c.b), c.grey) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(greyOf(c.r, c.g, c.b), c.grey) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(Crop, WholePictureKeepsCpicAndClampsTheRectangle)
{
  load(kGrad);
  // Cropping to the whole picture must keep cpic identical to pic, not make a copy.
  DoCrop(0, 0, pWIDE, pHIGH);
  EXPECT_EQ(cpic, pic);
  // A rectangle that overshoots on every side is clamped to the picture, which again means no
  // separate crop buffer.
  DoCrop(-5, -5, 1000, 1000);
  EXPECT_EQ(cpic, pic);
  // A zero-sized crop at the last pixel (49,36) still yields a 1x1 crop, never an empty one.
  DoCrop(49, 36, 0, 0);
  EXPECT_EQ(cWIDE, 1);
  EXPECT_EQ(cHIGH, 1);
  KillOldPics();
}

TEST(Crop, KeepsTheMagnification)
{
  load(kGrad);
  // 100x74 is twice 50x37. After the 20x10 crop the display must stay at 2x, that is 40x20.
  Resize(100, 74);
  DoCrop(10, 10, 20, 10);
  EXPECT_EQ(eWIDE, 40);
  EXPECT_EQ(eHIGH, 20);
  KillOldPics();
}

TEST(Resize, ZeroGivesOnePixelAndSmoothBecomesRaw)
{
  load(kGrad);
  // A request of 0x0 is raised to 1x1. A resize in smooth mode comes back in raw mode.
  epicMode = EM_SMOOTH;
  Resize(0, 0);
  EXPECT_EQ(eWIDE, 1);
  EXPECT_EQ(eHIGH, 1);
  EXPECT_EQ(epicMode, EM_RAW);
  ASSERT_NE(epic, nullptr);
  KillOldPics();
}

TEST(GenerateEpic, NearestPixelRule)
{
  load(kGrad);
  epicMode = EM_RAW;
  for (auto [w, h] : {std::pair{17, 90}, std::pair{50, 37}, std::pair{123, 5}}) {
    // Each size is checked against source pixel (x*cWIDE/w, y*cHIGH/h) with integer division. For
    // example, at 17x90 the pixel (16,89) reads (16*50/17, 89*37/90) = (47, 36). The stride of 3
    // takes the gradient as 24-bit.
    GenerateEpic(w, h);
    ASSERT_EQ(eWIDE, w);
    // At the picture's own size the display picture must be cpic itself, not a copy.
    if (w == cWIDE && h == cHIGH) {
      EXPECT_EQ(epic, cpic);
    }
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const unsigned char *s = cpic + ((size_t)(y * cHIGH / h) * cWIDE + (size_t)(x * cWIDE / w)) * 3;
        ASSERT_EQ(0, std::memcmp(epic + ((size_t)y * w + x) * 3, s, 3)) << w << "x" << h << " at " << x << "," << y;
      }
  }
  KillOldPics();
}

TEST(AutoCrop, UniformEightBitKeepsOnePixel)
{
  PICDESC pd;
  InitPicDesc(&pd);
  // calloc gives twelve zero indexes, so every pixel is the same colour. Autocrop must still
  // report success and leave one pixel rather than an empty picture.
  pd.pic = static_cast<unsigned char *>(std::calloc(12, 1));
  pd.w = 4, pd.h = 3, pd.type = PIC8;
  InstallLoadedPic(&pd);
  eWIDE = 4, eHIGH = 3;
  InstallNewPic();
  EXPECT_EQ(DoAutoCrop(), 1);
  EXPECT_EQ(cWIDE, 1);
  EXPECT_EQ(cHIGH, 1);
  KillOldPics();
}

// A grey ramp (or a blue square) framed by a border of 3 pixels.
std::vector<unsigned char> framed(int w, int h, const unsigned char border[3], bool ramp)
{
  // Inside the three-pixel border, the ramp makes each column's grey 40+4x. In a 40-wide picture
  // the inside runs from x=3 to x=36, so the greys are 52 to 184.
  std::vector<unsigned char> px((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char *p = &px[((size_t)y * w + x) * 3];
      bool inside = x >= 3 && y >= 3 && x < w - 3 && y < h - 3;
      if (!inside) std::memcpy(p, border, 3);
      else if (ramp) p[0] = p[1] = p[2] = (unsigned char)(40 + x * 4);
      else p[0] = 0, p[1] = 0, p[2] = 200;
    }
  return px;
}

TEST(AutoCrop, TwentyFourBitBordersAreCut)
{
  // Each border colour must be cut exactly three pixels on all four sides: 40-6 = 34 wide and 30-6
  // = 24 high, starting at (3,3).
  const unsigned char white[3] = {255, 255, 255}, red[3] = {255, 0, 0};
  struct Case {
    const unsigned char *border;
    bool ramp;
  } cases[] = {{white, true}, {red, true}, {red, false}};
  for (const Case &c : cases) {
    installPic24(40, 30, framed(40, 30, c.border, c.ramp));
    EXPECT_EQ(DoAutoCrop(), 1);
    EXPECT_EQ(cXOFF, 3);
    EXPECT_EQ(cYOFF, 3);
    EXPECT_EQ(cWIDE, 34);
    EXPECT_EQ(cHIGH, 24);
    KillOldPics();
  }
}

TEST(SubImage, CopiesTheRectangle)
{
  load(kGrad);
  // Arguments after the size are x=2, y=3, width 4, height 5. The result is freed with std::free.
  // Its rows are packed tightly at 4*3 = 12 bytes, and row y must equal source row y+3 from column
  // 2, with the gradient's rows taken as 50 pixels wide.
  unsigned char *s = QZGetSubImage(pic, PIC24, pWIDE, pHIGH, 2, 3, 4, 5);
  for (int y = 0; y < 5; y++) EXPECT_EQ(0, std::memcmp(s + y * 12, pic + ((y + 3) * 50 + 2) * 3, 12));
  std::free(s);
  KillOldPics();
}

TEST(Change824, KeepsTheComment)
{
  PICDESC pd;
  ASSERT_TRUE(LoadAnyFile(fixture("gif/pal100_30x20.89a-comment.gif").c_str(), &pd));
  InstallLoadedPic(&pd);
  eWIDE = pWIDE, eHIGH = pHIGH;
  InstallNewPic();
  ASSERT_NE(picComments, nullptr);
  std::string comment = picComments;
  RGB before = current(pic, pWIDE, pHIGH);
  // Converting the 8-bit GIF to 24-bit must keep the comment text and every displayed colour.
  Change824Mode(PIC24);
  EXPECT_EQ(picType, PIC24);
  ASSERT_NE(picComments, nullptr);
  EXPECT_EQ(comment, picComments);
  EXPECT_EQ(maxDiff(current(pic, pWIDE, pHIGH), before), 0);
  KillOldPics();
  // picType is a global that current() and later tests read, so it is put back to 8-bit here.
  picType = PIC8;
}

// ---- packing ----

struct Packing {
  int depth, bpp;
};

// Every pair of depth and bits per pixel here must be accepted by XImagePackingError (checked at
// the start of the packing test), and each is packed in all four orders.
const Packing kRows[] = {{2, 2}, {2, 4}, {2, 8}, {4, 4}, {4, 8}, {5, 8}, {6, 8}, {8, 8},
                         {12, 16}, {15, 16}, {16, 16}, {24, 24}, {24, 32}, {32, 32}};

struct Orders {
  int bytes, bits;
  std::string name() const
  {
    // This label appears only in failure messages.
    return std::string("bytes ") + (bytes == MSBFirst ? "MSB" : "LSB") + " bits " + (bits == MSBFirst ? "MSB" : "LSB");
  }
};
const Orders kOrders[] = {{LSBFirst, LSBFirst}, {LSBFirst, MSBFirst}, {MSBFirst, LSBFirst}, {MSBFirst, MSBFirst}};

// An XImage over data (garbage-filled, so every bit written is checked).
XImage makeImage(std::vector<char> &data, int format, int depth, int bpp, int unit, Orders o, int w, int h)
{
  XImage xim{};
  xim.width = w, xim.height = h, xim.format = format, xim.depth = depth;
  // The pad is 32 bits, so bytes_per_line rounds each row up to a multiple of four bytes. For
  // example, 13 pixels at 4 bits are 52 bits, which gives (52+31)/32 = 2 units, or 8 bytes.
  xim.bits_per_pixel = bpp, xim.bitmap_unit = unit, xim.bitmap_pad = 32;
  xim.byte_order = o.bytes, xim.bitmap_bit_order = o.bits;
  xim.bytes_per_line = ((w * bpp + 31) / 32) * 4;
  // xim.data points into the caller's vector, which must outlive the image and must not be resized
  // while the image is in use.
  data.assign((size_t)xim.bytes_per_line * h, 0x5a);
  xim.data = data.data();
  // XInitImage returns nonzero when it accepts the fields; it also sets up the functions that
  // XGetPixel uses.
  EXPECT_NE(XInitImage(&xim), 0);
  return xim;
}

// Depth 32 is special-cased because 1UL << 32 is undefined where unsigned long has 32 bits.
unsigned long depthMask(int depth) { return depth >= 32 ? 0xffffffffUL : (1UL << depth) - 1; }
// The value is the pixel index plus one times a fixed constant, masked to the depth. Neighbouring
// pixels therefore differ, and the high bits of each depth are exercised.
unsigned long testValue(int i, int depth) { return (0x9e3779b9UL * (unsigned long)(i + 1)) & depthMask(depth); }

// A ZPixmap image of p packed row by row with testValue.
XImage packedImage(std::vector<char> &data, const Packing &p, Orders o, int w, int h)
{
  XImage xim = makeImage(data, ZPixmap, p.depth, p.bpp, 32, o, w, h);
  std::vector<unsigned long> vals((size_t)w);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) vals[(size_t)x] = testValue(y * w + x, p.depth);
    // PackXImageRow writes one row, y, from one value per pixel. The bitmap unit is fixed at 32
    // here.
    PackXImageRow(&xim, y, vals.data());
  }
  return xim;
}

// Xlib reads Z images of 4 bits and more (pixels within a byte by the
// image's byte order); it has no 2-bit reader, so those are unpacked by the
// same rule.
unsigned long readPixel(XImage *xim, int x, int y)
{
  if (xim->bits_per_pixel != 2) return XGetPixel(xim, x, y) & depthMask(xim->depth);
  unsigned char c = (unsigned char)xim->data[y * xim->bytes_per_line + x / 4];
  // Four pixels share a byte. MSBFirst puts pixel 0 in the top two bits. For example, with
  // MSBFirst, x=0 shifts by 6; with LSBFirst, x=5 reads byte 1 shifted by 2.
  int shift = xim->byte_order == MSBFirst ? (3 - x % 4) * 2 : (x % 4) * 2;
  return (c >> shift) & 3;
}

TEST(Packing, EveryDepthInEveryByteAndBitOrder)
{
  // Thirteen pixels make rows that end partway through a byte or unit at most of the listed sizes,
  // so the packing of row ends and padding is exercised.
  const int w = 13, h = 3;
  for (const Packing &p : kRows) {
    EXPECT_EQ(XImagePackingError(p.depth, p.bpp), nullptr) << p.depth << "/" << p.bpp;
    for (Orders o : kOrders) {
      std::vector<char> data;
      XImage xim = packedImage(data, p, o, w, h);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          ASSERT_EQ(readPixel(&xim, x, y), testValue(y * w + x, p.depth))
              << "depth " << p.depth << " bpp " << p.bpp << " " << o.name() << " at " << x << "," << y;
    }
  }
}

// The 1-bit ditherer by its rule, on greys through fsgamcr: rows left to
// right; 7/16 right, 5/16 below, 3/16 below-left, 1/16 below-right.
std::vector<int> ditherByRule(const std::vector<int> &grey, int w, int h)
{
  std::vector<int> g(grey), bits(grey.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // A grey above 127 becomes white, and its error v-255 is negative. The error uses the grey
      // as already raised or lowered by earlier pixels, with no clamping. For example, v=200 gives
      // err=-55, so the right neighbour gets -55*7/16 = -24, because C++ division truncates toward
      // zero.
      int v = g[(size_t)(y * w + x)], err = v > 127 ? v - 255 : v;
      bits[(size_t)(y * w + x)] = v > 127;
      if (x < w - 1) g[(size_t)(y * w + x + 1)] += err * 7 / 16;
      if (y < h - 1) {
        g[(size_t)((y + 1) * w + x)] += err * 5 / 16;
        if (x > 0) g[(size_t)((y + 1) * w + x - 1)] += err * 3 / 16;
        if (x < w - 1) g[(size_t)((y + 1) * w + x + 1)] += err / 16;
      }
    }
  return bits;
}

// A 24-bit picture (and the same as 8-bit indexes into a grey map) whose
// greys cover the whole range, 45 wide so rows end inside a unit.
struct DitherInput {
  // 45 pixels is not a multiple of 8, 16 or 32, so every unit size ends a row partway through a
  // unit.
  int w = 45, h = 7;
  std::vector<unsigned char> p24, p8;
  unsigned char map[256];
  std::vector<int> want24, want8;
  DitherInput()
  {
    // The identity map makes each 8-bit index its own grey.
    for (int i = 0; i < 256; i++) map[i] = (unsigned char)i;
    std::vector<int> g24, g8;
    for (int i = 0; i < w * h; i++) {
      // The casts to unsigned char wrap the products modulo 256, so the channels sweep the whole
      // range.
      unsigned char r = (unsigned char)(i * 37), g = (unsigned char)(i * 11 + 60), b = (unsigned char)(i * 5);
      p24.insert(p24.end(), {r, g, b});
      p8.push_back((unsigned char)(i * 13 + 7));
      // Both inputs go through fsgamcr before the rule is applied, so this expects floydDitherize1
      // to apply the same curve before dithering.
      g24.push_back(fsgamcr[qztest::greyOf(r, g, b)]);
      g8.push_back(fsgamcr[p8.back()]);
    }
    want24 = ditherByRule(g24, w, h);
    want8 = ditherByRule(g8, w, h);
  }
};

TEST(Packing, DepthOneBitmapInEveryOrderAndUnit)
{
  DitherInput in;
  for (int unit : {8, 16, 32})
    for (Orders o : kOrders)
      for (int type : {PIC8, PIC24}) {
        std::vector<char> data;
        // This is a one-bit XYPixmap with bitmap units of 8, 16 and 32. XGetPixel reads bits by
        // Xlib's own rules, so the ditherer's bit placement must match Xlib's for every unit and
        // order.
        XImage xim = makeImage(data, XYPixmap, 1, 1, unit, o, in.w, in.h);
        floydDitherize1(&xim, type == PIC8 ? in.p8.data() : in.p24.data(), type, in.w, in.h, in.map, in.map,
                        in.map);
        const std::vector<int> &want = type == PIC8 ? in.want8 : in.want24;
        for (int y = 0; y < in.h; y++)
          for (int x = 0; x < in.w; x++)
            ASSERT_EQ((int)XGetPixel(&xim, x, y), want[(size_t)(y * in.w + x)])
                << "unit " << unit << " " << o.name() << (type == PIC8 ? " 8-bit" : " 24-bit") << " at " << x
                << "," << y;
      }
}

// Put into a pixmap of the server and read back with XGetImage, for every
// row whose depth the server has as a pixmap format (Xlib converts orders
// and bits per pixel on the way), and the depth-1 bitmap. Runs on each
// Xvfb screen depth (viewer.image_x.depth*), never as a unit case.
TEST(PackingX, PutImageAndGetImageRoundTrip)
{
  Display *dpy = XOpenDisplay(nullptr);
  // Without a display the test is skipped, not failed.
  if (!dpy) GTEST_SKIP() << "no display: run under Xvfb by ctest -R viewer.image_x";
  int nf = 0;
  XPixmapFormatValues *formats = XListPixmapFormats(dpy, &nf);
  // The lambda reports whether the server lists this depth among its pixmap formats.
  auto serverHas = [&](int depth) {
    for (int i = 0; i < nf; i++)
      if (formats[i].depth == depth) return true;
    return false;
  };
  Window root = DefaultRootWindow(dpy);
  const int w = 13, h = 3;
  // Puts the image into a new pixmap of that depth and reads it back.
  auto roundTrip = [&](XImage *xim, int depth, int format) {
    // The GC and pixmap are freed before the lambda returns. The caller owns the image that
    // XGetImage returns and destroys it.
    Pixmap pm = XCreatePixmap(dpy, root, (unsigned)xim->width, (unsigned)xim->height, (unsigned)depth);
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XPutImage(dpy, pm, gc, xim, 0, 0, 0, 0, (unsigned)xim->width, (unsigned)xim->height);
    XImage *got = XGetImage(dpy, pm, 0, 0, (unsigned)xim->width, (unsigned)xim->height, AllPlanes, format);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pm);
    return got;
  };
  std::string tried;
  int screenDepthTried = 0;
  for (const Packing &p : kRows) {
    // Two-bit rows are left out, as is any depth the server has no pixmap format for.
    if (p.bpp == 2 || !serverHas(p.depth)) continue;
    tried += " " + std::to_string(p.depth) + "/" + std::to_string(p.bpp);
    // This counts the rows at the screen's own depth. At least one such row must be tried, or the
    // check near the end fails.
    if (p.depth == DefaultDepth(dpy, DefaultScreen(dpy))) screenDepthTried++;
    for (Orders o : kOrders) {
      std::vector<char> data;
      XImage xim = packedImage(data, p, o, w, h);
      XImage *got = roundTrip(&xim, p.depth, ZPixmap);
      ASSERT_NE(got, nullptr);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          ASSERT_EQ(XGetPixel(got, x, y) & depthMask(p.depth), testValue(y * w + x, p.depth))
              << "depth " << p.depth << " bpp " << p.bpp << " " << o.name() << " at " << x << "," << y;
      XDestroyImage(got);
    }
  }
  DitherInput in;
  for (Orders o : kOrders) {
    std::vector<char> data;
    XImage xim = makeImage(data, XYPixmap, 1, 1, 32, o, in.w, in.h);
    // The same picture as DitherInput's 24-bit case is used, so want24 serves as the expected
    // bits.
    floydDitherize1(&xim, in.p24.data(), PIC24, in.w, in.h, nullptr, nullptr, nullptr);
    XImage *got = roundTrip(&xim, 1, XYPixmap);
    ASSERT_NE(got, nullptr);
    for (int y = 0; y < in.h; y++)
      for (int x = 0; x < in.w; x++)
        ASSERT_EQ((int)XGetPixel(got, x, y), in.want24[(size_t)(y * in.w + x)])
            << "depth 1 " << o.name() << " at " << x << "," << y;
    XDestroyImage(got);
  }
  // The printed line lists depth 1 and every depth/bpp pair that made the round trip.
  std::printf("round trips through the server: 1/1%s\n", tried.c_str());
  EXPECT_GT(screenDepthTried, 0) << "the screen's own depth was not among" << tried;
  XFree(formats);
  XCloseDisplay(dpy);
}

TEST(Packing, RefusedCombinations)
{
  // Depth 12 is accepted only at 16 bits per pixel; at 8 it is refused. 16 at 32, 8 at 16 and
  // depth 7 are refused with these exact messages.
  EXPECT_STREQ(XImagePackingError(12, 8), "No code for this type of display (depth=12, bperpix=8)");
  EXPECT_STREQ(XImagePackingError(16, 32), "This display's too bizarre.  Can't create XImage.");
  EXPECT_STREQ(XImagePackingError(8, 16), "This display's too bizarre.  Can't create XImage.");
  EXPECT_STREQ(XImagePackingError(7, 8), "no code to handle this display type (7 bits deep)");
}

TEST(TrueColorPixel, AnyMasks)
{
  // In 8-8-8 masks the channels land unchanged in their bytes.
  EXPECT_EQ(TrueColorPixel(0x12, 0x34, 0x56, 0xff0000, 0xff00, 0xff, 0, 256), 0x123456UL);
  EXPECT_EQ(TrueColorPixel(255, 255, 255, 0xf800, 0x7e0, 0x1f, 0, 64), 0xffffUL);
  // In 5-6-5 masks each channel keeps its top bits. Red 0x80 >> 3 = 0x10 at bit 11, green 0x40 >>
  // 2 = 0x10 at bit 5, and blue 0x20 >> 3 = 4.
  EXPECT_EQ(TrueColorPixel(0x80, 0x40, 0x20, 0xf800, 0x7e0, 0x1f, 0, 64), (0x10UL << 11) | (0x10UL << 5) | 0x4);
  // The 8-bit value fills the top of the 10-bit red field, so 0xab << 2 at shift 20 gives 0xab <<
  // 22.
  EXPECT_EQ(TrueColorPixel(0xab, 0, 0, 0x3ff00000, 0xffc00, 0x3ff, 0, 1024), 0xabUL << 22);
}

TEST(FSDither, WhiteAndBlackAndHalfGrey)
{
  unsigned char map[256];
  for (int i = 0; i < 256; i++) map[i] = (unsigned char)i;
  std::vector<unsigned char> p(64 * 8);
  for (unsigned char v : {0, 255}) {
    std::fill(p.begin(), p.end(), v);
    // Solid black must give only the first index (7) and solid white only the second (9), with no
    // stray dots.
    unsigned char *d = FSDither(p.data(), PIC8, 64, 8, map, map, map, 7, 9);
    for (size_t i = 0; i < p.size(); i++) ASSERT_EQ(d[i], v ? 9 : 7);
    std::free(d);
  }
  std::fill(p.begin(), p.end(), 128);
  // With indexes 0 and 1, the sum counts white pixels. fsgamcr[128] is 128, so about half of the
  // 512 pixels, 256 give or take 8, should be white.
  unsigned char *d = FSDither(p.data(), PIC8, 64, 8, map, map, map, 0, 1);
  int white = 0;
  for (size_t i = 0; i < p.size(); i++) white += d[i];
  EXPECT_NEAR(white, 256, 8);
  std::free(d);
}

// The grey curve: a natural spline through (0,0), (16,0), (240,255),
// (255,255), rounded and clamped. Values from the moment equations solved
// by hand (M1 = 0.0267478, M2 = -0.0268240).
TEST(FSGamma, CurveThroughItsFourPoints)
{
  // In place from the start; generating it again gives the same table.
  unsigned char atStart[256];
  std::memcpy(atStart, fsgamcr, 256);
  // The table is overwritten with 77 first, so the comparison proves that GenerateFSGamma rewrites
  // every entry and that the table was already generated beforehand.
  std::fill(std::begin(fsgamcr), std::end(fsgamcr), 77);
  GenerateFSGamma();
  EXPECT_EQ(std::memcmp(atStart, fsgamcr, 256), 0);
  const struct {
    int in, out;
  } cases[] = {{0, 0},     {8, 0},     {16, 0},    {20, 1},    {32, 6},    {64, 33},   {100, 83},
               {128, 128}, {160, 179}, {200, 231}, {236, 254}, {240, 255}, {248, 255}, {255, 255}};
  for (auto c : cases) EXPECT_EQ(fsgamcr[c.in], c.out) << c.in;
  // The curve must never decrease.
  for (int i = 1; i < 256; i++) EXPECT_GE(fsgamcr[i], fsgamcr[i - 1]) << i;
}

// Near-black and near-white greys dither to solid black and white.
TEST(FSGamma, DarkAndLightGreysDitherSolid)
{
  unsigned char map[256];
  for (int i = 0; i < 256; i++) map[i] = (unsigned char)i;
  std::vector<unsigned char> p(32 * 8);
  // fsgamcr maps 12 and 16 to 0 and 244 to 255 (every input from 240 gives 255). The error is
  // therefore zero and no dot of the other colour appears.
  for (int v : {12, 16, 244}) {
    std::fill(p.begin(), p.end(), (unsigned char)v);
    unsigned char *d = FSDither(p.data(), PIC8, 32, 8, map, map, map, 0, 1);
    ASSERT_TRUE(d);
    for (size_t i = 0; i < p.size(); i++) ASSERT_EQ(d[i], v > 128 ? 1 : 0) << v << " at " << i;
    std::free(d);
  }
}

// A 24-bit picture padded onto a solid 3x3 background: the picture's pixel
// lands in the centre, blended by each rule. Values worked out by hand from
// the HSV definitions (hsv2rgb rounds v*255).
struct BlendCase {
  const char *name;
  // blend selects the rule, and opacity is the picture's percentage weight. bg is the background
  // colour in the form passed to DoPad.
  int blend, opacity;
  unsigned char pic[3];
  const char *bg;
  unsigned char want[3];
};

class PadBlend : public ::testing::TestWithParam<BlendCase> {
  void TearDown() override { KillOldPics(); }
};

TEST_P(PadBlend, CentrePixel)
{
  const BlendCase &c = GetParam();
  installPic24(1, 1, {c.pic[0], c.pic[1], c.pic[2]});
  // Mode 0 pads onto a solid colour given as text, making a 3x3 picture; success returns 1.
  ASSERT_EQ(DoPad(0, c.bg, 3, 3, c.opacity, c.blend), 1);
  PICDESC pd;
  char name[64];
  // LoadPad hands over the padded picture as a descriptor, which is released with FreePicDesc.
  LoadPad(&pd, name, sizeof name);
  ASSERT_EQ(pd.type, PIC24);
  ASSERT_EQ(pd.w, 3);
  ASSERT_EQ(pd.h, 3);
  // The centre pixel (1,1) of a 3x3 24-bit picture starts at byte (1*3+1)*3 = 12.
  const unsigned char *m = pd.pic + 3 * 4;
  // Converting to int makes a mismatch print numbers rather than characters.
  EXPECT_EQ(std::vector<int>(m, m + 3), std::vector<int>(c.want, c.want + 3));
  FreePicDesc(&pd);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PadBlend,
    ::testing::Values(
        // Channels: 50*255/100 of each side.
        BlendCase{"ChannelsRedOnBlue", 0, 50, {255, 0, 0}, "0,0,255", {127, 0, 127}},
        // Value 1*1*0.5 + 1*0.5 = 1; hue and saturation of the picture.
        BlendCase{"PictureHueRedOnBlue", 1, 50, {255, 0, 0}, "0,0,255", {255, 0, 0}},
        // Value 0.502*0.5 + 0.5 = 0.751 -> 192.
        BlendCase{"PictureHueRedOnGrey", 1, 50, {255, 0, 0}, "128,128,128", {192, 0, 0}},
        // Hue vectors (1 at 0) * 0.5 + (1 at 240) * 0.5: length 0.5 at 300.
        BlendCase{"MixedHueRedOnBlue", 2, 50, {255, 0, 0}, "0,0,255", {255, 128, 255}},
        // Grey has no hue: the picture's, its saturation times its weight.
        BlendCase{"MixedHueRedOnGrey", 2, 50, {255, 0, 0}, "128,128,128", {192, 96, 96}},
        // Value 0.502*0.251*0.75 + 0.502*0.25 = 0.220 -> 56; saturation 0.25.
        BlendCase{"MixedHueNavyOnDarkGrey", 2, 25, {0, 0, 128}, "64,64,64", {42, 42, 56}},
        // Saturation 1*1*0.5 + 1*0.5 = 1.
        BlendCase{"SaturationRedOnBlue", 3, 50, {255, 0, 0}, "0,0,255", {255, 0, 0}},
        // Saturation 1*0*0.5 + 1*0.5 = 0.5.
        BlendCase{"SaturationRedOnGrey", 3, 50, {255, 0, 0}, "128,128,128", {192, 96, 96}},
        BlendCase{"SaturationNavyOnDarkGrey", 3, 25, {0, 0, 128}, "64,64,64", {42, 42, 56}},
        // No such rule: hue 0, saturation 0, the value alone.
        BlendCase{"UnknownRule", 4, 50, {255, 0, 0}, "0,0,255", {255, 255, 255}}),
    [](const auto &info) { return std::string(info.param.name); });

// Pad from a picture file: the current picture centred on it, the file's
// comment dropped; an 8-bit file is expanded through its map.
TEST(PadFile, PictureCentredOnTheFile)
{
  TempDir td;
  std::string bg = td.file("bg.ppm"), grey = td.file("bg.pgm");
  std::string ppm = "P6\n6 5\n255\n", pgm = "P5\n6 5\n255\n";
  // Background pixel i is (i*8, 250-i, 7) in the PPM and grey i*8 in the PGM.
  for (int i = 0; i < 30; i++) ppm += std::string{(char)(i * 8), (char)(250 - i), (char)7}, pgm += (char)(i * 8);
  writeFile(bg, ppm);
  writeFile(grey, pgm);
  std::vector<unsigned char> px;
  // The 2x3 picture has reds 200 to 205 in row order.
  for (int i = 0; i < 6; i++) px.insert(px.end(), {(unsigned char)(200 + i), 1, 2});
  for (const std::string &file : {bg, grey}) {
    installPic24(2, 3, px);
    // Mode 2 takes a file name. The words after the name must be ignored, and the result takes the
    // file's 6x5 size rather than the 0x0 passed.
    ASSERT_EQ(DoPad(2, (file + " ignored words").c_str(), 0, 0, 100, 0), 1) << file;
    PICDESC pd;
    char name[64];
    LoadPad(&pd, name, sizeof name);
    ASSERT_EQ(pd.w, 6);
    ASSERT_EQ(pd.h, 5);
    ASSERT_EQ(pd.type, PIC24);
    bool isGrey = file == grey;
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 6; x++) {
        const unsigned char *p = pd.pic + 3 * (y * 6 + x);
        int i = y * 6 + x;
        // ((6-2)/2, (5-3)/2) = (2, 1)
        if (x >= 2 && x < 4 && y >= 1 && y < 4) {
          // k is the picture pixel's index in its own 2-wide rows.
          int k = (y - 1) * 2 + (x - 2);
          EXPECT_EQ(p[0], 200 + k) << x << "," << y;
        } else if (isGrey) {
          EXPECT_EQ(std::vector<int>(p, p + 3), std::vector<int>(3, i * 8)) << x << "," << y;
        } else {
          EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{i * 8, 250 - i, 7})) << x << "," << y;
        }
      }
    FreePicDesc(&pd);
    KillOldPics();
  }
}

TEST(PadFile, MissingOrEmptyNamesAreRefused)
{
  installPic24(1, 1, {1, 2, 3});
  // Both a missing file and a blank name must return 0 and leave the current 1x1 picture
  // untouched.
  EXPECT_EQ(DoPad(2, "/nonexistent/bg.ppm", 0, 0, 100, 0), 0);
  EXPECT_EQ(DoPad(2, "   ", 0, 0, 100, 0), 0);
  EXPECT_EQ(pWIDE, 1);
  EXPECT_EQ(pic[0], 1);
  KillOldPics();
}

// ---- size arithmetic ----

// The chain's rectangles are consistent and every byte of the display
// picture is read (a short buffer stops the sanitizer build).
void expectChain(const char *step)
{
  ASSERT_TRUE(pic && cpic && epic) << step;
  ASSERT_TRUE(cXOFF >= 0 && cYOFF >= 0 && cWIDE >= 1 && cHIGH >= 1 && cXOFF + cWIDE <= pWIDE &&
              cYOFF + cHIGH <= pHIGH && eWIDE >= 1 && eHIGH >= 1)
      << step << ": p " << pWIDE << "x" << pHIGH << " c " << cXOFF << "," << cYOFF << " " << cWIDE << "x" << cHIGH
      << " e " << eWIDE << "x" << eHIGH;
  // n is the display picture's byte count for the current type.
  size_t n = (size_t)eWIDE * eHIGH * (picType == PIC24 ? 3 : 1);
  unsigned sum = 0;
  for (size_t i = 0; i < n; i++) sum += epic[i];
  // The volatile store keeps the summing loop from being optimised away, so every byte really is
  // read.
  volatile unsigned keep = sum;
  (void)keep;
}

// A raw display picture follows the nearest-pixel rule everywhere.
void expectNearest(const char *step)
{
  size_t bpp = picType == PIC24 ? 3 : 1;
  for (int y = 0; y < eHIGH; y++)
    for (int x = 0; x < eWIDE; x++) {
      const unsigned char *s =
          cpic + ((size_t)((long long)y * cHIGH / eHIGH) * cWIDE + (size_t)((long long)x * cWIDE / eWIDE)) * bpp;
      ASSERT_EQ(0, std::memcmp(epic + ((size_t)y * eWIDE + x) * bpp, s, bpp))
          << step << " " << eWIDE << "x" << eHIGH << " at " << x << "," << y;
    }
}

void installExtreme(int type, int w, int h)
{
  PICDESC pd;
  InitPicDesc(&pd);
  size_t n = (size_t)w * h * (type == PIC24 ? 3 : 1);
  pd.pic = static_cast<unsigned char *>(std::malloc(n));
  // A frame of one colour around varied pixels, so autocrop has work.
  for (size_t i = 0; i < n; i++) pd.pic[i] = (unsigned char)(i * 7 % 251);
  // The maps are the identity for red, the reverse for green and index times five for blue,
  // wrapped to a byte. Display colours and cols are then set to match, with no X server needed.
  for (int i = 0; i < 256; i++) pd.r[i] = (unsigned char)i, pd.g[i] = (unsigned char)(255 - i), pd.b[i] = (unsigned char)(i * 5);
  pd.w = w, pd.h = h, pd.type = type;
  // picType is set before installing, because later helpers read the global to choose 1 or 3 bytes
  // per pixel.
  picType = type;
  InstallLoadedPic(&pd);
  numcols = 256;
  for (int i = 0; i < 256; i++) rdisp[i] = rMap[i], gdisp[i] = gMap[i], bdisp[i] = bMap[i], cols[i] = (unsigned)i;
  epicMode = EM_RAW;
  maxWIDE = maxHIGH = 0;
  eWIDE = w, eHIGH = h;
  InstallNewPic();
  // The display picture is built raw at the picture's own size before any checks run.
  GenerateEpic(eWIDE, eHIGH);
}

TEST(SizeArithmetic, ExtremeAspectPicturesThroughTheChain)
{
  for (int type : {PIC8, PIC24})
    for (auto [w, h] : {std::pair{1, 200000}, std::pair{200000, 1}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (type == PIC24 ? " 24-bit" : " 8-bit"));
      installExtreme(type, w, h);
      ASSERT_EQ(pWIDE, w);
      expectChain("installed");
      // Large, tiny, transposed and odd display sizes in the three modes.
      const std::pair<int, int> sizes[] = {{2 * w, 2 * h}, {1, 1}, {0, 0}, {h, w}, {3 * w, 3}, {3, 3 * h}};
      for (int mode : {EM_RAW, EM_DITH, EM_SMOOTH})
        for (auto [ew, eh] : sizes) {
          epicMode = mode;
          GenerateEpic(ew, eh);
          // No mode may fall back to raw at any of these sizes.
          ASSERT_EQ(epicMode, mode) << "fell back to raw at " << ew << "x" << eh;
          ASSERT_EQ(eWIDE, std::max(ew, 1));
          ASSERT_EQ(eHIGH, std::max(eh, 1));
          expectChain("generated");
          if (mode == EM_RAW) expectNearest("raw");
        }
      epicMode = EM_RAW;
      // Resize within screen-size maxima, and without any.
      for (auto [mw, mh] : {std::pair{1024, 768}, std::pair{0, 0}}) {
        maxWIDE = mw, maxHIGH = mh;
        // Under 1024x768 maxima the 400000 request is limited. The chain must stay consistent and
        // follow the nearest-pixel rule at every size.
        for (auto [ew, eh] : {std::pair{400000, 400000}, std::pair{1, 1}, std::pair{0, 0}, std::pair{2 * w, 2 * h}}) {
          if (!mw && ew == 400000) continue;  // 160 G pixels
          Resize(ew, eh);
          expectChain("resized");
          expectNearest("resized");
        }
      }
      maxWIDE = maxHIGH = 0;
      Resize(w, h);
      // A crop of the long side, shown at the old magnification, smoothed,
      // rotated both ways (the crop rectangle comes back), then autocrop
      // and uncrop.
      int cx = w > 1 ? 1000 : 0, cy = h > 1 ? 1000 : 0, cw = w > 1 ? 150001 : 1, ch = h > 1 ? 150001 : 1;
      crop1(cx, cy, cw, ch, 0);
      ASSERT_EQ(cWIDE, cw);
      ASSERT_EQ(cHIGH, ch);
      size_t bpp = type == PIC24 ? 3 : 1;
      // With one side one pixel long, the crop is contiguous and starts cx+cy pixels in, since one
      // of the two offsets is 0.
      ASSERT_EQ(0, std::memcmp(cpic, pic + (size_t)(cx + cy) * bpp, (size_t)cw * ch * bpp));
      expectChain("cropped");
      expectNearest("cropped");
      for (auto [ew, eh] : {std::pair{2 * cw, 2 * ch}, std::pair{1, 1}, std::pair{ch, cw}}) {
        epicMode = EM_SMOOTH;
        GenerateEpic(ew, eh);
        ASSERT_EQ(epicMode, EM_SMOOTH);
        expectChain("smoothed crop");
      }
      // Coming from smooth mode, the resize returns to raw, as the 0x0 resize test expects.
      Resize(5 * cw, 5 * ch);
      EXPECT_EQ(epicMode, EM_RAW);
      expectChain("crop resized");
      expectNearest("crop resized");
      // Clockwise, counter-clockwise, counter-clockwise and clockwise cancel out, so the picture
      // and crop rectangle must come back.
      for (int dir : {0, 1, 1, 0}) {
        DoRotate(dir);
        expectChain("rotated");
      }
      EXPECT_EQ(pWIDE, w);
      EXPECT_EQ(cXOFF, cx);
      EXPECT_EQ(cYOFF, cy);
      EXPECT_EQ(cWIDE, cw);
      Flip(0);
      Flip(1);
      expectChain("flipped");
      // After autocrop the display picture is regenerated at the current size before the chain is
      // checked.
      DoAutoCrop();
      GenerateEpic(eWIDE, eHIGH);
      expectChain("autocropped");
      UnCrop();
      EXPECT_EQ(cpic, pic);
      expectChain("uncropped");
      KillOldPics();
    }
  // picType is returned to 8-bit for later tests.
  picType = PIC8;
}

}  // namespace
