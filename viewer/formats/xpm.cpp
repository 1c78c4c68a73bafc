// XPM reader and writer. Codes map to colours through an open-addressed
// hash of the whole code with a seed drawn per picture, so no file can make
// its codes collide; the table and the colour map are counted against the
// decoding budget before they are made. Pictures of up to 256
// colours load as 8-bit pictures with the colour table as map, larger ones
// as 24-bit. A colour's text runs to the next key word or the closing
// quote, so names with blanks resolve. Without a display colours resolve
// here, from the X colour database file, exactly as XParseColor resolves
// them.
#include "xpm.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "../ui/misc.h"
#include "../core/conv824.h"
#include "filebytes.h"
#include "xbm.h"

const char *xpmColorDB = "/etc/X11/rgb.txt";

namespace {

constexpr int HASHSIZE = 257;
constexpr int MAXCPP = 31;  // longest pixel code accepted
constexpr size_t SPECLEN = 39;
constexpr unsigned NONE_COLOR = 0xB2C0DC, UNKNOWN_COLOR = 0x808080;

const char ALPHABET[] = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Colour names of the database, lower case, loaded once.
std::unordered_map<std::string, unsigned> *colorNames;

void loadColorNames()
{
  if (colorNames) return;
  colorNames = new std::unordered_map<std::string, unsigned>();
  FILE *fp = std::fopen(xpmColorDB, "r");
  if (!fp) return;
  char line[256];
  while (std::fgets(line, sizeof line, fp)) {
    int r, g, b, n = 0;
    if (line[0] == '!' || std::sscanf(line, "%d %d %d %n", &r, &g, &b, &n) < 3) continue;
    std::string name(line + n);
    while (!name.empty() && std::isspace((unsigned char)name.back())) name.pop_back();
    for (char &c : name) c = (char)std::tolower((unsigned char)c);
    if (!name.empty() && !colorNames->count(name))
      colorNames->emplace(name, (unsigned)(r & 255) << 16 | (unsigned)(g & 255) << 8 | (unsigned)(b & 255));
  }
  std::fclose(fp);
}

// n hex digits scaled to 8 bits as a 16-bit X colour value's top byte.
bool hexField(const char *s, int n, bool scale, int *out)
{
  unsigned v = 0;
  for (int i = 0; i < n; i++) {
    int c = s[i], d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v << 4 | (unsigned)d;
  }
  unsigned v16;
  if (scale)  // rgb:h/hh/hhh/hhhh: a fraction of the largest value
    v16 = (unsigned)((unsigned long)v * 65535 / ((1ul << (4 * n)) - 1));
  else  // #rgb forms: the digits are the top bits
    v16 = v << (16 - 4 * n);
  *out = (int)(v16 >> 8);
  return true;
}

bool parseLocal(const char *colour, int *r, int *g, int *b)
{
  size_t len = std::strlen(colour);
  if (colour[0] == '#') {
    size_t n = len - 1;
    if (n != 3 && n != 6 && n != 9 && n != 12) return false;
    int d = (int)n / 3;
    return hexField(colour + 1, d, false, r) && hexField(colour + 1 + d, d, false, g) &&
           hexField(colour + 1 + 2 * d, d, false, b);
  }
  if (strncasecmp(colour, "rgb:", 4) == 0) {
    const char *p = colour + 4;
    int *out[3] = {r, g, b};
    for (int k = 0; k < 3; k++) {
      const char *e = p;
      while (*e && *e != '/') e++;
      int n = (int)(e - p);
      if (n < 1 || n > 4 || !hexField(p, n, true, out[k])) return false;
      if (k < 2 && *e != '/') return false;
      if (k == 2 && *e) return false;
      p = e + 1;
    }
    return true;
  }
  loadColorNames();
  std::string key(colour);
  for (char &c : key) c = (char)std::tolower((unsigned char)c);
  auto it = colorNames->find(key);
  if (it == colorNames->end()) return false;
  *r = (int)(it->second >> 16);
  *g = (int)(it->second >> 8 & 255);
  *b = (int)(it->second & 255);
  return true;
}

bool isKey(const std::string &t) { return t == "c" || t == "m" || t == "g" || t == "g4" || t == "s"; }

// The code table: entry i is colour i's code; the slots, twice as many
// as the colours or more, hold entry numbers (-1 empty). A code defined
// again maps to its newest colour.
class CodeHash {
 public:
  // Bytes the table takes for n colours of cpp characters.
  static unsigned long long bytesFor(unsigned long long n, int cpp)
  {
    return n * (unsigned)cpp + slotsFor(n) * sizeof(int);
  }
  CodeHash(size_t n, int cpp) : cpp_(cpp), codes_(n * (size_t)cpp), slots_(slotsFor(n), -1)
  {
    std::random_device rd;
    seed_ = (uint64_t)rd() << 32 | rd();
  }
  void add(const unsigned char *code, int index)
  {
    std::memcpy(&codes_[(size_t)index * (size_t)cpp_], code, (size_t)cpp_);
    size_t s = slotOf(code);
    slots_[s] = index;
  }
  int find(const unsigned char *code) const { return slots_[slotOf(code)]; }

