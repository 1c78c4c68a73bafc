// Runs a program as another user, as the tests of what one user can do to
// another's files need (the suite itself runs as root in CI). The program
// is run from a copy in a folder of its own that every user can enter: the
// build tree may sit under a home folder others cannot enter (0700 /root).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qztest {

// A copy of program (mode 0755) in a 0755 folder of the temporary
// directory, made once per program and removed at exit; "" when it fails.
inline std::string reachableCopy(const std::string &program)
{
  static std::map<std::string, std::string> copies;
  auto it = copies.find(program);
  if (it != copies.end()) return it->second;
  char t[] = "/tmp/qzrunasXXXXXX";
  if (!mkdtemp(t) || chmod(t, 0755) != 0) return "";
  std::string dir = t, copy = dir + "/" + program.substr(program.rfind('/') + 1);
  {
    std::ifstream in(program, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    if (!in || !out) return "";
  }
  if (chmod(copy.c_str(), 0755) != 0) return "";
  static std::vector<std::string> *made = new std::vector<std::string>;
  if (made->empty())
    std::atexit([] {
      for (auto &d : *made) (void)!std::system(("rm -rf '" + d + "'").c_str());
    });
  made->push_back(dir);
  return copies[program] = copy;
}

struct AsUserRun {
  int status = -1;  // exit status, 128 + signal, or -1 when it did not run
  std::string out, err;
};

// Runs argv (argv[0] the program, run from reachableCopy) with the rights
// of uid and gid uid alone, in folder dir, bounded by seconds. For this
// process's own uid, the program itself with no change of rights.
inline AsUserRun runAsUser(uid_t uid, std::vector<std::string> argv, const std::string &dir = "/",
                           unsigned seconds = 60)
{
  AsUserRun r;
  bool other = uid != geteuid();
  if (other) argv[0] = reachableCopy(argv[0]);
  if (argv[0].empty()) return r;
  FILE *o = std::tmpfile(), *e = std::tmpfile();
  if (!o || !e) return r;
  // Made before the fork: the child of a threaded test allocates nothing.
  std::vector<char *> args;
  for (auto &a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    dup2(fileno(o), 1);
    dup2(fileno(e), 2);
    if (other && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  for (auto [f, s] : {std::pair{o, &r.out}, std::pair{e, &r.err}}) {
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s->append(buf, n);
    std::fclose(f);
  }
  return r;
}

}  // namespace qztest
