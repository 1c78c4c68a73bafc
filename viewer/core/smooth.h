// Smoothing, resizing and colour dithering: pure engines over pixel buffers.
// Every result is a new heap block (malloc) owned by the caller, or null;
// sources are never changed. 8-bit sources come with their r,g,b map.
#pragma once

// A 24-bit dw x dh picture resampled from src (24-bit when is24, else 8-bit
// through r,g,b): area means when shrinking, interpolation when enlarging.
unsigned char *Smooth24(const unsigned char *src, int is24, int sw, int sh, int dw, int dh,
                        const unsigned char *r, const unsigned char *g, const unsigned char *b);

// An 8-bit dw x dh picture of indexes 0..n-1 into rpal,gpal,bpal.
unsigned char *SmoothResize(const unsigned char *src, int sw, int sh, int dw, int dh,
                            const unsigned char *r, const unsigned char *g, const unsigned char *b,
                            const unsigned char *rpal, const unsigned char *gpal,
                            const unsigned char *bpal, int n);

// Floyd-Steinberg onto the n colours rpal,gpal,bpal (n >= 1): src24, or
// src8 through r,g,b when src24 is null. A w x h picture of indexes.
unsigned char *DoColorDither(const unsigned char *src24, const unsigned char *src8, int w, int h,
                             const unsigned char *r, const unsigned char *g, const unsigned char *b,
                             const unsigned char *rpal, const unsigned char *gpal,
                             const unsigned char *bpal, int n);

// Serpentine dithering onto the 3-3-2 cube; the target lists are indexed by
// 3-3-2 code (n must be 256). A w x h picture of codes.
unsigned char *Do332ColorDither(const unsigned char *src24, const unsigned char *src8, int w, int h,
                                const unsigned char *r, const unsigned char *g, const unsigned char *b,
                                const unsigned char *rpal, const unsigned char *gpal,
                                const unsigned char *bpal, int n);

// Brings a running colour (which includes diffused errors) into 0..255 the
// way DoColorDither does before looking it up.
void DitherIntoRange(int &r, int &g, int &b);

// The dithering error damping: e limited to -255..255, large errors reduced.
int DampError(int e);
