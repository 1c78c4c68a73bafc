// Thumbnail files: the ".qzpics" cache of the visual browser (see thumbs.h).
// A thumbnail is "P7 332", a version line, either "#BUILTIN:" with the kind
// or the description and a size line with w x h 3-3-2 codes. Files in
// ".qzpics" come from directories anyone may write: the reader trusts
// nothing in them, and the writer never follows a name there.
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
#include <set>
#include <utility>

#include "../core/color.h"
#include "../core/host.h"
#include "../core/image.h"
#include "../core/safeout.h"
#include "../core/smooth.h"

namespace {

constexpr const char *THUMBDIR = ".qzpics";
constexpr const char *MAGIC = "P7 332";
// fgets stops at 255 bytes, so a longer header line comes back in pieces and each later piece is
// matched as if it were a line of its own. For example, a 300-byte "#IMGINFO:" line keeps the
// first 246 bytes of text with no newline, and the rest is usually skipped.
constexpr int LINELEN = 256;  // header lines are read in pieces of 255 bytes

// The name is a directory entry of the current directory, so the path is relative and resolves
// inside the browsed directory's ".qzpics".
std::string thumbPath(const std::string &name) { return std::string(THUMBDIR) + "/" + name; }

// Only strlen(prefix) bytes are compared, and strncmp stops at s's terminating 0, so a shorter s
// never matches.
bool startsWith(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// genIcon, scanFile and updateIcons skip these kinds, so no thumbnail is ever made or read for
// them.
bool noThumbKind(int k) { return k == BF_DIR || k == BF_CHR || k == BF_BLK || k == BF_SOCK || k == BF_FIFO; }

// The hooks are null in batch mode, so each call checks first.
void waitCursor(BROWINFO *br)
{
  if (br->waitCursor) br->waitCursor(br);
}

void iconHook(BROWINFO *br, int i, int what)
{
  if (br->iconHook) br->iconHook(br, i, what);
}

// Opens a regular file for reading without waiting on a pipe planted in its
// place; nullptr for anything else.
FILE *openRegular(const char *path)
{
  // O_NONBLOCK keeps open from waiting for a writer when a FIFO sits at the path. fstat checks the
  // descriptor that will actually be read, so the test and the read see the same object.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE *fp = nullptr;
  // On success the FILE owns fd and fclose closes it; on any failure fd is closed here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(fp = fdopen(fd, "r"))) {
    close(fd);
    return nullptr;
  }
  return fp;
}

bool earlier(const timespec &a, const timespec &b)
{
  // Seconds decide first, then nanoseconds: {5 s, 900 ns} is earlier than {6 s, 0 ns}.
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The kind text of a description.
std::string kindText(const PICDESC &pinfo, int rft)
{
  switch (rft) {
    case RFT_GIF: return std::strstr(pinfo.fullInfo, "GIF89") ? "GIF89 file" : "GIF87 file";
    case RFT_PM: return "PM file";
    case RFT_PBM:
      // Up to three leading bytes of fullInfo become the format name; strnlen keeps this within a
      // shorter string.
      return std::string(std::strstr(pinfo.fullInfo, "raw") ? "Raw " : "Ascii ") +
             std::string(pinfo.fullInfo, strnlen(pinfo.fullInfo, 3)) + " file";
    case RFT_XBM: return "X11 bitmap file";
    case RFT_SUNRAS: return "Sun rasterfile";
    case RFT_BMP: return "BMP file";
    case RFT_UTAHRLE: return "Utah RLE file";
    case RFT_IRIS: return "Iris RGB file";
    case RFT_PCX: return "PCX file";
    case RFT_JFIF: return "JPEG file";
    case RFT_TIFF: return "TIFF file";
    case RFT_PDSVICAR: return "PDS/VICAR file";
    case RFT_PS: return "PostScript file";
    case RFT_IFF: return "ILBM file";
    case RFT_TARGA: return "Targa file";
    case RFT_XPM: return "XPM file";
    case RFT_XWD: return "XWD file";
    case RFT_FITS: return "FITS file";
    default: return "file of unknown type";
  }
}

// Drops what bf showed: description, pixels and icon image.
void dropIcon(BROWINFO *br, BFIL *bf)
{
  bf->imginfo.clear();
  bf->pimage.clear();
  bf->pimage.shrink_to_fit();
  bf->w = bf->h = 0;
  // The entry's index comes from pointer arithmetic, so bf must point into br->bfList. The window
  // is asked to free only an icon it actually made.
  if (bf->ximage) iconHook(br, (int)(bf - br->bfList.data()), ICON_FREE);
}

// The icon image of a fresh thumbnail, or the pixels dropped in batch use.
void keepOrDrop(BROWINFO *br, BFIL *bf)
{
  if (!br->keepIcons) {
    // shrink_to_fit releases the capacity too, so a batch run over many files does not keep every
    // thumbnail's pixels.
    bf->pimage.clear();
    bf->pimage.shrink_to_fit();
  } else {
    iconHook(br, (int)(bf - br->bfList.data()), ICON_MAKE);
  }
}

// Is path a thumbnail ("P7 332" on its first line)? Only such files are
// ever deleted from ".qzpics".
bool isThumbFile(const char *path)
{
  // O_NOFOLLOW makes a link at the name fail to open, so a link is never taken for a thumbnail and
  // never deleted.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8] = {};
  ssize_t n;
  do n = read(fd, buf, 7);
  while (n < 0 && errno == EINTR);
  close(fd);
  // A file shorter than 7 bytes, or with a different first line, counts as no thumbnail.
  return n == 7 && std::memcmp(buf, "P7 332\n", 7) == 0;
}

}  // namespace

void BrowStatus(BROWINFO *br, const char *fmt, ...)
{
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  // Text longer than 1023 bytes is cut off. br->status is still set when there is no showStatus
  // hook.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  br->status = buf;
  if (br->showStatus) br->showStatus(br, buf);
}

void ThumbSize(int w, int h, int *tw, int *th)
{
  if (w <= THUMB_MAXW && h <= THUMB_MAXH) {
    *tw = w, *th = h;
    return;
  }
  // The larger ratio makes both sides fit. For 400 x 300 the ratios are both 5, giving 80 x 60.
  // For 1000 x 10 the scale is 12.5, giving 80 x 1 (0.8 + 0.5 rounds down, and the clamp keeps it
  // at least 1).
  double scale = std::max((double)w / THUMB_MAXW, (double)h / THUMB_MAXH);
  *tw = std::clamp((int)(w / scale + 0.5), 1, THUMB_MAXW);
  *th = std::clamp((int)(h / scale + 0.5), 1, THUMB_MAXH);
}

std::string ThumbDescription(const PICDESC &pinfo, int rft, const char *fname)
{
  char buf[256];
  std::snprintf(buf, sizeof buf, "%dx%d ", pinfo.normW, pinfo.normH);
  std::string s = buf + kindText(pinfo, rft);
  // O_NONBLOCK keeps a FIFO at fname from stalling the open. The size comes from fstat on that
  // descriptor, and nothing is read from it.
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
  // stat follows links, so a dangling link, or a name that vanished, counts as a plain file.
  if (stat(name, &st) != 0) return BF_FILE;
  if (S_ISDIR(st.st_mode)) return BF_DIR;
  if (S_ISCHR(st.st_mode)) return BF_CHR;
  if (S_ISBLK(st.st_mode)) return BF_BLK;
  if (S_ISSOCK(st.st_mode)) return BF_SOCK;
  if (S_ISFIFO(st.st_mode)) return BF_FIFO;
  // Any of the three execute bits on a regular file makes it BF_EXE.
  if (S_ISREG(st.st_mode) && (st.st_mode & 0111)) return BF_EXE;
  return BF_FILE;
}

int makeThumbDir(BROWINFO *)
{
  struct stat st;
  // lstat sees a link itself. A link owned by the effective user is then followed by stat, and it
  // must lead to a directory.
  if (lstat(THUMBDIR, &st) == 0) {
    // Someone else's link could lead our writes anywhere.
    if (S_ISLNK(st.st_mode) && st.st_uid != geteuid()) {
      errno = EPERM;
      return -1;
    }
    if (stat(THUMBDIR, &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    return 0;
  }
  // The mode is masked to 07777, so the setgid and sticky bits of "." carry over too.
  mode_t mode = stat(".", &st) == 0 ? (st.st_mode & 07777) : 0755;
  // EEXIST counts as success, for when the directory appears between lstat and mkdir.
  if (mkdir(THUMBDIR, mode) != 0 && errno != EEXIST) return -1;
  chmod(THUMBDIR, mode);  // past the umask
  return 0;
}

int writeThumbFile(BROWINFO *br, BFIL *bf, const unsigned char *pic, int w, int h, const char *info)
{
  std::string path = thumbPath(bf->name);
  if (makeThumbDir(br) != 0) {
    BrowStatus(br, "Can't create thumbnail file '%s':  %s", path.c_str(), std::strerror(errno));
    return -1;
  }
  struct stat st;
  // Only the nine permission bits of the picture are copied, so the thumbnail is readable by
  // exactly those who may read the picture.
  mode_t mode = stat(bf->name.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0755;

  // A new file beside the thumbnail, renamed over the name itself when
  // whole: a link planted there is replaced, never written through.
  FILE *fp = OpenSafeOutAs(path.c_str(), (int)mode, SAFEOUT_NAME_ITSELF | SAFEOUT_NO_SYNC);
  if (!fp) {
    BrowStatus(br, "Can't create thumbnail file '%s':  %s", path.c_str(), std::strerror(errno));
    return -1;
  }
  std::fprintf(fp, "%s\n#QZVERSION:%s\n", MAGIC, QZ_VERSION);
  if (pic) {
    // The size line must come after "#END_OF_COMMENTS", because readThumbStream reads it right
    // after that line. The 255 is the only maxval the reader accepts.
    std::fprintf(fp, "#IMGINFO:%s\n#END_OF_COMMENTS\n%d %d %d\n", info ? info : "", w, h, 255);
    std::fwrite(pic, 1, (size_t)w * (size_t)h, fp);
  } else {
    std::fprintf(fp, "#BUILTIN:%s\n#IMGINFO:%s\n#END_OF_COMMENTS\n", bf->ftype == BF_ERROR ? "ERROR" : "UNKNOWN",
                 info ? info : "");
  }
  // The fprintf and fwrite results are not checked one by one; only CloseSafeOut's result decides
  // success.
  if (CloseSafeOut(fp, 0) != 0) {
    BrowStatus(br, "Can't write thumbnail file '%s':  %s", path.c_str(), std::strerror(errno));
    return -1;
  }
  return 0;
}

void genIcon(BROWINFO *br, BFIL *bf)
{
  if (noThumbKind(bf->ftype)) return;
  dropIcon(br, bf);
  bf->thumbIgnored = false;
  const char *name = bf->name.c_str();
  // Taken from the mode before any type detection, so a file that cannot be read as a picture can
  // still fall back to BF_EXE.
  bool isExe = FileKind(name) == BF_EXE;

  int rft = ReadFileType(name);
  char uncomp[PATH_MAX] = "";
  const char *readname = name;
  if (rft == RFT_COMPRESS) {
    // The copy goes into uncomp and its type is detected again. On failure uncomp is emptied, so
    // the unlink further down removes nothing.
    if (UncompressFile(name, uncomp, sizeof uncomp)) {
      readname = uncomp;
      rft = ReadFileType(uncomp);
    } else {
      BrowStatus(br, "Couldn't uncompress file '%s'", name);
      rft = RFT_ERROR;
      uncomp[0] = '\0';
    }
  } else if (rft == RFT_ERROR) {
    BrowStatus(br, "Couldn't open file '%s'", name);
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
    // The final argument asks for the quick read. KillPageFiles then removes whatever page files
    // the read left, named by pageBase and pageCount.
    int ok = ReadPicFile(readname, rft, &pinfo, 1);
    KillPageFiles(pinfo.pageBase, pinfo.pageCount);
    if (ok && pinfo.pic && pinfo.w >= 1 && pinfo.h >= 1) have = true;
    else kind = rft == RFT_XBM ? BF_UNKNOWN : BF_ERROR;
  }
  if (uncomp[0]) unlink(uncomp);

  if (!have) {
    FreePicDesc(&pinfo);
    bf->ftype = kind;
    // An executable gets no thumbnail file, and its size stays 0 from dropIcon.
    if (kind == BF_EXE) return;  // an executable keeps its own icon
    bf->w = bf->h = BUILTIN_ICON_SIZE;
    writeThumbFile(br, bf, nullptr, 0, 0, "");
    return;
  }

  int tw, th;
  ThumbSize(pinfo.w, pinfo.h, &tw, &th);
  // A picture that fits is kept as it is: resampling at the same size
  // would blend neighbouring pixels.
  unsigned char *small = nullptr;
  // Each branch yields tw x th RGB triples: Smooth24 resamples 8- or 24-bit input through the
  // palette when needed, a 24-bit picture that fits is copied, and an 8-bit one is expanded
  // through its palette.
  if (tw != pinfo.w || th != pinfo.h) {
    small = Smooth24(pinfo.pic, pinfo.type == PIC24, pinfo.w, pinfo.h, tw, th, pinfo.r, pinfo.g, pinfo.b);
  } else if (pinfo.type == PIC24) {
    small = static_cast<unsigned char *>(std::malloc((size_t)tw * (size_t)th * 3));
    if (small) std::memcpy(small, pinfo.pic, (size_t)tw * (size_t)th * 3);
  } else {
    small = Conv8to24(pinfo.pic, tw, th, pinfo.r, pinfo.g, pinfo.b);
  }
  if (small && pinfo.colType == F_GREYSCALE) {
    // Each pixel is replaced by its grey value in all three channels, so dithering cannot bring in
    // colour.
    for (size_t i = 0; i < (size_t)tw * (size_t)th * 3; i += 3)
      small[i] = small[i + 1] = small[i + 2] = (unsigned char)MONO(small[i], small[i + 1], small[i + 2]);
  }
  std::string info = ThumbDescription(pinfo, rft, name);
  FreePicDesc(&pinfo);
  // An allocation failure leaves the entry a plain file with no thumbnail written.
  if (!small) {
    bf->ftype = BF_FILE;
    return;
  }
  BrowStatus(br, "%s:  %s", name, info.c_str());
  // The thumbnail table is the 3-3-2 cube; stdr..stdb always hold it.
  unsigned char *codes = DoColorDither(small, nullptr, tw, th, nullptr, nullptr, nullptr, stdr, stdg, stdb, 256);
  std::free(small);
  if (!codes) {
    bf->ftype = BF_FILE;
    return;
  }
  // The entry gets the pixels even if the write fails; writeThumbFile has already put the reason
  // on the status line.
  writeThumbFile(br, bf, codes, tw, th, info.c_str());
  bf->pimage.assign(codes, codes + (size_t)tw * (size_t)th);
  std::free(codes);
  bf->w = tw, bf->h = th;
  bf->imginfo = info;
  bf->ftype = BF_HAVEIMG;
  keepOrDrop(br, bf);
}

int readThumbStream(FILE *fp, BFIL *bf)
{
  char line[LINELEN];
  // Any read ending before "#END_OF_COMMENTS" returns THUMB_IGNORED, and so does a wrong first
  // line. bf is untouched until the header is complete.
  if (!std::fgets(line, sizeof line, fp) || !startsWith(line, MAGIC)) return THUMB_IGNORED;
  bool builtin = false;
  int kind = BF_UNKNOWN;
  std::string info;
  for (;;) {
    if (!std::fgets(line, sizeof line, fp)) return THUMB_IGNORED;
    if (startsWith(line, "#END_OF_COMMENTS")) break;
    if (startsWith(line, "#QZVERSION:")) continue;
    // Nine bytes skip "#BUILTIN:". Only a text starting with "ERROR" gives BF_ERROR; anything else
    // gives BF_UNKNOWN. A later line of the same kind overrides an earlier one.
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
  // The %c catches anything after the third number. "80 60 255\n" scans 3 fields, but "80 60 255
  // x" scans 4 and is bogus. The size limits cap the buffer at 4800 bytes.
  if (!std::fgets(line, sizeof line, fp) || std::sscanf(line, "%d %d %d %c", &w, &h, &maxv, &extra) != 3 ||
      w < 1 || w > THUMB_MAXW || h < 1 || h > THUMB_MAXH || maxv != 255)
    return THUMB_BOGUS;
  std::vector<unsigned char> pix((size_t)w * (size_t)h);
  // Short pixel data is ignored rather than bogus, and bytes past w x h are never read.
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
  if (!noThumbKind(bf->ftype)) {
    std::string path = thumbPath(bf->name);
    if (FILE *fp = openRegular(path.c_str())) {
      int got = readThumbStream(fp, bf);
      std::fclose(fp);
      if (got == THUMB_BOGUS) BrowStatus(br, "Bogus thumbnail file for '%s'.  Skipping.", bf->name.c_str());
      if (got == THUMB_PICTURE) keepOrDrop(br, bf);
      // A thumbnail that was there but unusable is flagged, so updateIcons regenerates it.
      bf->thumbIgnored = got == THUMB_IGNORED || got == THUMB_BOGUS;
    } else if (errno != ENOENT) {
      // Something that is no thumbnail sits at its name.
      struct stat st;
      // Set only when something really exists at the name, such as a directory or FIFO. The rename
      // in writeThumbFile later replaces it.
      bf->thumbIgnored = lstat(path.c_str(), &st) == 0;
    }
  }
  if (bf->ftype == BF_FILE || bf->ftype == BF_EXE) {
    int rft = ReadFileType(bf->name.c_str());
    // Only entries still of a plain kind get here; a read thumbnail has already changed ftype.
    // Picture types map by offset, so the first type above RFT_UNKNOWN lands on BF_PICTURE.
    if (rft > RFT_UNKNOWN) bf->ftype = BF_PICTURE - 1 + rft;
  }
}

int ListDir(BROWINFO *br, std::vector<BFIL> *out)
{
  out->clear();
  DIR *d = opendir(".");
  if (!d) {
    BrowStatus(br, "Couldn't read current directory.");
    return -1;
  }
  while (dirent *e = readdir(d)) {
    const char *n = e->d_name;
    if (!std::strcmp(n, ".") || !std::strcmp(n, THUMBDIR)) continue;
    // ".." is always listed, even when hidden names are not.
    if (n[0] == '.' && std::strcmp(n, "..") != 0 && !br->showHidden) continue;
    BFIL bf;
    bf.name = n;
    bf.ftype = FileKind(n);
    out->push_back(std::move(bf));
  }
  closedir(d);
  long compares = 0;
  std::sort(out->begin(), out->end(), [&](const BFIL &a, const BFIL &b) {
    // A large directory can take many comparisons, so the cursor hook is called every 128.
    if (++compares % 128 == 0) waitCursor(br);
    bool da = a.ftype == BF_DIR, db = b.ftype == BF_DIR;
    // Directories sort first, then names by strcmp byte order. For example, ".." comes before "a".
    if (da != db) return da;
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return 0;
}

int scanDir(BROWINFO *br)
{
  // The window's images are freed while the indexes still match the old list. If listing fails,
  // bfList stays empty.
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
  makeThumbDir(br);  // a failure is reported by each write
  waitCursor(br);
  int n = (int)br->bfList.size(), created = 0, deleted = 0;
  for (int i = 0; i < n; i++) {
    BFIL *bf = &br->bfList[(size_t)i];
    if (i % 30 == 0) waitCursor(br);
    if (i && i % 100 == 0) BrowStatus(br, "Processed %d out of %d...", i, n);
    if (noThumbKind(bf->ftype)) continue;
    struct stat fst, tst;
    std::string path = thumbPath(bf->name);
    // The thumbnail is redone when either stat fails, when it is older than the picture by mtime
    // or ctime, or when the scan flagged it.
    bool regen = stat(bf->name.c_str(), &fst) != 0 || stat(path.c_str(), &tst) != 0 ||
                 earlier(tst.st_mtim, fst.st_mtim) || earlier(tst.st_ctim, fst.st_ctim) || bf->thumbIgnored;
    if (!regen) continue;
    iconHook(br, i, ICON_ERASE);
    genIcon(br, bf);
    iconHook(br, i, ICON_DRAW);
    // Only entries whose mode is not executable are counted as created.
    if (FileKind(bf->name.c_str()) != BF_EXE) {
      created++;
      if (created % 20 == 0) BrowStatus(br, "Processed %d out of %d...", i + 1, n);
    }
  }

  BrowStatus(br, "Scanning for excess icon files...");
  std::vector<std::string> names;
  if (DIR *d = opendir(THUMBDIR)) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  for (size_t i = 0; i < names.size(); i++) {
    if (i % 30 == 0) waitCursor(br);
    struct stat st;
    std::string path = thumbPath(names[i]);
    // Only regular files inside ".qzpics" are considered; lstat keeps links out.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Any lstat error other than ENOENT also keeps the thumbnail, so a thumbnail is deleted only
    // when its picture is surely gone.
    if (lstat(names[i].c_str(), &st) == 0 || errno != ENOENT) continue;  // the picture is there
    if (isThumbFile(path.c_str()) && unlink(path.c_str()) == 0) deleted++;
  }
  BrowStatus(br, "Update finished:  %d icon%s created, %d icon%s deleted.", created, created == 1 ? "" : "s",
             deleted, deleted == 1 ? "" : "s");
  // -1 asks the window to redraw every entry.
  iconHook(br, -1, ICON_DRAW);
  if (createdOut) *createdOut = created;
  if (deletedOut) *deletedOut = deleted;
}

namespace {
void updateTree(BROWINFO *br, std::set<std::pair<dev_t, ino_t>> &seen)
{
  struct stat st;
  // The (device, inode) pair stops a link or loop from visiting a directory twice.
  if (stat(".", &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) return;
  if (scanDir(br) != 0) return;
  updateIcons(br);
  // The names are copied first, because each recursive call replaces br->bfList.
  std::vector<std::string> subdirs;
  for (const BFIL &bf : br->bfList)
    if (bf.ftype == BF_DIR && bf.name != "..") subdirs.push_back(bf.name);
  std::string path = br->path;
  for (const std::string &sub : subdirs) {
    // The descriptor brings the walk back to this directory even if its path changes meanwhile.
    int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0) return;
    if (chdir(sub.c_str()) == 0) {
      br->path = path + sub + "/";
      updateTree(br, seen);
      if (fchdir(back) != 0) {
        close(back);
        return;
      }
    }
    close(back);
  }
  br->path = path;
}
}  // namespace

void recursiveUpdate(BROWINFO *br)
{
  int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = br->path;
  std::set<std::pair<dev_t, ino_t>> seen;
  updateTree(br, seen);
  if (start >= 0) {
    if (fchdir(start) != 0) {
      // The start went away: nothing to come back to.
    }
    close(start);
  }
  br->path = path;
  // The rescan leaves bfList showing the starting directory again.
  scanDir(br);
}

int UpdateIconsBatch(const char *dir, bool recursive, FILE *out)
{
  if (chdir(dir) != 0) {
    std::fprintf(stderr, "%s: Unable to cd to '%s':  %s\n", cmd, dir, std::strerror(errno));
    return 1;
  }
  // showStatus is a plain function pointer, so the captureless lambda reaches out through this
  // static.
  static FILE *outFp;
  outFp = out;
  BROWINFO br;
  // A trailing "/" is added when missing: "pics" becomes "pics/", and "pics/" stays as it is.
  br.path = std::string(dir) + (dir[0] && dir[std::strlen(dir) - 1] == '/' ? "" : "/");
  // Pixels are dropped once written or checked, since there is no window to draw them.
  br.keepIcons = false;
  br.showStatus = [](BROWINFO *, const char *text) { std::fprintf(outFp, "%s\n", text); };
  if (recursive) {
    recursiveUpdate(&br);
  } else if (scanDir(&br) == 0) {
    updateIcons(&br);
  }
  std::fflush(out);
  // The result is 0 even when the directory could not be listed; such a failure only shows as a
  // status text on out.
  return 0;
}
