// Geometry of the current picture (geometry.cpp): crop, zoom and pan,
// rotate, flip, sub-images.
#pragma once

void DoCrop(int x, int y, int w, int h);
void Crop();
// Interactive zoom in / pan / zoom out at (x, y) in the picture window;
// button 1 to 3, with the modifier state of the press.
void DoZoom(int x, int y, unsigned int button, unsigned int state);
// Plane masks stepped through to animate rubber-band outlines.
extern unsigned long xorMasks[8];
void crop1(int x, int y, int w, int h, int keepSize);
void UnCrop();
// "UnCrop" offered exactly while the picture is cropped (cpic is not pic).
void SetUnCropButton();
// 1 when borders were cut.
int DoAutoCrop();
void AutoCrop();
void RotatePic(unsigned char *pic, int ptype, int *wp, int *hp, int dir);
void DoRotate(int dir);
void Rotate(int dir);
void FlipPic(unsigned char *pic, int w, int h, int dir);
void Flip(int dir);
void InvertPic24(unsigned char *pic, int w, int h);
unsigned char *QZGetSubImage(const unsigned char *pic, int ptype, int w, int h,
                             int x, int y, int sw, int sh);
