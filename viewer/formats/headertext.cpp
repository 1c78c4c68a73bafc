// Header texts for the writers (see headertext.h). Pure functions.
#include "headertext.h"

#include <cstdio>

namespace {
// The length of the valid UTF-8 sequence at s[i] and its code point; 0
// when the byte starts none.
size_t utf8At(const std::string &s, size_t i, unsigned *cp)
{
  unsigned char c = (unsigned char)s[i];
  // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
  // four; a continuation byte (10xxxxxx) or 0xF8 and above gives 0.
  size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
  // A sequence cut off by the end of the string counts as none.
  if (!n || i + n > s.size()) return 0;
  unsigned v = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
  for (size_t k = 1; k < n; k++) {
    unsigned char d = (unsigned char)s[i + k];
    if ((d & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    v = v << 6 | (d & 0x3f);
  }
  // Overlong forms and surrogates are no characters.
  static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
  // least[n] is the smallest code point that needs n bytes: C0 80 decodes to 0, below 0x80, and is
  // refused.
  if (v < least[n] || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return 0;
  *cp = v;
  return n;
}
}  // namespace

std::string DscText(const std::string &s)
{
  // An empty string is kept as is.
  bool plain = s.empty() || s[0] != '(';
  for (unsigned char c : s)
    if (c < 32 || c > 126) plain = false;
  if (plain) return s;
  std::string out = "(";
  for (unsigned char c : s) {
    if (c == '\\' || c == '(' || c == ')') {
      out += '\\';
      out += (char)c;
    } else if (c < 32 || c > 126) {
      char o[8];
      // Three octal digits: byte 0xE9 becomes \351.
      std::snprintf(o, sizeof o, "\\%03o", c);
      out += o;
    } else {
      out += (char)c;
    }
  }
  return out + ")";
}

std::string AsciiHeaderText(const std::string &s, bool keepNewlines)
{
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    if (c == '\n') out += keepNewlines ? '\n' : ' ';
    else if (c == '\t') out += ' ';
    else if (c >= 32 && c <= 126) out += (char)c;
    else {
      unsigned cp;
      // A control byte below 0x80 and a byte starting no valid sequence each give one '?' and
      // advance one byte.
      size_t n = c >= 0x80 ? utf8At(s, i, &cp) : 0;
      out += '?';
      i += n ? n : 1;
      continue;
    }
    i++;
  }
  return out;
}

std::string Latin1HeaderText(const std::string &s)
{
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned cp = (unsigned char)s[i];
    size_t n = utf8At(s, i, &cp);
    if (!n) n = 1, cp = (unsigned char)s[i];  // a Latin-1 byte already
    // Code points 0x80..0x9F are controls and become '?'.
    if (cp == '\n' || (cp >= 32 && cp <= 126) || (cp >= 0xa0 && cp <= 0xff)) out += (char)cp;
    else out += cp == '\t' ? ' ' : '?';
    i += n;
  }
  return out;
}

std::string CIdentifier(const std::string &s)
{
  std::string out;
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += ok ? (char)c : '_';
  }
  // "3d.xbm" becomes "_3d_xbm".
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), '_');
  return out;
}
