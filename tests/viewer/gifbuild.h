// Builds small GIF files byte by byte for the reader's tests and the fuzz
// seeds: blocks, colour maps and LZW data made only of literal codes (the
// decoder's table is mirrored so code widths match).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qztest {

struct GifBytes {
  std::vector<unsigned char> d;

  GifBytes &raw(const std::string &s)
  {
    d.insert(d.end(), s.begin(), s.end());
    return *this;
  }
  GifBytes &byte(int b)
  {
    d.push_back((unsigned char)b);
    return *this;
  }
  GifBytes &word(int v) { return byte(v & 0xff).byte((v >> 8) & 0xff); }
  GifBytes &screen(const std::string &sig, int w, int h, int flags, int aspect = 0)
  {
    return raw(sig).word(w).word(h).byte(flags).byte(0).byte(aspect);
  }
  // A map of n entries: entry i = (i, 255 - i, i * 3).
  GifBytes &colorMap(int n)
  {
    for (int i = 0; i < n; i++) byte(i).byte(255 - i).byte(i * 3);
    return *this;
  }
  GifBytes &subBlocks(const std::vector<unsigned char> &data, bool terminate = true)
  {
    for (size_t i = 0; i < data.size(); i += 255) {
      size_t n = data.size() - i < 255 ? data.size() - i : 255;
      byte((int)n);
      d.insert(d.end(), data.begin() + (long)i, data.begin() + (long)(i + n));
    }
    if (terminate) byte(0);
    return *this;
  }
  GifBytes &extension(int label, const std::string &text)
  {
    byte(0x21).byte(label);
    return subBlocks(std::vector<unsigned char>(text.begin(), text.end()));
  }
  GifBytes &imageDesc(int w, int h, int flags) { return byte(0x2c).word(0).word(0).word(w).word(h).byte(flags); }
  GifBytes &trailer() { return byte(0x3b); }
};

// LZW data of literal codes only. With clearWhenFull false the table is left
// full at 4096 entries and coding goes on at 12 bits (a deferred clear).
inline std::vector<unsigned char> lzwLiterals(const std::vector<int> &px, int minCode,
                                              bool clearWhenFull = true, bool endCode = true)
{
  std::vector<unsigned char> out;
  uint32_t acc = 0;
  int nbits = 0;
  auto put = [&](int code, int size) {
    acc |= (uint32_t)code << nbits;
    nbits += size;
    while (nbits >= 8) {
      out.push_back((unsigned char)(acc & 0xff));
      acc >>= 8;
      nbits -= 8;
    }
  };
  const int clear = 1 << minCode, eoi = clear + 1;
  int codeSize = minCode + 1, maxCode = 1 << codeSize, freeCode = clear + 2;
  bool afterClear = true;
  put(clear, codeSize);
  for (int p : px) {
    put(p, codeSize);
    if (!afterClear && freeCode < 4096) {
      freeCode++;
      if (freeCode >= maxCode && codeSize < 12) {
        codeSize++;
        maxCode *= 2;
      }
    }
    afterClear = false;
    if (clearWhenFull && freeCode >= 4095) {
      put(clear, codeSize);
      codeSize = minCode + 1;
      maxCode = 1 << codeSize;
      freeCode = clear + 2;
      afterClear = true;
    }
  }
  if (endCode) put(eoi, codeSize);
  if (nbits) out.push_back((unsigned char)(acc & 0xff));
  return out;
}

}  // namespace qztest
