// Modal dialogs (confirmation, notice, prompt, grab, pad) and the
// non-modal alert, all in one shared top-level window; the one-line text
// editor every text field of the viewer uses; the word-wrapping message
// drawer. A modal dialog loops over the dispatcher (HandleEvent) until a
// button ends it; meanwhile PUCheckEvent takes the dialog's events and
// refuses keys and presses meant for other windows with the bell.
#pragma once

#include <X11/Xlib.h>

#include <string>

int PopUp(const char *txt, const char **labels, int n);
int ErrPopUp(const char *txt, const char *label);
int GetStrPopUp(const char *txt, const char **labels, int n, char *buf, int buflen,
                const char *filter, int allow);
int GrabPopUp(int *hide, int *delay);
int PadPopUp(int *mode, char **text, int *wide, int *high, int *opaque, int *omode);
void OpenAlert(const char *txt);
void CloseAlert();
void ClosePopUp();
int PUCheckEvent(XEvent *ev);
// The text of the dialog or alert now up ("" when none). Safe to call from
// another thread than the one running the dialog (a copy is returned).
std::string PopUpText();
void TextRect(Window win, const char *txt, int x, int y, int w, int h, unsigned long fg);

// ---- the line editor: a text field over a caller's buffer ----
struct LEField {
  char *buf;           // always terminated, never longer than size - 1
  int size;            // bytes of buf
  int pos;             // cursor, 0..strlen(buf)
  const char *filter;  // characters the filter names (none: no filter)
  int allow;           // 1: only filter characters may be typed; 0: they may not
};
// Attaches f to buf, cutting its text to size - 1, cursor at the end.
void LEInit(LEField *f, char *buf, int size, const char *filter, int allow);
// Replaces the text (cut to size - 1), cursor at the end.
void LESetText(LEField *f, const char *text);
// One key: its keysym and the character it types (0 when none). Returns 1
// when the key edited or moved, 0 when it was refused (the caller rings
// the bell).
int LEKey(LEField *f, KeySym ks, int ch);

// ---- message line breaking, independent of any font ----
struct TRLine {
  int start, len;  // a line is text[start .. start+len)
};
using TRWidth = int (*)(const char *s, int n, void *ctx);
constexpr int TR_MAXLINES = 10;
// Breaks txt into at most maxlines lines no wider than w (a line is longer
// only when its first character alone is wider), returns the count.
int TextRectBreak(const char *txt, int w, TRWidth width, void *ctx, TRLine *lines, int maxlines);
