// PDS and VICAR reader. The kind comes from the first bytes; the label is
// read record by record (text lines, or length-prefixed records for the
// Huffman kinds) into bounded buffers, and then skipped: by ^IMAGE when the
// label points at the image, else by LABEL_RECORDS (or HEADER_RECORDS)
// times the header record size; a VICAR label by its LBLSIZE. Huffman files
// are expanded by vdcomp, run without a shell into a mkstemp file that is
// removed on every path. 16-bit samples are cut at the histogram's 0.01 %
// tails (hist.tab beside the file, or computed) and stretched to 8 bits; the
// map comes from palette.tab beside the file, or is a ramp. Messages go to
// info line 1 without the file name.
#include "pds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ui/misc.h"
#include "filebytes.h"

const char *pdsDecompressor = "vdcomp";

namespace {

constexpr size_t LINELEN = 1024;  // longest label line kept; the rest is skipped
constexpr size_t VALLEN = 64;     // longest label value kept
constexpr size_t NOTELEN = 512;

int fail(PICDESC *pd, const char *text)
{
  FreePicDesc(pd);
  SetISTR(1, "%s", text);
  return 0;
}

struct Label {
  char recordType[VALLEN] = "";
  int recordBytes = 0, headerRecords = 0, labelRecords = 0, imagePointer = 0;
  int lines = 0, samples = 0, headerRecordBytes = 0, imageRecordBytes = 0;
  int prefix = 0, suffix = 0, sampleBits = 0;
  bool lsb = false;
  char spacecraft[2 * VALLEN] = "", target[VALLEN] = "", phase[VALLEN] = "", instrument[VALLEN] = "";
  char gain[VALLEN] = "", edit[VALLEN] = "", scan[VALLEN] = "", shutter[VALLEN] = "";
  char time[VALLEN] = "", filter[VALLEN] = "", exposure[VALLEN] = "";
  char note[NOTELEN] = "";
  bool inNote = false;
};

// Copies a value into a bounded field.
void setField(char *dst, size_t len, const char *src) { std::snprintf(dst, len, "%s", src); }

// One label record: keyword = value. Only the first word of a value is kept
// (as %s reads it), bounded.
void labelLine(Label &lb, const char *line)
{
  if (lb.inNote) {
    size_t used = std::strlen(lb.note);
    while (*line == ' ' || *line == '\t') line++;
    const char *q = std::strchr(line, '"');
    size_t n = q ? (size_t)(q - line) : std::strlen(line);
    while (n && (line[n - 1] == '\r' || line[n - 1] == '\n')) n--;
    std::snprintf(lb.note + used, NOTELEN - used, " %.*s", (int)n, line);
    if (q) lb.inNote = false;
    return;
  }
  const char *p = line;
  while (*p == ' ' || *p == '\t') p++;
  const char *eq = std::strchr(p, '=');
  if (!eq) return;
  std::string key(p, (size_t)(eq - p));
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
  const char *v = eq + 1;
  while (*v == ' ' || *v == '\t') v++;
  char w1[VALLEN] = "", w2[VALLEN] = "";
  int nw = std::sscanf(v, "%63s %63s", w1, w2);
  if (nw < 1) return;
  auto num = [&](int *out) {
    char *end;
    long n = std::strtol(w1, &end, 10);
    if (end != w1 && n >= 0 && n <= 1000000000) *out = (int)n;
  };
  if (key == "RECORD_TYPE") setField(lb.recordType, VALLEN, w1);
  else if (key == "RECORD_BYTES") num(&lb.recordBytes);
  else if (key == "HEADER_RECORDS") num(&lb.headerRecords);
  else if (key == "LABEL_RECORDS") num(&lb.labelRecords);
  else if (key == "^IMAGE") num(&lb.imagePointer);
  else if (key == "IMAGE_LINES" || key == "LINES") num(&lb.lines);
  else if (key == "LINE_SAMPLES") num(&lb.samples);
  else if (key == "HEADER_RECORD_BYTES") num(&lb.headerRecordBytes);
  else if (key == "IMAGE_RECORD_BYTES") num(&lb.imageRecordBytes);
  else if (key == "LINE_PREFIX_BYTES") num(&lb.prefix);
  else if (key == "LINE_SUFFIX_BYTES") num(&lb.suffix);
  else if (key == "SAMPLE_BITS") num(&lb.sampleBits);
  else if (key == "SAMPLE_TYPE") lb.lsb = !std::strncmp(w1, "VAX_", 4) || !std::strncmp(w1, "LSB_", 4);
  else if (key == "SPACECRAFT_NAME") {
    if (nw == 2) std::snprintf(lb.spacecraft, sizeof lb.spacecraft, "%s %s", w1, w2);
    else setField(lb.spacecraft, sizeof lb.spacecraft, w1);
  } else if (key == "TARGET_NAME" || key == "TARGET_BODY") setField(lb.target, VALLEN, w1);
  else if (key == "MISSION_PHASE_NAME" || key == "MISSION_PHASE") setField(lb.phase, VALLEN, w1);
  else if (key == "INSTRUMENT_NAME") setField(lb.instrument, VALLEN, w1);
  else if (key == "GAIN_MODE_ID" || key == "INSTRUMENT_GAIN_STATE") setField(lb.gain, VALLEN, w1);
  else if (key == "EDIT_MODE_ID" || key == "INSTRUMENT_EDIT_MODE") setField(lb.edit, VALLEN, w1);
  else if (key == "SCAN_MODE_ID" || key == "INSTRUMENT_SCAN_RATE") setField(lb.scan, VALLEN, w1);
  else if (key == "SHUTTER_MODE_ID" || key == "INSTRUMENT_SHUTTER_MODE") setField(lb.shutter, VALLEN, w1);
  else if (key == "SPACECRAFT_EVENT_TIME" || key == "IMAGE_TIME") setField(lb.time, VALLEN, w1);
  else if (key == "FILTER_NAME" || key == "INSTRUMENT_FILTER_NAME") setField(lb.filter, VALLEN, w1);
  else if (key == "EXPOSURE_DURATION" || key == "INSTRUMENT_EXPOSURE_DURATION") setField(lb.exposure, VALLEN, w1);
  else if (key == "NOTE") {
    // A quoted note may run over several records up to its closing quote.
    size_t n = std::strlen(v);
    while (n && (v[n - 1] == '\r' || v[n - 1] == '\n' || v[n - 1] == ' ')) n--;
    if (n && v[0] == '"') {
      const char *close = std::strchr(v + 1, '"');
      if (close) {
        std::snprintf(lb.note, NOTELEN, "%.*s", (int)(close - v - 1), v + 1);
      } else {
        std::snprintf(lb.note, NOTELEN, "%.*s", (int)(n - 1), v + 1);
        lb.inNote = true;
      }
    } else {
      setField(lb.note, NOTELEN, w1);
    }
  }
}

bool isEnd(const char *line)
{
  if (std::strncmp(line, "END", 3) != 0) return false;
  for (const char *p = line + 3; *p; p++)
    if (*p != ' ' && *p != '\r' && *p != '\n' && *p != '\t') return false;
  return true;
}

// Fixed records: text lines ending in CR and/or LF. Returns the message, or
// nullptr once END is read.
const char *readFixedLabel(FileBytes &fb, Label &lb)
{
  char line[LINELEN];
  for (;;) {
    if (fb.atEnd()) return "corrupt or incomplete PDS labels (low fread)";
    size_t n = 0;
    for (;;) {
      int c = fb.getc();
      if (c == EOF || c == '\n') break;
      if (c == '\r') {
        if (fb.left() && *fb.here() == '\n') fb.u8();
        break;
      }
      if (n < LINELEN - 1) line[n++] = (char)(c ? c : ' ');
    }
    line[n] = '\0';
    if (isEnd(line)) return nullptr;
    labelLine(lb, line);
  }
}

// Variable records: a 16-bit little-endian length, the record, a pad byte
// to even length.
const char *readVariableLabel(FileBytes &fb, Label &lb)
{
  char line[LINELEN];
  for (;;) {
    if (!fb.has(2)) return "LoadPDS: j is EOF\n";
    size_t len = fb.u16le();
    if (len > fb.left()) return "LoadPDS: bad fread reading labels\n";
    size_t n = len < LINELEN - 1 ? len : LINELEN - 1;
    std::memcpy(line, fb.here(), n);
    for (size_t i = 0; i < n; i++)
      if (!line[i]) line[i] = ' ';
    line[n] = '\0';
    fb.skip(len + (len & 1));
    if (isEnd(line)) return nullptr;
    labelLine(lb, line);
  }
}

// The value after " KEY=" (blanks allowed around '=') in a VICAR label.
// The label is read where it lies in the file (a NUL byte counts as a
// blank, and so does the place before its first byte); value holds the
// value's text, at most VALLEN bytes.
struct VicarLabel {
  const unsigned char *p;
  size_t n;
  std::string value;
  bool blank(size_t i) const { return p[i] == ' ' || p[i] == 0; }
  const char *find(const char *key)
  {
    size_t k = std::strlen(key);
    for (size_t at = 0; at + k <= n; at++) {
      const void *hit = std::memchr(p + at, key[0], n - k + 1 - at);
      if (!hit) break;
      at = (size_t)(static_cast<const unsigned char *>(hit) - p);
      if ((at > 0 && !blank(at - 1)) || std::memcmp(p + at, key, k) != 0) continue;
      size_t q = at + k;
      while (q < n && blank(q)) q++;
      if (q >= n || p[q] != '=') continue;
      q++;
      while (q < n && blank(q)) q++;
      value.clear();
      for (; q < n && value.size() < VALLEN; q++) value += p[q] ? (char)p[q] : ' ';
      return value.c_str();
    }
    return nullptr;
  }
};

// Runs the decompressor: argv (name, file, "-", "4"), its output on a new
// mkstemp file in tmpdir. Returns the file's path, or "" on failure (with
// nothing left behind).
std::string runDecompressor(const char *fname)
{
  std::string tmpl = std::string(tmpdir) + "/qzhuffXXXXXX";
  std::vector<char> path(tmpl.begin(), tmpl.end());
  path.push_back('\0');
  int fd = mkstemp(path.data());
  if (fd < 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    execlp(pdsDecompressor, pdsDecompressor, fname, "-", "4", static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  close(fd);
  if (!ok) {
    unlink(path.data());
    return "";
  }
  return path.data();
}

// A table file beside the file the user named.
std::string beside(const char *fname, const char *table)
{
  std::string f(fname);
  size_t slash = f.rfind('/');
  return (slash == std::string::npos ? std::string() : f.substr(0, slash + 1)) + table;
}

// 16-bit samples to 8 bits through the histogram cut.
void stretch16(const unsigned char *raw, size_t n, bool lsb, unsigned char *out, const char *fname)
{
  std::vector<uint64_t> hist(65536, 0);
  bool fromFile = false;
  std::string hname = beside(fname, "hist.tab");
  if (FILE *hf = std::fopen(hname.c_str(), "rb")) {
    std::vector<unsigned char> buf(65536 * 4);
    if (std::fread(buf.data(), 1, buf.size(), hf) == buf.size()) {
      for (size_t i = 0; i < 65536; i++)
        hist[i] = (uint64_t)buf[4 * i] | (uint64_t)buf[4 * i + 1] << 8 | (uint64_t)buf[4 * i + 2] << 16 |
                  (uint64_t)buf[4 * i + 3] << 24;
      fromFile = true;
    }
    std::fclose(hf);
  }
  auto sample = [&](size_t i) {
    const unsigned char *p = raw + 2 * i;
    return lsb ? (unsigned)(p[0] | p[1] << 8) : (unsigned)(p[0] << 8 | p[1]);
  };
  if (!fromFile)
    for (size_t i = 0; i < n; i++) hist[sample(i)]++;
  uint64_t total = 0;
  for (uint64_t c : hist) total += c;
  uint64_t tail = total / 10000;
  long low = 65535, high = 0;
  uint64_t run = 0;
  for (long v = 1; v <= 65535; v++) {
    run += hist[(size_t)v];
    if (run > tail) {
      low = v;
      break;
    }
  }
  run = 0;
  for (long v = 65534; v >= 0; v--) {
    run += hist[(size_t)v];
    if (run > tail) {
      high = v;
      break;
    }
  }
  unsigned char lut[65536];
  for (long v = 0; v < 65536; v++) {
    if (v < low) lut[v] = 0;
    else if (high <= low || v > high) lut[v] = 255;
    else lut[v] = (unsigned char)((v - low) * 254 / (high - low) + 1);
  }
  for (size_t i = 0; i < n; i++) out[i] = lut[sample(i)];
}

}  // namespace

int LoadPDS(const char *fname, PICDESC *pinfo)
{
  FileBytes fb;
  const char *noOpen = "LoadPDS: can't open file\n";
  if (const char *why = StartReading(fb, fname, pinfo, {noOpen, noOpen, noOpen})) return fail(pinfo, why);
  long filesize = (long)fb.size();
  const char *d = reinterpret_cast<const char *>(fb.data.data());
  auto at = [&](size_t off, const char *s) {
    size_t l = std::strlen(s);
    return fb.size() >= off + l && std::memcmp(d + off, s, l) == 0;
  };
  int kind;
  if (at(0, "NJPL1I00PDS")) kind = 1;
  else if (at(2, "NJPL1I00PDS")) kind = 2;
  else if (at(0, "CCSD3Z")) kind = 4;
  else if (at(2, "CCSD3Z")) kind = 5;
  else if (at(0, "LBLSIZE")) kind = 3;
  else return fail(pinfo, "LoadPDS: can't handle this file, for some reason\n");
  bool huffman = kind == 2 || kind == 5;

  Label lb;
  int w = 0, h = 0, bits = 8;
  size_t imageStart = 0, prefix = 0, suffix = 0;
  bool lsb = false;
  FileBytes image;  // the file the pixels are read from
  image.data.swap(fb.data);

  if (kind == 3) {
    int lblsize = 0;
    // The label: the first LBLSIZE bytes, never more than the file holds.
    size_t hdr = image.size() < 40 ? image.size() : 40;
    std::string first(reinterpret_cast<const char *>(image.data.data()), hdr);
    if (std::sscanf(first.c_str(), "LBLSIZE = %d", &lblsize) != 1 || lblsize < 1 || (size_t)lblsize > image.size())
      return fail(pinfo, "This looks like a PDS/VICAR image, but not enough.\n");
    VicarLabel label{image.data.data(), (size_t)lblsize, {}};
    const char *v = label.find("NL");
    if (!v) return fail(pinfo, "LoadPDS: bad NL in VICAR\n");
    if (std::sscanf(v, "%d", &h) != 1) return fail(pinfo, "LoadPDS: bad scan NL in VICAR\n");
    v = label.find("NS");
    if (!v) return fail(pinfo, "LoadPDS: bad NS in VICAR\n");
    if (std::sscanf(v, "%d", &w) != 1) return fail(pinfo, "LoadPDS: bad scan NS in VICAR\n");
    int nbb = 0;
    if ((v = label.find("NBB")) && (std::sscanf(v, "%d", &nbb) != 1 || nbb < 0 || nbb > 1000000))
      return fail(pinfo, "LoadPDS: bad scan NBB in VICAR\n");
    prefix = (size_t)nbb;
    v = label.find("INTFMT");
    lsb = !(v && std::strncmp(v, "'HIGH'", 6) == 0);
    v = label.find("FORMAT");
    if (!v) return fail(pinfo, "LoadPDS: bad FORMAT in VICAR\n");
    if (std::strncmp(v, "'BYTE'", 6) == 0) bits = 8;
    else if (std::strncmp(v, "'HALF'", 6) == 0) bits = 16;
    else return fail(pinfo, "LoadPDS: unsupported FORMAT in VICAR\n");
    imageStart = (size_t)lblsize;
  } else {
    const char *err = huffman ? (image.seek(0), readVariableLabel(image, lb)) : readFixedLabel(image, lb);
    if (err) return fail(pinfo, err);
    if (lb.recordType[0] && std::strcmp(lb.recordType, "VARIABLE_LENGTH") != 0 &&
        std::strcmp(lb.recordType, "FIXED_LENGTH") != 0) {
      char msg[128];
      std::snprintf(msg, sizeof msg, "LoadPDS: unsupported record type \"%s\"\n", lb.recordType);
      return fail(pinfo, msg);
    }
    w = lb.samples;
    h = lb.lines;
    bits = lb.sampleBits ? lb.sampleBits : 8;
    lsb = lb.lsb;
    prefix = (size_t)lb.prefix;
    suffix = (size_t)lb.suffix;
    int hdrBytes = lb.headerRecordBytes ? lb.headerRecordBytes : lb.recordBytes;
    int labelRecs = lb.labelRecords ? lb.labelRecords : lb.headerRecords;
    if (w < 1 || h < 1) return fail(pinfo, "This looks like a PDS/VICAR image, but not enough.\n");

    if (huffman) {
      SetISTR(0, "De-Huffmanizing '%s'...", BaseName(fname));
      std::string out = runDecompressor(fname);
      char msg[256];
      std::snprintf(msg, sizeof msg, "Unable to de-Huffmanize '%s'.", BaseName(fname));
      if (out.empty()) return fail(pinfo, msg);
      int st = image.load(out.c_str());
      unlink(out.c_str());
      if (st != FileBytes::OK) {
        std::snprintf(msg, sizeof msg, "LoadPDS: can't open uncompressed file %s\n", out.c_str());
        return fail(pinfo, msg);
      }
      // The expanded file carries its own fixed-record label; without one
      // it is the bare image.
      image.seek(0);
      Label outLabel;
      const char *s = reinterpret_cast<const char *>(image.data.data());
      bool labelled = image.size() >= 11 && (std::memcmp(s, "NJPL1I00PDS", 11) == 0 || std::memcmp(s, "CCSD3Z", 6) == 0);
      if (labelled && !readFixedLabel(image, outLabel)) {
        int ob = outLabel.headerRecordBytes ? outLabel.headerRecordBytes : outLabel.recordBytes;
        int orecs = outLabel.labelRecords ? outLabel.labelRecords : outLabel.headerRecords;
        if (outLabel.imagePointer > 0 && outLabel.recordBytes > 0)
          imageStart = (size_t)(outLabel.imagePointer - 1) * (size_t)outLabel.recordBytes;
        else
          imageStart = (size_t)orecs * (size_t)ob;
      } else {
        imageStart = 0;
      }
    } else if (lb.imagePointer > 0 && lb.recordBytes > 0) {
      imageStart = (size_t)(lb.imagePointer - 1) * (size_t)lb.recordBytes;
    } else if (labelRecs > 0 && hdrBytes > 0) {
      imageStart = (size_t)labelRecs * (size_t)hdrBytes;
    } else {
      return fail(pinfo, "This looks like a PDS/VICAR image, but not enough.\n");
    }
  }
  if (bits != 8 && bits != 16) return fail(pinfo, "LoadPDS: Unable to parse data.\n");
  if (const char *why = CheckPicSize(w, h, bits / 8)) return fail(pinfo, why);

  size_t bps = (size_t)bits / 8, lineBytes = (size_t)w * bps;
  size_t npix = (size_t)w * (size_t)h;
  // The image must be in the file: checked before anything is allocated.
  if (imageStart > image.size() || (prefix + lineBytes + suffix) > (image.size() - imageStart) / (size_t)h + 1 ||
      (prefix + lineBytes + suffix) * (size_t)h - suffix > image.size() - imageStart) {
    if (!prefix && !suffix) return fail(pinfo, "LoadPDS: error reading image data");
    // Which part is missing, for the message.
    image.seek(imageStart);
    char msg[96];
    for (int y = 0; y < h; y++) {
      if (!image.has(prefix)) return fail(pinfo, "LoadPDS: unexpected EOF reading prefix");
      image.skip(prefix);
      if (!image.has(lineBytes)) {
        std::snprintf(msg, sizeof msg, "LoadPDS: unexpected EOF reading line %d", y);
        return fail(pinfo, msg);
      }
      image.skip(lineBytes);
      if (y < h - 1 && !image.has(suffix)) return fail(pinfo, "LoadPDS: unexpected EOF reading suffix");
      image.skip(suffix);
    }
  }

  std::vector<unsigned char> raw;
  try {
    raw.resize(npix * bps);
  } catch (const std::bad_alloc &) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "LoadPDS: couldn't malloc %zu", npix * bps);
    return fail(pinfo, msg);
  }
  const unsigned char *src = image.data.data() + imageStart;
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    src += prefix;
    std::memcpy(raw.data() + (size_t)y * lineBytes, src, lineBytes);
    src += lineBytes + suffix;
  }
  image.data.clear();
  image.data.shrink_to_fit();

  auto *pix = static_cast<unsigned char *>(std::malloc(npix));
  if (!pix) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "LoadPDS: couldn't malloc %zu", npix);
    return fail(pinfo, msg);
  }
  if (bits == 16) stretch16(raw.data(), npix, lsb, pix, fname);
  else std::memcpy(pix, raw.data(), npix);

  // The map: palette.tab beside the file, else a ramp.
  int colType = F_GREYSCALE;
  bool inverse = kind == 4 || kind == 5;
  for (int i = 0; i < 256; i++)
    pinfo->r[i] = pinfo->g[i] = pinfo->b[i] = (unsigned char)(inverse ? 255 - i : i);
  std::string pname = beside(fname, "palette.tab");
  if (FILE *pf = std::fopen(pname.c_str(), "r")) {
    char line[256];
    int got = 0;
    while (got < 256 && std::fgets(line, sizeof line, pf)) {
      const char *p = line;
      while (*p == ' ' || *p == '\t') p++;
      if (*p == '#' || *p == '\n' || *p == '\r' || !*p) continue;
      int i, r, g, b;
      if (std::sscanf(p, "%d %d %d %d", &i, &r, &g, &b) != 4) continue;
      got++;
      if (i < 0 || i > 255) continue;
      auto clamp = [](int v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); };
      pinfo->r[i] = clamp(r);
      pinfo->g[i] = clamp(g);
      pinfo->b[i] = clamp(b);
      if (pinfo->r[i] != pinfo->g[i] || pinfo->g[i] != pinfo->b[i]) colType = F_FULLCOLOR;
    }
    std::fclose(pf);
  }

  char comment[2000];
  std::snprintf(comment, sizeof comment,
                "Spacecraft: %-28sTarget: %-32s\n"
                "Filter: %-32sMission phase: %-24s\n"
                "Image time: %-28sGain mode: %-29s\n"
                "Edit mode: %-29sScan mode: %-29s\n"
                "Exposure: %-30sShutter mode: %-25s\n"
                "Instrument: %-28sImage time: %-28s\n"
                "Image Note: %-28s",
                lb.spacecraft, lb.target, lb.filter, lb.phase, lb.time, lb.gain, lb.edit, lb.scan, lb.exposure,
                lb.shutter, lb.instrument, lb.time, lb.note);
  if (!AppendComment(pinfo, comment, std::strlen(comment), 0)) {
    std::free(pix);
    return fail(pinfo, "LoadPDS: couldn't malloc comment");
  }

  pinfo->pic = pix;
  pinfo->w = pinfo->normW = w;
  pinfo->h = pinfo->normH = h;
  pinfo->type = PIC8;
  pinfo->saveFormat = F_NONE;
  pinfo->colType = colType;
  std::snprintf(pinfo->fullInfo, sizeof pinfo->fullInfo,
                huffman ? "Huffman-encoded PDS, 8 bits per pixel. (%ld bytes)" : "PDS/VICAR, 8 bits per pixel. (%ld bytes)",
                filesize);
  std::snprintf(pinfo->shortInfo, sizeof pinfo->shortInfo, "%dx%d %s. ", w, h, kind == 3 ? "VICAR" : "PDS");
  return 1;
}

// A PDS or VICAR label; the Huffman-compressed kinds start with a record length.
bool ProbePDS(const unsigned char *m, size_t n, const char *)
{
  if (StartsWith(m, n, "NJPL1I") || StartsWith(m, n, "CCSD") || StartsWith(m, n, "LBLSIZE=")) return true;
  return n >= 13 && (std::memcmp(m + 2, "NJPL1I00PDS", 11) == 0 || std::memcmp(m + 2, "CCSD3Z", 6) == 0);
}
