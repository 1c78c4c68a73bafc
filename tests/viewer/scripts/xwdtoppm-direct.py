#!/usr/bin/env python3
"""Converts a DirectColor xwd dump (Z pixmap, 32 bits per pixel) to a P6
PPM, each channel looked up in the dump's own colour map; xwdtopnm reads
such dumps as black."""
import struct
import sys

d = open(sys.argv[1], 'rb').read()
f = struct.unpack('>25I', d[:100])
hsize, w, h, order = f[0], f[4], f[5], f[7]
bpp, bpl, cls, masks, ncolors = f[11], f[12], f[13], f[14:17], f[19]
if cls != 5 or bpp != 32:
    sys.exit('not a 32-bit DirectColor dump')
cmap = {}
for i in range(ncolors):
    pix, r, g, b, _, _ = struct.unpack('>IHHHBB', d[hsize + 12 * i:hsize + 12 * i + 12])
    cmap[pix] = (r >> 8, g >> 8, b >> 8)
def shift(m):
    return (m & -m).bit_length() - 1
data = d[hsize + 12 * ncolors:]
fmt = '<I' if order == 0 else '>I'
out = bytearray()
for y in range(h):
    for x in range(w):
        p = struct.unpack_from(fmt, data, y * bpl + 4 * x)[0]
        for k, m in enumerate(masks):
            idx = (p & m) >> shift(m)
            out.append(cmap[idx << shift(masks[0]) | idx << shift(masks[1]) | idx << shift(masks[2])][k])
sys.stdout.buffer.write(b'P6\n%d %d\n255\n' % (w, h) + bytes(out))