 private:
  int cpp_;
  uint64_t seed_;
  std::vector<unsigned char> codes_;
  std::vector<int> slots_;
  static unsigned long long slotsFor(unsigned long long n)
  {
    unsigned long long s = 16;
    while (s < 2 * n) s <<= 1;
    return s;
  }
  static uint64_t mix(uint64_t z)
  {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // The code's slot, or the empty slot where it would go.
  size_t slotOf(const unsigned char *code) const
  {
    uint64_t h = seed_;
    for (int i = 0; i < cpp_; i++) h = mix(h + code[i] + 1);
    size_t m = slots_.size() - 1;
    for (size_t s = (size_t)h & m;; s = (s + 1) & m) {
      int e = slots_[s];
      if (e < 0 || std::memcmp(&codes_[(size_t)e * (size_t)cpp_], code, (size_t)cpp_) == 0) return s;
    }
  }
};

// Skips to just past the next '"' that is not inside a comment. false at
// the end of the file.
bool toQuote(FileBytes &fb)
{
  int prev = 0;
  for (;;) {
    int c = fb.getc();
    if (c == EOF) return false;
    if (c == '"') return true;
    if (prev == '/' && c == '*') {  // a comment: up to its end
      int p = 0;
      for (;;) {
        c = fb.getc();
        if (c == EOF) return false;
        if (p == '*' && c == '/') break;
        p = c;
      }
      c = 0;
    }
    prev = c;
  }
}

}  // namespace

bool XPMParseColor(const char *colour, int *r, int *g, int *b)
{
  if (theDisp) {
    XColor xc;
    if (!XParseColor(theDisp, theCmap, colour, &xc)) return false;
    *r = xc.red >> 8;
    *g = xc.green >> 8;
    *b = xc.blue >> 8;
    return true;
  }
  return parseLocal(colour, r, g, b);
}

namespace {
int readColorsAndPixels(FileBytes &fb, const char *fname, PICDESC *pinfo, int w, int h, int ncolors, int cpp,
                        long filesize);
}

int LoadXPM(const char *fname, PICDESC *pinfo)
{
  FileBytes fb;
  const char *noOpen = "couldn't open file";
  if (const char *why = StartReading(fb, fname, pinfo, {noOpen, noOpen, noOpen})) return LoadFailed(pinfo, fname, why);
  long filesize = (long)fb.size();
  if (DEBUG) std::printf("LoadXPM(): Loading xpm from %s\n", fname);

  // The values line.
  if (!toQuote(fb)) return LoadFailed(pinfo, fname, "error parsing values line");
  char values[81];
  size_t n = 0;
  for (;;) {
    int c = fb.getc();
    if (c == EOF) return LoadFailed(pinfo, fname, "error parsing values line");
    if (c == '"') break;
    if (n < sizeof values - 1) values[n++] = (char)c;
  }
  values[n] = '\0';
  int w = 0, h = 0, ncolors = 0, cpp = 0;
  if (std::sscanf(values, "%d%d%d%d", &w, &h, &ncolors, &cpp) != 4 || ncolors < 1 || cpp < 1)
    return LoadFailed(pinfo, fname, "No colours in Xpm?");
  if (DEBUG) std::printf("LoadXPM(): %d x %d, %d colours, %d chars per pixel\n", w, h, ncolors, cpp);
  if (cpp > MAXCPP) return LoadFailed(pinfo, fname, "Too many characters per pixel in Xpm.");
  if (const char *why = CheckPicSize(w, h, ncolors > 256 ? 3 : 1)) return LoadFailed(pinfo, fname, why);
  // Every colour line and every pixel code takes bytes of the file: a
  // header claiming more than the file holds fails before anything is made.
  if ((unsigned long)ncolors > fb.left() / (unsigned long)(cpp + 3))
    return LoadFailed(pinfo, fname, "Error parsing colormap line");
  if ((unsigned long long)w * (unsigned long long)h * (unsigned)cpp > fb.left())
    return LoadFailed(pinfo, fname, "Error reading colormap");

  bool is24 = ncolors > 256;
  size_t bpp = is24 ? 3 : 1;
  // Everything the colours and pixels need, counted before any of it is
  // made (the pixel buffer alone was checked above).
  unsigned long long need = CodeHash::bytesFor((unsigned long long)ncolors, cpp) +
                            (is24 ? (unsigned long long)ncolors * 3 : 0) +
                            (unsigned long long)w * (unsigned long long)h * bpp;
  if (!FitsBudget(need)) return LoadFailed(pinfo, fname, "Image is too large to load.");
  try {
    return readColorsAndPixels(fb, fname, pinfo, w, h, ncolors, cpp, filesize);
  } catch (const std::bad_alloc &) {
    return LoadFailed(pinfo, fname, "Not enough memory to load pixmap");
  }
}

namespace {
int readColorsAndPixels(FileBytes &fb, const char *fname, PICDESC *pinfo, int w, int h, int ncolors, int cpp,
                        long filesize)
{
  bool is24 = ncolors > 256;
  size_t bpp = is24 ? 3 : 1;
  std::vector<unsigned char> table(is24 ? (size_t)ncolors * 3 : 0);
  CodeHash hash((size_t)ncolors, cpp);
  int colType = F_BWDITHER;
  unsigned char code[MAXCPP];

  for (int i = 0; i < ncolors; i++) {
    if ((i % 13) == 0) WaitCursor();
    if (!toQuote(fb)) return LoadFailed(pinfo, fname, "Error reading colormap");
    for (int k = 0; k < cpp; k++) {
      int c = fb.getc();
      if (c == EOF) return LoadFailed(pinfo, fname, "Error parsing colormap line");
      code[k] = (unsigned char)c;
    }
    bool have = false, done = false;
    unsigned rgb = 0;
    // Words up to the closing quote: a key, then its colour text up to
    // the next key. A pair is settled when the next key or the quote
    // comes, so a long line costs no memory.
    std::string key, val, word;
    auto settle = [&] {
      if (key.empty() || done) return;
      if (val.size() > SPECLEN) val.resize(SPECLEN);
      if (key == "s") return;
      int r, g, b;
      if (strcasecmp(val.c_str(), "None") == 0) {
        rgb = NONE_COLOR;
      } else if (XPMParseColor(val.c_str(), &r, &g, &b)) {
        rgb = (unsigned)r << 16 | (unsigned)g << 8 | (unsigned)b;
      } else {
        SetISTR(0, "%s:  unknown color spec '%s'", BaseName(fname), val.c_str());
        if (theDisp) Timer(1000);  // long enough to be read in the info window
        rgb = UNKNOWN_COLOR;
      }
      have = true;
      if (key == "c") done = true;  // the colour key wins; the rest is skipped
    };
    auto takeWord = [&] {
      if (word.empty()) return;
      if (key.empty() || isKey(word)) {
        settle();
        key = word;
        val.clear();
      } else if (val.size() <= SPECLEN) {
        if (!val.empty()) val += ' ';
        val += word;
      }
      word.clear();
    };
    for (;;) {
      int c = fb.getc();
      if (c == EOF) return LoadFailed(pinfo, fname, "Error parsing colormap line");
      if (c == '"' || c == ' ' || c == '\t') {
        if (!done) takeWord();
        word.clear();
        if (c == '"') break;
      } else if (word.size() < 256) {
        word += (char)c;
      }
    }
    settle();
    if (!have) rgb = UNKNOWN_COLOR;
    unsigned char r = (unsigned char)(rgb >> 16), g = (unsigned char)(rgb >> 8), b = (unsigned char)rgb;
    if (is24) {
      table[(size_t)i * 3] = r;
      table[(size_t)i * 3 + 1] = g;
      table[(size_t)i * 3 + 2] = b;
    } else {
      pinfo->r[i] = r;
      pinfo->g[i] = g;
      pinfo->b[i] = b;
      bool grey = r == g && g == b, bw = grey && (r == 0 || r == 255);
      if (!grey) colType = F_FULLCOLOR;
      else if (!bw && colType == F_BWDITHER) colType = F_GREYSCALE;
    }
    hash.add(code, i);
    if (DEBUG) std::printf("LoadXPM(): colour %d '%.*s' = %06x\n", i, cpp, reinterpret_cast<char *>(code), rgb);
  }

  auto *pix = static_cast<unsigned char *>(std::malloc((size_t)w * (size_t)h * bpp));
  if (!pix) return LoadFailed(pinfo, fname, "Not enough memory to load pixmap");
  // Codes of one or two characters are resolved once through the hash and
  // then remembered.
  std::vector<int> memo(cpp <= 2 ? (cpp == 1 ? 256 : 65536) : 0, -2);
  unsigned char *out = pix;
  for (int y = 0; y < h; y++) {
    if ((y % 7) == 0) WaitCursor();
    if (!toQuote(fb)) {
      std::free(pix);
      return LoadFailed(pinfo, fname, "Error reading colormap");
    }
    for (int x = 0; x < w; x++) {
      if (!fb.has((size_t)cpp)) {
        std::free(pix);
        return LoadFailed(pinfo, fname, "Error reading colormap");
      }
      const unsigned char *c = fb.here();
      fb.pos += (size_t)cpp;
      int idx;
      if (!memo.empty()) {
        size_t m = cpp == 1 ? c[0] : (size_t)c[0] << 8 | c[1];
        if (memo[m] == -2) memo[m] = hash.find(c);
        idx = memo[m];
      } else {
        idx = hash.find(c);
      }
      if (idx < 0) {
        std::free(pix);
        return LoadFailed(pinfo, fname, "Can't map resolve into colormap");
      }
      if (is24) {
        std::memcpy(out, &table[(size_t)idx * 3], 3);
        out += 3;
      } else {
        *out++ = (unsigned char)idx;
      }
    }
    if (fb.left() && *fb.here() == '"') fb.u8();  // the row's closing quote
  }

  pinfo->pic = pix;
  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->type = is24 ? PIC24 : PIC8;
  pinfo->saveFormat = F_XPM;
  pinfo->colType = is24 ? F_FULLCOLOR : colType;
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo, "Xpm v3 Pixmap (%ld bytes)", filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d Xpm.", w, h);
  return 1;
}
}  // namespace

int WriteXPM(FILE *fp, const unsigned char *pixels, int ptype, int w, int h, const unsigned char *rmap,
             const unsigned char *gmap, const unsigned char *bmap, int ncolors, int colorstyle,
             const char *name)
{
  unsigned char r8[256], g8[256], b8[256];
  unsigned char *conv = nullptr;
  const unsigned char *p8 = pixels;
  if (ptype == PIC24) {
    conv = Conv24to8(pixels, w, h, 256, r8, g8, b8);
    if (!conv) {
      SetISTR(1, "%s:  Unable to convert to 8-bit image in WriteXPM()", BaseName(name));
      errno = ENOMEM;
      return -1;
    }
    p8 = conv;
    rmap = r8;
    gmap = g8;
    bmap = b8;
  }
  // Unused entries are dropped; pixel values are renumbered in order.
  size_t npix = (size_t)w * (size_t)h;
  bool used[256] = {};
  for (size_t i = 0; i < npix; i++) used[p8[i]] = true;
  int renum[256], ncol = 0;
  unsigned char cr[256], cg[256], cb[256];
  (void)ncolors;
  for (int i = 0; i < 256; i++) {
    renum[i] = -1;
    if (!used[i]) continue;
    renum[i] = ncol;
    cr[ncol] = rmap[i];
    cg[ncol] = gmap[i];
    cb[ncol] = bmap[i];
    if (colorstyle == F_GREYSCALE) cr[ncol] = cg[ncol] = cb[ncol] = (unsigned char)MONO(rmap[i], gmap[i], bmap[i]);
    ncol++;
  }
  int cpp = ncol > 64 ? 2 : 1;

  char aname[256];
  XBMArrayName(name, aname, sizeof aname);

  std::fprintf(fp, "/* XPM */\n");
  std::fprintf(fp, "static char *%s[] = {\n", aname);
  std::fprintf(fp, "/* width height num_colors chars_per_pixel */\n");
  std::fprintf(fp, "\"   %3d   %3d   %6d            %1d\",\n", w, h, ncol, cpp);
  std::fprintf(fp, "/* colors */\n");
  for (int i = 0; i < ncol; i++) {
    if (cpp == 1)
      std::fprintf(fp, "\"%c c #%02x%02x%02x\",\n", ALPHABET[i], cr[i], cg[i], cb[i]);
    else
      std::fprintf(fp, "\"%c%c c #%02x%02x%02x\",\n", ALPHABET[i / 64], ALPHABET[i % 64], cr[i], cg[i], cb[i]);
  }
  std::fprintf(fp, "/* pixels */\n");
  std::vector<char> line((size_t)w * (size_t)cpp + 4);
  for (int y = 0; y < h; y++) {
    if ((y % (cpp == 1 ? 20 : 13)) == 0) WaitCursor();
    size_t k = 0;
    line[k++] = '"';
    const unsigned char *row = p8 + (size_t)y * (size_t)w;
    for (int x = 0; x < w; x++) {
      int c = renum[row[x]];
      if (cpp == 2) line[k++] = ALPHABET[c / 64];
      line[k++] = ALPHABET[c % 64];
    }
    line[k++] = '"';
    if (y < h - 1) line[k++] = ',';
    line[k++] = '\n';
    std::fwrite(line.data(), 1, k, fp);
  }
  std::fprintf(fp, "};\n");
  std::free(conv);
  return std::ferror(fp) ? -1 : 0;
}

// The "/* XPM */" comment.
bool ProbeXPM(const unsigned char *m, size_t n, const char *)
{
  return StartsWith(m, n, "/* XPM */");
}
