// The load and save dialog: a typed directory list, a path menu, a name
// field with completion, the format and colour menus of save mode, and
// saving through the writers' table. Every output file goes through
// OpenSafeOut/CloseSafeOut (core/safeout), which never lets a failed write
// touch the file it would replace; a "!command" name goes to a temporary
// file the command then reads. Polling watches the current file for
// settled changes.
//
// Invariants: the name field never holds more than DIR_MAXNAME bytes;
// entries hold at most DIR_MAXENTRIES kind+name strings, sorted by name;
// dList's texts point into entries and are renewed with it.
#include "dir.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../core/safeout.h"
#include "../ops/gam.h"
#include "jpeg-dialog.h"
#include "ps-dialog.h"
#include "cut.h"
#include "butt.h"
#include "misc.h"

// ---------------------------------------------------------------- name field rules

namespace {
constexpr int DIR_MAXENTRIES = 4096;
bool isCommand(const char *s) { return s[0] == '!' || s[0] == '|'; }
const char *entryName(const char *e) { return e[0] ? e + 1 : e; }
}  // namespace

bool DirNameAllows(const char *text, int pos, int ch)
{
  if (ch == ' ') return pos > 0 && isCommand(text);
  if (ch == '|') return pos == 0 || isCommand(text);
  return true;
}

int DirNameKey(LEField *f, int ch)
{
  if (ch >= 32 && ch < 127) {
    int len = (int)std::strlen(f->buf);
    int pos = f->pos < 0 || f->pos > len ? len : f->pos;
    if (!DirNameAllows(f->buf, pos, ch)) return 0;
  }
  return LEKey(f, NoSymbol, ch);
}

int DirComplete(LEField *f, const char *const *entries, int n)
{
  const char *name = f->buf;
  if (name[0] == '~' || std::strchr(name, '/') || isCommand(name)) return DIRCOMP_NONE;
  size_t len = std::strlen(name);
  std::string common;
  int matches = 0;
  for (int i = 0; i < n; i++) {
    const char *e = entryName(entries[i]);
    if (std::strncmp(e, name, len) != 0) continue;
    if (matches++ == 0) {
      common = e;
    } else {
      size_t k = 0;
      while (k < common.size() && common[k] == e[k]) k++;
      common.resize(k);
    }
  }
  if (matches == 0) return DIRCOMP_NONE;
  LESetText(f, common.c_str());
  return matches == 1 ? DIRCOMP_UNIQUE : DIRCOMP_PREFIX;
}

int DirPrefixEntry(const char *prefix, const char *const *entries, int n)
{
  size_t len = std::strlen(prefix);
  if (len == 0) return -1;
  for (int i = 0; i < n; i++)
    if (std::strncmp(entryName(entries[i]), prefix, len) == 0) return i;
  return -1;
}

const char *DirFormatSuffix(int fmt, int col) { return SaveFormatSuffix(fmt, col); }

std::string DirChangeSuffix(const std::string &name, int fmt, int col)
{
  const char *to = DirFormatSuffix(fmt, col);
  size_t dot = name.rfind('.');
  if (!to || dot == std::string::npos || name.find('/', dot) != std::string::npos) return name;
  std::string old = name.substr(dot + 1);
  if (!IsFormatSuffix(old.c_str())) return name;
  bool hasLower = std::any_of(old.begin(), old.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::string suf = to;
  if (!hasLower)
    for (char &c : suf) c = (char)std::toupper((unsigned char)c);
  else if (old[0] >= 'A' && old[0] <= 'Z')
    suf[0] = (char)std::toupper((unsigned char)suf[0]);
  return name.substr(0, dot + 1) + suf;
}

int DirReadEntries(const char *dir, std::vector<std::string> &out)
{
  out.clear();
  DIR *d = opendir(dir);
  if (!d) {
    int err = errno;
    out.push_back("d..");
    return err;
  }
  bool warned = false;
  std::string base = std::string(dir) + "/";
  while (struct dirent *de = readdir(d)) {
    const char *n = de->d_name;
    if (!std::strcmp(n, ".") || !std::strcmp(n, ".qzpics")) continue;
    if ((int)out.size() == DIR_MAXENTRIES) {
      if (!warned) std::fprintf(stderr, "%s: too many directory entries.  Only using first %d.\n", cmd, DIR_MAXENTRIES);
      warned = true;
      break;
    }
    struct stat st;
    char kind = ' ';
    if (lstat((base + n).c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) kind = 'd';
      else if (S_ISLNK(st.st_mode)) kind = 'l';
      else if (S_ISCHR(st.st_mode)) kind = 'c';
      else if (S_ISBLK(st.st_mode)) kind = 'b';
      else if (S_ISFIFO(st.st_mode)) kind = 'f';
      else if (S_ISSOCK(st.st_mode)) kind = 's';
      else if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) kind = 'x';
    }
    out.push_back(std::string(1, kind) + n);
  }
  closedir(d);
  std::sort(out.begin(), out.end(),
            [](const std::string &a, const std::string &b) { return std::strcmp(a.c_str() + 1, b.c_str() + 1) < 0; });
  return 0;
}

