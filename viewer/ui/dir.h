// The load and save dialog: the directory list, path menu, name field and
// format/colour menus, the writers behind "Save", safe output files and the
// polling of the current file. Other units call the entry points below; the
// event unit routes the dialog window's events to them.
#pragma once

#include <X11/Xlib.h>
#include <cstdio>

#include "../core/host.h"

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
int DoSave();
void GetSaveSize(int *w, int *h);
FILE *OpenOutFile(const char *name);
int CloseOutFile(FILE *fp, const char *name, int failed);
void InitPoll();
int CheckPoll(int delay);
