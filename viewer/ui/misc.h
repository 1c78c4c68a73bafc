// Window and drawing utilities shared by every window of the viewer: window
// creation, text and bevels, cursors (with the busy fish), synthetic events,
// the progress gauge, timed waits, quitting, fatal errors and portable
// replacements for a few C-library routines.
#pragma once

#include <X11/Xlib.h>
#include <cstddef>
#include <cstdio>
#include <string>

#include "../core/host.h"

// Replaceable stop for fatal errors: when set, FatalError calls it instead of
// printing and quitting (tests and fuzzers make it throw or jump). Quit does
// the same with exitHook so a test can watch an orderly end.
extern void (*fatalHook)(const char *text);
extern void (*exitHook)(int status);

// ---- hooks: how the units below the windows reach them ----
// misc is the ground floor: core, ops and formats may call it, it calls no
// unit above it. What they need from the windows goes through these
// pointers, which the main unit sets at start-up; null means no window
// answers (a program of the lower units alone).
//
// A modal notice (ErrPopUp): its text and its button label. Without a hook
// the text goes to the standard error stream.
extern void (*noticeHook)(const char *text, const char *button);
void Notice(const char *text, const char *button);
// A modal prompt for a line of text (GetStrPopUp): the button pressed, or
// 1 (the last button, Cancel) without a hook.
extern int (*askHook)(const char *text, const char **labels, int n, char *buf, int buflen,
                      const char *accepts, int allow);
int AskText(const char *text, const char **labels, int n, char *buf, int buflen,
              const char *accepts, int allow);
// The one notification from the picture model, the display chain and the
// filters to the windows: what changed, with its values. The windows that
// show it follow (menu marks, buttons, the picture window, the dialogs);
// lower units call this instead of writing widget records or calling
// window commands.
enum {
  SC_UNDO,      // Undo All became possible or impossible
  SC_PICTYPE,   // a: the picture type the 8/24-bit menus show
  SC_CROP,      // the picture was cropped or uncropped
  SC_COMMENT,   // picComments changed
  SC_EPICMODE,  // epicMode changed
  SC_SAVEMODE,  // the save dialog's setting a becomes b (-1: follow the picture)
  SC_PICSIZE,   // the picture's size changed
  SC_REDRAW,    // the picture window's rectangle a, b, c x d is stale
  SC_WCROP,     // the picture window follows a crop: a x b, shifted by c, d
  SC_WUNCROP,   // the picture window follows an uncrop
  SC_WROTATE,   // the picture window follows a rotation
  SC_CMAPMODE,  // colour-map mode a; Read/Write colours offered when b
  SC_DISPMODE,  // the display mode becomes item a of the display menu
  SC_GAM,       // the colour editor's state: a is one of the GAM_ codes below
};
// What changed in the colour editor, for its window (SC_GAM's a).
enum {
  GAM_CONTROLS,  // the dials, check boxes, graphs and Undo/Redo buttons
  GAM_CMAP,      // the editor's colour map or the edited cell
  GAM_SETOFF,    // "Set" goes off
};
extern void (*stateChangedHook)(int what, int a, int b, int c, int d);
//
// Quit's steps that belong to the units above: keeping the root window's
// colours (before the windows go) and giving back the shared colours
// (after).
extern void (*quitSaveHook)(int status);
extern void (*quitFreeHook)();
// Warning's alert when no window shows the info lines: opens it with the
// text, closes it with null.
extern void (*alertHook)(const char *text);
// QZDeletedFile and QZCreatedFile: the listings that show the file (the
// browser and the file dialog) rescan.
extern void (*fileChangedHook)(const char *fullname, bool created);
void StateChanged(int what, int a = 0, int b = 0, int c = 0, int d = 0);

Window CreateWindow(const char *name, const char *clname, const char *geom,
                    int defw, int defh, unsigned long fg, unsigned long bg,
                    int usesize);
void StoreDeleteWindowProp(Window win);
struct BUTT;
void FakeButtonPress(BUTT *bp);
void FakeKeyPress(Window win, KeySym ksym);
void GenExpose(Window win, int x, int y, unsigned int w, unsigned int h);
int CursorKey(KeySym ks, int shift, int dontCare);
void RemapKeyCheck(KeySym ks, char *buf, int *stlen);

