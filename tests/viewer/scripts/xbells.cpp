// Counts the bells rung on the display: one line "bell" on standard output
// per XKB bell notification, flushed at once, until killed. UI test
// scripts run it in the background and count its lines.
// "xbells --delete WINDOW" instead sends WINDOW the window manager's
// WM_DELETE_WINDOW request, as a window manager would, and ends.
// "xbells --ping WINDOW" sends WINDOW a client message of a type no one
// handles ("QZ_TEST_PING"): once qz traces it, every event sent before it
// has been handled.
// "xbells --cmap WINDOW" prints whether WINDOW's colour map is installed
// ("installed" or "not installed") and ends.
// "xbells --pixmap XID" prints whether XID is a live pixmap ("pixmap" or
// "none") and ends.
// "xbells --convert TARGET" asks the PRIMARY owner for TARGET and prints
// "refused" or "N bytes of TYPE" (waits at most 5 s).
// "xbells --setclip FILE" sets the root property QZ_CLIPBOARD (STRING,
// format 8) to the bytes of FILE, as any client could, and ends.
// "xbells --freecells" prints how many cells of the default colour map it
// can still allocate read-write, frees them and ends.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <ctime>
#include <string>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xbells: can't open display\n");
    return 1;
  }
  bool ping = argc == 3 && std::strcmp(argv[1], "--ping") == 0;
  if (ping || (argc == 3 && std::strcmp(argv[1], "--delete") == 0)) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = (Window)std::strtoul(argv[2], nullptr, 0);
    e.xclient.message_type = XInternAtom(d, ping ? "QZ_TEST_PING" : "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = ping ? 0 : (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--cmap") == 0) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, (Window)std::strtoul(argv[2], nullptr, 0), &a)) {
      XCloseDisplay(d);
      return 1;
    }
    int n = 0;
    Colormap *inst = XListInstalledColormaps(d, DefaultRootWindow(d), &n);
    bool installed = false;
    for (int i = 0; i < n; i++) installed = installed || inst[i] == a.colormap;
    if (inst) XFree(inst);
    std::printf("%s\n", installed ? "installed" : "not installed");
    XCloseDisplay(d);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--pixmap") == 0) {
    // A pixmap is a drawable that is not a window; anything else the server
    // refuses, and the handler keeps that from ending the program.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Drawable id = (Drawable)std::strtoul(argv[2], nullptr, 0);
    Window root;
    int x, y;
    unsigned w, h, bw, depth;
    XWindowAttributes a;
    bool pixmap = id && XGetGeometry(d, id, &root, &x, &y, &w, &h, &bw, &depth) && !XGetWindowAttributes(d, id, &a);
    std::printf("%s\n", pixmap ? "pixmap" : "none");
    XCloseDisplay(d);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--setclip") == 0) {
    FILE *f = std::fopen(argv[2], "rb");
    if (!f) return 1;
    std::string bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes += (char)c;
    std::fclose(f);
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "QZ_CLIPBOARD", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(bytes.data()), (int)bytes.size());
    XCloseDisplay(d);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--convert") == 0) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom prop = XInternAtom(d, "XBELLS_SEL", False);
    XConvertSelection(d, XA_PRIMARY, XInternAtom(d, argv[2], False), prop, w, CurrentTime);
    XFlush(d);
    XEvent e;
    for (int t = 0; t < 500; t++) {
      if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
        if (e.xselection.property == None) {
          std::printf("refused\n");
        } else {
          Atom type;
          int fmt;
          unsigned long n, left;
          unsigned char *data = nullptr;
          XGetWindowProperty(d, w, prop, 0, 1 << 20, True, AnyPropertyType, &type, &fmt, &n, &left, &data);
          char *tn = type ? XGetAtomName(d, type) : nullptr;
          std::printf("%lu bytes of %s\n", n, tn ? tn : "None");
          if (tn) XFree(tn);
          if (data) XFree(data);
        }
        XCloseDisplay(d);
        return 0;
      }
      struct timespec ts = {0, 10000000};
      nanosleep(&ts, nullptr);
    }
    std::printf("no answer\n");
    XCloseDisplay(d);
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--freecells") == 0) {
    Colormap cmap = DefaultColormap(d, DefaultScreen(d));
    int size = DisplayCells(d, DefaultScreen(d)), n = 0;
    unsigned long pix;
    while (n < size && XAllocColorCells(d, cmap, False, nullptr, 0, &pix, 1)) n++;
    std::printf("%d\n", n);
    XCloseDisplay(d);  // frees them
    return 0;
  }
  int op, ev, err, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(d, &op, &ev, &err, &major, &minor)) {
    std::fprintf(stderr, "xbells: no XKB\n");
    return 1;
  }
  XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ev && reinterpret_cast<XkbEvent &>(e).any.xkb_type == XkbBellNotify) {
      std::printf("bell\n");
      std::fflush(stdout);
    }
  }
}