int DirWriteFileList(FILE *fp)
{
  for (int i = 0; i < numnames; i++) {
    if (namelist[i][0] == '/') std::fprintf(fp, "%s\n", namelist[i]);
    else std::fprintf(fp, "%s/%s\n", initdir, namelist[i]);
  }
  return std::ferror(fp) ? -1 : 0;
}


// ---------------------------------------------------------------- dialog state

LIST dList;
Window dnamW;

namespace {
constexpr int DIRWIDE = DIR_WIDE, DIRHIGH = 330, LISTROWS = 10;
constexpr int BUTW = DIR_BUTW, BUTH = 20, BUTX = DIRWIDE - BUTW - 10;
enum { B_OK, B_CANCEL, B_RESCAN, B_LOADALL_PREVNAME, B_PREVSET, NDBUTTS };

// The "Format:" menu: the registry's labels by save identifier, and the
// dialog's own "Filename List".
const char *fmtLabels[DIR_NFORMATS];
static_assert(DIR_NFORMATS <= MAXMBLEN, "the Format menu holds every save identifier");
const char *colLabels[4] = {"Full Color", "Greyscale", "B/W Dithered", "Reduced Color"};

int mode = DIR_CLOSE;
std::string path;  // the current directory, absolute
std::vector<std::string> entries;
std::vector<const char *> entryPtrs;
std::vector<std::string> pathItems;  // the path menu's directories, deepest first
std::vector<const char *> pathPtrs;
std::string pathTitle;  // the path menu button's label
char fname[DIR_MAXNAME + 1];
// Attached from the start: the browser hands a name (a device or a pipe it
// opens) to the dialog before its window may exist.
LEField nameField{fname, sizeof fname, 0, nullptr, 0};
BUTT dbut[NDBUTTS];
MBUTT pathMB, fmtMB, colMB;
CBUTT normCB, selCB;
int listY, fmtY, nameY;
std::string prevName;
int prevFmt = -1, prevCol = -1;
std::string fullName;
int pendingFmt = F_GIF, pendingCol = F_FULLCOLOR;  // SetDirSaveMode before CreateDirW

int listHeight() { return LISTROWS * LSRowHeight(); }

void bell()
{
  if (theDisp) XBell(theDisp, 0);
}

void drawText(Window w, int x, int y, const char *s)
{
  XSetForeground(theDisp, theGC, fgcolor);
  XSetBackground(theDisp, theGC, bgcolor);
  DrawString(w, x, y, s);
}

// The path menu's items: the current directory and each of its parents.
void buildPathMenu()
{
  pathItems.clear();
  std::string p = path;
  for (;;) {
    pathItems.push_back(p);
    if (p == "/" || (int)pathItems.size() == MAXMBLEN) break;
    size_t slash = p.rfind('/');
    p = slash == 0 ? "/" : p.substr(0, slash);
  }
  pathPtrs.clear();
  for (auto &s : pathItems) pathPtrs.push_back(s.c_str());
  pathMB.list = pathPtrs.data();
  pathMB.nlist = (int)pathPtrs.size();
  // The button shows the current directory's tail that fits in it: a label
  // is drawn centred and would spill over the dialog.
  pathTitle = path;
  int room = pathMB.w - 10;
  if (StringWidth(pathTitle.c_str()) > room) {
    // The narrower the tail the more is cut: the least cut that fits.
    size_t lo = 0, hi = path.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (StringWidth(("..." + path.substr(mid)).c_str()) > room) lo = mid + 1;
      else hi = mid;
    }
    pathTitle = "..." + path.substr(lo);
  }
  pathMB.title = pathTitle.c_str();
}

int fmtChoice() { return MBWhich(&fmtMB); }
int colChoice() { return MBWhich(&colMB); }

// Greys the formats without a writer and the colour kinds a format forbids.
void updateMenus()
{
  for (int i = 0; i < DIR_NFORMATS; i++) fmtMB.dim[i] = i != F_FILELIST && SaveFormatById(i) == nullptr;
  int fmt = fmtChoice();
  const SaveFormat *sf = fmt != F_FILELIST ? SaveFormatById(fmt) : nullptr;
  int forced = sf ? sf->colors : F_NOCOLTYPE;
  for (int c = 0; c < 4; c++) colMB.dim[c] = forced != F_NOCOLTYPE && c != forced;
  if (forced != F_NOCOLTYPE && colChoice() != forced) MBSelect(&colMB, forced);
  MBSetActive(&colMB, fmt != F_FILELIST);
  CBSetActive(&selCB, HaveSelection());
}

