// The colour editor's model: the editor's colour map and its grouping, the
// global pipeline (hue mappings, white mapping, saturation offset, the
// intensity curve, then the red, green and blue curves), applying it to a
// colour map or a 24-bit picture, the editor states (current, neutral,
// presets, undo ring), histogram equalisation and normalisation, the
// settings as text.
// No window here: the editor's window (gam-window.cpp, qz-units) shows this
// state and calls the functions below; this unit tells it of changes with
// StateChanged(SC_GAM, ...) and never calls it.
#pragma once

#include <X11/Xlib.h>

#include <string>

// cellgroup[], curgroup and editColor are core/color.h's (color.cpp defines
// them; the editor writes them).
#include "../core/color.h"
// The colour-space conversions (rgb2hsv, hsv2rgb) and the dithering's grey
// correction (fsgamcr) are the core's; the editor uses them as every unit.
#include "../core/hsv.h"
#include "../core/ximage.h"
#include "graf-core.h"

// ---- the editor's colour map (8-bit pictures) ----
// The cells as edited; the pipeline turns them into rMap/gMap/bMap.
// Written by NewCMap (from the loaded map), the map buttons, ApplyECctrls
// and the window's cell grid (ramps, group colours).
extern unsigned char rcmap[256], gcmap[256], bcmap[256];
// Highest group number handed out; written by NewCMap, the map buttons and
// the window's cell grid (button 3 makes groups).
extern int maxgroup;
// The "ColUndo" state: written by SavePrevCmap, swapped by GamColUndo.
struct PREVCMAP {
  unsigned char r[256], g[256], b[256];
  int cellgroup[256];
  int curgroup, maxgroup, editColor;
};
extern PREVCMAP prevcmap;
// Cell dials show H, S, V (1) or R, G, B (0); written by GamToggleHSV.
extern int hsvmode;
// The three cell dials' values: R, G, B in 0..255, or (hsvmode) H in
// 0..359, S and V in 0..100. Written by the window while a dial moves, and
// by SetECvals when the edited cell changes.
extern int ecvals[3];
// rcmap[editColor] := the cell dials (HSV converted when hsvmode).
void ApplyECctrls();
// The cell dials := rcmap[editColor] in the current mode.
void SetECvals();

// ---- the pipeline's controls (written by the window's dials and graphs,
// and by loading a state; read by the pipeline) ----
struct HMAP {
  int src_st, src_en, src_ccw;  // source arc: start, end, 1 = counter-clockwise
  int dst_st, dst_en, dst_ccw;  // destination arc
};
constexpr int NHMAPS = 6;
extern HMAP hmap[NHMAPS];
// hue -> hue; written by build_hremap (from hmap).
extern int hremap[360];
void build_hremap();
// The white mapping: hue 0..359, saturation 0..100, enabled.
extern int whtHue, whtSat, whtEnab;
// Saturation offset, -100..100.
extern int satval;
// The four curves, owned here (the window calls CreateGraf on them and
// changedGam after each change the user makes).
extern GRAF intGraf, rGraf, gGraf, bGraf;
// The check boxes: "Display with HSV/RGB mods.", "Auto-apply HSV/RGB
// mods.", "Auto-apply while dragging.", "Auto-reset on new image.".
// Written by the window's check boxes and the start-up resources.
extern int gamEnable, autoApply, dragApply, autoReset;
// Number of HSV-stage parts that are not the identity; 0 skips the stage.
// Written by changedGam / SetGamState (via calcHSVnonlinear).
extern int hsvnonlinear;
int calcHSVnonlinear();

// ---- applying the pipeline ----
// One cell: rcmap -> rMap (and black/white pixels when ncols is 0).
void Gammify1(int cell);
// Every cell of an 8-bit picture (or the plain copy when gamEnable is off).
void GammifyColors();
// No HSV stage and identity red, green and blue curves.
bool GamPipelineIdentity();
// A new corrected copy of a 24-bit picture (malloc'd), or null when the
// pipeline is the identity, gamEnable is off, or memory is short.
unsigned char *GammifyPic24(const unsigned char *pic24, int w, int h);
// Shows the current settings on the picture (fromEdit 0: a drag update).
void applyGamma(int fromEdit);
// After any control changed: recompute hsvnonlinear, push the undo ring and
// apply when auto-apply (drag 1: only when "while dragging" is on too).
void changedGam(int drag = 0);

