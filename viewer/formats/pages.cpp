// Names of page files, and the documents that make their pages on demand
// (see pages.h). Owns the table of page sources.
#include "pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "../core/host.h"

namespace {
// The private folders ReservePageBase made, by base: removed with the
// base's last file.
std::vector<std::string> folders;

void dropFolder(const std::string &base)
{
  for (size_t i = 0; i < folders.size(); i++) {
    if (folders[i] != base) continue;
    unlink(base.c_str());
    rmdir(base.substr(0, base.rfind('/')).c_str());
    folders.erase(folders.begin() + (long)i);
    return;
  }
}
}  // namespace

bool ReservePageBase(std::string &base)
{
  // Pages are the user's pictures: none is readable by others, whatever
  // the umask or the program that writes it.
  std::string tmpl = std::string(tmpdir) + "/qzpgXXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return false;
  std::string dir = name.data();
  base = dir + "/p";
  // Room for the page numbers in PICDESC.pageBase and pageBaseName.
  int fd = base.size() + 12 < PAGEBASELEN ? open(base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
  if (fd < 0) {
    rmdir(dir.c_str());
    return false;
  }
  close(fd);
  folders.push_back(base);
  return true;
}

void ReleasePageBase(const std::string &base)
{
  if (std::find(folders.begin(), folders.end(), base) != folders.end()) dropFolder(base);
  else unlink(base.c_str());
}

namespace {
struct PageSource {
  std::string base;
  int fd;
  PageMaker make;
  std::vector<int> made;  // the pages made, the files to remove
};
// The documents shown or listed now: the viewer's one, a thumbnail's.
std::vector<PageSource> sources;
}  // namespace

bool KeepPageSource(const std::string &base, const char *fname, PageMaker make, int made)
{
  for (PageSource &s : sources)
    if (s.base == base) return errno = EEXIST, false;
  int fd = open(fname, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  sources.push_back({base, fd, make, {}});
  for (int p = 1; p <= made; p++) sources.back().made.push_back(p);
  return true;
}

bool MakePageFile(const char *base, int page, std::string *why)
{
  std::string out = std::string(base) + std::to_string(page);
  struct stat st;
  if (lstat(out.c_str(), &st) == 0) return true;
  for (PageSource &s : sources) {
    if (s.base != base) continue;
    std::string source = "/proc/self/fd/" + std::to_string(s.fd), reason;
    if (s.make(source.c_str(), page, out.c_str(), reason)) {
      s.made.push_back(page);
      return true;
    }
    unlink(out.c_str());
    if (why) *why = reason;
    return false;
  }
  if (why) *why = "no such page";
  return false;
}

bool DropPageSource(const char *base)
{
  for (size_t i = 0; i < sources.size(); i++) {
    PageSource &s = sources[i];
    if (s.base != base) continue;
    for (int page : s.made) unlink((s.base + std::to_string(page)).c_str());
    close(s.fd);
    ReleasePageBase(s.base);
    sources.erase(sources.begin() + (long)i);
    return true;
  }
  return false;
}

void KillPageFiles(const char *bname, int numpages)
{
  // A document that makes its pages on demand knows which it made.
  if (DropPageSource(bname)) return;
  for (int i = 1; i <= numpages; i++) {
    std::string page = std::string(bname) + std::to_string(i);
    unlink(page.c_str());
  }
  dropFolder(bname);
}
