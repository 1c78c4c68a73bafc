// Names of page files (see pages.h).
#include "pages.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "../core/host.h"

bool ReservePageBase(std::string &base)
{
  std::string tmpl = std::string(tmpdir) + "/qzpgXXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  close(fd);
  base = name.data();
  // Room for the page numbers in PICDESC.pageBase and pageBaseName.
  if (base.size() + 12 >= PAGEBASELEN) {
    unlink(base.c_str());
    return false;
  }
  return true;
}
