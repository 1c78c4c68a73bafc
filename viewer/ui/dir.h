// The load and save dialog: the directory list, path menu, name field and
// format/colour menus, the writers behind "Save" (through core/safeout) and the
// polling of the current file. Other units call the entry points below; the
// event unit routes the dialog window's events to them.
#pragma once

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../core/conv824.h"
#include "../core/host.h"
#include "../ui/ctrl.h"
#include "../ui/popup.h"

// Dialog modes for DirBox.
enum { DIR_CLOSE = 0, DIR_LOAD = 2, DIR_SAVE = 3 };

void CreateDirW();
void DirBox(int mode);
void RedrawDirW(int x, int y, int w, int h);
void RedrawDNamW(int x, int y, int w, int h);
int ClickDirW(int x, int y);
int DirKey(int c);
void SetDirFName(const char *name);
char *GetDirFName();
char *GetDirPath();
char *GetDirFullName();
int DirCheckCD();
void SelectDir(int n);
void LoadCurrentDirectory();
// 0 saved, -1 not saved, 1 handed to the JPEG or PostScript dialog (which
// closes this one when it saves).
int DoSave();
// One save to full (a path, or a '!'/'|' command) with writer sf (null:
// the file list) in colour kind col, from the dialog's size and selection
// choices: the output file, the picture, the writer, the close and its
// notices; on success the file is announced and joins the list. 0 or -1.
// DoSave's and the JPEG and PostScript dialogs' Ok.
int SaveFileWith(const char *full, const SaveFormat *sf, int col);
void GetSaveSize(int *w, int *h);
// which 0: the colour menu, 1: the format menu; value -1 only refreshes
// (greyed entries, forced colours, the name's suffix).
void SetDirSaveMode(int which, int value);
void DIRDeletedFile(const char *fullname);
void DIRCreatedFile(const char *fullname);
FILE *OpenOutFile(const char *name);
int CloseOutFile(FILE *fp, const char *name, int failed);
void InitPoll();
int CheckPoll(int delay);

// The dialog's directory list, for the dispatcher to route its window's and
// its scrollbar's events; a double click in it is DirListClick's.
extern LIST dList;
// The name field's window, for routing its exposures to RedrawDNamW.
extern Window dnamW;
// A press in the list window: a double click opens the entry (enters a
// directory, or chooses the file). 0 when a file was chosen in load mode
// (the dispatcher then loads GetDirFullName()), else -1.
int DirListClick(XButtonEvent *ev);
// The dialog window's width; the check buttons ("Normal Size", then
// "Selected Area") sit in the column of the command buttons, DIR_BUTW wide
// and 10 pixels in from the right, from 10 pixels below the list.
constexpr int DIR_WIDE = 420, DIR_BUTW = 110;
// The mode the dialog is in: DIR_CLOSE, DIR_LOAD or DIR_SAVE.
int DirMode();

// The picture to save, after crop, selection, size, the colour editor's
// 24-bit pipeline (as the display applies it) and colour kind; its pixels
// live in the record. normalSize and selArea -1 take the dialog's "Normal
// Size" and "Selected Area". false when memory runs out.
struct GenPic {
  std::vector<unsigned char> area;  // a cut-out of the picture, when one was needed
  std::unique_ptr<unsigned char, void (*)(void *)> edited{nullptr, std::free};  // the colour-edited pixels
  SaveBuffer conv;                   // the colour-converted pixels and map
  SavePic sp;
};
bool GenSavePic(GenPic &out, int colType, int normalSize = -1, int selArea = -1);

// ---- the name field's rules, with no display (also the fuzz target's) ----
constexpr int DIR_MAXNAME = 255;
// Save-format menu entries: the writers' identifiers and, in the hole
// they leave, "Filename List".
enum { F_FILELIST = F_PM + 1, DIR_NFORMATS = F_END };
static_assert(F_FILELIST + 1 == F_PNG);
// Whether ch may be inserted at pos in text: a blank only inside a command
// (a name starting with '!' or '|', not at its start), '|' only at the
// start or inside a command.
bool DirNameAllows(const char *text, int pos, int ch);
// One character to the field (control characters are the line editor's
// keys); 1 when it edited or moved, 0 when refused (the caller rings).
int DirNameKey(LEField *f, int ch);
// Tab completion of a plain name (no leading '~', no '/') against entries
// (kind character + name): DIRCOMP_UNIQUE completed it, DIRCOMP_PREFIX
// extended it to the matches' common prefix, DIRCOMP_NONE found nothing or
// the name is not a plain one. The caller rings the bell unless UNIQUE.
enum { DIRCOMP_NONE, DIRCOMP_UNIQUE, DIRCOMP_PREFIX };
int DirComplete(LEField *f, const char *const *entries, int n);
// The first entry whose name starts with prefix (an empty prefix matches
// nothing), or -1.
int DirPrefixEntry(const char *prefix, const char *const *entries, int n);
// name with a known suffix replaced by the one of format fmt in colour
// kind col, keeping its capitals; unchanged when the suffix is unknown or
// the format has none.
std::string DirChangeSuffix(const std::string &name, int fmt, int col);
// The suffix a format is saved with (colour kind col for the PBM family):
// the registry's SaveFormatSuffix.
const char *DirFormatSuffix(int fmt, int col);

// The entries of directory dir, kind character + name, sorted by name,
// without "." and ".qzpics", at most 4096 (a message on the standard error
// beyond). 0, or errno when it cannot be read (out then holds only the
// parent entry).
int DirReadEntries(const char *dir, std::vector<std::string> &out);
// "Filename List": the viewer's file list, one name a line, relative names
// joined to the start directory. 0, or -1 on a stream error.
int DirWriteFileList(FILE *fp);

// ---- polling: the clock CheckPoll reads (seconds; tests replace it) ----
extern double (*dirPollClock)();
// The file polling watches (set by InitPoll from fullfname).
const char *PollFileName();