// ---- the intensity curve from the picture ----
// Grey histogram of the display image (or the picture): counts per level,
// lowest and highest grey in use. false without a picture.
bool GamHistogram(long long hist[256], int *lo, int *hi);
// Both do nothing without a picture; they only set intGraf (the caller
// calls changedGam).
void DoHistEq();
void DoNorm();
// The intensity handles' buttons: Brite (+10), Dim (-10), Sharp, Dull;
// each calls changedGam.
void IntBrite();
void IntDim();
void IntSharp();
void IntDull();

// ---- editor states ----
// The six hue mappings, the white mapping, the saturation and the four
// curves.
struct GAMSTATE {
  HMAP hmap[NHMAPS];
  int wht_hue, wht_sat, wht_enab;
  int satval;
  GRAF_STATE istate, rstate, gstate, bstate;
};
// The neutral state ("Reset"; InitGam, "Set" then "Reset", qz.default.*)
// and the four presets (InitGam, "Set" then "1".."4", qz.presetN.*).
extern GAMSTATE defstate, presets[4];
// The current controls into st; st into the controls (rebuilds hremap,
// the curves and hsvnonlinear, tells the window; no undo push, no apply).
void GetGamState(GAMSTATE *st);
void SetGamState(const GAMSTATE *st);
// The buttons: Reset (store 1: the current state becomes the neutral one),
// presets n = 1..4 (store 1: the current state replaces the preset), Undo,
// Redo and whether each can act. Each loads, pushes and applies as a
// control change does.
void GamReset(int store);
void GamPreset(int n, int store);
void GamUndo();
void GamRedo();
int GamCanUndo();
int GamCanRedo();
// Apply (1) / NoMod (0): gamEnable := on, then applyGamma(1).
void GamApply(int on);
// Norm and HistEq buttons: DoNorm/DoHistEq, then changedGam.
void GamNorm();
void GamHistEqButton();

// ---- the map buttons (each saves prevcmap first and applies) ----
void SavePrevCmap();
void GamColUndo();
void GamRevert();
void GamGrey();
void GamRevVid();
void GamRandom();
void GamToggleHSV();
// Button 2 of the cell grid: ramp between the edited cell and cell; 1 when
// anything changed (prevcmap saved and applied).
int GamRamp(int cell);
// A new picture's map: the editor map := rMap, groups cleared, and the
// neutral state loaded when autoReset is on.
void NewCMap();

// ---- settings as text ----
// The "CutRes" text of the current state, with the given prefix
// ("qz.default").
std::string GamSettingsText(const char *prefix);
// The text into cut buffer 0 (nothing without a display).
void GamCutRes();
// One setting, KEY (huemap1..6, whtmap, satval, igraf, rgraf, ggraf,
// bgraf) and its value, into st: 0 read, 1 unknown key, -1 bad value
// (st unchanged).
int GamParseSetting(GAMSTATE *st, const char *key, const char *value);
// One line "qz.default.KEY: VALUE" or "qz.presetN.KEY: VALUE" (blank lines
// and lines starting with '!' or '#' are skipped): 0 read, -1 refused
// (the resource error text printed on stderr, or "<cmd>: not a setting
// line (qz.NAME: VALUE): 'LINE'" for a line of another shape). Sets the
// start state or preset N.
int GamReadSettingLine(const char *line);
// The error text: "<cmd>: unable to parse resource 'qz.NAME: VALUE'", name
// and value escaped (qz_printable) and each cut after 60 bytes with "...".
void GamResourceError(const char *name, const char *value);
// Start-up resources from the display (qz.default.*, qz.presetN.*,
// autoApply, dragApply, displayMods, autoReset); errors printed.
void GamReadResources(Display *dpy);
// The same from a resource database's text (the display's RESOURCE_MANAGER
// string); then the start state is loaded and the undo ring restarts.
void GamReadResourceText(const char *text);
// The editor's state at start (neutral, the four presets, resources
// applied); called once before any of the above.
void InitGam();
