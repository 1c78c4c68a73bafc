#!/usr/bin/env python3
"""Checks a window read back with xwd (WIN, a P6 PPM cut to the picture)
against the picture qz was asked to show (WANT), by the colours the visual
can give. Prints the first offending pixel and exits 1.
  granted.py bits XWD WIN WANT     TrueColor: equal once both are reduced to
                                   the visual's bits per channel (the top
                                   bits of the wanted value)
  granted.py grey XWD WIN WANT     GrayScale: every pixel grey, the server's
                                   grey .30 R + .59 G + .11 B of the wanted
                                   colour (within one level)
  granted.py nearest XWD WIN WANT  StaticColor: every pixel a colour of the
                                   static map nearest to the wanted one
  granted.py cube WIN BEFORE       only colours of the 3-3-2 cube, or, where
                                   the default map had no free cell for a
                                   cube colour, colours it held before qz
                                   started (BEFORE: xwd -root taken then)
WIN and WANT may also be P5 (grey) files.
"""
import struct
import sys


def ppm(path):
    d = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while d[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not d[end:end + 1].isspace():
            end += 1
        fields.append(d[pos:end])
        pos = end
    if fields[0] not in (b'P5', b'P6') or fields[3] != b'255':
        sys.exit('%s: not an 8-bit P5 or P6 file' % path)
    w, h = int(fields[1]), int(fields[2])
    if fields[0] == b'P5':
        return w, h, [(v, v, v) for v in d[pos + 1:pos + 1 + w * h]]
    px = d[pos + 1:pos + 1 + 3 * w * h]
    return w, h, [tuple(px[i:i + 3]) for i in range(0, 3 * w * h, 3)]


def xwd(path):
    d = open(path, 'rb').read()
    f = struct.unpack('>25I', d[:100])
    cmap = []
    for i in range(f[19]):
        _, r, g, b, _, _ = struct.unpack('>IHHHBB', d[f[0] + 12 * i:f[0] + 12 * i + 12])
        cmap.append((r, g, b))
    return f[14:17], cmap


def fail(i, w, what):
    print('pixel %d,%d: %s' % (i % w, i // w, what))
    sys.exit(1)


mode = sys.argv[1]
if mode == 'cube':
    w, h, win = ppm(sys.argv[2])
    held = {tuple(v >> 8 for v in m) for m in xwd(sys.argv[3])[1]}
    levels = ({r * 255 // 7 for r in range(8)}, {r * 255 // 7 for r in range(8)}, {b * 85 for b in range(4)})
    subst = 0
    for i, c in enumerate(win):
        if any(c[k] not in levels[k] for k in range(3)):
            if c not in held:
                fail(i, w, '%s is neither a cube colour nor one the server held' % (c,))
            subst += 1
    print('%d of %d pixels in colours the server held before (cube cells it had no room for)' % (subst, w * h))
    sys.exit(0)

masks, cmap = xwd(sys.argv[2])
w, h, win = ppm(sys.argv[3])
ww, wh, want = ppm(sys.argv[4])
if (w, h) != (ww, wh):
    sys.exit('sizes differ: %dx%d, %dx%d' % (w, h, ww, wh))
if mode == 'bits':
    bits = [bin(m).count('1') for m in masks]
    for i, (c, t) in enumerate(zip(win, want)):
        got = [(c[k] * ((1 << bits[k]) - 1) + 127) // 255 for k in range(3)]
        exp = [t[k] >> (8 - bits[k]) for k in range(3)]
        if got != exp:
            fail(i, w, 'levels %s for %s, want %s (%s bits)' % (got, t, exp, bits))
elif mode == 'grey':
    for i, (c, t) in enumerate(zip(win, want)):
        g = (30 * t[0] + 59 * t[1] + 11 * t[2]) / 100
        if c[0] != c[1] or c[1] != c[2] or abs(c[0] - g) > 1:
            fail(i, w, '%s for %s, want grey %.1f' % (c, t, g))
elif mode == 'nearest':
    def dist(a, b):
        return sum((a[k] - b[k]) ** 2 for k in range(3))
    for i, (c, t) in enumerate(zip(win, want)):
        t16 = tuple(v * 257 for v in t)
        best = min(dist(m, t16) for m in cmap)
        if not any(dist(m, t16) == best and tuple(v >> 8 for v in m) == c for m in cmap):
            fail(i, w, '%s for %s is not the nearest map colour' % (c, t))
else:
    sys.exit('granted.py: unknown mode ' + mode)
