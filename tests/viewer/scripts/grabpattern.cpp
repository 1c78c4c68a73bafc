// A test client for grabbing: a 64 x 48 window at +100+100 (no border)
// showing a known pattern, 8 x 6 cells of 8 x 8 pixels, colour of cell
// (cx, cy): red 36 * cx, green 255 - 36 * cx, blue 51 * cy (48 colours,
// so the 8-bit screen's map keeps room for the viewer's own). Colours are
// allocated in the default colour map (exact on the 24-bit TrueColor and
// on the 8-bit PseudoColor screen: every channel is a multiple of 257 in
// 16 bits). Prints "ready WINDOW" once the pattern is on the screen (the
// exposure drawn and a round trip done), then waits until killed.
// "grabpattern --ppm" writes the pattern as a raw PPM on standard output
// instead (no display): what a grab of the window must give.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace {
constexpr int W = 64, H = 48, CELL = 8, NX = W / CELL, NY = H / CELL;
void colourOf(int x, int y, int *r, int *g, int *b)
{
  int cx = x / CELL, cy = y / CELL;
  *r = 36 * cx, *g = 255 - 36 * cx, *b = 51 * cy;
}
}  // namespace

int main(int argc, char **argv)
{
  if (argc == 2 && std::strcmp(argv[1], "--ppm") == 0) {
    std::printf("P6\n%d %d\n255\n", W, H);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        int r, g, b;
        colourOf(x, y, &r, &g, &b);
        std::putchar(r), std::putchar(g), std::putchar(b);
      }
    return 0;
  }
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "grabpattern: no display\n");
    return 1;
  }
  int scr = DefaultScreen(d);
  Colormap cm = DefaultColormap(d, scr);
  unsigned long pix[NX][NY];
  for (int cx = 0; cx < NX; cx++)
    for (int cy = 0; cy < NY; cy++) {
      int r, g, b;
      colourOf(cx * CELL, cy * CELL, &r, &g, &b);
      XColor c{};
      c.red = (unsigned short)(r * 257), c.green = (unsigned short)(g * 257), c.blue = (unsigned short)(b * 257);
      c.flags = DoRed | DoGreen | DoBlue;
      if (!XAllocColor(d, cm, &c) || c.red != r * 257 || c.green != g * 257 || c.blue != b * 257) {
        std::fprintf(stderr, "grabpattern: colour %d,%d,%d not exact\n", r, g, b);
        return 1;
      }
      pix[cx][cy] = c.pixel;
    }
  XSetWindowAttributes a{};
  a.override_redirect = False;
  a.background_pixel = BlackPixel(d, scr);
  a.event_mask = ExposureMask;
  Window w = XCreateWindow(d, RootWindow(d, scr), 100, 100, W, H, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWEventMask, &a);
  XStoreName(d, w, "grabpattern");
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = 100, hints.y = 100, hints.width = W, hints.height = H;
  XSetWMNormalHints(d, w, &hints);
  XMapWindow(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);
  bool told = false;
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != Expose) continue;
    for (int cx = 0; cx < NX; cx++)
      for (int cy = 0; cy < NY; cy++) {
        XSetForeground(d, gc, pix[cx][cy]);
        XFillRectangle(d, w, gc, cx * CELL, cy * CELL, CELL, CELL);
      }
    XSync(d, False);
    if (!told) {
      std::printf("ready 0x%lx\n", w);
      std::fflush(stdout);
      told = true;
    }
  }
}
