// PostScript and PDF input through Ghostscript. gs runs as a child with an
// argument vector (no shell) and -dSAFER, renders every page as a raw PPM
// page file (base + page number, the page keys' files) at gsResolution,
// and writes its messages (both outputs) to a temporary file made with mkstemp, read back
// for the info line and removed. A document that makes gs run longer than
// gsTimeout seconds is stopped: PostScript is a program and may loop.
#include "gs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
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

// The line of gs's messages that says what went wrong: the first one that
// starts with "Error" (PostScript errors, "**** Error" of PDF files), else
// the first that mentions an error, else the first.
std::string firstMessage(const std::string &errFile)
{
  FILE *fp = std::fopen(errFile.c_str(), "r");
  if (!fp) return "";
  char line[256];
  std::string first, mention;
  while (std::fgets(line, sizeof line, fp)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    size_t start = l.find_first_not_of(" \t*");
    if (start == std::string::npos) continue;
    l.erase(0, start);
    if (l.compare(0, 5, "Error") == 0) {
      std::fclose(fp);
      return l;
    }
    if (first.empty()) first = l;
    if (mention.empty() && l.find("rror") != std::string::npos) mention = l;
  }
  std::fclose(fp);
  return mention.empty() ? first : mention;
}

// Runs argv; the child's standard error goes to errFd. Its exit status, or
// -1 when it had to be stopped after gsTimeout seconds (or not started).
int runChild(const std::vector<std::string> &args, int errFd, bool *timedOut)
{
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  *timedOut = false;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // gs prints PostScript errors on its standard output.
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(errFd, 1);
    dup2(errFd, 2);
    execvp(argv[0], argv.data());
    _exit(NO_GS);
  }
  int status = 0;
  // Polled so a looping document cannot hold the viewer for ever.
  long waitedMs = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (waitedMs >= (long)gsTimeout * 1000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      *timedOut = true;
      return -1;
    }
    struct timespec ts{0, 20 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    waitedMs += 20;
    if (waitedMs % 1000 == 0) WaitCursor();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool exists(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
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

  std::string base;
  if (!ReservePageBase(base)) return fail("Unable to build temporary filename");
  std::string errFile = base + "e";
  int errFd = open(errFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (errFd < 0) {
    unlink(base.c_str());
    return fail("Unable to open temporary file");
  }
  // gs reads % in the output name as a page-number format.
  std::string outName;
  for (char c : base) outName += c == '%' ? std::string("%%") : std::string(1, c);
  std::vector<std::string> args = {gsProgram,
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-dNOPROMPT",
                                   "-sDEVICE=ppmraw",
                                   "-r" + std::to_string(gsResolution),
                                   "-dTextAlphaBits=4",
                                   "-dGraphicsAlphaBits=4",
                                   "-sOutputFile=" + outName + "%d",
                                   "-f",
                                   fname};
  WaitCursor();
  bool timedOut = false;
  int rc = runChild(args, errFd, &timedOut);
  close(errFd);
  std::string message = firstMessage(errFile);
  unlink(errFile.c_str());

  int pages = 0;
  while (exists(base + std::to_string(pages + 1))) pages++;
  unlink(base.c_str());
  char msg[200];
  if (rc == NO_GS && pages == 0) {
    KillPageFiles(base.c_str(), pages);
    return fail("Ghostscript (gs) is needed to show PostScript and PDF files: install the ghostscript package.");
  }
  if (timedOut || pages == 0) {
    KillPageFiles(base.c_str(), pages);
    if (timedOut) std::snprintf(msg, sizeof msg, "Ghostscript stopped after %d seconds.", gsTimeout);
    else std::snprintf(msg, sizeof msg, "Ghostscript: %s", message.empty() ? "no page rendered" : message.c_str());
    return fail(msg);
  }

  // Page 1 is the picture; the page files stay for the page keys.
  std::string first = base + "1";
  PICDESC page;
  InitPicDesc(&page);
  if (!LoadPBM(first.c_str(), &page)) {
    KillPageFiles(base.c_str(), pages);
    return fail("Ghostscript wrote a page that cannot be read");
  }
  if (pages > 1) {
    pinfo->pageCount = pages;
    std::snprintf(pinfo->pageBase, sizeof pinfo->pageBase, "%s", base.c_str());
  } else {
    KillPageFiles(base.c_str(), pages);
  }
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
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "%s, %d page%s at %d dpi (Ghostscript).", kind, pages,
                pages == 1 ? "" : "s", gsResolution);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d %s.", page.w, page.h, kind);
  // A page rendered with complaints still shows; the complaint goes on the line.
  if (rc != 0 && !message.empty()) SetISTR(1, "%s:  Ghostscript: %s", BaseName(fname), message.c_str());
  return 1;
}

bool ProbePDF(const unsigned char *m, size_t n, const char *)
{
  return StartsWith(m, n, "%PDF-");
}
