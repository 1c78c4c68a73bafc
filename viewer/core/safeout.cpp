// Safe output files: a writer's new file is written beside its target and
// renamed over it only when every write, the flush and the sync succeeded,
// so a failed write never touches the file it would replace. Devices and
// pipes are written in place. No display: the formats' writers, the main
// unit and the save dialog all come through here.
//
// Invariant: streams holds exactly the streams OpenSafeOut returned and
// CloseSafeOut has not finished yet.
#include "safeout.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// One stream opened by OpenSafeOut: the new file is renamed over target on
// success; inPlace streams (devices, pipes) are only closed.
struct SafeStream {
  FILE *fp;
  std::string target, fresh;  // relative to dirfd
  bool inPlace;
  int dirfd = AT_FDCWD;        // our own copy for OpenSafeOutAt
  bool sync = true;
  // A large buffer for a new file: a picture goes out in few writes.
  std::shared_ptr<std::vector<char>> buffer;
  // SIGPIPE's handling before an in-place stream ignored it.
  struct sigaction oldPipe {};
};
std::vector<SafeStream> streams;
// The last OpenSafeOutAs refused a link of another user (SafeOutReason).
bool refusedLink = false;

// The file a name stands for, following symbolic links (also a dangling
// one, whose target is then created). Only links of this user or root are
// followed: another user's link, in a shared folder, would make us replace
// a file of our own that they chose. false (EPERM) for such a link.
bool resolveLinks(const std::string &name, std::string &cur)
{
  cur = name;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      refusedLink = true;
      errno = EPERM;
      return false;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink(cur.c_str(), buf, sizeof buf - 1);
    if (n < 0) return true;
    buf[n] = '\0';
    if (buf[0] == '/') {
      cur = buf;
    } else {
      size_t slash = cur.rfind('/');
      cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + buf;
    }
  }
  return true;
}
}  // namespace

bool SafeOutRefuses(const char *target)
{
  std::string real;
  int err = errno;
  bool refused = !resolveLinks(target, real);
  errno = err;
  return refused;
}

const char *SafeOutReason(int err)
{
  if (err == EPERM && refusedLink) return "A symbolic link owned by another user";
  return std::strerror(err);
}

FILE *OpenSafeOut(const char *target) { return OpenSafeOutAs(target, -1, 0); }

FILE *OpenSafeOutAs(const char *target, int mode, unsigned flags)
{
  bool itself = flags & SAFEOUT_NAME_ITSELF;
  refusedLink = false;
  std::string real = target;
  if (!itself && !resolveLinks(target, real)) return nullptr;
  size_t base = real.rfind('/');
  if (real.size() >= PATH_MAX || real.size() - (base == std::string::npos ? 0 : base + 1) > NAME_MAX) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  struct stat st;
  bool exists = (itself ? lstat(real.c_str(), &st) : stat(real.c_str(), &st)) == 0;
  if (exists && !itself && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    // A pipe with no reader fails at once (ENXIO) instead of freezing the
    // viewer until one comes; a reader that leaves is a write error, not
    // the end of the process.
    int fd = open(real.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    FILE *fp = nullptr;
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(fp = fdopen(fd, "w"))) {
      int err = errno;
      close(fd);
      errno = err;
      return nullptr;
    }
    struct sigaction ign {}, old {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ign, &old);
    streams.push_back({fp, real, "", true, AT_FDCWD, false, nullptr, old});
    return fp;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  size_t slash = real.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
  std::string tmpl = dir + "/.qzoutXXXXXX";
  std::vector<char> path(tmpl.begin(), tmpl.end());
  path.push_back('\0');
  int fd = mkstemp(path.data());
  if (fd < 0) return nullptr;
  mode_t bits;
  if (mode >= 0) {
    bits = (mode_t)mode & 07777;
  } else if (exists) {
    bits = st.st_mode & 07777;
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not the owner: the new file stays ours, with the old bits.
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    bits = 0666 & ~mask;
  }
  FILE *fp = nullptr;
  if (fchmod(fd, bits) != 0 || !(fp = fdopen(fd, "w+"))) {
    int err = errno;
    close(fd);
    unlink(path.data());
    errno = err;
    return nullptr;
  }
  auto buffer = std::make_shared<std::vector<char>>(size_t(1) << 20);
  setvbuf(fp, buffer->data(), _IOFBF, buffer->size());
  streams.push_back({fp, real, path.data(), false, AT_FDCWD, !(flags & SAFEOUT_NO_SYNC), buffer});
  return fp;
}

FILE *OpenSafeOutAt(int dirfd, const char *name, int mode, unsigned flags)
{
  refusedLink = false;
  if (!*name || std::strchr(name, '/') || std::strlen(name) > NAME_MAX) {
    errno = !*name || std::strchr(name, '/') ? EINVAL : ENAMETOOLONG;
    return nullptr;
  }
  struct stat st;
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  int own = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  // mkstemp has no form relative to a descriptor: the same, by hand.
  static unsigned serial;
  char fresh[64];
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; tries++) {
    std::snprintf(fresh, sizeof fresh, ".qzout%d-%u-%ld", (int)getpid(), ++serial, (long)std::rand());
    fd = openat(own, fresh, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  FILE *fp = nullptr;
  if (fd < 0 || fchmod(fd, (mode_t)(mode >= 0 ? mode : 0644) & 07777) != 0 || !(fp = fdopen(fd, "w+"))) {
    int err = errno;
    if (fd >= 0) close(fd), unlinkat(own, fresh, 0);
    close(own);
    errno = err;
    return nullptr;
  }
  auto buffer = std::make_shared<std::vector<char>>(size_t(1) << 16);
  setvbuf(fp, buffer->data(), _IOFBF, buffer->size());
  streams.push_back({fp, name, fresh, false, own, !(flags & SAFEOUT_NO_SYNC), buffer});
  return fp;
}

int CloseSafeOut(FILE *fp, int failed)
{
  auto it = std::find_if(streams.begin(), streams.end(), [fp](const SafeStream &s) { return s.fp == fp; });
  if (it == streams.end()) {
    errno = EBADF;
    return -1;
  }
  SafeStream s = *it;
  streams.erase(it);
  int err = 0;
  if (!failed && std::fflush(fp) != 0) err = errno;
  // A write the writer did not check still fails the file.
  if (!failed && !err && std::ferror(fp)) err = EIO;
  if (!failed && !err && !s.inPlace && s.sync && fsync(fileno(fp)) != 0) err = errno;
  if (std::fclose(fp) != 0 && !err) err = errno;
  if (s.inPlace) {
    sigaction(SIGPIPE, &s.oldPipe, nullptr);
    if (failed && !err) err = EIO;
    errno = err;
    return err ? -1 : 0;
  }
  if (!failed && !err && renameat(s.dirfd, s.fresh.c_str(), s.dirfd, s.target.c_str()) != 0) err = errno;
  if (failed || err) unlinkat(s.dirfd, s.fresh.c_str(), 0);
  if (s.dirfd != AT_FDCWD) close(s.dirfd);
  if (failed || err) {
    errno = err ? err : EIO;
    return -1;
  }
  return 0;
}
