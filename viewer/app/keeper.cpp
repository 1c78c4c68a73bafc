// The batch keeper: --convert and --update-icons run in a child of their
// own (the worker, leader of its own process group) whose temporary files
// all go into one private folder. The keeper only waits: when it is told
// to stop (SIGINT, SIGTERM, SIGHUP) or the worker dies however it dies, it
// kills what is left of the worker's group and removes the folder, so no
// file and no child outlives the run. The worker's status is the run's.
#include "qz.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../ui/misc.h"

int RunKept(int (*work)(int, char **), int argc, char **argv)
{
  std::string tmpl = std::string(tmpdir) + "/qzrunXXXXXX";
  std::vector<char> dir(tmpl.begin(), tmpl.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) return work(argc, argv);  // nowhere to keep: as before

  sigset_t stops, old;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &old);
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
  // What the worker started and left (a decompressor) goes with it.
  kill(-worker, SIGKILL);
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