void changeSuffix()
{
  if (mode != DIR_SAVE || isCommand(fname)) return;
  std::string n = DirChangeSuffix(fname, fmtChoice(), colChoice());
  if (n != fname) {
    LESetText(&nameField, n.c_str());
    RedrawDNamW(0, 0, DIRWIDE, BUTH);
  }
}

std::string joinPath(const std::string &dir, const std::string &name)
{
  if (!name.empty() && name[0] == '/') return name;
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// "~" and "~/x" from HOME; false with the notice when HOME is unset.
bool expandHome(std::string &name)
{
  if (name.empty() || name[0] != '~') return true;
  const char *home = std::getenv("HOME");
  if (!home || !*home) {
    char msg[PATH_MAX + 64];
    std::snprintf(msg, sizeof msg, "Can't chdir to '%s'.\n\n  %s.", name.c_str(), "HOME is not set");
    ErrPopUp(msg, "\nPity");
    return false;
  }
  name = std::string(home) + name.substr(1);
  return true;
}

char *setFull(const std::string &s)
{
  fullName = s;
  return fullName.data();
}

void drawListAndName()
{
  if (!dirW) return;
  LSRedraw(&dList);
  RedrawDNamW(0, 0, DIRWIDE, BUTH);
}

// Sets the list to follow the typed prefix.
void followPrefix()
{
  int i = DirPrefixEntry(fname, entryPtrs.data(), (int)entryPtrs.size());
  if (i < 0 || !dirW) return;
  dList.selected = i;
  ScrollToCurrent(&dList);
  LSRedraw(&dList);
}

// Enters directory d (absolute or relative to the current one).
bool changeDir(const std::string &d)
{
  std::string target = joinPath(path, d);
  char real[PATH_MAX];
  if (chdir(target.c_str()) != 0 || !getcwd(real, sizeof real)) {
    char msg[PATH_MAX + 64];
    std::snprintf(msg, sizeof msg, "Unable to cd to '%s'\n", target.c_str());
    ErrPopUp(msg, "\nOh well");
    return false;
  }
  path = real;
  LoadCurrentDirectory();
  return true;
}

// Opens entry i of the list: enters a directory, or takes a file's name
// (and in load mode chooses it).
int openEntry(int i)
{
  if (i < 0 || i >= (int)entries.size()) return -1;
  std::string name = entryName(entries[(size_t)i].c_str());
  struct stat st;
  if (stat(joinPath(path, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    changeDir(name);
    return -1;
  }
  LESetText(&nameField, name.c_str());
  RedrawDNamW(0, 0, DIRWIDE, BUTH);
  if (mode == DIR_LOAD) return 0;
  // A format with a dialog of its own keeps this one up until it saves.
  return DoSave() == 0 ? (DirBox(DIR_CLOSE), 0) : -1;
}

// Load All: every plain file of the directory joins the file list; the
// first becomes the dialog's choice.
int loadAll()
{
  int first = -1;
  for (size_t i = 0; i < entries.size(); i++) {
    char k = entries[i][0];
    if (k != ' ' && k != 'x') continue;
    AddFNameToCtrlList(path.c_str(), entryName(entries[i].c_str()));
    if (first < 0) first = (int)i;
  }
  if (first < 0) {
    bell();
    return -1;
  }
  LESetText(&nameField, entryName(entries[(size_t)first].c_str()));
  return 0;
}

// "Ok": enters a typed directory, or loads or saves.
int okPressed()
{
  if (!fname[0]) {
    bell();
    return -1;
  }
  if (DirCheckCD()) return -1;
  if (mode == DIR_LOAD) return 0;
  if (DoSave() != 0) return -1;
  DirBox(DIR_CLOSE);
  return 0;
}
}  // namespace

int DirMode() { return mode; }

// ---------------------------------------------------------------- the window

void CreateDirW()
{
  dirW = CreateWindow("qz load", "QZdir", nullptr, DIRWIDE, DIRHIGH, fgcolor, bgcolor, 0);
  if (!dirW) FatalError("couldn't create 'directory' window!");
  XSelectInput(theDisp, dirW, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
  StoreDeleteWindowProp(dirW);
  SetFixedHints(dirW, 0, 0, DIRWIDE, DIRHIGH);
  char cwd[PATH_MAX];
  path = getcwd(cwd, sizeof cwd) ? cwd : "/";
  LEInit(&nameField, fname, sizeof fname, nullptr, 0);
  listY = 35;
  MBCreate(&pathMB, dirW, 10, 8, DIRWIDE - BUTW - 30, BUTH, "/", nullptr, 0, fgcolor, bgcolor, hicol, locol);
  buildPathMenu();
  LSCreate(&dList, dirW, 10, listY, DIRWIDE - BUTW - 30, listHeight(), LISTROWS, nullptr, 0, fgcolor, bgcolor,
           hicol, locol, nullptr, 1, 0);
  const char *labels[NDBUTTS] = {"Ok", "Cancel", "Rescan", "Load All", "Prev Set"};
  for (int i = 0; i < NDBUTTS; i++)
    BTCreate(&dbut[i], dirW, BUTX, listY + i * (BUTH + 8), BUTW, BUTH, labels[i], fgcolor, bgcolor, hicol, locol);
  fmtY = listY + dList.h + 10;
  for (int i = 0; i < DIR_NFORMATS; i++) fmtLabels[i] = i == F_FILELIST ? "Filename List" : SaveFormatLabel(i);
  MBCreate(&fmtMB, dirW, 70, fmtY, 200, BUTH, "Format:", fmtLabels, DIR_NFORMATS, fgcolor, bgcolor, hicol, locol);
  MBCreate(&colMB, dirW, 70, fmtY + BUTH + 6, 200, BUTH, "Colors:", colLabels, 4, fgcolor, bgcolor, hicol, locol);
  fmtMB.hascheck = colMB.hascheck = 1;
  MBSelect(&fmtMB, pendingFmt);
  MBSelect(&colMB, pendingCol);
  CBCreate(&normCB, dirW, BUTX, fmtY, "Normal Size", fgcolor, bgcolor, hicol, locol);
  CBCreate(&selCB, dirW, BUTX, fmtY + BUTH + 6, "Selected Area", fgcolor, bgcolor, hicol, locol);
  nameY = DIRHIGH - BUTH - 10;
  dnamW = XCreateSimpleWindow(theDisp, dirW, 10, nameY, DIRWIDE - 22, BUTH, 1, fgcolor, bgcolor);
  if (!dnamW) FatalError("can't create name window");
  XSelectInput(theDisp, dnamW, ExposureMask);
  XMapWindow(theDisp, dnamW);
  LoadCurrentDirectory();
}

void DirBox(int m)
{
  if (!dirW && m != DIR_CLOSE) CreateDirW();
  if (!dirW) return;
  if (m == DIR_CLOSE) {
    XUnmapWindow(theDisp, dirW);
    XFlush(theDisp);
    mode = DIR_CLOSE;
    return;
  }
  mode = m;
  XStoreName(theDisp, dirW, m == DIR_SAVE ? "qz save" : "qz load");
  XSetIconName(theDisp, dirW, m == DIR_SAVE ? "qz save" : "qz load");
  dbut[B_LOADALL_PREVNAME].str = m == DIR_SAVE ? "Prev Name" : "Load All";
  bool save = m == DIR_SAVE;
  MBSetActive(&fmtMB, save);
  MBSetActive(&colMB, save);
  CBSetActive(&normCB, save);
  BTSetActive(&dbut[B_PREVSET], save && prevFmt >= 0);
  BTSetActive(&dbut[B_LOADALL_PREVNAME], !save || !prevName.empty());
  if (save) updateMenus();
  else CBSetActive(&selCB, 0);
  LoadCurrentDirectory();
  XMapRaised(theDisp, dirW);
  RedrawDirW(0, 0, DIRWIDE, DIRHIGH);
  XFlush(theDisp);
}

void RedrawDirW(int, int, int, int)
{
  if (!dirW) return;
  // The whole window is cleared, so the whole of it is drawn again, even
  // when an exposure clipped the context to the part it uncovered.
  XSetClipMask(theDisp, theGC, None);
  XClearWindow(theDisp, dirW);
  MBRedraw(&pathMB);
  for (BUTT &b : dbut) {
    if (&b == &dbut[B_PREVSET] && mode != DIR_SAVE) continue;
    BTRedraw(&b);
  }
  if (mode == DIR_SAVE) {
    drawText(dirW, 10, fmtY + 14, "Format:");
    drawText(dirW, 10, fmtY + BUTH + 20, "Colors:");
    MBRedraw(&fmtMB);
    MBRedraw(&colMB);
    CBRedraw(&normCB);
    CBRedraw(&selCB);
  }
  drawText(dirW, 10, nameY - 6, mode == DIR_SAVE ? "Save file:" : "Load file:");
}

void RedrawDNamW(int, int, int, int)
{
  if (!dnamW) return;
  XClearWindow(theDisp, dnamW);
  int width = DIRWIDE - 22 - 8;
  int len = (int)std::strlen(fname), pos = std::min(nameField.pos, len);
  auto textW = [](const char *s, int n) { return mfinfo ? XTextWidth(mfinfo, s, n) : n * 6; };
  // Scroll so the cursor stays in the field; the text is clipped to it.
  int start = 0;
  while (start < pos && textW(fname + start, pos - start) > width) start++;
  int n = len - start;
  while (n > 0 && textW(fname + start, n) > width) n--;
  XSetForeground(theDisp, theGC, fgcolor);
  int asc = mfinfo ? mfinfo->ascent : 10;
  XDrawString(theDisp, dnamW, theGC, 4, 3 + asc, fname + start, n);
  int cx = 4 + textW(fname + start, pos - start);
  XDrawLine(theDisp, dnamW, theGC, cx, 2, cx, BUTH - 3);
}

int ClickDirW(int x, int y)
{
  if (MBClick(&pathMB, x, y)) {
    int i = MBTrack(&pathMB);
    if (i > 0 && i < (int)pathItems.size()) changeDir(pathItems[(size_t)i]);
    return -1;
  }
  if (mode == DIR_SAVE && MBClick(&fmtMB, x, y)) {
    int i = MBTrack(&fmtMB);
    if (i >= 0) SetDirSaveMode(1, i);
    return -1;
  }
  if (mode == DIR_SAVE && MBClick(&colMB, x, y)) {
    int i = MBTrack(&colMB);
    if (i >= 0) SetDirSaveMode(0, i);
    return -1;
  }
  if (mode == DIR_SAVE && CBClick(&normCB, x, y)) {
    CBTrack(&normCB);
    return -1;
  }
  if (mode == DIR_SAVE && CBClick(&selCB, x, y)) {
    CBTrack(&selCB);
    return -1;
  }
  for (int i = 0; i < NDBUTTS; i++) {
    BUTT *b = &dbut[i];
    if (i == B_PREVSET && mode != DIR_SAVE) continue;
    if (x < b->x || x >= b->x + b->w || y < b->y || y >= b->y + b->h) continue;
    if (!BTTrack(b)) return -1;
    switch (i) {
      case B_OK: return okPressed();
      case B_CANCEL: DirBox(DIR_CLOSE); return -1;
      case B_RESCAN: LoadCurrentDirectory(); return -1;
      case B_LOADALL_PREVNAME:
        if (mode == DIR_LOAD) return loadAll();
        SetDirFName(prevName.c_str());
        return -1;
      case B_PREVSET:
        SetDirFName(prevName.c_str());
        SetDirSaveMode(1, prevFmt);
        SetDirSaveMode(0, prevCol);
        return -1;
    }
  }
  return -1;
}

int DirListClick(XButtonEvent *ev)
{
  int i = LSClick(&dList, ev);
  if (i < 0) {
    // A single click puts a file's name in the field.
    int s = dList.selected;
    if (s >= 0 && s < (int)entries.size() && entries[(size_t)s][0] != 'd') {
      LESetText(&nameField, entryName(entries[(size_t)s].c_str()));
      RedrawDNamW(0, 0, DIRWIDE, BUTH);
    }
    return -1;
  }
  return openEntry(i);
}

int DirKey(int c)
{
  // Return and Escape press the buttons, so the dispatcher sees the press.
  if (c == '\r' || c == '\n') {
    FakeButtonPress(&dbut[B_OK]);
    return 0;
  }
  if (c == '\033') {
    FakeButtonPress(&dbut[B_CANCEL]);
    return 0;
  }
  if (c == '\t') {
    if (DirComplete(&nameField, entryPtrs.data(), (int)entryPtrs.size()) != DIRCOMP_UNIQUE) bell();
    RedrawDNamW(0, 0, DIRWIDE, BUTH);
    followPrefix();
    return 0;
  }
  if (!DirNameKey(&nameField, c)) return -1;
  RedrawDNamW(0, 0, DIRWIDE, BUTH);
  followPrefix();
  return 0;
}

void SetDirFName(const char *name)
{
  LESetText(&nameField, name ? name : "");
  if (dnamW) RedrawDNamW(0, 0, DIRWIDE, BUTH);
}

char *GetDirFName() { return fname; }

char *GetDirPath() { return path.data(); }

char *GetDirFullName()
{
  std::string n = fname;
  if (isCommand(fname)) return setFull(n);
  if (!n.empty() && n[0] == '~') {
    const char *home = std::getenv("HOME");
    if (home) n = std::string(home) + n.substr(1);
  }
  return setFull(joinPath(path, n));
}

void SetDirSaveMode(int which, int value)
{
  // Before the window exists the choice waits for it.
  if (!dirW) {
    if (which == 0 && value >= 0 && value < 4) pendingCol = value;
    if (which == 1 && value >= 0 && value < DIR_NFORMATS) pendingFmt = value;
    return;
  }
  if (which == 0 && value >= 0 && value < 4) MBSelect(&colMB, value);
  if (which == 1 && value >= 0 && value < DIR_NFORMATS) MBSelect(&fmtMB, value);
  updateMenus();
  changeSuffix();
  if (mode == DIR_SAVE) RedrawDirW(0, 0, DIRWIDE, DIRHIGH);
}

int DirCheckCD()
{
  if (isCommand(fname)) return 0;
  std::string n = fname;
  if (n[0] == '~' && !expandHome(n)) return 1;
  std::string full = joinPath(path, n);
  struct stat st;
  if (stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  if (changeDir(full)) SetDirFName("");
  return 1;
}

void SelectDir(int n)
{
  if (n >= 0 && n < (int)pathItems.size()) changeDir(pathItems[(size_t)n]);
}

void LoadCurrentDirectory()
{
  if (chdir(path.c_str()) != 0) {
    ErrPopUp("Current load/save directory seems to have gone away!", "\nYikes!");
    // The nearest parent that still exists.
    while (path != "/" && chdir(path.c_str()) != 0) {
      size_t slash = path.rfind('/');
      path = slash == 0 ? "/" : path.substr(0, slash);
    }
  }
  int err = DirReadEntries(".", entries);
  if (err) {
    char msg[PATH_MAX + 128];
    std::snprintf(msg, sizeof msg, "Can't read directory '%s'\n\n  %s.", path.c_str(), std::strerror(err));
    ErrPopUp(msg, "\nBummer");
  }
  if (path != "/" && std::none_of(entries.begin(), entries.end(), [](const std::string &e) { return e == "d.."; }))
    entries.push_back("d..");
  std::sort(entries.begin(), entries.end(),
            [](const std::string &a, const std::string &b) { return std::strcmp(a.c_str() + 1, b.c_str() + 1) < 0; });
  entryPtrs.clear();
  for (auto &e : entries) entryPtrs.push_back(e.c_str());
  if (!dirW) return;
  buildPathMenu();
  LSNewData(&dList, entryPtrs.data(), (int)entryPtrs.size());
  if (mode != DIR_CLOSE) {
    MBRedraw(&pathMB);
    drawListAndName();
  }
}

// ---------------------------------------------------------------- saving

void GetSaveSize(int *w, int *h)
{
  int x, y, sw, sh;
  bool sel = selCB.val && HaveSelection();
  if (sel) GetSelRCoords(&x, &y, &sw, &sh);
  if (normCB.val || !epic) {
    *w = sel ? sw : cWIDE;
    *h = sel ? sh : cHIGH;
  } else {
    *w = sel ? std::max(1, sw * eWIDE / std::max(1, cWIDE)) : eWIDE;
    *h = sel ? std::max(1, sh * eHIGH / std::max(1, cHIGH)) : eHIGH;
  }
}

bool GenSavePic(GenPic &out, int colType, int normalSize, int selArea)
{
  if (normalSize < 0) normalSize = normCB.val;
  if (selArea < 0) selArea = selCB.val;
  bool displayed = !normalSize && epic;
  const unsigned char *src = displayed ? epic : cpic;
  int sw = displayed ? eWIDE : cWIDE, sh = displayed ? eHIGH : cHIGH;
  int bpp = picType == PIC24 ? 3 : 1;
  SavePic sp{src, picType, sw, sh, rMap, gMap, bMap, 256, F_FULLCOLOR, picComments};
  if (picType == PIC8) {
    int top = 0;
    size_t n = (size_t)sw * (size_t)sh;
    for (size_t i = 0; i < n && top < 255; i++) top = std::max(top, (int)src[i]);
    sp.numcols = top + 1;
  }
  if (selArea && HaveSelection()) {
    int x, y, w, h;
    GetSelRCoords(&x, &y, &w, &h);
    CropRect2Rect(&x, &y, &w, &h, cXOFF, cYOFF, cWIDE, cHIGH);
    x -= cXOFF, y -= cYOFF;
    if (displayed) {
      x = x * eWIDE / cWIDE, y = y * eHIGH / cHIGH;
      w = std::max(1, w * eWIDE / cWIDE), h = std::max(1, h * eHIGH / cHIGH);
      w = std::min(w, eWIDE - x), h = std::min(h, eHIGH - y);
    }
    try {
      out.area.resize((size_t)w * (size_t)h * (size_t)bpp);
    } catch (const std::bad_alloc &) {
      return false;
    }
    for (int r = 0; r < h; r++)
      std::memcpy(out.area.data() + (size_t)r * (size_t)w * (size_t)bpp,
                  src + ((size_t)(y + r) * (size_t)sw + (size_t)x) * (size_t)bpp, (size_t)w * (size_t)bpp);
    sp.pic = out.area.data();
    sp.w = w, sp.h = h;
  }
  if (picType == PIC24 && gamEnable && !GamPipelineIdentity()) {
    // The display shows these pixels through the colour editor's pipeline:
    // the file gets what the user sees.
    out.edited.reset(GammifyPic24(sp.pic, sp.w, sp.h));
    if (!out.edited) return false;
    sp.pic = out.edited.get();
  }
  return ConvertSaveColors(sp, colType, out.conv, out.sp);
}

namespace {
// The streams OpenOutFile opened for a "!command" name, with the temporary
// file each writes; CloseOutFile hands the file to the command.
struct CommandStream {
  FILE *fp;
  std::string tmp;
};
std::vector<CommandStream> commandStreams;
}  // namespace

FILE *OpenOutFile(const char *name)
{
  char msg[PATH_MAX + 256];
  if (isCommand(name)) {
    std::string tmpl = std::string(tmpdir) + "/qzXXXXXX";
    std::vector<char> tpath(tmpl.begin(), tmpl.end());
    tpath.push_back('\0');
    int fd = mkstemp(tpath.data());
    FILE *fp = fd >= 0 ? fdopen(fd, "w+") : nullptr;
    if (!fp) {
      int err = errno;
      if (fd >= 0) close(fd), unlink(tpath.data());
      // Where the temporary file was to be: the reason concerns that directory.
      std::snprintf(msg, sizeof msg, "Can't write file '%s'\n\n  %s.", tmpl.c_str(), std::strerror(err));
      ErrPopUp(msg, "\nBummer");
      return nullptr;
    }
    commandStreams.push_back({fp, tpath.data()});
    return fp;
  }
  struct stat st;
  if (!SafeOutRefuses(name) && stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
    std::snprintf(msg, sizeof msg, "Overwrite existing file '%s'?", name);
    const char *labels[] = {"\nOk", "\033Cancel"};
    if (PopUp(msg, labels, 2) != 0) return nullptr;
  }
  FILE *fp = OpenSafeOut(name);
  if (!fp) {
    std::snprintf(msg, sizeof msg, "Can't write file '%s'\n\n  %s.", name, SafeOutReason(errno));
    ErrPopUp(msg, "\nBummer");
  }
  return fp;
}

namespace {
int closeCommand(FILE *fp, const char *name, int failed)
{
  auto it = std::find_if(commandStreams.begin(), commandStreams.end(),
                         [fp](const CommandStream &s) { return s.fp == fp; });
  std::string tmp = it->tmp;
  commandStreams.erase(it);
  char msg[PATH_MAX + 256];
  int err = 0;
  if (std::fflush(fp) != 0) err = errno;
  if (!err && std::ferror(fp)) err = EIO;
  if (std::fclose(fp) != 0 && !err) err = errno;
  if (failed || err) {
    // The temporary file is gone by now: the user knows the command.
    unlink(tmp.c_str());
    if (failed) {
      std::snprintf(msg, sizeof msg, "Couldn't write file '%s'.", name);
      ErrPopUp(msg, "\nBummer!");
    } else {
      std::snprintf(msg, sizeof msg, "Can't close file '%s'\n\n  %s.", name, std::strerror(err));
      ErrPopUp(msg, "\nWeird!");
    }
    return 1;
  }
  std::string command = std::string("cat ") + qz_shellquote(tmp) + " |" + (name + 1);
  std::snprintf(msg, sizeof msg, "Doing command: '%s'", command.c_str());
  OpenAlert(msg);
  int rc = std::system(command.c_str());
  CloseAlert();
  unlink(tmp.c_str());
  if (rc != 0) {
    std::snprintf(msg, sizeof msg, "Unable to complete command:\n  %s", name + 1);
    ErrPopUp(msg, "\nThat Sucks!");
    return 1;
  }
  SetISTR(0, "Successfully completed command.");
  return 0;
}
}  // namespace

int CloseOutFile(FILE *fp, const char *name, int failed)
{
  char msg[PATH_MAX + 256];
  if (isCommand(name)) return closeCommand(fp, name, failed);
  if (failed) {
    // The writer's reason (a full disk...): the notice's text is fixed, so
    // it goes to info line 1 and standard error.
    int err = errno ? errno : EIO;
    CloseSafeOut(fp, 1);
    SetISTR(1, "%s:  %s", BaseName(name), std::strerror(err));
    std::fprintf(stderr, "%s: %s:  %s\n", cmd, qz_printable(name).c_str(), std::strerror(err));
    std::snprintf(msg, sizeof msg, "Couldn't write file '%s'.", name);
    ErrPopUp(msg, "\nBummer!");
    return 1;
  }
  // The first failing flush knows the reason; a later one only sees the
  // stream's error flag.
  int flushErr = std::fflush(fp) != 0 ? errno : 0;
  long bytes = std::ftell(fp);
  if (CloseSafeOut(fp, 0) != 0) {
    int err = flushErr ? flushErr : errno;
    std::snprintf(msg, sizeof msg, "Can't close file '%s'\n\n  %s.", name, std::strerror(err));
    ErrPopUp(msg, "\nWeird!");
    return 1;
  }
  char size[48] = "";
  if (bytes >= 0) std::snprintf(size, sizeof size, "  (%ld bytes)", bytes);
  SetISTR(0, "Successfully wrote '%s'%s", name, size);
  return 0;
}

// A name ending in a suffix of the writer table saves in that format (and
// the colours it forces): a file must hold what its name says. Not so for
// "Filename List", chosen on purpose: mylist.ppm is then a list. The PBM
// family's suffixes leave raw or ASCII as chosen; unknown suffixes keep the
// menu's choice, and the name is kept as typed.
namespace {
void formatFromSuffix()
{
  // A list of names is no picture: its suffix says nothing of a format.
  if (fmtChoice() == F_FILELIST) return;
  const SaveFormat *sf = isCommand(fname) ? nullptr : SaveFormatBySuffix(fname);
  if (!sf) return;
  int fmt = fmtChoice();
  bool sameFormat = sf->id == fmt || (sf->id == F_PBMRAW && fmt == F_PBMASCII);
  bool sameColors = sf->colors == F_NOCOLTYPE || sf->colors == colChoice();
  if (sameFormat && sameColors) return;
  if (!sameFormat) MBSelect(&fmtMB, sf->id);
  if (!sameColors) MBSelect(&colMB, sf->colors);
  updateMenus();
  RedrawDirW(0, 0, DIRWIDE, DIRHIGH);
}
}  // namespace

int DoSave()
{
  formatFromSuffix();
  int fmt = fmtChoice(), col = colChoice();
  std::string name = fname;
  if (name.empty()) {
    bell();
    return -1;
  }
  if (!isCommand(fname) && name[0] == '~' && !expandHome(name)) return -1;
  std::string full = isCommand(fname) ? name : joinPath(path, name);
  auto remember = [&] {
    prevName = fname;
    prevFmt = fmt;
    prevCol = col;
  };
  if (fmt == F_JPEG || fmt == F_PS) {
    remember();
    if (fmt == F_JPEG) {
      JPEGSaveParams(full.c_str(), col);
      JPEGDialog(1);
    } else {
      PSSaveParams(full.c_str(), col);
      PSDialog(1);
    }
    return 1;
  }
  const SaveFormat *sf = fmt == F_FILELIST ? nullptr : SaveFormatById(fmt);
  if (fmt != F_FILELIST && !sf) {
    bell();
    return -1;
  }
  if (SaveFileWith(full.c_str(), sf, col) != 0) return -1;
  remember();
  return 0;
}

int SaveFileWith(const char *full, const SaveFormat *sf, int col)
{
  FILE *fp = OpenOutFile(full);
  if (!fp) return -1;
  WaitCursor();
  int rv;
  if (!sf) {
    rv = DirWriteFileList(fp);
  } else {
    GenPic gp;
    if (!GenSavePic(gp, col, normCB.val, selCB.val)) FatalError("unable to malloc dithered picture (DoSave)");
    std::string base = BaseName(full);
    size_t dot = base.find('.');
    std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    gp.sp.name = isCommand(full) ? "image" : stem.c_str();
    gp.sp.title = isCommand(full) ? "image" : full;
    rv = WriteSaveFormat(fp, sf, gp.sp);
  }
  int failed = CloseOutFile(fp, full, rv != 0);
  SetCursors(-1);
  if (failed) return -1;
  if (!isCommand(full)) {
    QZCreatedFile(full);
    if (sf) StickInCtrlList(full);
  }
  return 0;
}

void DIRDeletedFile(const char *fullname)
{
  if (!dirW || mode == DIR_CLOSE) return;
  std::string f = fullname;
  size_t slash = f.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : f.substr(0, slash);
  if (dir == path) LoadCurrentDirectory();
}

void DIRCreatedFile(const char *fullname) { DIRDeletedFile(fullname); }

// ---------------------------------------------------------------- polling

namespace {
double monotonicNow()
{
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}
struct FileState {
  off_t size = -1;
  struct timespec mtime {};
  bool operator==(const FileState &o) const
  {
    return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};
struct {
  bool on = false;
  std::string file;
  FileState known, seen;
  bool pending = false;
  double since = 0;
} poll;

bool examine(FileState &fs)
{
  struct stat st;
  if (stat(poll.file.c_str(), &st) != 0) return false;
  fs.size = st.st_size;
  fs.mtime = st.st_mtim;
  return true;
}
}  // namespace

double (*dirPollClock)() = monotonicNow;

const char *PollFileName() { return poll.on ? poll.file.c_str() : ""; }

void InitPoll()
{
  poll.on = false;
  poll.pending = false;
  if (!fullfname[0] || std::strcmp(fullfname, "<stdin>") == 0) return;
  poll.file = fullfname;
  poll.on = examine(poll.known);
}

int CheckPoll(int delay)
{
  if (!poll.on) return 0;
  FileState now;
  if (!examine(now)) return 0;
  if (now == poll.known) {
    poll.pending = false;
    return 0;
  }
  double t = dirPollClock();
  if (!poll.pending || !(now == poll.seen)) {
    poll.seen = now;
    poll.pending = true;
    poll.since = t;
    return 0;
  }
  if (t - poll.since > delay && now.size > 0) {
    poll.known = now;
    poll.pending = false;
    return 1;
  }
  return 0;
}
