// The load and save dialog on a real X server, driven with XTest as a user
// would: this test routes the dialog's events itself (as the dispatcher
// does), types names, presses Return and answers the notices from a
// helper thread. Saved files are read back by ImageMagick and netpbm.
#include "xdrive.h"

#include <X11/XKBlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/image.h"
#include "runas.h"
#include "testutil.h"
#include "ui/jpeg-dialog.h"
#include "ui/ps-dialog.h"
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
  if (PUCheckEvent(&ev) || JPEGCheckEvent(&ev) || PSCheckEvent(&ev)) return;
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
  // The script's input is at the server (each step syncs its connection):
  // what it causes is handled before drive returns.
  settle(handle);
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
// Its text goes to *text. The non-modal "Doing command" alert shares the
// window and takes no key: it is waited past.
bool answer(KeySym ks, std::string *text = nullptr)
{
  std::string t;
  for (int ms = 0;; ms += 5, sleepMs(5)) {
    t = PopUpText();
    if (!t.empty() && t.rfind("Doing command:", 0) != 0) break;
    if (ms > 5000) return false;
  }
  if (text) *text = t;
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
    settle(handle);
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

// Ticks "Normal Size" with the pointer: the check box is the first thing
// right of the list below the buttons.
void clickNormalSize()
{
  int before = clicks;
  drive([&] {
    in->moveTo(dirW, DIR_WIDE - DIR_BUTW - 10 + 6, dList.y + dList.h + 10 + 8);
    in->button(true);
    sleepMs(30);
    in->button(false);
    waitClicks(before + 1);
  });
}

TEST(SaveDialog, EachFormatAndColourKindAtBothSizes)
{
  Step st("saving in every format", 100);
  ASSERT_EQ(DirMode(), DIR_SAVE);
  // "Normal Size" is off at first: displayed size.
  for (int normal = 0; normal < 2; normal++) {
    if (normal) clickNormalSize();
    int ew, eh;
    std::vector<unsigned char> want = expected(normal, &ew, &eh);
    for (int fmt = F_GIF; fmt < F_END; fmt++) {  // Filename List has no writer
      for (int col = F_FULLCOLOR; col <= F_REDUCED; col++) {
        const SaveFormat *sf = SaveFormatById(fmt);
        if (!sf) continue;
        if (sf->colors != F_NOCOLTYPE && col != sf->colors) continue;
        SetDirSaveMode(1, fmt);
        SetDirSaveMode(0, col);
        std::string name = "s" + std::to_string(normal) + std::to_string(col) + "-" + std::to_string(fmt) + "." +
                           DirFormatSuffix(fmt, col);
        std::string what = name + " format " + std::to_string(fmt);
        // JPEG and PostScript hand over to their dialog, whose Ok saves
        // and closes both.
        bool dialog = fmt == F_JPEG || fmt == F_PS;
        auto okInDialog = [&] {
          if (!dialog) return;
          Window d = fmt == F_JPEG ? jpegW : psW;
          for (int t = 0; t < 5000 && !d; t += 5, sleepMs(5)) d = fmt == F_JPEG ? jpegW : psW;
          in->waitViewable(d);
          in->moveTo(d, 300, 100);
          in->key(XK_Return);
          in->waitUnmapped(d);
        };
        ASSERT_EQ(saveAs(name, okInDialog, false), dialog ? -1 : 0) << what;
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
            int m = qztest::greyOf(s[0], s[1], s[2]);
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

// Sets "Normal Size" by clicking its check box when it differs.
void setNormalSize(bool on)
{
  if (DirMode() != DIR_SAVE) DirBox(DIR_SAVE);  // a save closes the dialog
  ASSERT_TRUE(in->waitViewable(dirW));
  int w, h;
  GetSaveSize(&w, &h);
  if ((w == cWIDE && h == cHIGH) == on) return;
  clickNormalSize();
  GetSaveSize(&w, &h);
  ASSERT_EQ(w == cWIDE && h == cHIGH, on);
}

// The names in directory d, without "..".
std::vector<std::string> namesIn(const std::string &d)
{
  std::vector<std::string> e, out;
  DirReadEntries(d.c_str(), e);
  for (auto &n : e)
    if (n != "d..") out.push_back(n.substr(1));
  return out;
}

// Runs as an unprivileged user while alive (permission bits stop root
// nothing); the saved set-user-ID keeps the way back.
struct Unprivileged {
  bool on = geteuid() == 0;
  explicit Unprivileged(uid_t uid = 65534)
  {
    if (on) {
      EXPECT_EQ(setegid(uid), 0);
      EXPECT_EQ(seteuid(uid), 0);
    }
  }
  ~Unprivileged()
  {
    if (on) {
      EXPECT_EQ(seteuid(0), 0);
      EXPECT_EQ(setegid(0), 0);
    }
  }
};

// Another user's link in a shared sticky folder, on every output path (the
// save dialog, its JPEG and PostScript dialogs, qz --convert, qz
// --grab-root), run as user 1000 with the link of user 1001: refused with
// the file's name and the reason, the link's target unchanged and nothing
// else in the folder. The user's own link is followed, its target replaced.
TEST(OutputLinks, AnotherUsersLinkInASharedFolderIsRefusedOnEveryPath)
{
  Step st("links of another user", 120);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  constexpr uid_t USER = 1000, OTHER = 1001;
  char t1[] = "/tmp/qzsharedXXXXXX", t2[] = "/tmp/qzhomeXXXXXX";
  std::string shared = mkdtemp(t1), home = mkdtemp(t2);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(home.c_str(), USER, USER), 0);
  std::string important = home + "/important.txt", mine = home + "/mine.ppm", input = home + "/in.ppm";
  const std::string notes = "my notes\n";
  for (const std::string &f : {important, mine}) {
    qztest::writeFile(f, notes);
    ASSERT_EQ(chown(f.c_str(), USER, USER), 0);
  }
  qztest::writeFile(input, qztest::readFile(qztest::fixture("pnm/grad50x37.p6.ppm")));
  auto plant = [&](const std::string &name, uid_t owner, const std::string &to) {
    unlink((shared + "/" + name).c_str());
    ASSERT_EQ(symlink(to.c_str(), (shared + "/" + name).c_str()), 0);
    ASSERT_EQ(lchown((shared + "/" + name).c_str(), owner, owner), 0);
  };
  const std::string why = "A symbolic link owned by another user";
  struct Case {
    std::string path, name;
    int fmt;
  } cases[] = {
      {"save dialog", "out.ppm", F_PBMRAW},
      {"JPEG dialog", "out.jpg", F_JPEG},
      {"PostScript dialog", "out.ps", F_PS},
      {"--convert", "conv.ppm", -1},
      {"--grab-root", "grab.ppm", -1},
  };
  for (const Case &c : cases) {
    std::string target = shared + "/" + c.name;
    plant(c.name, OTHER, important);
    if (c.fmt >= 0) {
      saveMode(c.fmt);
      std::string notice;
      bool told = false;
      {
        Unprivileged user(USER);
        saveAs(target, [&] {
          if (c.fmt == F_JPEG || c.fmt == F_PS) {
            Window d = 0;
            for (int ms = 0; ms < 5000 && !d; ms += 5, sleepMs(5)) d = c.fmt == F_JPEG ? jpegW : psW;
            in->waitViewable(d);
            in->moveTo(d, 300, 100);
            in->key(XK_Return);
          }
          // No overwrite question: the file will not be written.
          told = answer(XK_Return, &notice);
        });
      }
      if (c.fmt == F_JPEG) JPEGDialog(0);
      if (c.fmt == F_PS) PSDialog(0);
      EXPECT_TRUE(told) << c.path;
      EXPECT_EQ(notice, "Can't write file '" + target + "'\n\n  " + why + ".") << c.path;
    } else {
      std::vector<std::string> argv = {QZ_BINARY, "--convert", input, target};
      if (c.path == "--grab-root") argv = {QZ_BINARY, "--grab-root", target};
      qztest::AsUserRun r = qztest::runAsUser(USER, argv);
      EXPECT_EQ(r.status, 1) << c.path << ": " << r.err;
      EXPECT_EQ(r.err, "qz: " + target + ":  " + why + "\n") << c.path;
    }
    EXPECT_EQ(qztest::readText(important).substr(0, 40), notes) << c.path;
    struct stat sb;
    ASSERT_EQ(lstat(target.c_str(), &sb), 0) << c.path;
    EXPECT_TRUE(S_ISLNK(sb.st_mode)) << c.path;
    EXPECT_EQ(namesIn(shared).size(), 1u + (size_t)(&c - cases)) << c.path;  // the links alone
  }
  // The user's own link is followed: the target is the new picture.
  plant("own.ppm", USER, mine);
  qztest::AsUserRun r = qztest::runAsUser(USER, {QZ_BINARY, "--convert", input, shared + "/own.ppm"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qztest::readText(mine).substr(0, 2), "P6");
  struct stat sb;
  ASSERT_EQ(lstat((shared + "/own.ppm").c_str(), &sb), 0);
  EXPECT_TRUE(S_ISLNK(sb.st_mode));
  (void)!std::system(("rm -rf '" + shared + "' '" + home + "'").c_str());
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

// Every failing save: its notice names what the user typed (the full path
// of a file, the command as typed), nothing is replaced, no file is left
// behind and info line 0 never claims success.
TEST(SaveDialog, FailureNoticesNameTheUsersFile)
{
  Step st("failure notices", 60);
  saveMode();
  chmod(work.c_str(), 0755);  // reachable when unprivileged
  std::string ro = work + "/ro", tdir = work + "/tfail";
  mkdir(ro.c_str(), 0755);
  qztest::writeFile(ro + "/pic.ppm", "old picture");
  chmod(ro.c_str(), 0555);
  qztest::writeFile(work + "/keep2.ppm", "old picture");
  qztest::writeFile(work + "/keep2.gif", "old picture");
  mkdir(tdir.c_str(), 0700);
  const char *oldTmp = tmpdir;
  tmpdir = tdir.c_str();
  // New files are buffered in 1 MiB: a size limit fails the PPM writer's
  // own flush, but a GIF is still in the buffer when the file is closed.
  // /dev/full and a command's temporary file have a page-sized buffer.
  struct Case {
    std::string name;
    int fmt;
    bool asks;
    rlim_t limit;
    bool unprivileged;
    std::string notice;
  } cases[] = {
      {"missing/x.ppm", F_PBMRAW, false, RLIM_INFINITY, false,
       "Can't write file '" + work + "/missing/x.ppm'\n\n  No such file or directory."},
      {"ro/pic.ppm", F_PBMRAW, true, RLIM_INFINITY, true,
       "Can't write file '" + ro + "/pic.ppm'\n\n  Permission denied."},
      {"keep2.ppm", F_PBMRAW, true, 200, false, "Couldn't write file '" + work + "/keep2.ppm'."},
      {"keep2.gif", F_GIF, true, 200, false, "Can't close file '" + work + "/keep2.gif'\n\n  File too large."},
      {"/dev/full", F_PBMRAW, false, RLIM_INFINITY, false, "Couldn't write file '/dev/full'."},
      {"/dev/full", F_GIF, false, RLIM_INFINITY, false, "Can't close file '/dev/full'\n\n  No space left on device."},
      {"| cat > never.ppm", F_PBMRAW, false, 200, false, "Couldn't write file '| cat > never.ppm'."},
      {"| cat > never.gif", F_GIF, false, 1, false, "Can't close file '| cat > never.gif'\n\n  File too large."},
  };
  setNormalSize(false);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  for (const Case &c : cases) {
    std::string what = c.name + " format " + std::to_string(c.fmt);
    saveMode(c.fmt);
    SetISTR(0, "%s", "");
    std::string question, notice;
    bool told = false;
    int rv;
    {
      std::unique_ptr<Unprivileged> user(c.unprivileged ? new Unprivileged : nullptr);
      // Only the soft limit: a hard one could not be raised again here.
      struct rlimit lim{std::min(c.limit, old.rlim_max), old.rlim_max};
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
      rv = saveAs(c.name, [&] {
        if (c.asks) answer(XK_Return, &question);
        told = answer(XK_Return, &notice);
      });
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    }
    EXPECT_EQ(rv, -1) << what;
    EXPECT_TRUE(told) << what;
    if (c.asks) {
      EXPECT_EQ(question, "Overwrite existing file '" + work + "/" + c.name + "'?") << what;
    }
    EXPECT_EQ(notice, c.notice) << what;
    EXPECT_EQ(std::string(GetISTR(0)).find("Successfully"), std::string::npos) << what << ": " << GetISTR(0);
  }
  tmpdir = oldTmp;
  // A full disk: the notice's text is fixed, the reason is on info line 1.
  saveMode(F_PBMRAW);
  SetISTR(1, "%s", "");
  EXPECT_EQ(saveAs("/dev/full", [&] { answer(XK_Return); }), -1);
  EXPECT_STREQ(GetISTR(1), "full:  No space left on device");
  EXPECT_EQ(qztest::readText(ro + "/pic.ppm"), "old picture");
  EXPECT_EQ(qztest::readText(work + "/keep2.ppm"), "old picture");
  EXPECT_EQ(qztest::readText(work + "/keep2.gif"), "old picture");
  struct stat sb;
  EXPECT_NE(stat((work + "/missing").c_str(), &sb), 0);
  EXPECT_NE(stat((work + "/never.ppm").c_str(), &sb), 0);
  EXPECT_NE(stat((work + "/never.gif").c_str(), &sb), 0);
  ASSERT_EQ(stat("/dev/full", &sb), 0);
  EXPECT_TRUE(S_ISCHR(sb.st_mode));
  EXPECT_EQ(namesIn(ro), std::vector<std::string>{"pic.ppm"});
  EXPECT_EQ(namesIn(tdir), std::vector<std::string>{});
  for (auto &n : namesIn(work)) EXPECT_EQ(n.find(".qzout"), std::string::npos) << n;
  chmod(ro.c_str(), 0755);
}

// A named pipe is written in place: with no reader a notice at once (no
// wait for one), with a reader the picture goes through; the pipe stays.
TEST(SaveDialog, NamedPipeIsWrittenInPlaceAndKept)
{
  Step st("named pipe", 30);
  saveMode();
  setNormalSize(false);
  std::string fifo = work + "/pipe.ppm";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string notice;
  EXPECT_EQ(saveAs("pipe.ppm", [&] { answer(XK_Return, &notice); }), -1);
  EXPECT_EQ(notice, "Can't write file '" + fifo + "'\n\n  No such device or address.");
  // The reader is there before the save starts: until a writer comes a
  // read finds end of file, then data, then end of file again.
  int rfd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rfd, 0);
  std::string data;
  std::thread reader([&] {
    bool seen = false;
    char buf[4096];
    for (int ms = 0; ms < 10000;) {
      ssize_t n = read(rfd, buf, sizeof buf);
      if (n > 0) {
        data.append(buf, (size_t)n);
        seen = true;
      } else if (n == 0 && seen) {
        break;
      } else {
        sleepMs(2), ms += 2;
      }
    }
  });
  SetISTR(0, "%s", "");
  EXPECT_EQ(saveAs("pipe.ppm"), 0);
  reader.join();
  close(rfd);
  int w, h, ew, eh;
  std::vector<unsigned char> want = expected(false, &ew, &eh);
  EXPECT_EQ(qztest::p6Pixels(data, &w, &h), want);
  EXPECT_EQ(w, ew);
  EXPECT_EQ(h, eh);
  EXPECT_STREQ(GetISTR(0), ("Successfully wrote '" + fifo + "'").c_str());
  struct stat sb;
  ASSERT_EQ(lstat(fifo.c_str(), &sb), 0);
  EXPECT_TRUE(S_ISFIFO(sb.st_mode));
  for (auto &n : namesIn(work)) EXPECT_EQ(n.find(".qzout"), std::string::npos) << n;
}

TEST(SaveDialog, CommandsThroughATemporaryFile)
{
  Step st("commands", 30);
  saveMode();
  std::string tdir = work + "/tmp dir 'q";
  ASSERT_EQ(mkdir(tdir.c_str(), 0700), 0);
  const char *oldTmp = tmpdir;
  tmpdir = tdir.c_str();
  for (bool normal : {false, true}) {
    setNormalSize(normal);
    std::string out = "piped" + std::to_string(normal) + ".ppm";
    SetISTR(0, "%s", "");
    EXPECT_EQ(saveAs("| cat > " + out), 0) << out;
    EXPECT_STREQ(GetISTR(0), "Successfully completed command.");
    std::string data = qztest::readText(work + "/" + out);
    EXPECT_EQ(data.substr(0, 2), "P6") << out;
    int w, h, ew, eh;
    std::vector<unsigned char> want = expected(normal, &ew, &eh);
    EXPECT_EQ(qztest::p6Pixels(data, &w, &h), want) << out;
    EXPECT_EQ(w, ew) << out;
    EXPECT_EQ(h, eh) << out;
  }
  bool told = false;
  std::string text;
  EXPECT_EQ(saveAs("| exit 3", [&] { told = answer(XK_Return, &text); }), -1);
  EXPECT_TRUE(told);
  EXPECT_EQ(text, "Unable to complete command:\n   exit 3");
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
  // A picture's suffix does not turn the chosen list into a picture.
  saveMode(F_FILELIST);
  EXPECT_EQ(saveAs("mylist.ppm"), 0);
  EXPECT_EQ(qztest::readText(work + "/mylist.ppm"), "/start/a.gif\n/b/c.ppm\n");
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
  std::string text;
  EXPECT_EQ(saveAs("~", [&] { told = answer(XK_Return, &text); }), -1);
  EXPECT_TRUE(told);
  EXPECT_EQ(text, "Can't chdir to '~'.\n\n  HOME is not set.");
  EXPECT_EQ(std::string(GetDirPath()), work);
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  // A directory that goes away under the dialog.
  std::string gone = work + "/gone";
  mkdir(gone.c_str(), 0755);
  SetDirFName("gone");
  drive([&] {
    pointAtDialog();
    in->key(XK_Return);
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
    told = answer(XK_Return, &text);
    waitClicks(before + 1);
  });
  EXPECT_TRUE(told);
  EXPECT_EQ(text, "Current load/save directory seems to have gone away!");
  EXPECT_EQ(std::string(GetDirPath()), work);
  DirBox(DIR_SAVE);
}

// Picks item row of the path menu with the pointer: held on the menu
// button, released on the row of the menu that pops up over it.
void pickPath(int row)
{
  int A = mfinfo->ascent, D = mfinfo->descent;
  int T = A + D + 6, I = A + D + 3;  // the title's and each item's height
  int before = clicks;
  drive([&] {
    in->moveTo(dirW, 150, 18);
    in->button(true);
    // The menu pops up as a child of the root: the one viewable
    // override-redirect window there.
    Window menu = None;
    for (int t = 0; t < 5000 && !menu; t += 5, sleepMs(5)) {
      Window r, p, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(in->d, DefaultRootWindow(in->d), &r, &p, &kids, &n)) continue;
      for (unsigned k = 0; k < n; k++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(in->d, kids[k], &a) && a.override_redirect && a.map_state == IsViewable)
          menu = kids[k];
      }
      if (kids) XFree(kids);
    }
    if (menu) in->moveTo(menu, 10, T + 2 + row * I + I / 2);
    sleepMs(30);
    in->button(false);
    waitClicks(before + 1);
  });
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
  // The path menu, with the pointer: its second item is the parent.
  pickPath(1);
  EXPECT_EQ(std::string(GetDirPath()), work);
  DirBox(DIR_SAVE);
}

// Enters directory name (relative or absolute) as a user would: typed
// into the field (set, when typed is false) and Return.
void enter(const std::string &name)
{
  SetDirFName(name.c_str());
  drive([&] {
    pointAtDialog();
    in->key(XK_Return);
    for (int t = 0; t < 3000 && GetDirFName()[0]; t += 5) sleepMs(5);
  });
}

// Presses the command button i ("Ok", "Cancel", "Rescan", "Load All") with
// the pointer; the dialog's result.
int pressButton(int i, const std::function<void()> &after = [] {})
{
  int before = clicks;
  drive([&] {
    in->moveTo(dirW, DIR_WIDE - DIR_BUTW - 10 + 20, 35 + i * 28 + 8);
    in->button(true);
    sleepMs(30);
    in->button(false);
    after();
    waitClicks(before + 1);
  });
  return lastResult;
}

TEST(LoadDialog, LoadAllAddsThePlainFilesAndRingsOnAnEmptyDirectory)
{
  Step st("load all", 30);
  DirBox(DIR_LOAD);
  std::string d = work + "/all";
  mkdir(d.c_str(), 0755);
  for (const char *n : {"b.gif", "a.ppm", "run"}) qztest::writeFile(d + "/" + n, "x");
  chmod((d + "/run").c_str(), 0755);
  mkdir((d + "/sub").c_str(), 0755);
  ASSERT_EQ(symlink("a.ppm", (d + "/link").c_str()), 0);
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0644), 0);
  enter(d);
  ASSERT_EQ(std::string(GetDirPath()), d);
  namelist = nullptr;
  numnames = 0;
  EXPECT_EQ(pressButton(3), 0);  // the caller then loads the first one
  EXPECT_STREQ(GetDirFName(), "a.ppm");
  EXPECT_EQ(std::string(GetDirFullName()), d + "/a.ppm");
  std::vector<std::string> listed(namelist, namelist + numnames);
  EXPECT_EQ(listed, (std::vector<std::string>{d + "/a.ppm", d + "/b.gif", d + "/run"}));
  // Nothing to add: the bell, nothing added.
  enter("sub");
  ASSERT_EQ(std::string(GetDirPath()), d + "/sub");
  long bells = 0;
  EXPECT_EQ(pressButton(3, [&] {
              in->takeBells();
              bells = in->waitBells(1);
            }),
            -1);
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(numnames, 3);
  namelist = nullptr;
  numnames = 0;
  enter(work);
  DirBox(DIR_SAVE);
}

TEST(LoadDialog, UnreadableDirectoryOffersTheParentWithANotice)
{
  Step st("unreadable directory", 30);
  DirBox(DIR_LOAD);
  chmod(work.c_str(), 0755);
  std::string locked = work + "/locked";
  mkdir(locked.c_str(), 0111);  // may be entered, not read
  chmod(locked.c_str(), 0111);
  std::string notice;
  bool told = false;
  {
    Unprivileged user;
    SetDirFName("locked");
    drive([&] {
      pointAtDialog();
      in->key(XK_Return);
      told = answer(XK_Return, &notice);
    });
    EXPECT_EQ(std::string(GetDirPath()), locked);
    ASSERT_EQ(dList.nstr, 1);
    EXPECT_STREQ(dList.str[0], "d..");
  }
  EXPECT_TRUE(told);
  EXPECT_EQ(notice, "Can't read directory '" + locked + "'\n\n  Permission denied.");
  pickPath(1);
  EXPECT_EQ(std::string(GetDirPath()), work);
  DirBox(DIR_SAVE);
}

// Names of any bytes are listed as they are and drawn clipped: control
// characters, bytes that are no UTF-8, the longest name a file system
// takes, in a directory whose path is over 1000 characters long.
TEST(LoadDialog, NamesOfAnyBytesAreListedAndDrawnClipped)
{
  Step st("strange names", 60);
  DirBox(DIR_LOAD);
  std::string deep = work;
  std::vector<std::string> parts;
  for (int i = 0; i < 5; i++) {
    parts.push_back(std::string(220, (char)('a' + i)));
    deep += "/" + parts.back();
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  const std::string names[] = {
      std::string("ctl\x01\x02\x1b[31m\t\n\x7f", 12), "bad\xff\xfe\xc3(\xed\xa0\x80utf8",
      std::string(255, 'L'), std::string(254, '\xe9') + "x"};
  for (const std::string &n : names) qztest::writeFile(deep + "/" + n, "x");
  for (const std::string &p : parts) enter(p);
  ASSERT_EQ(std::string(GetDirPath()), deep);
  ASSERT_GT(deep.size(), 1000u);
  std::vector<std::string> want = {"d.."}, got;
  for (const std::string &n : names) want.push_back(" " + n);
  std::sort(want.begin(), want.end(), [](auto &a, auto &b) { return std::strcmp(a.c_str() + 1, b.c_str() + 1) < 0; });
  for (int i = 0; i < dList.nstr; i++) got.push_back(dList.str[i]);
  EXPECT_EQ(got, want);
  // Each long row chosen with the pointer (its name goes to the field),
  // then the whole dialog exposed again.
  for (int i = 0; i < dList.nstr; i++) {
    int row = i - dList.scrl.val, y = (ctrlColor ? 2 : 0) + row * LSRowHeight() + LSRowHeight() / 2;
    int before = clicks;
    drive([&] {
      in->moveTo(dList.win, 30, y);
      in->button(true);
      in->button(false);
      waitClicks(before + 1);
    });
    if (dList.str[i][0] != 'd') {
      EXPECT_EQ(std::string(GetDirFName()), dList.str[i] + 1) << "row " << i;
    }
  }
  RedrawDirW(0, 0, DIR_WIDE, 1000);
  RedrawDNamW(0, 0, DIR_WIDE, 100);
  // Right of the path menu, above the buttons: nothing drawn there.
  Shot dlg(dirW, DIR_WIDE, 35);
  int stray = 0;
  for (int y = 0; y < 34; y++)
    for (int x = 10 + (DIR_WIDE - DIR_BUTW - 30) + 4; x < DIR_WIDE; x++) stray += dlg.at(x, y) != bgcolor;
  for (int y = 0; y < 34; y++)
    for (int x = 0; x < 9; x++) stray += dlg.at(x, y) != bgcolor;
  EXPECT_EQ(stray, 0) << "pixels outside the path menu";
  // The list's right border is not written over by a long row.
  ASSERT_TRUE(ctrlColor);
  Shot list(dList.win, dList.w, dList.h);
  for (int x : {dList.w - 1, dList.w - 2})
    for (int y = 4; y < dList.h - 4; y++)
      ASSERT_EQ(list.at(x, y), list.at(x, 4)) << "border column " << x << " row " << y;
  enter(work);
  DirBox(DIR_SAVE);
}
}  // namespace
