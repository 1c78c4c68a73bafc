// Compressed files expanded in memory: see expand.h. gzip goes through
// zlib (every member of a multi-member file); the other kinds through
// "gzip -dc" on a pipe, its child killed and reaped however the expansion
// ends. The output grows by doubling, each step checked against the
// budget first.
#include "expand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "../ui/misc.h"
#include "registry.h"

namespace {

enum { GOING, DONE, STOP_FAILED, STOP_TOOBIG, STOP_UNKNOWN, STOP_SLOW };

// The expanded bytes as they come; stops at the budget or when the first
// bytes show no picture.
struct Sink {
  long long deadline;  // MonotonicMs() time the expansion must end by
  std::vector<unsigned char> out;
  size_t used = 0;
  const char *innerName;
  int ftype = RFT_UNKNOWN;
  bool probed = false;

  // Room for n more bytes at out[used]; false past the budget.
  bool room(size_t n)
  {
    if (out.size() - used >= n) return true;
    size_t want = std::max(used + n, std::max<size_t>(out.size() * 2, 1 << 16));
    // The old block and the new one are held at once while it grows.
    if (!FitsBudget(want + out.size())) {
      want = used + n;  // the budget's last bytes, exactly
      if (!FitsBudget(want + out.size())) return false;
    }
    try {
      out.resize(want);
    } catch (const std::exception &) {
      return false;
    }
    return true;
  }
  // After more bytes: whether to go on.
  int check(bool atEnd)
  {
    if (MonotonicMs() >= deadline) return STOP_SLOW;
    if (!probed && (used >= PROBE_BYTES || atEnd)) {
      probed = true;
      ftype = ProbeFileType(out.data(), std::min(used, PROBE_BYTES), innerName);
      if (ftype == RFT_UNKNOWN || ftype == RFT_COMPRESS) return STOP_UNKNOWN;
    }
    return GOING;
  }
};

int gunzip(int fd, Sink &s)
{
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return STOP_FAILED;
  unsigned char in[1 << 16];
  int state = GOING;
  bool streamEnd = false;
  while (state == GOING) {
    ssize_t got = read(fd, in, sizeof in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      state = STOP_FAILED;
      break;
    }
    if (got == 0) {
      state = streamEnd ? DONE : STOP_FAILED;  // cut short
      break;
    }
    zs.next_in = in;
    zs.avail_in = (uInt)got;
    while (zs.avail_in > 0 && state == GOING) {
      if (streamEnd) {
        // Another member follows; a gzip file may also end in zeros.
        if (*zs.next_in == 0) {
          zs.avail_in = 0;
          break;
        }
        inflateReset(&zs);
        streamEnd = false;
      }
      if (!s.room(1 << 16)) {
        state = STOP_TOOBIG;
        break;
      }
      zs.next_out = s.out.data() + s.used;
      zs.avail_out = (uInt)std::min<size_t>(s.out.size() - s.used, 1u << 30);
      size_t before = zs.avail_out;
      int rc = inflate(&zs, Z_NO_FLUSH);
      s.used += before - zs.avail_out;
      if (rc == Z_STREAM_END) streamEnd = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR) state = STOP_FAILED;
      if (state == GOING) state = s.check(false);
    }
  }
  inflateEnd(&zs);
  if (state == DONE && s.check(true) != GOING) state = STOP_UNKNOWN;
  return state;
}

// "gzip -dc" on a pipe for the kinds zlib does not read.
int throughGzip(const char *fname, Sink &s)
{
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return STOP_FAILED;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    execlp("gzip", "gzip", "-dc", "--", fname, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(p[1]);
  if (pid < 0) {
    close(p[0]);
    return STOP_FAILED;
  }
  int state = GOING;
  while (state == GOING) {
    if (!s.room(1 << 16)) {
      state = STOP_TOOBIG;
      break;
    }
    // The child may be slow to say anything: waited for until the deadline.
    pollfd pf{p[0], POLLIN, 0};
    long long left = s.deadline - MonotonicMs();
    if (left <= 0 || poll(&pf, 1, (int)std::min<long long>(left, 1000)) < 0) {
      if (left <= 0) state = STOP_SLOW;
      continue;
    }
    if (!(pf.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t got = read(p[0], s.out.data() + s.used, std::min<size_t>(s.out.size() - s.used, 1 << 20));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) state = STOP_FAILED;
    else if (got == 0) state = DONE;
    else {
      s.used += (size_t)got;
      state = s.check(false);
    }
  }
  close(p[0]);
  if (state != DONE) kill(pid, SIGKILL);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (state == DONE && !(WIFEXITED(st) && WEXITSTATUS(st) == 0)) state = STOP_FAILED;
  if (state == DONE && s.check(true) != GOING) state = STOP_UNKNOWN;
  return state;
}

}  // namespace

Expanded::~Expanded()
{
  FileBytes::withdraw();
  if (fd_ >= 0) close(fd_);
}

int Expanded::open(const char *fname, const char *innerName)
{
  int fd = ::open(fname, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FAILED;
  unsigned char m[2] = {};
  ssize_t got = pread(fd, m, 2, 0);
  Sink s;
  s.innerName = innerName;
  s.deadline = MonotonicMs() + (long long)readTimeLimit * 1000;
  int state = got == 2 && m[0] == 0x1f && m[1] == 0x8b ? gunzip(fd, s) : throughGzip(fname, s);
  ::close(fd);
  if (state == STOP_TOOBIG) return TOOBIG;
  if (state == STOP_SLOW) return SLOW;
  if (state == STOP_UNKNOWN) return UNKNOWN;
  if (state != DONE) return FAILED;
  s.out.resize(s.used);
  bytes_.adopt(s.out);
  ftype = s.ftype;
  fd_ = memfd_create("qz-expanded", MFD_CLOEXEC);
  if (fd_ < 0) return FAILED;
  std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
  FileBytes::offer(path_, bytes_);
  return OK;
}

bool Expanded::taken() const { return FileBytes::offerTaken(); }

bool Expanded::spill()
{
  if (fd_ < 0 || FileBytes::offerTaken()) return false;
  FileBytes back;
  FileBytes::withdraw(&back);
  size_t done = 0;
  while (done < back.size()) {
    ssize_t n = write(fd_, back.data.data() + done, back.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

const char *Expanded::why(int rv)
{
  return rv == TOOBIG    ? FileBytes::tooBigText
         : rv == UNKNOWN ? "File not in a recognized format."
         : rv == SLOW    ? ReadTimeText()
                         : "Couldn't uncompress file.";
}
