// PostScript and PDF input through Ghostscript. gs runs as a child with an
// argument vector (no shell) and -dSAFER, one page a run (-dFirstPage,
// -dLastPage): page 1 when the document is opened, the others when the
// page keys ask for them (pages.h). A second run with the bbox device,
// which draws nothing, counts the pages. PostScript is a program and may
// loop, print or draw without end, so every run is bounded:
// - a keeper process between the viewer and gs leads a process group of
//   its own; the viewer kills the group at its end (Quit, a termination
//   signal, exit: HoldChild), the keeper kills gs and removes its files
//   when the viewer dies any other way (a parent-death signal), and gs
//   dies with the keeper (another);
// - gs writes only into a private folder (its current directory and
//   TMPDIR), removed after every run;
// - limits: file size (half the decoding budget, so the page can be read),
//   address space, CPU time, -dMaxBitmap; a wall-clock deadline of
//   gsTimeout seconds for the whole open;
// - its messages come through a pipe, of which the first MESSAGE_CAP bytes
//   are kept and the rest read and dropped.
#include "gs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../core/host.h"
#include "../ui/misc.h"
#include "filebytes.h"
#include "pages.h"
#include "pbm.h"

int gsResolution = 72;
int gsTimeout = 120;
const char *gsProgram = "gs";

namespace {

// Exit status of a child that could not run gs at all.
constexpr int NO_GS = 127;
// Bytes of gs's messages kept; the rest is read and dropped.
constexpr size_t MESSAGE_CAP = 64 * 1024;
// Address space gs may use beyond the decoding budget (its own program,
// fonts and interpreter).
constexpr unsigned long long GS_BASE_MEMORY = 512ULL << 20;

// What one run of gs gave.
struct GsRun {
  std::string messages;  // the first MESSAGE_CAP bytes of both outputs
  long boxes = 0;        // "%%BoundingBox:" lines: pages, for the bbox device
  int status = -1;       // gs's exit status, 128 + its signal when killed
  bool timedOut = false, closed = false;
};

long long nowMs()
{
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Counts lines that start with "%%BoundingBox:", across reads.
struct BoxCounter {
  size_t matched = 0;  // characters of the key matched on this line; npos: not a match
  void feed(const char *p, size_t n, long &count)
  {
    static const char key[] = "%%BoundingBox:";
    for (size_t i = 0; i < n; i++) {
      if (p[i] == '\n') {
        matched = 0;
        continue;
      }
      if (matched == std::string::npos) continue;
      if (p[i] == key[matched]) {
        if (++matched == sizeof key - 1) count++, matched = std::string::npos;
      } else {
        matched = std::string::npos;
      }
    }
  }
};

// The line of gs's messages that says what went wrong: the first one that
// starts with "Error" (PostScript errors, "**** Error" of PDF files), else
// the first that mentions an error, else the first.
std::string firstMessage(const std::string &text)
{
  std::string first, mention;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(at, end - at);
    at = end + 1;
    while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
    size_t start = l.find_first_not_of(" \t*");
    if (start == std::string::npos) continue;
    l.erase(0, start);
    if (l.size() > 150) l.resize(150);
    // Control characters of a hostile document never reach the info line.
    for (char &c : l)
      if ((unsigned char)c < 32 || c == 127) c = '?';
    if (l.compare(0, 5, "Error") == 0) return l;
    if (first.empty()) first = l;
    if (mention.empty() && l.find("rror") != std::string::npos) mention = l;
  }
  return mention.empty() ? first : mention;
}

void setLimit(int resource, unsigned long long soft, unsigned long long hard)
{
  struct rlimit rl;
  rl.rlim_cur = (rlim_t)soft;
  rl.rlim_max = (rlim_t)hard;
  setrlimit(resource, &rl);
}

// Largest page file gs may write: half the budget, so that the page file
// and its picture fit in it together when it is read.
unsigned long long pageFileLimit() { return decodeBudget / 2 > (16ULL << 20) ? decodeBudget / 2 : 16ULL << 20; }

// The gs process, after the keeper's fork: limits, descriptors, the
// private folder, then gs.
[[noreturn]] void execGs(const std::vector<std::string> &args, const char *source, const char *dir, int outFd,
                         pid_t keeper)
{
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != keeper) _exit(NO_GS + 1);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGCHLD}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The document as descriptor 3 (/dev/fd/3): the viewer's name may be a
  // temporary copy already gone, and gs needs no other name.
  int src = open(source, O_RDONLY);
  if (src < 0) _exit(NO_GS + 1);
  int high = fcntl(src, F_DUPFD, 10);
  int devnull = open("/dev/null", O_RDONLY);
  if (high < 0 || devnull < 0 || dup2(devnull, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0 || dup2(high, 3) < 0)
    _exit(NO_GS + 1);
  if (chdir(dir) != 0 || setenv("TMPDIR", dir, 1) != 0) _exit(NO_GS + 1);
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // The limits last: this copy of the viewer may already use more address
  // space than gs may, and nothing is allocated between here and exec.
  setLimit(RLIMIT_CORE, 0, 0);
  setLimit(RLIMIT_FSIZE, pageFileLimit(), pageFileLimit());
  setLimit(RLIMIT_AS, decodeBudget + GS_BASE_MEMORY, decodeBudget + GS_BASE_MEMORY);
  unsigned long long cpu = gsTimeout > 0 ? (unsigned long long)gsTimeout : 1;
  setLimit(RLIMIT_CPU, cpu, cpu + 1);
  execvp(argv[0], argv.data());
  _exit(NO_GS);
}

