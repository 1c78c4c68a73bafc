// Thumbnail files: the ".qzpics" cache of the visual browser (see thumbs.h).
// A thumbnail is "P7 332", a version line, either "#BUILTIN:" with the kind
// or the description and a size line with w x h 3-3-2 codes. Files in
// ".qzpics" come from directories anyone may write: the reader trusts
// nothing in them, and the writer never follows a name there. The
// directory itself is reached only through OpenThumbDir.
#include "thumbs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "../core/color.h"
#include "../core/conv824.h"
#include "../core/host.h"
#include "../core/image.h"
#include "../core/safeout.h"
#include "../core/smooth.h"
#include "expand.h"
#include "gs.h"
#include "pages.h"
#include "registry.h"
#include "../ui/misc.h"

int thumbBudget = 10;

namespace {

constexpr const char *THUMBDIR = ".qzpics";
constexpr const char *MAGIC = "P7 332";
constexpr int LINELEN = 256;  // header lines are read in pieces of 255 bytes

std::string thumbPath(const std::string &name) { return std::string(THUMBDIR) + "/" + name; }

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd()
  {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
};

bool startsWith(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

bool noThumbKind(int k) { return k == BF_DIR || k == BF_CHR || k == BF_BLK || k == BF_SOCK || k == BF_FIFO; }

void waitCursor(BROWINFO *br)
{
  if (br->waitCursor) br->waitCursor(br);
}

void iconHook(BROWINFO *br, int i, int what)
{
  if (br->iconHook) br->iconHook(br, i, what);
}

// Opens the regular file name of directory dir for reading, neither
// following a link nor waiting on a pipe planted in its place; nullptr for
// anything else.
FILE *openRegularAt(int dir, const char *name)
{
  int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE *fp = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(fp = fdopen(fd, "r"))) {
    close(fd);
    return nullptr;
  }
  return fp;
}

bool earlier(const timespec &a, const timespec &b)
{
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Drops what bf showed: description, pixels and icon image.
void dropIcon(BROWINFO *br, BFIL *bf)
{
  bf->imginfo.clear();
  bf->pimage.clear();
  bf->pimage.shrink_to_fit();
  bf->w = bf->h = 0;
  if (bf->ximage) iconHook(br, (int)(bf - br->bfList.data()), ICON_FREE);
}

// The icon image of a fresh thumbnail, or the pixels dropped in batch use.
void keepOrDrop(BROWINFO *br, BFIL *bf)
{
  if (!br->keepIcons) {
    bf->pimage.clear();
    bf->pimage.shrink_to_fit();
  } else {
    iconHook(br, (int)(bf - br->bfList.data()), ICON_MAKE);
  }
}

// May a thumbnail be written at name in tdir: nothing there, a thumbnail,
// or a symbolic link (replaced, never followed)? Else errno is EEXIST.
bool mayReplaceAt(int tdir, const char *name)
{
  struct stat st;
  if (fstatat(tdir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode) || IsThumbAt(tdir, name)) return true;
  errno = EEXIST;
  return false;
}

// Writes bytes as the thumbnail name of tdir (see mayReplaceAt), with the
// permission bits mode and always its owner's read bit: a thumbnail its
// owner cannot read would be made again at every scan. 0; -1 when it could
// not be created, -2 when writing it failed (errno set).
int putThumbAt(int tdir, const char *name, const std::string &bytes, mode_t mode)
{
  if (!mayReplaceAt(tdir, name)) return -1;
  FILE *fp = OpenSafeOutAt(tdir, name, (int)((mode & 0777) | 0400), SAFEOUT_NO_SYNC);
  if (!fp) return -1;
  std::fwrite(bytes.data(), 1, bytes.size(), fp);
  return CloseSafeOut(fp, 0) == 0 ? 0 : -2;
}

void tell(BROWINFO *br, bool error, const char *fmt, va_list ap)
{
  char buf[1024];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  br->status = buf;
  if (error && br->showError) br->showError(br, buf);
  else if (br->showStatus) br->showStatus(br, buf);
}

}  // namespace

void BrowStatus(BROWINFO *br, const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  tell(br, false, fmt, ap);
  va_end(ap);
}

void BrowError(BROWINFO *br, const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  tell(br, true, fmt, ap);
  va_end(ap);
  br->failures++;
  br->lastError = br->status;
}

void BrowWarn(BROWINFO *br, const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  tell(br, true, fmt, ap);
  va_end(ap);
}

int OpenThumbDir(const std::string &dir, bool create)
{
  Fd d(open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) {
    // A directory we may search but not list still holds a usable .qzpics.
    d.fd = open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d.fd < 0) return -1;
  }
  if (create) {
    struct stat st;
    mode_t mode = fstat(d.fd, &st) == 0 ? (st.st_mode & 07777) : 0755;
    if (mkdirat(d.fd, THUMBDIR, mode) == 0) {
      // Past the umask, on the directory just made (not on what a race
      // could have put at its name).
      Fd made(openat(d.fd, THUMBDIR, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made.fd >= 0) {
        fchmod(made.fd, mode);
        int fd = made.fd;
        made.fd = -1;
        return fd;
      }
    } else if (errno != EEXIST) {
      return -1;
    }
  }
  // The entry itself first: its owner is what decides whether a link is
  // followed, and the link examined is the one followed.
  Fd entry(openat(d.fd, THUMBDIR, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (entry.fd < 0) return -1;
  struct stat st;
  if (fstat(entry.fd, &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return openat(entry.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!S_ISLNK(st.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    // Someone else's link could lead our writes and deletions anywhere.
    errno = EPERM;
    return -1;
  }
  char target[PATH_MAX];
  ssize_t n = readlinkat(entry.fd, "", target, sizeof target - 1);
  if (n < 0) return -1;
  target[n] = '\0';
  return openat(d.fd, target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool IsThumbAt(int tdir, const char *name)
{
  int fd = openat(tdir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8] = {};
  struct stat st;
  ssize_t n = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do n = read(fd, buf, 7);
    while (n < 0 && errno == EINTR);
  }
  close(fd);
  return n == 7 && std::memcmp(buf, "P7 332\n", 7) == 0;
}

int ThumbDelete(const std::string &dir, const std::string &name)
{
  Fd t(OpenThumbDir(dir, false));
  if (t.fd < 0) return 0;  // none, or one that is not ours to touch
  struct stat st;
  if (fstatat(t.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -1;
  if (!IsThumbAt(t.fd, name.c_str())) {
    errno = EEXIST;
    return -1;
  }
  return unlinkat(t.fd, name.c_str(), 0);
}

int ThumbCarry(const std::string &fromDir, const std::string &name, const std::string &toDir,
               const std::string &toName, bool move)
{
  // The source thumbnail, whole and of a thumbnail's size, or nothing.
  Fd from(OpenThumbDir(fromDir, false));
  std::string bytes;
  mode_t mode = 0644;
  bool have = false;
  if (from.fd >= 0 && IsThumbAt(from.fd, name.c_str())) {
    if (FILE *fp = openRegularAt(from.fd, name.c_str())) {
      struct stat st;
      if (fstat(fileno(fp), &st) == 0) mode = st.st_mode & 0777;
      constexpr size_t most = (size_t)THUMB_HEADER_MAX + THUMB_MAXW * THUMB_MAXH;
      bytes.resize(most + 1);
      size_t got = std::fread(&bytes[0], 1, bytes.size(), fp);
      std::fclose(fp);
      bytes.resize(got);
      have = got <= most;
    }
  }
  if (!have) return ThumbDelete(toDir, toName);
  Fd to(OpenThumbDir(toDir, true));
  if (to.fd < 0 || putThumbAt(to.fd, toName.c_str(), bytes, mode) != 0) return -1;
  if (move && IsThumbAt(from.fd, name.c_str())) unlinkat(from.fd, name.c_str(), 0);
  return 0;
}

void ThumbSize(int w, int h, int *tw, int *th)
{
  if (w <= THUMB_MAXW && h <= THUMB_MAXH) {
    *tw = w, *th = h;
    return;
  }
  double scale = std::max((double)w / THUMB_MAXW, (double)h / THUMB_MAXH);
  *tw = std::clamp((int)(w / scale + 0.5), 1, THUMB_MAXW);
  *th = std::clamp((int)(h / scale + 0.5), 1, THUMB_MAXH);
}

std::string ThumbDescription(const PICDESC &pinfo, int rft, const char *fname)
{
  char buf[256];
  std::snprintf(buf, sizeof buf, "%dx%d ", pinfo.normW, pinfo.normH);
  std::string s = buf + FormatKindText(pinfo, rft);
  int fd = open(fname, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0) {
      std::snprintf(buf, sizeof buf, "  (%ld bytes)", (long)st.st_size);
      s += buf;
    }
    close(fd);
  }
  return s;
}

int FileKind(const char *name)
{
  struct stat st;
  if (stat(name, &st) != 0) return BF_FILE;
  if (S_ISDIR(st.st_mode)) return BF_DIR;
  if (S_ISCHR(st.st_mode)) return BF_CHR;
  if (S_ISBLK(st.st_mode)) return BF_BLK;
  if (S_ISSOCK(st.st_mode)) return BF_SOCK;
  if (S_ISFIFO(st.st_mode)) return BF_FIFO;
  if (S_ISREG(st.st_mode) && (st.st_mode & 0111)) return BF_EXE;
  return BF_FILE;
}

int makeThumbDir(BROWINFO *)
{
  int fd = OpenThumbDir("", true);
  if (fd < 0) return -1;
  close(fd);
  return 0;
}

int writeThumbFile(BROWINFO *br, BFIL *bf, const unsigned char *pixels, int w, int h, const char *info)
{
  std::string path = thumbPath(bf->name);
  Fd t(OpenThumbDir("", true));
  if (t.fd < 0) {
    BrowError(br, "Can't create thumbnail file '%s':  %s", path.c_str(), std::strerror(errno));
    return -1;
  }
  struct stat st;
  mode_t mode = stat(bf->name.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0755;
  std::string bytes = std::string(MAGIC) + "\n#QZVERSION:" + QZ_VERSION + "\n";
  if (pixels) {
    char size[64];
    std::snprintf(size, sizeof size, "%d %d %d\n", w, h, 255);
    bytes += std::string("#IMGINFO:") + (info ? info : "") + "\n#END_OF_COMMENTS\n" + size;
    bytes.append(reinterpret_cast<const char *>(pixels), (size_t)w * (size_t)h);
  } else {
    bytes += std::string("#BUILTIN:") + (bf->ftype == BF_ERROR ? "ERROR" : "UNKNOWN") + "\n#IMGINFO:" +
             (info ? info : "") + "\n#END_OF_COMMENTS\n";
  }
  int rv = putThumbAt(t.fd, bf->name.c_str(), bytes, mode);
  if (rv != 0)
    BrowError(br, "Can't %s thumbnail file '%s':  %s", rv == -1 ? "create" : "write", path.c_str(),
              std::strerror(errno));
  return rv == 0 ? 0 : -1;
}

int genIcon(BROWINFO *br, BFIL *bf)
{
  if (noThumbKind(bf->ftype)) return 0;
  dropIcon(br, bf);
  bf->thumbIgnored = false;
  const char *name = bf->name.c_str();
  bool isExe = FileKind(name) == BF_EXE;

  timespec t0;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  int rft = ReadFileType(name);
  Expanded ex;
  bool expanded = false;
  if (rft == RFT_COMPRESS) {
    std::string inner = bf->name.substr(0, bf->name.rfind('.'));  // "x.tga.gz": a Targa file
    int rv = ex.open(name, inner.c_str());
    if (rv == Expanded::OK) {
      expanded = true;
      rft = ex.ftype;
    } else if (rv == Expanded::UNKNOWN) {
      rft = RFT_UNKNOWN;
    } else {
      BrowWarn(br, "Couldn't uncompress file '%s'", name);
      rft = RFT_ERROR;
    }
  } else if (rft == RFT_ERROR) {
    BrowWarn(br, "Couldn't open file '%s'", name);
  }

  PICDESC pinfo;
  InitPicDesc(&pinfo);
  bool have = false;
  int kind = BF_UNKNOWN;
  if (rft == RFT_ERROR) {
    kind = BF_ERROR;
  } else if (rft == RFT_UNKNOWN || rft == RFT_COMPRESS) {
    kind = isExe ? BF_EXE : BF_UNKNOWN;
  } else {
    // One budget for the whole file: what expanding it took is spent.
    timespec t1;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    int spent = (int)(t1.tv_sec - t0.tv_sec);
    int saved = gsTimeout, savedLimit = readTimeLimit;
    gsTimeout = std::max(1, std::min(gsTimeout, thumbBudget - spent));
    readTimeLimit = std::max(1, thumbBudget - spent);
    int ok = expanded ? ex.read(ReadPicFile, &pinfo, 1) : ReadPicFile(name, rft, &pinfo, 1);
    gsTimeout = saved;
    readTimeLimit = savedLimit;
    KillPageFiles(pinfo.pageBase, pinfo.pageCount);
    if (ok && pinfo.pic && pinfo.w >= 1 && pinfo.h >= 1) have = true;
    else kind = rft == RFT_XBM ? BF_UNKNOWN : BF_ERROR;
  }

  if (!have) {
    FreePicDesc(&pinfo);
    bf->ftype = kind;
    if (kind == BF_EXE) return 0;  // an executable keeps its own icon
    bf->w = bf->h = BUILTIN_ICON_SIZE;
    return writeThumbFile(br, bf, nullptr, 0, 0, "") == 0 ? 1 : -1;
  }

  int tw, th;
  ThumbSize(pinfo.w, pinfo.h, &tw, &th);
  // A picture that fits is kept as it is: resampling at the same size
  // would blend neighbouring pixels.
  unsigned char *small = nullptr;
  if (tw != pinfo.w || th != pinfo.h) {
    small = Smooth24(pinfo.pic, pinfo.type == PIC24, pinfo.w, pinfo.h, tw, th, pinfo.r, pinfo.g, pinfo.b);
  } else if (pinfo.type == PIC24) {
    small = static_cast<unsigned char *>(std::malloc((size_t)tw * (size_t)th * 3));
    if (small) std::memcpy(small, pinfo.pic, (size_t)tw * (size_t)th * 3);
  } else {
    small = Conv8to24(pinfo.pic, tw, th, pinfo.r, pinfo.g, pinfo.b);
  }
  if (small && pinfo.colType == F_GREYSCALE) {
    for (size_t i = 0; i < (size_t)tw * (size_t)th * 3; i += 3)
      small[i] = small[i + 1] = small[i + 2] = (unsigned char)MONO(small[i], small[i + 1], small[i + 2]);
  }
  std::string info = ThumbDescription(pinfo, rft, name);
  FreePicDesc(&pinfo);
  if (!small) {
    bf->ftype = BF_FILE;
    return 0;
  }
  // The thumbnail table is the 3-3-2 cube; stdr..stdb always hold it.
  unsigned char *codes = DoColorDither(small, nullptr, tw, th, nullptr, nullptr, nullptr, stdr, stdg, stdb, 256);
  std::free(small);
  if (!codes) {
    bf->ftype = BF_FILE;
    return 0;
  }
  int written = writeThumbFile(br, bf, codes, tw, th, info.c_str());
  // Told once it is there: a thumbnail that could not be written is an
  // error line, never also a "made" one.
  if (written == 0) BrowStatus(br, "%s:  %s", name, info.c_str());
  bf->pimage.assign(codes, codes + (size_t)tw * (size_t)th);
  std::free(codes);
  bf->w = tw, bf->h = th;
  bf->imginfo = info;
  bf->ftype = BF_HAVEIMG;
  keepOrDrop(br, bf);
  return written == 0 ? 1 : -1;
}

int readThumbStream(FILE *fp, BFIL *bf)
{
  char line[LINELEN];
  if (!std::fgets(line, sizeof line, fp) || !startsWith(line, MAGIC)) return THUMB_IGNORED;
  bool builtin = false;
  int kind = BF_UNKNOWN;
  std::string info;
  // A header ends within THUMB_HEADER_MAX bytes: a huge file (a sparse one
  // costs nothing on disk) is not read to its end. Pieces are counted too,
  // for a stream that cannot tell its position.
  long start = std::ftell(fp);
  for (long pieces = 0;; pieces++) {
    long at = std::ftell(fp);
    if (pieces > THUMB_HEADER_MAX / 2 || (start >= 0 && at - start > THUMB_HEADER_MAX)) return THUMB_IGNORED;
    if (!std::fgets(line, sizeof line, fp)) return THUMB_IGNORED;
    if (startsWith(line, "#END_OF_COMMENTS")) break;
    if (startsWith(line, "#QZVERSION:")) continue;
    if (startsWith(line, "#BUILTIN:")) {
      builtin = true;
      kind = startsWith(line + 9, "ERROR") ? BF_ERROR : BF_UNKNOWN;
    } else if (startsWith(line, "#IMGINFO:")) {
      info = line + 9;
      if (!info.empty() && info.back() == '\n') info.pop_back();
    }
  }
  if (builtin) {
    bf->ftype = kind;
    bf->imginfo = info;
    bf->w = bf->h = BUILTIN_ICON_SIZE;
    return THUMB_BUILTIN;
  }
  int w, h, maxv;
  char extra;
  if (!std::fgets(line, sizeof line, fp) || std::sscanf(line, "%d %d %d %c", &w, &h, &maxv, &extra) != 3 ||
      w < 1 || w > THUMB_MAXW || h < 1 || h > THUMB_MAXH || maxv != 255)
    return THUMB_BOGUS;
  std::vector<unsigned char> pix((size_t)w * (size_t)h);
  if (std::fread(pix.data(), 1, pix.size(), fp) != pix.size()) return THUMB_IGNORED;
  bf->pimage = std::move(pix);
  bf->w = w, bf->h = h;
  bf->imginfo = info;
  bf->ftype = BF_HAVEIMG;
  return THUMB_PICTURE;
}

void scanFile(BROWINFO *br, BFIL *bf)
{
  bf->ftype = FileKind(bf->name.c_str());
  bf->thumbIgnored = false;
  Fd t(noThumbKind(bf->ftype) ? -1 : OpenThumbDir("", false));
  if (t.fd >= 0) {
    if (FILE *fp = openRegularAt(t.fd, bf->name.c_str())) {
      int got = readThumbStream(fp, bf);
      std::fclose(fp);
      if (got == THUMB_BOGUS) BrowWarn(br, "Bogus thumbnail file for '%s'.  Skipping.", bf->name.c_str());
      if (got == THUMB_PICTURE) keepOrDrop(br, bf);
      bf->thumbIgnored = got == THUMB_IGNORED || got == THUMB_BOGUS;
    } else if (errno != ENOENT) {
      // Something that is no thumbnail sits at its name.
      struct stat st;
      bf->thumbIgnored = fstatat(t.fd, bf->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
  }
  if (bf->ftype == BF_FILE || bf->ftype == BF_EXE) {
    int rft = ReadFileType(bf->name.c_str());
    if (rft > RFT_UNKNOWN) bf->ftype = BF_PICTURE - 1 + rft;
  }
}

int ListDir(BROWINFO *br, std::vector<BFIL> *out)
{
  out->clear();
  DIR *d = opendir(".");
  if (!d) {
    BrowError(br, "Couldn't read current directory.");
    return -1;
  }
  while (dirent *e = readdir(d)) {
    const char *n = e->d_name;
    if (!std::strcmp(n, ".") || !std::strcmp(n, THUMBDIR)) continue;
    if (n[0] == '.' && std::strcmp(n, "..") != 0 && !br->showHidden) continue;
    BFIL bf;
    bf.name = n;
    bf.ftype = FileKind(n);
    out->push_back(std::move(bf));
  }
  closedir(d);
  long compares = 0;
  std::sort(out->begin(), out->end(), [&](const BFIL &a, const BFIL &b) {
    if (++compares % 128 == 0) waitCursor(br);
    bool da = a.ftype == BF_DIR, db = b.ftype == BF_DIR;
    if (da != db) return da;
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return 0;
}

int scanDir(BROWINFO *br)
{
  for (size_t i = 0; i < br->bfList.size(); i++)
    if (br->bfList[i].ximage) iconHook(br, (int)i, ICON_FREE);
  br->bfList.clear();
  std::vector<BFIL> listed;
  if (ListDir(br, &listed) != 0) return -1;
  br->bfList = std::move(listed);
  for (BFIL &bf : br->bfList) scanFile(br, &bf);
  return 0;
}

void updateIcons(BROWINFO *br, int *createdOut, int *deletedOut)
{
  makeThumbDir(br);  // a failure is told by each write
  waitCursor(br);
  int failedBefore = br->failures;
  int n = (int)br->bfList.size(), created = 0, deleted = 0;
  for (int i = 0; i < n; i++) {
    BFIL *bf = &br->bfList[(size_t)i];
    if (i % 30 == 0) waitCursor(br);
    if (i && i % 100 == 0) BrowStatus(br, "Processed %d out of %d...", i, n);
    if (noThumbKind(bf->ftype)) continue;
    struct stat fst, tst;
    Fd t(OpenThumbDir("", false));
    bool thumb = t.fd >= 0 && fstatat(t.fd, bf->name.c_str(), &tst, AT_SYMLINK_NOFOLLOW) == 0;
    // A dangling link is compared by the link's own times: its ERROR
    // thumbnail is made (and told) once, not at every refresh.
    bool file = stat(bf->name.c_str(), &fst) == 0;
    bool dangling = !file && lstat(bf->name.c_str(), &fst) == 0 && S_ISLNK(fst.st_mode);
    bool regen = !(file || dangling) || !thumb || earlier(tst.st_mtim, fst.st_mtim) ||
                 earlier(tst.st_ctim, fst.st_ctim) || bf->thumbIgnored;
    if (!regen) continue;
    iconHook(br, i, ICON_ERASE);
    int made = genIcon(br, bf);
    iconHook(br, i, ICON_DRAW);
    if (made > 0 && !dangling && FileKind(bf->name.c_str()) != BF_EXE) {
      created++;
      if (created % 20 == 0) BrowStatus(br, "Processed %d out of %d...", i + 1, n);
    }
  }

  BrowStatus(br, "Scanning for excess icon files...");
  Fd t(OpenThumbDir("", false));
  std::vector<std::string> names;
  if (t.fd >= 0) {
    int fd = openat(t.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR *d = fd >= 0 ? fdopendir(fd) : nullptr) {
      while (dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(d);
    } else if (fd >= 0) {
      close(fd);
    }
  }
  for (size_t i = 0; i < names.size(); i++) {
    if (i % 30 == 0) waitCursor(br);
    struct stat st;
    const char *name = names[i].c_str();
    if (fstatat(t.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (lstat(name, &st) == 0 || errno != ENOENT) continue;  // the picture is there
    if (!IsThumbAt(t.fd, name)) continue;
    if (unlinkat(t.fd, name, 0) == 0) deleted++;
    else BrowError(br, "Can't delete thumbnail file '%s':  %s", thumbPath(names[i]).c_str(), std::strerror(errno));
  }
  int failed = br->failures - failedBefore;
  if (failed)
    BrowStatus(br, "Update finished:  %d icon%s created, %d icon%s deleted.  %d failed:  %s", created,
               created == 1 ? "" : "s", deleted, deleted == 1 ? "" : "s", failed, br->lastError.c_str());
  else
    BrowStatus(br, "Update finished:  %d icon%s created, %d icon%s deleted.", created, created == 1 ? "" : "s",
               deleted, deleted == 1 ? "" : "s");
  iconHook(br, -1, ICON_DRAW);
  if (createdOut) *createdOut = created;
  if (deletedOut) *deletedOut = deleted;
}

namespace {

struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator<(const DirId &o) const { return dev < o.dev || (dev == o.dev && ino < o.ino); }
  bool operator==(const DirId &o) const { return dev == o.dev && ino == o.ino; }
};

bool idOf(const char *path, DirId *id)
{
  struct stat st;
  if (stat(path, &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

// One directory of the walk: how it was entered (name, through a link),
// its identity, its path for texts and the subdirectories still to visit.
struct Level {
  std::string name, path;
  DirId id;
  bool viaLink;
  std::vector<std::string> subs;
  size_t next = 0;
};

// Back in the directory of stack[k] after leaving stack[k + 1]: ".." when
// that was entered as a plain subdirectory, else the names again from the
// start. Checked against the identity: false when the way is lost.
bool goBack(std::vector<Level> &stack, size_t k, bool leftViaLink, int start)
{
  DirId here;
  if (!leftViaLink && chdir("..") == 0 && idOf(".", &here) && here == stack[k].id) return true;
  if (fchdir(start) != 0) return false;
  for (size_t j = 1; j <= k; j++)
    if (chdir(stack[j].name.c_str()) != 0) return false;
  return idOf(".", &here) && here == stack[k].id;
}

}  // namespace

int recursiveUpdate(BROWINFO *br, bool followLinks)
{
  // The start is the walk's one descriptor, however deep it goes: the
  // way down is by names and the way up by ".." (checked), so 1,000 levels
  // cost no more descriptors than one.
  int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (start < 0) start = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (start < 0) {
    BrowError(br, "Unable to walk '%s':  %s", br->path.c_str(), std::strerror(errno));
    return -1;
  }
  int failedBefore = br->failures;
  std::string top = br->path;
  std::set<DirId> seen;
  std::vector<Level> stack;
  // Updates the directory just entered and puts it on the stack.
  auto visit = [&](const std::string &name, const std::string &path, const DirId &id, bool viaLink) {
    seen.insert(id);
    br->path = path;
    Level lv{name, path, id, viaLink, {}, 0};
    if (scanDir(br) == 0) {
      updateIcons(br);
      for (const BFIL &bf : br->bfList)
        if (bf.ftype == BF_DIR && bf.name != "..") lv.subs.push_back(bf.name);
    }
    stack.push_back(std::move(lv));
  };
  DirId topId{};
  if (!idOf(".", &topId)) {
    BrowError(br, "Unable to walk '%s':  %s", top.c_str(), std::strerror(errno));
    close(start);
    return -1;
  }
  visit("", top, topId, false);
  bool lost = false;
  while (!stack.empty() && !lost) {
    Level &lv = stack.back();
    if (lv.next < lv.subs.size()) {
      std::string sub = lv.subs[lv.next++];
      std::string path = lv.path + sub + "/";
      DirId id{};
      struct stat lst;
      if (lstat(sub.c_str(), &lst) != 0) continue;  // gone meanwhile
      bool viaLink = S_ISLNK(lst.st_mode);
      if (viaLink && !followLinks) continue;  // stays inside the tree
      if (!idOf(sub.c_str(), &id) || seen.count(id)) continue;
      // A failure here is the parent's: its lines carry the parent's path.
      br->path = lv.path;
      if (chdir(sub.c_str()) != 0) {
        BrowError(br, "Unable to cd to '%s':  %s", path.c_str(), std::strerror(errno));
        continue;
      }
      DirId here;
      if (!idOf(".", &here) || !(here == id)) {
        // Replaced between the look and the step: not the one we meant.
        BrowError(br, "Unable to cd to '%s':  %s", path.c_str(), "changed while walking");
        lost = !goBack(stack, stack.size() - 1, true, start);
        continue;
      }
      visit(sub, path, id, viaLink);
    } else {
      bool viaLink = lv.viaLink;
      stack.pop_back();
      if (!stack.empty() && !goBack(stack, stack.size() - 1, viaLink, start)) lost = true;
    }
  }
  if (lost) BrowError(br, "Lost the way back while walking below '%s'", top.c_str());
  if (fchdir(start) != 0) BrowError(br, "Unable to return to '%s':  %s", top.c_str(), std::strerror(errno));
  close(start);
  br->path = top;
  scanDir(br);
  // The walk's own last line: what failed anywhere below the top.
  int failed = br->failures - failedBefore;
  if (failed) BrowStatus(br, "Recursive update finished:  %d failed:  %s", failed, br->lastError.c_str());
  return failed ? -1 : 0;
}

namespace {
FILE *batchOut, *batchErr;
bool batchPrefix;

// One line per text, whatever bytes the names in it hold; in a walk each
// line says its directory.
void batchLine(FILE *fp, BROWINFO *b, const char *text)
{
  std::string t = batchPrefix ? qz_printable(b->path) + ": " + qz_printable(text) : qz_printable(text);
  std::fprintf(fp, "%s\n", t.c_str());
  // Each line out at once: a batch stopped by a signal keeps what it said.
  std::fflush(fp);
}
}  // namespace

int UpdateIconsBatch(const char *dir, bool recursive, bool followLinks, FILE *out, FILE *err)
{
  std::string shown = qz_printable(dir);
  if (chdir(dir) != 0) {
    std::fprintf(err, "%s: Unable to cd to '%s':  %s\n", cmd, shown.c_str(), std::strerror(errno));
    return 1;
  }
  batchOut = out, batchErr = err, batchPrefix = recursive;
  BROWINFO br;
  br.path = std::string(dir) + (dir[0] && dir[std::strlen(dir) - 1] == '/' ? "" : "/");
  br.keepIcons = false;
  br.showStatus = [](BROWINFO *b, const char *text) { batchLine(batchOut, b, text); };
  br.showError = [](BROWINFO *b, const char *text) {
    std::fflush(batchOut);  // in order on a terminal that shows both
    batchLine(batchErr, b, text);
  };
  if (recursive) {
    recursiveUpdate(&br, followLinks);
  } else if (scanDir(&br) == 0) {
    updateIcons(&br);
  }
  std::fflush(out);
  return br.failures ? 1 : 0;
}
