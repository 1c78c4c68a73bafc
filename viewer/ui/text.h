// Scrolling text windows: the file viewer, the picture's comments and the
// keyboard help. The layout (line table, ASCII columns, hex lines, status
// line) needs no display, so it is tested and fuzzed on its own; the
// windows only draw what the layout gives for the visible lines and columns.
//
// Invariants of the layout: a line table never holds more than one mark per
// TL_MARK lines (a file of millions of short lines stays small), every
// offset it gives lies in [0, len], and a rendered line never writes past
// the columns asked for.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

// ---- layout (no X) ----
constexpr size_t TL_MARK = 256;  // lines between two remembered line starts

struct TextLines {
  const unsigned char *text = nullptr;
  size_t len = 0;
  size_t nlines = 0;            // newline-ended lines, plus a last unended one
  long long maxCols = 0;        // widest line in ASCII columns
  std::vector<size_t> marks;    // start of line k * TL_MARK
};

// Builds the line table of text[0, len) (kept by pointer, not copied).
void TextLayoutLines(TextLines *tl, const char *text, size_t len);
// Start offset of line n (n < nlines), and the end of the line that starts
// at start (the newline's offset, or len).
size_t TextLineStart(const TextLines *tl, size_t n);
size_t TextLineEnd(const TextLines *tl, size_t start);
// Columns a byte takes at column col: tab to the next multiple of 8, a
// carriage return none, "^X" for other control bytes and DEL, "\ooo" for
// bytes above 127, one for the rest.
int TextByteCols(unsigned char c, long long col);
// The columns [first, first + ncols) of one line (bytes s[0, n)) as ncols
// characters into out (blanks past the line's end); out gets a final 0.
void TextRenderLine(const unsigned char *s, size_t n, long long first, int ncols, char *out);

constexpr int TL_HEXBYTES = 16;
constexpr int TL_HEXWIDTH = 12 + TL_HEXBYTES * 3 + 2 + TL_HEXBYTES;  // 78
size_t TextHexLines(size_t len);
// Hex line n of text[0, len) into out (at least TL_HEXWIDTH + 1 bytes);
// returns its length.
int TextHexLine(const unsigned char *text, size_t len, size_t n, char *out);
// "%d byte%s, %d line%s" into out.
void TextStatus(char *out, size_t outlen, size_t bytes, size_t lines);

// Reads a whole regular file into out; 0 with the notice in msg when it
// cannot (missing, unreadable, or not a regular file).
int TextReadFile(const char *fname, std::string *out, char *msg, size_t msglen);

// ---- the windows ----
void TextView(const char *fname);
void OpenTextView(const char *text, size_t len, const char *title, int hasHex);
void OpenCommentText();
void CloseCommentText();
void ChangeCommentText();
void ShowKeyHelp();
void HideTextWindows();
void UnHideTextWindows();
void RaiseTextWindows();
void KillTextWindows();
void SetTextCursor(Cursor c);
int TextCheckEvent(XEvent *ev, int *retval, int *done);
int TextDelWin(Window w);