// The keeper: gs's parent, leader of their process group. It waits for gs
// and exits with gs's status (128 + signal when killed); when the viewer
// dies (SIGTERM by the parent-death signal) it kills gs and removes the
// folder.
[[noreturn]] void keep(const std::vector<std::string> &args, const char *source, const char *dir, int pipeFd[2],
                       pid_t viewer)
{
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != viewer) {
    RemoveScratchDir(dir);
    _exit(NO_GS + 1);
  }
  pid_t self = getpid();
  pid_t gs = fork();
  if (gs == 0) execGs(args, source, dir, pipeFd[1], self);
  close(pipeFd[0]);
  close(pipeFd[1]);
  if (gs < 0) _exit(NO_GS + 1);
  // Every signal is blocked since the viewer's fork: taken here in turn.
  sigset_t wanted;
  sigemptyset(&wanted);
  for (int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&wanted, sig);
  for (;;) {
    int sig = 0;
    if (sigwait(&wanted, &sig) != 0) continue;
    if (sig == SIGCHLD) {
      int st = 0;
      if (waitpid(gs, &st, WNOHANG) == gs) _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
      continue;
    }
    kill(gs, SIGKILL);
    while (waitpid(gs, nullptr, 0) < 0 && errno == EINTR) {
    }
    RemoveScratchDir(dir);
    _exit(NO_GS + 1);
  }
}

