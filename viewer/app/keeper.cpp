// The batch keeper: --convert and --update-icons run in a child of their
// own (the worker, leader of its own process group) whose temporary files
// all go into one private folder. The keeper only waits: when it is told
// to stop (SIGINT, SIGTERM, SIGHUP) or the worker dies however it dies, it
// kills what is left of the worker's group and removes the folder, so no
// file and no child outlives the run. The worker's status is the run's.
// The keeper is its descendants' reaper: a reader's helper in a process
// group of its own (Ghostscript) is orphaned to it when the worker dies,
// and is killed and reaped before the folder goes, so it cannot write
// into the folder while it is being removed.
#include "qz.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "../ui/misc.h"

namespace {
// Kills and reaps every child left (orphans reparented to this reaper
// included), for at most a few seconds.
void endDescendants()
{
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const std::string list = "/proc/self/task/" + std::to_string(getpid()) + "/children";
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream f(list);
    for (pid_t p; f >> p;) kill(p, SIGKILL);
    pid_t r = waitpid(-1, nullptr, WNOHANG);
    if (r < 0 && errno == ECHILD) return;
    if (r == 0) usleep(1000);
  }
}
}  // namespace

int RunKept(int (*work)(int, char **), int argc, char **argv)
{
  // Blocked before the folder exists: a stop now is taken by sigwait below.
  sigset_t stops, old;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &old);
  std::string tmpl = std::string(tmpdir) + "/qzrunXXXXXX";
  std::vector<char> dir(tmpl.begin(), tmpl.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) {  // nowhere to keep: as before
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return work(argc, argv);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  pid_t worker = fork();
  if (worker == 0) {
    setpgid(0, 0);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    tmpdir = dir.data();
    std::exit(work(argc, argv));
  }
  if (worker < 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    rmdir(dir.data());
    return work(argc, argv);
  }
  setpgid(worker, worker);  // whichever of the two runs first

  int status = 0, stopSig = 0;
  for (;;) {
    int sig = 0;
    if (sigwait(&stops, &sig) != 0) continue;
    if (sig == SIGCHLD) {
      pid_t r = waitpid(worker, &status, WNOHANG);
      if (r == worker) break;
      continue;
    }
    stopSig = sig;
    kill(-worker, SIGKILL);
    while (waitpid(worker, &status, 0) < 0 && errno == EINTR) {
    }
    break;
  }
  // What the worker started and left (a decompressor, Ghostscript) goes
  // with it.
  kill(-worker, SIGKILL);
  endDescendants();
  std::error_code ec;
  std::filesystem::remove_all(dir.data(), ec);
  int end = stopSig ? stopSig : WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (end) {
    signal(end, SIG_DFL);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, end);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(end);
    _exit(128 + end);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
