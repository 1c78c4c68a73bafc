// The browser's file engine (see browse-files.h). Every copy is built under
// a temporary name beside its destination, so the only steps that touch
// what the user had are single renames, done after the copy is complete.
#include "browse-files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void note(const FileOpHooks &h, const std::string &text)
{
  if (h.note) h.note(text);
}
void tick(const FileOpHooks &h)
{
  if (h.tick) h.tick();
}

template <typename... A>
std::string fmt(const char *f, A... a)
{
  char buf[PATH_MAX + 256];
  std::snprintf(buf, sizeof buf, f, a...);
  return buf;
}

bool tooLong(const std::string &p, const FileOpHooks &h)
{
  if (p.size() < PATH_MAX) return false;
  note(h, "Path too long error!");
  return true;
}

std::string dirOf(const std::string &p)
{
  size_t s = p.find_last_of('/');
  if (s == std::string::npos) return ".";
  return s == 0 ? "/" : p.substr(0, s);
}

// A fresh name beside dst that nothing has yet (the caller creates it
// exclusively and asks again if it lost a race). A name that cannot even be
// examined (a directory we may not search) is returned too: creating it
// then fails with the reason, where looking further would never end.
std::string tempBeside(const std::string &dst)
{
  static unsigned serial;
  std::string d = dirOf(dst);
  for (;;) {
    std::string t = (d == "/" ? "" : d) + "/.qz-part-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    struct stat st;
    if (lstat(t.c_str(), &st) != 0) return t;
  }
}

int copyInto(const std::string &src, const std::string &dst, const FileOpHooks &h);

bool copyBytes(int in, int out)
{
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = write(out, buf.data() + off, (size_t)(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = ENOSPC;
        return false;
      }
      off += w;
    }
  }
}

void keepTimes(const std::string &dst, const struct stat &st)
{
  timespec t[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, dst.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

int copyFile(const std::string &src, const std::string &dst, const struct stat &st, const FileOpHooks &h)
{
  int in = open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    note(h, fmt("Can't open '%s':  %s", src.c_str(), std::strerror(errno)));
    return FOP_FAILED;
  }
  int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    note(h, fmt("Can't create '%s':  %s", dst.c_str(), std::strerror(errno)));
    close(in);
    return FOP_FAILED;
  }
  bool ok = copyBytes(in, out);
  int err = errno;
  if (ok && fsync(out) != 0 && errno != EINVAL && errno != EROFS) ok = false, err = errno;
  if (close(out) != 0 && ok) ok = false, err = errno;
  close(in);
  if (!ok) {
    note(h, fmt("Error copying '%s':  %s", src.c_str(), std::strerror(err)));
    unlink(dst.c_str());
    return FOP_FAILED;
  }
  if (fchownat(AT_FDCWD, dst.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
    // Someone else's file becomes ours: set-id bits must not carry over.
    chmod(dst.c_str(), st.st_mode & 0777);
  } else {
    chmod(dst.c_str(), st.st_mode & 07777);
  }
  keepTimes(dst, st);
  return FOP_OK;
}

int copyDir(const std::string &src, const std::string &dst, const struct stat &st, const FileOpHooks &h)
{
  if (mkdir(dst.c_str(), 0700) != 0) {
    note(h, fmt("Can't create '%s':  %s", dst.c_str(), std::strerror(errno)));
    return FOP_FAILED;
  }
  DIR *d = opendir(src.c_str());
  if (!d) {
    note(h, fmt("Can't read '%s':  %s", src.c_str(), std::strerror(errno)));
    rmdir(dst.c_str());
    return FOP_FAILED;
  }
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  int rv = FOP_OK;
  for (const std::string &n : names)
    if (copyInto(src + "/" + n, dst + "/" + n, h) != FOP_OK) rv = FOP_FAILED;
  chmod(dst.c_str(), st.st_mode & 07777);
  keepTimes(dst, st);
  return rv;
}

// Copies src to the new name dst (which must not exist), whatever src is.
int copyInto(const std::string &src, const std::string &dst, const FileOpHooks &h)
{
  tick(h);
  if (tooLong(src, h) || tooLong(dst, h)) return FOP_FAILED;
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) {
    note(h, fmt("Can't examine '%s':  %s", src.c_str(), std::strerror(errno)));
    return FOP_FAILED;
  }
  switch (st.st_mode & S_IFMT) {
    case S_IFREG: return copyFile(src, dst, st, h);
    case S_IFDIR: return copyDir(src, dst, st, h);
    case S_IFLNK: {
      std::vector<char> target((size_t)PATH_MAX + 1);
      ssize_t n = readlink(src.c_str(), target.data(), PATH_MAX);
      if (n < 0 || symlink(std::string(target.data(), (size_t)n).c_str(), dst.c_str()) != 0) {
        note(h, fmt("Can't copy link '%s':  %s", src.c_str(), std::strerror(errno)));
        return FOP_FAILED;
      }
      keepTimes(dst, st);
      return FOP_OK;
    }
    case S_IFSOCK: note(h, fmt("Socket file '%s' not copied.", src.c_str())); return FOP_FAILED;
    case S_IFIFO:
      if (mkfifo(dst.c_str(), st.st_mode & 07777) != 0) {
        note(h, fmt("mkfifo %s: %s", dst.c_str(), std::strerror(errno)));
        return FOP_FAILED;
      }
      return FOP_OK;
    default:
      if (mknod(dst.c_str(), st.st_mode, st.st_rdev) != 0) {
        note(h, fmt("mknod %s: %s", dst.c_str(), std::strerror(errno)));
        return FOP_FAILED;
      }
      return FOP_OK;
  }
}

