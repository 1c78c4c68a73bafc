// Text put into a file format's header, reduced to what that format
// allows: a name or comment is never able to end its field and start
// another. One helper per kind of header; the writers call them on every
// text they did not make themselves.
#pragma once

#include <string>

// A DSC comment's value (%%Title: ...): kept as is when it is printable
// ASCII and does not start with '('; otherwise a PostScript string in
// parentheses, its '\', '(' and ')' escaped and every other byte outside
// 32..126 as \ooo, so the comment stays one line.
std::string DscText(const std::string &s);
// Printable ASCII (32..126): a tab becomes a blank, a line break stays
// when keepNewlines (a GIF comment) and is a blank otherwise (a FITS
// card), and every other character (a UTF-8 sequence counts as one) is '?'.
std::string AsciiHeaderText(const std::string &s, bool keepNewlines);
// Latin-1 text with line feeds (a PNG tEXt chunk): UTF-8 is decoded, a
// character beyond Latin-1 or a control (tab a blank) becomes '?'; bytes
// that are no UTF-8 are taken as Latin-1 already.
std::string Latin1HeaderText(const std::string &s);
// A C identifier made of the name's letters, digits and '_' (anything
// else '_'), with '_' in front when it would start with a digit or be
// empty: the array names of XBM and XPM files.
std::string CIdentifier(const std::string &s);