// Runs gs with args in the private folder dir on the document source,
// until it ends or the deadline passes. false when it could not be started.
bool runGs(const std::vector<std::string> &args, const char *source, const std::string &dir, long long deadline,
           GsRun &run)
{
  int pipeFd[2];
  if (pipe2(pipeFd, O_CLOEXEC) != 0) return false;
  pid_t viewer = getpid();
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  pid_t keeper = fork();
  if (keeper == 0) keep(args, source, dir.c_str(), pipeFd, viewer);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  close(pipeFd[1]);
  if (keeper < 0) {
    close(pipeFd[0]);
    return false;
  }
  setpgid(keeper, keeper);
  HoldChild(keeper, dir.c_str());
  fcntl(pipeFd[0], F_SETFL, fcntl(pipeFd[0], F_GETFL) | O_NONBLOCK);

  BoxCounter boxes;
  bool eof = false, ended = false;
  int status = 0;
  long long nextCursor = nowMs() + 1000;
  while (!ended) {
    long long now = nowMs();
    long long left = deadline - now;
    struct pollfd p{eof ? -1 : pipeFd[0], POLLIN, 0};
    poll(&p, 1, (int)(left < 0 ? 0 : left < 50 ? left : 50));
    char buf[16384];
    ssize_t k = -1;
    while (!eof && (k = read(pipeFd[0], buf, sizeof buf)) != 0) {
      if (k < 0) {
        if (errno == EINTR) continue;
        break;  // EAGAIN: nothing more now
      }
      boxes.feed(buf, (size_t)k, run.boxes);
      if (run.messages.size() < MESSAGE_CAP)
        run.messages.append(buf, std::min((size_t)k, MESSAGE_CAP - run.messages.size()));
    }
    if (k == 0) eof = true;
    pid_t r = waitpid(keeper, &status, WNOHANG);
    if (r == keeper) {
      ended = true;
      break;
    }
    QuitIfSignalled();
    if (CloseRequested()) run.closed = true;
    if (nowMs() >= deadline) run.timedOut = true;
    if (run.closed || run.timedOut) {
      kill(-keeper, SIGKILL);
      while (waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (nowMs() >= nextCursor) {
      WaitCursor();
      nextCursor = nowMs() + 1000;
    }
  }
  ReleaseChild(keeper);
  close(pipeFd[0]);
  run.status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

// The deadline of the open in progress (0: none, each run has gsTimeout).
long long openDeadline = 0;
// What the last run of makePage gave, for LoadGhostscript's messages.
GsRun lastRun;

long long deadlineNow() { return openDeadline ? openDeadline : nowMs() + (long long)gsTimeout * 1000; }

// A private folder for one run; false when none can be made.
bool makeRunDir(std::string &dir)
{
  std::string tmpl = std::string(tmpdir) + "/qzgsXXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return false;
  dir = name.data();
  return true;
}

std::vector<std::string> baseArgs(const char *device)
{
  // -dEPSCrop: an EPS file is its bounding box, not the default paper.
  return {gsProgram, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT", "-dEPSCrop", std::string("-sDEVICE=") + device};
}

// Why a run made no page, as the info line says it.
std::string runFailure(const GsRun &run)
{
  char msg[240];
  if (run.status == NO_GS) return "Ghostscript (gs) is needed to show PostScript and PDF files: install the ghostscript package.";
  if (run.timedOut || run.status == 128 + SIGXCPU || run.status == 128 + SIGKILL) {
    std::snprintf(msg, sizeof msg, "Ghostscript stopped after %d seconds.", gsTimeout);
    return msg;
  }
  if (run.closed) return "Ghostscript stopped: the window was closed.";
  if (run.status == 128 + SIGXFSZ) return "Ghostscript stopped: the page is larger than the memory budget allows.";
  std::string m = firstMessage(run.messages);
  return "Ghostscript: " + (m.empty() ? std::string("no page rendered") : m);
}

// Renders page n of source at gsResolution in a new private folder:
// true with the page as dir + "/page"; the caller removes dir (also when
// false, if it is not empty).
bool renderPage(const char *source, int n, std::string &dir, std::string &why)
{
  lastRun = GsRun();
  dir.clear();
  if (!makeRunDir(dir)) {
    why = "Unable to build temporary filename";
    return false;
  }
  std::vector<std::string> args = baseArgs("ppmraw");
  // A page larger than this is drawn in bands, not in one bitmap.
  args.insert(args.end(), {"-r" + std::to_string(gsResolution), "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                           "-dMaxBitmap=" + std::to_string(decodeBudget / 4), "-dFirstPage=" + std::to_string(n),
                           "-dLastPage=" + std::to_string(n), "-sOutputFile=page", "-f", "/dev/fd/3"});
  WaitCursor();
  bool ran = runGs(args, source, dir, deadlineNow(), lastRun);
  std::string page = dir + "/page";
  struct stat st;
  bool made = ran && !lastRun.timedOut && !lastRun.closed && lastRun.status >= 0 && lastRun.status < 128 &&
              lstat(page.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  if (!made) why = ran ? runFailure(lastRun) : "Unable to start Ghostscript";
  // gs wrote it by its umask: the page is the user's picture alone.
  if (made && chmod(page.c_str(), 0600) != 0) {
    why = std::string("cannot keep the page: ") + std::strerror(errno);
    made = false;
  }
  return made;
}

// PageMaker: page n of source into out.
bool makePage(const char *source, int n, const char *out, std::string &why)
{
  std::string dir;
  bool made = renderPage(source, n, dir, why);
  if (made && rename((dir + "/page").c_str(), out) != 0) {
    why = std::string("cannot keep the page: ") + std::strerror(errno);
    made = false;
  }
  if (!dir.empty()) RemoveScratchDir(dir.c_str());
  return made;
}

// The number of pages of source (the bbox device, which draws nothing),
// at least 1: what was counted when the run stops early.
long countPages(const char *source)
{
  std::string dir;
  if (!makeRunDir(dir)) return 1;
  GsRun run;
  std::vector<std::string> args = baseArgs("bbox");
  args.insert(args.end(), {"-f", "/dev/fd/3"});
  runGs(args, source, dir, deadlineNow(), run);
  RemoveScratchDir(dir.c_str());
  return run.boxes > 0 ? run.boxes : 1;
}

}  // namespace

int LoadGhostscript(const char *fname, PICDESC *pinfo)
{
  auto fail = [&](const char *msg) { return LoadFailed(pinfo, fname, msg); };
  pinfo->pic = nullptr;
  pinfo->comment = nullptr;
  unsigned char magic[8] = {};
  FILE *in = std::fopen(fname, "rb");
  if (!in) return fail("can't open file");
  size_t nmagic = std::fread(magic, 1, sizeof magic, in);
  std::fclose(in);
  bool pdf = ProbePDF(magic, nmagic, fname);

  // One deadline for the whole open: the count, then page 1. Nothing is
  // named outside a run's private folder until both are done.
  openDeadline = nowMs() + (long long)gsTimeout * 1000;
  long pages = countPages(fname);
  std::string dir, why;
  bool made = renderPage(fname, 1, dir, why);
  GsRun pageRun = lastRun;
  openDeadline = 0;
  if (!made) {
    if (!dir.empty()) RemoveScratchDir(dir.c_str());
    return fail(why.c_str());
  }

  // Page 1 is the picture; the other pages are made when asked for.
  std::string first = dir + "/page";
  PICDESC page;
  InitPicDesc(&page);
  if (!LoadPBM(first.c_str(), &page)) {
    std::string line = GetISTR(1);
    RemoveScratchDir(dir.c_str());
    size_t colon = line.find(":  ");
    std::string reason = "Ghostscript wrote a page that cannot be read";
    if (colon != std::string::npos) reason += " (" + line.substr(colon + 3) + ")";
    return fail(reason.c_str());
  }
  std::string base;
  if (pages > 1 && pages <= INT32_MAX && ReservePageBase(base)) {
    if (KeepPageSource(base, fname, makePage, 1) && rename(first.c_str(), (base + "1").c_str()) == 0) {
      pinfo->pageCount = (int)pages;
      std::snprintf(pinfo->pageBase, sizeof pinfo->pageBase, "%s", base.c_str());
    } else {
      // Page 1 alone rather than no document.
      if (!DropPageSource(base.c_str())) ReleasePageBase(base);
      pages = 1;
    }
  } else {
    pages = 1;
  }
  RemoveScratchDir(dir.c_str());
  pinfo->pic = page.pic;
  pinfo->type = page.type;
  std::memcpy(pinfo->r, page.r, 256);
  std::memcpy(pinfo->g, page.g, 256);
  std::memcpy(pinfo->b, page.b, 256);
  pinfo->w = pinfo->normW = page.w;
  pinfo->h = pinfo->normH = page.h;
  std::free(page.comment);
  pinfo->saveFormat = F_NONE;
  pinfo->colType = F_FULLCOLOR;
  const char *kind = pdf ? "PDF" : "PostScript";
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "%s, %ld page%s at %d dpi (Ghostscript).", kind, pages,
                pages == 1 ? "" : "s", gsResolution);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d %s.", page.w, page.h, kind);
  // A page rendered with complaints still shows; the complaint goes on the line.
  std::string message = firstMessage(pageRun.messages);
  if (pageRun.status != 0 && !message.empty()) SetISTR(1, "%s:  Ghostscript: %s", BaseName(fname), message.c_str());
  return 1;
}

bool ProbePDF(const unsigned char *m, size_t n, const char *)
{
  return StartsWith(m, n, "%PDF-");
}