int deleteTree(const std::string &p, const FileOpHooks &h)
{
  tick(h);
  if (tooLong(p, h)) return FOP_FAILED;
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return FOP_OK;
    note(h, fmt("Can't examine '%s':  %s", p.c_str(), std::strerror(errno)));
    return FOP_FAILED;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (unlink(p.c_str()) == 0) return FOP_OK;
    note(h, fmt("Can't delete '%s':  %s", p.c_str(), std::strerror(errno)));
    return FOP_FAILED;
  }
  int rv = FOP_OK;
  if (DIR *d = opendir(p.c_str())) {
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    for (const std::string &n : names)
      if (deleteTree(p + "/" + n, h) != FOP_OK) rv = FOP_FAILED;
  }
  if (rmdir(p.c_str()) != 0) {
    note(h, fmt("Can't delete '%s':  %s", p.c_str(), std::strerror(errno)));
    rv = FOP_FAILED;
  }
  return rv;
}

// Puts the complete entry tmp at dst. Without replace an existing dst is
// kept (FOP_EXISTS); with it, the old dst goes once tmp holds its place.
int putInPlace(const std::string &tmp, const std::string &dst, bool replace, const FileOpHooks &h)
{
  if (!replace) {
    if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return FOP_OK;
    if (errno == EEXIST) return FOP_EXISTS;
    if (errno == EINVAL || errno == ENOSYS) {
      // No such rename here: a hard link claims the name for a file, a
      // check then a rename for the rest.
      struct stat st;
      if (lstat(dst.c_str(), &st) == 0) return FOP_EXISTS;
      if (rename(tmp.c_str(), dst.c_str()) == 0) return FOP_OK;
    }
    note(h, fmt("Can't rename to '%s':  %s", dst.c_str(), std::strerror(errno)));
    return FOP_FAILED;
  }
  struct stat ts, ds;
  if (lstat(dst.c_str(), &ds) != 0) return putInPlace(tmp, dst, false, h);
  lstat(tmp.c_str(), &ts);
  if (!S_ISDIR(ts.st_mode) && !S_ISDIR(ds.st_mode)) {
    if (rename(tmp.c_str(), dst.c_str()) == 0) return FOP_OK;
  } else if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), RENAME_EXCHANGE) == 0) {
    deleteTree(tmp, h);  // tmp now holds the old one
    return FOP_OK;
  } else if (errno == EINVAL || errno == ENOSYS) {
    std::string old = tempBeside(dst);
    if (rename(dst.c_str(), old.c_str()) == 0) {
      if (rename(tmp.c_str(), dst.c_str()) == 0) {
        deleteTree(old, h);
        return FOP_OK;
      }
      int err = errno;
      rename(old.c_str(), dst.c_str());
      errno = err;
    }
  }
  note(h, fmt("Can't replace '%s':  %s", dst.c_str(), std::strerror(errno)));
  return FOP_FAILED;
}

