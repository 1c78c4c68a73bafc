// The load and save dialog on a real X server, driven with XTest as a user
// would: this test routes the dialog's events itself (as the dispatcher
// does), types names, presses Return and answers the notices from a
// helper thread. Saved files are read back by ImageMagick and netpbm.
#include "xdrive.h"

#include <X11/XKBlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/image.h"
#include "testutil.h"
#include "ui/dir.h"
#include "ui/popup.h"

using namespace xdrive;

namespace {

Input *in;
std::string work;  // a scratch directory, the dialog's start


// ---- event routing, as the dispatcher does it
std::atomic<int> clicks{0}, lastResult{-9};
void handle(XEvent &ev)
{
  if (PUCheckEvent(&ev)) return;
  Window w = ev.xany.window;
  if (ev.type == Expose && ev.xexpose.count == 0) {
    if (w == dirW) RedrawDirW(0, 0, 1000, 1000);
    else if (w == dnamW) RedrawDNamW(0, 0, 1000, 1000);
    else if (w == dList.win) LSRedraw(&dList);
    else if (w == dList.scrl.win) SCRedraw(&dList.scrl);
  } else if (ev.type == ButtonPress) {
    if (w == dirW) {
      lastResult = ClickDirW(ev.xbutton.x, ev.xbutton.y);
      clicks++;
    } else if (w == dList.win) {
      lastResult = DirListClick(&ev.xbutton);
      clicks++;
    } else if (w == dList.scrl.win) {
      SCTrack(&dList.scrl, ev.xbutton.x, ev.xbutton.y);
    }
  } else if (ev.type == KeyPress && (w == dirW || w == dnamW)) {
    char buf[8];
    KeySym ks;
    int n = XLookupString(&ev.xkey, buf, sizeof buf, &ks, nullptr);
    if (n == 1 && DirKey((unsigned char)buf[0]) < 0) XBell(theDisp, 0);
  }
}

// Runs script in a helper thread while this thread routes the events.
void drive(const std::function<void()> &script)
{
  std::atomic<bool> fin{false};
  std::thread t([&] {
    script();
    fin = true;
  });
  while (!fin) {
    XSync(theDisp, False);
    while (XPending(theDisp)) {
      XEvent ev;
      XNextEvent(theDisp, &ev);
      handle(ev);
    }
    sleepMs(5);
  }
  t.join();
  XSync(theDisp, False);
  while (XPending(theDisp)) {
    XEvent ev;
    XNextEvent(theDisp, &ev);
    handle(ev);
  }
}

// Helper-thread input: characters with Shift where the keyboard needs it.
void typeText(const std::string &s)
{
  for (char c : s) {
    KeySym ks = c == ' ' ? XK_space : (KeySym)(unsigned char)c;
    KeyCode code = XKeysymToKeycode(in->d, ks);
    bool shift = XkbKeycodeToKeysym(in->d, code, 0, 0) != ks;
    KeyCode sh = XKeysymToKeycode(in->d, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(in->d, sh, True, 0);
    XTestFakeKeyEvent(in->d, code, True, 0);
    XTestFakeKeyEvent(in->d, code, False, 0);
    if (shift) XTestFakeKeyEvent(in->d, sh, False, 0);
    XSync(in->d, False);
  }
}
bool waitClicks(int n, int ms = 8000)
{
  for (int t = 0; t < ms; t += 5, sleepMs(5))
    if (clicks >= n) return true;
  return false;
}
// Answers the next notice or question with key ks; false if none came.
bool answer(KeySym ks)
{
  Window w = in->waitClass("QZconfirm");
  if (!w) return false;
  // The next notice may reuse the window at once: wait for its unmapping.
  XSelectInput(in->d, w, StructureNotifyMask);
  XSync(in->d, False);
  XEvent ev;
  while (XCheckTypedWindowEvent(in->d, w, UnmapNotify, &ev)) {
  }
  int rx, ry;
  in->rootPos(w, 10, 10, &rx, &ry);
  in->move(rx, ry);
  in->key(ks);
  for (int t = 0; t < 5000; t += 5, sleepMs(5)) {
    XSync(in->d, False);
    if (XCheckTypedWindowEvent(in->d, w, UnmapNotify, &ev)) return true;
  }
  return false;
}
// Pointer into the dialog, so keys reach it (once the server shows it).
void pointAtDialog()
{
  in->waitViewable(dirW);
  in->moveTo(dirW, 200, 10);
}

// Types name into an emptied field (or sets it, unless typed), presses
// Return and waits for the press it makes; then runs after (answers) in
// the helper thread.
int saveAs(const std::string &name, const std::function<void()> &after = [] {}, bool typed = true)
{
  int before = clicks;
  if (DirMode() == DIR_CLOSE) DirBox(DIR_SAVE);  // a save closes the dialog
  if (!typed) SetDirFName(name.c_str());
  XSync(theDisp, False);
  drive([&] {
    pointAtDialog();
    if (typed) {
      in->key(XK_u, true);  // Ctrl-U empties the field
      typeText(name);
    }
    in->key(XK_Return);
    after();
    waitClicks(before + 1);
  });
  return lastResult;
}

class X : public ::testing::Environment {
 public:
  void SetUp() override
  {
    ASSERT_NO_FATAL_FAILURE(OpenDisplayAndInput(in));
    char t[] = "/tmp/qzdirxXXXXXX";
    work = mkdtemp(t);
    ASSERT_EQ(chdir(work.c_str()), 0);
    // A 24-bit picture of 120 colours, so GIF and reduced colours keep it.
    PICDESC pd;
    InitPicDesc(&pd);
    pd.type = PIC24, pd.w = 30, pd.h = 20;
    pd.pic = static_cast<unsigned char *>(std::malloc(30 * 20 * 3));
    for (int i = 0; i < 600; i++) {
      int k = (i * 7 + i / 30) % 120;
      pd.pic[3 * i] = (unsigned char)(k * 2), pd.pic[3 * i + 1] = (unsigned char)(255 - k), pd.pic[3 * i + 2] = (unsigned char)(k * 5 % 256);
    }
    InstallLoadedPic(&pd);
    epicMode = EM_RAW;
    GenerateEpic(45, 40);
    CreateDirW();
    DirBox(DIR_SAVE);
    ASSERT_TRUE(in->waitViewable(dirW));
    drive([] { sleepMs(100); });
  }
  void TearDown() override
  {
    CloseDisplayAndInput(in);
    (void)!std::system(("rm -rf '" + work + "'").c_str());
  }
};
auto *env = ::testing::AddGlobalTestEnvironment(new X);

// The picture the dialog saves: at normal size the picture, else epic.
std::vector<unsigned char> expected(bool normal, int *w, int *h)
{
  *w = normal ? cWIDE : eWIDE, *h = normal ? cHIGH : eHIGH;
  const unsigned char *p = normal ? cpic : epic;
  return std::vector<unsigned char>(p, p + (size_t)*w * (size_t)*h * 3);
}

// ImageMagick's reading of a file, with a format prefix where the file
// has no magic number.
std::vector<unsigned char> readBack(const std::string &file, int fmt, int *w, int *h)
{
  std::string prefix = fmt == F_TARGA ? "tga:" : fmt == F_IRIS ? "sgi:" : "";
  return qztest::p6Pixels(qztest::run("convert '" + prefix + file + "' -depth 8 ppm:- 2>/dev/null"), w, h);
}

TEST(SaveDialog, EachFormatAndColourKindAtBothSizes)
{
  Step st("saving in every format", 100);
  ASSERT_EQ(DirMode(), DIR_SAVE);
  // "Normal Size" is off at first: displayed size.
  for (int normal = 0; normal < 2; normal++) {
    if (normal) {
      // Tick "Normal Size" with the pointer; the check box is the first
      // thing right of the list below the buttons.
      int before = clicks;
      drive([&] {
        in->moveTo(dirW, DIR_WIDE - DIR_BUTW - 10 + 6, dList.y + dList.h + 10 + 8);
        in->button(true);
        sleepMs(30);
        in->button(false);
        waitClicks(before + 1);
      });
    }
    int ew, eh;
    std::vector<unsigned char> want = expected(normal, &ew, &eh);
    for (int fmt = F_GIF; fmt <= F_PM; fmt++) {
      for (int col = F_FULLCOLOR; col <= F_REDUCED; col++) {
        const SaveFormat *sf = SaveFormatById(fmt);
        if (!sf) continue;
        if (sf->colors != F_NOCOLTYPE && col != sf->colors) continue;
        SetDirSaveMode(1, fmt);
        SetDirSaveMode(0, col);
        std::string name = "s" + std::to_string(normal) + std::to_string(col) + "-" + std::to_string(fmt) + "." +
                           DirFormatSuffix(fmt, col);
        std::string what = name + " format " + std::to_string(fmt);
        ASSERT_EQ(saveAs(name, [] {}, false), 0) << what;
        std::string file = work + "/" + name;
        ASSERT_EQ(DirMode(), DIR_CLOSE) << what;  // closed after a save
        DirBox(DIR_SAVE);
        if (fmt == F_JPEG || fmt == F_PS) {
          // Lossy or drawn: the size the peer finds.
          if (fmt == F_JPEG)
            EXPECT_EQ(qztest::run("identify -format '%w %h' '" + file + "' 2>/dev/null"),
                      std::to_string(ew) + " " + std::to_string(eh)) << what;
          else
            EXPECT_EQ(qztest::readText(file).substr(0, 4), "%!PS") << what;
          continue;
        }
        int w = 0, h = 0;
        std::vector<unsigned char> got;
        if (fmt == F_PM) {
          PICDESC pd;
          ASSERT_EQ(LoadAnyFile(file.c_str(), &pd), 1) << what;
          w = pd.w, h = pd.h;
          got.resize((size_t)w * h * 3);
          for (int i = 0; i < w * h; i++)
            for (int c = 0; c < 3; c++)
              got[3 * i + c] = pd.type == PIC24 ? pd.pic[3 * i + c] : (c == 0 ? pd.r : c == 1 ? pd.g : pd.b)[pd.pic[i]];
          FreePicDesc(&pd);
        } else {
          got = readBack(file, fmt, &w, &h);
        }
        ASSERT_EQ(w, ew) << what;
        ASSERT_EQ(h, eh) << what;
        ASSERT_EQ(got.size(), want.size()) << what;
        if (fmt == F_PBMRAW || fmt == F_PBMASCII) {
          // The kind of file follows the colours: pixmap, greymap, bitmap.
          int digit = col == F_GREYSCALE ? 2 : col == F_BWDITHER ? 1 : 3;
          if (fmt == F_PBMRAW) digit += 3;
          EXPECT_EQ(qztest::readText(file).substr(0, 2), "P" + std::to_string(digit)) << what;
          int nw, nh;
          EXPECT_EQ(qztest::p6Pixels(qztest::run("ppmtoppm < '" + file + "'"), &nw, &nh), got) << "netpbm " << what;
        }
        for (size_t i = 0; i < want.size() / 3; i++) {
          const unsigned char *g = &got[3 * i], *s = &want[3 * i];
          if (col == F_GREYSCALE) {
            int m = MONO(s[0], s[1], s[2]);
            ASSERT_TRUE(g[0] == m && g[1] == m && g[2] == m) << what << " pixel " << i;
          } else if (col == F_BWDITHER) {
            ASSERT_TRUE((g[0] == 0 || g[0] == 255) && g[1] == g[0] && g[2] == g[0]) << what << " pixel " << i;
          } else {
            ASSERT_TRUE(g[0] == s[0] && g[1] == s[1] && g[2] == s[2]) << what << " pixel " << i;
          }
        }
      }
    }
  }
}

// Back in save mode with the full-colour PPM writer.
void saveMode(int fmt = F_PBMRAW, int col = F_FULLCOLOR)
{
  if (DirMode() != DIR_SAVE) DirBox(DIR_SAVE);
  SetDirSaveMode(1, fmt);
  SetDirSaveMode(0, col);
}

TEST(SaveDialog, OverwriteCancelAndOk)
{
  Step st("overwrite question", 30);
  saveMode();
  std::string file = work + "/over.ppm";
  qztest::writeFile(file, "old picture");
  bool asked = false;
  EXPECT_EQ(saveAs("over.ppm", [&] { asked = answer(XK_Escape); }), -1);
  EXPECT_TRUE(asked);
  EXPECT_EQ(qztest::readText(file), "old picture");
  EXPECT_EQ(saveAs("over.ppm", [&] { asked = answer(XK_Return); }), 0);
  EXPECT_EQ(qztest::readText(file).substr(0, 2), "P6");
  EXPECT_STREQ(GetISTR(0), ("Successfully wrote '" + file + "'  (" + std::to_string(qztest::readText(file).size()) + " bytes)").c_str());
}

TEST(SaveDialog, FailingWritesKeepTheOldFile)
{
  Step st("failing writes", 30);
  saveMode();
  std::string file = work + "/keep.ppm";
  qztest::writeFile(file, "old picture");
  chmod(file.c_str(), 0604);
  // A file size limit: the writer fails part way.
  // Only the soft limit: a hard one could not be raised again here.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small{200, old.rlim_max};
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool asked = false, told = false;
  EXPECT_EQ(saveAs("keep.ppm", [&] {
              asked = answer(XK_Return);
              told = answer(XK_Return);
            }),
            -1);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(told);
  EXPECT_EQ(qztest::readText(file), "old picture");
  std::vector<std::string> names;
  DirReadEntries(work.c_str(), names);
  for (auto &n : names) EXPECT_EQ(n.find(".qzout"), std::string::npos) << n;
  // The full device: a notice, and the device stays.
  EXPECT_EQ(saveAs("/dev/full", [&] { told = answer(XK_Return); }), -1);
  EXPECT_TRUE(told);
  struct stat sb;
  ASSERT_EQ(stat("/dev/full", &sb), 0);
  EXPECT_TRUE(S_ISCHR(sb.st_mode));
  // A link stays a link, the bits stay.
  ASSERT_EQ(symlink("keep.ppm", (work + "/link.ppm").c_str()), 0);
  EXPECT_EQ(saveAs("link.ppm", [&] { answer(XK_Return); }), 0);
  ASSERT_EQ(lstat((work + "/link.ppm").c_str(), &sb), 0);
  EXPECT_TRUE(S_ISLNK(sb.st_mode));
  ASSERT_EQ(stat(file.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 07777, 0604u);
  EXPECT_EQ(qztest::readText(file).substr(0, 2), "P6");
}

TEST(SaveDialog, CommandsThroughATemporaryFile)
{
  Step st("commands", 30);
  saveMode();
  std::string tdir = work + "/tmp dir 'q";
  ASSERT_EQ(mkdir(tdir.c_str(), 0700), 0);
  const char *oldTmp = tmpdir;
  tmpdir = tdir.c_str();
  EXPECT_EQ(saveAs("| cat > piped.ppm"), 0);
  EXPECT_STREQ(GetISTR(0), "Successfully completed command.");
  EXPECT_EQ(qztest::readText(work + "/piped.ppm").substr(0, 2), "P6");
  int w, h, sw, sh;
  GetSaveSize(&sw, &sh);
  EXPECT_EQ(qztest::p6Pixels(qztest::readText(work + "/piped.ppm"), &w, &h).size(), (size_t)sw * sh * 3);
  EXPECT_EQ(w, sw);
  bool told = false;
  EXPECT_EQ(saveAs("| exit 3", [&] { told = answer(XK_Return); }), -1);
  EXPECT_TRUE(told);
  std::vector<std::string> left;
  DirReadEntries(tdir.c_str(), left);
  EXPECT_EQ(left, std::vector<std::string>{"d.."});
  tmpdir = oldTmp;
}

TEST(SaveDialog, FilenameList)
{
  Step st("file list", 30);
  saveMode(F_FILELIST);
  const char *names[] = {"a.gif", "/b/c.ppm"};
  namelist = const_cast<char **>(names);
  numnames = 2;
  std::snprintf(initdir, PATH_MAX, "/start");
  EXPECT_EQ(saveAs("names.txt"), 0);
  EXPECT_EQ(qztest::readText(work + "/names.txt"), "/start/a.gif\n/b/c.ppm\n");
  namelist = nullptr;
  numnames = 0;
}

TEST(NameField, TypingRulesCompletionAndTheListFollowing)
{
  Step st("typing", 30);
  saveMode();
  std::string d = work + "/comp";
  mkdir(d.c_str(), 0755);
  for (const char *n : {"apple.gif", "apricot.gif", "banana.gif"}) qztest::writeFile(d + "/" + n, "x");
  SetDirFName(d.c_str());
  drive([&] {
    pointAtDialog();
    in->key(XK_Return);  // a directory: entered
    sleepMs(300);
  });
  EXPECT_EQ(std::string(GetDirPath()), d);
  EXPECT_STREQ(GetDirFName(), "");
  long bells[4];
  drive([&] {
    pointAtDialog();
    in->takeBells();
    typeText("b");
    in->key(XK_Tab);
    bells[0] = in->waitBells(0);
    in->key(XK_u, true);
    typeText("ap");
    in->key(XK_Tab);
    bells[1] = in->waitBells(1);
    in->key(XK_u, true);
    typeText("z");
    in->key(XK_Tab);
    bells[2] = in->waitBells(1);
    in->key(XK_u, true);
    typeText("a b");  // a blank in a plain name is refused
    bells[3] = in->waitBells(1);
  });
  EXPECT_EQ(bells[0], 0);
  EXPECT_EQ(bells[1], 1);
  EXPECT_EQ(bells[2], 1);
  EXPECT_EQ(bells[3], 1);
  EXPECT_STREQ(GetDirFName(), "ab");
  // The list follows the typed prefix.
  drive([&] {
    pointAtDialog();
    in->key(XK_u, true);
    typeText("apr");
    sleepMs(100);
  });
  ASSERT_GE(dList.selected, 0);
  EXPECT_STREQ(dList.str[dList.selected] + 1, "apricot.gif");
  // 255 characters at most, then a bell.
  SetDirFName(std::string(300, 'n').c_str());
  EXPECT_EQ(std::strlen(GetDirFName()), 255u);
  SetDirFName(std::string(254, 'n').c_str());
  long b = 0;
  drive([&] {
    pointAtDialog();
    in->takeBells();
    typeText("xy");
    b = in->waitBells(1);
  });
  EXPECT_EQ(b, 1);
  EXPECT_EQ(std::string(GetDirFName()), std::string(254, 'n') + "x");
  SetDirFName(work.c_str());
  drive([&] {
    pointAtDialog();
    in->key(XK_Return);
    sleepMs(300);
  });
  EXPECT_EQ(std::string(GetDirPath()), work);
}

TEST(LoadDialog, TitleClassChoiceAndDirectoryTroubles)
{
  Step st("load mode", 40);
  DirBox(DIR_LOAD);
  char *name = nullptr;
  XSync(theDisp, False);
  ASSERT_TRUE(XFetchName(theDisp, dirW, &name));
  EXPECT_STREQ(name, "qz load");
  XFree(name);
  XClassHint ch{};
  ASSERT_TRUE(XGetClassHint(theDisp, dirW, &ch));
  EXPECT_STREQ(ch.res_class, "QZdir");
  XFree(ch.res_name);
  XFree(ch.res_class);
  qztest::writeFile(work + "/pick.ppm", "P6 1 1 255 abc");
  EXPECT_EQ(saveAs("pick.ppm"), 0);  // Ok in load mode: the caller loads
  EXPECT_EQ(std::string(GetDirFullName()), work + "/pick.ppm");
  // "~" with HOME unset: a notice, nothing else.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("HOME");
  bool told = false;
  EXPECT_EQ(saveAs("~", [&] { told = answer(XK_Return); }), -1);
  EXPECT_TRUE(told);
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  // A directory that goes away under the dialog.
  std::string gone = work + "/gone";
  mkdir(gone.c_str(), 0755);
  SetDirFName("gone");
  drive([&] {
    pointAtDialog();
    in->key(XK_Return);
    sleepMs(300);
  });
  ASSERT_EQ(std::string(GetDirPath()), gone);
  ASSERT_EQ(chdir(work.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  drive([&] {
    std::thread([] {}).join();
    told = false;
  });
  int before = clicks;
  drive([&] {
    // "Rescan": the third command button.
    in->moveTo(dirW, DIR_WIDE - DIR_BUTW - 10 + 20, 35 + 2 * 28 + 8);
    in->button(true);
    sleepMs(30);
    in->button(false);
    told = answer(XK_Return);
    waitClicks(before + 1);
  });
  EXPECT_TRUE(told);
  EXPECT_EQ(std::string(GetDirPath()), work);
  DirBox(DIR_SAVE);
}

TEST(LoadDialog, DoubleClickEntersADirectoryAndThePathMenuGoesUp)
{
  Step st("list and path menu", 30);
  DirBox(DIR_LOAD);
  std::string sub = work + "/deeper";
  mkdir(sub.c_str(), 0755);
  LoadCurrentDirectory();
  int idx = -1;
  for (int i = 0; i < dList.nstr; i++)
    if (std::strcmp(dList.str[i], "ddeeper") == 0) idx = i;
  ASSERT_GE(idx, 0);
  dList.selected = idx;
  ScrollToCurrent(&dList);
  LSRedraw(&dList);
  int row = idx - dList.scrl.val, y = (ctrlColor ? 2 : 0) + row * LSRowHeight() + LSRowHeight() / 2;
  int before = clicks;
  drive([&] {
    for (int k = 0; k < 2; k++) {
      in->moveTo(dList.win, 30, y);
      in->button(true);
      in->button(false);
      waitClicks(before + k + 1);
    }
  });
  EXPECT_EQ(std::string(GetDirPath()), sub);
  SelectDir(1);  // the path menu's second item: the parent
  EXPECT_EQ(std::string(GetDirPath()), work);
  DirBox(DIR_SAVE);
}
}  // namespace
