// Display chain (display.cpp): the chain pic -> cpic -> epic -> theImage.
// Each routine leaves the chain consistent (image.h) and eWIDE, eHIGH at
// least 1.
#pragma once

// Installs a new pic: derived pictures, colours, display.
void InstallNewPic();
// The 8/24-bit menus and display mode after a type change.
void Set824Menus(int type);
// Only the menu marks and greyed items of that type (a picture just loaded
// keeps its display mode).
void Mark824Menus(int type);
// Redraws the picture window (or the root) from epic.
void DrawEpic();
void GenerateCpic();
void GenerateEpic(int w, int h);
void CreateXImage();
void Resize(int w, int h);
void Change824Mode(int type);
// The size w x h takes on the display: itself when it fits maxWIDE x
// maxHIGH, else scaled down with its aspect kept (rounded, at least 1).
void FitDisplaySize(int w, int h, int *ew, int *eh);