// The device and inode of p, or of its nearest existing parent.
bool idOf(std::string p, struct stat *st)
{
  for (int i = 0; i < 4096; i++) {
    if (stat(p.c_str(), st) == 0) return true;
    if (p == "/" || p == ".") return false;
    p = dirOf(p);
  }
  return false;
}

}  // namespace

bool FopIntoItself(const std::string &src, const std::string &dst)
{
  struct stat s, d;
  if (lstat(src.c_str(), &s) != 0) return false;
  if (lstat(dst.c_str(), &d) == 0 && d.st_dev == s.st_dev && d.st_ino == s.st_ino) return true;
  if (!S_ISDIR(s.st_mode)) return false;
  // Walk up from the destination's directory: meeting src means inside it.
  std::string p = dirOf(dst);
  char real[PATH_MAX];
  if (realpath(p.c_str(), real)) p = real;
  for (int i = 0; i < 4096; i++) {
    if (idOf(p, &d) && d.st_dev == s.st_dev && d.st_ino == s.st_ino) return true;
    if (p == "/" || p == "." || p.empty()) return false;
    p = dirOf(p);
  }
  return false;
}

int FopCopy(const std::string &src, const std::string &dst, bool replace, const FileOpHooks &h)
{
  if (tooLong(src, h) || tooLong(dst, h)) return FOP_FAILED;
  if (FopIntoItself(src, dst)) return FOP_SELF;
  struct stat st;
  if (!replace && lstat(dst.c_str(), &st) == 0) return FOP_EXISTS;
  std::string tmp = tempBeside(dst);
  if (copyInto(src, tmp, h) != FOP_OK) {
    deleteTree(tmp, FileOpHooks{});
    return FOP_FAILED;
  }
  int rv = putInPlace(tmp, dst, replace, h);
  if (rv != FOP_OK) deleteTree(tmp, FileOpHooks{});
  return rv;
}

int FopMove(const std::string &src, const std::string &dst, bool replace, const FileOpHooks &h)
{
  if (tooLong(src, h) || tooLong(dst, h)) return FOP_FAILED;
  if (FopIntoItself(src, dst)) return FOP_SELF;
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) {
    note(h, fmt("Can't examine '%s':  %s", src.c_str(), std::strerror(errno)));
    return FOP_FAILED;
  }
  // One file system: the entry itself goes to its new place.
  int rv = putInPlace(src, dst, replace, FileOpHooks{});
  if (rv == FOP_OK || rv == FOP_EXISTS) return rv;
  struct stat ds;
  if (!idOf(dirOf(dst), &ds) || ds.st_dev == st.st_dev) {
    note(h, fmt("Can't move '%s' to '%s':  %s", src.c_str(), dst.c_str(), std::strerror(errno)));
    return FOP_FAILED;
  }
  rv = FopCopy(src, dst, replace, h);
  if (rv != FOP_OK) return rv;
  if (deleteTree(src, h) != FOP_OK) {
    note(h, fmt("'%s' was copied but could not be deleted.", src.c_str()));
    return FOP_FAILED;
  }
  return FOP_OK;
}

int FopDelete(const std::string &path, const FileOpHooks &h) { return deleteTree(path, h); }