void DrawString(Window win, int x, int y, const char *str);
void CenterString(Window win, int x, int y, const char *str);
int StringWidth(const char *str);
void ULineString(Window win, int x, int y, const char *str);
void Draw3dRect(Window win, int x, int y, unsigned int w, unsigned int h,
                int inout, int bwidth, unsigned long hi, unsigned long lo,
                unsigned long bg);
void DimRect(Window win, int x, int y, unsigned int w, unsigned int h,
             unsigned long bg);
void DrawTempGauge(Window win, int x, int y, int w, int h, double ratio,
                   unsigned long fg, unsigned long bg, unsigned long hi,
                   unsigned long lo, const char *str);
void ProgressMeter(int min, int max, int val, const char *str);
void SetCropString();
void SetSelectionString();

void SetCursors(int n);
// Turns the busy cursor; every reader calls it in its loops, so it is
// also where a reader's time limit is checked: past readDeadline (a
// CLOCK_MONOTONIC time in ms, 0 for none) it throws ReadTimedOut, unless
// a NoDeadlineThrow is alive (inside a C library's callback, where the
// reader checks PastReadDeadline itself).
void WaitCursor();
extern long long readDeadline;
struct ReadTimedOut {};
bool PastReadDeadline();
long long MonotonicMs();
struct NoDeadlineThrow {
  NoDeadlineThrow();
  ~NoDeadlineThrow();
};
void LoadFishCursors();

void Warning();
[[noreturn]] void Quit(int status);
[[noreturn]] void FatalError(const char *text);
void Timer(int msec);

// ---- waiting for events ----
// Every loop that waits for X events waits here, so an asynchronous signal
// is acted on between requests, never inside one: a signal handler only
// calls NoteSignal (async-signal-safe: a byte into a pipe); WaitEvent sees
// the pipe and runs signalAction on the waiting loop's own stack.
extern void (*signalAction)();
// Makes the pipe; before a handler that calls NoteSignal is installed.
void InitSignalPipe();
void NoteSignal();
// The handler of SIGTERM and SIGHUP (async-signal-safe): the waiting loop
// then cleans up as Quit does and dies of that signal.
void NoteTermination(int sig);
// Waits until an event is queued (1), msec ms passed (0; msec < 0 waits
// without a limit) or a signal was noted: then it runs signalAction and
// returns 0, so the caller looks at its loop's condition again.
int WaitEvent(int msec);
// Acts on a termination signal noted while busy outside WaitEvent (a
// reader waiting for a child): cleans up as WaitEvent would and dies.
void QuitIfSignalled();

// ---- children that must not outlive the viewer ----
// A child's process group and the private folder of its scratch files.
// Quit, a termination signal and exit (Xlib's end of a broken connection
// too) kill every held group with SIGKILL and remove its folder; a child
// itself asks for a parent-death signal, for the deaths no code sees.
void HoldChild(int group, const char *dir);
// The group was waited for: forgotten (its folder is the caller's again).
void ReleaseChild(int group);
void KillHeldChildren();
// Removes a scratch folder and the files in it (one level: what a child
// may write there). Usable in a forked child.
void RemoveScratchDir(const char *dir);
// Reads what the X server sent so far: a dead connection ends the viewer
// through Xlib's handler (and so KillHeldChildren). True when the window
// manager asked to close the picture window; the request stays queued for
// the event loop.
bool CloseRequested();

void qzDestroyImage(XImage *image);
void QZDeletedFile(const char *fullname);
void QZCreatedFile(const char *fullname);
char *BaseName(const char *fname);

void qzbcopy(const void *src, void *dst, size_t len);
int qzbcmp(const void *s1, const void *s2, size_t len);
void qzbzero(void *s, size_t len);
char *qz_getwd(char *buf);
const char *qz_strstr(const char *text, const char *sub);
FILE *qz_fopen(const char *path, const char *mode);
// s as one word for sh, whatever bytes it holds.
std::string qz_shellquote(const std::string &s);
// s made safe for a terminal and one line: a backslash doubled, tab and
// newline as \t and \n, every other control byte (C1 controls in UTF-8
// included) and every byte that is no valid UTF-8 as \xHH.
std::string qz_printable(const std::string &s);

