#!/usr/bin/env python3
"""Hand-built backgrounds of the centred root modes, white lines on black.

  rootpattern.py brick W H > out.ppm
      a horizontal line across the screen at y = 0, 20, 40, ... and, in each
      band, vertical lines from y to y + 20 (both ends drawn) at
      x = 10, 50, 90, ... (even bands) or 30, 70, 110, ... (odd bands).
  rootpattern.py warp ROOT.ppm PICTURE.ppm
      checks a read-back screen in the line mode: the picture exactly in the
      centre; elsewhere only black and white; white at every line's start
      (x, 0) and (0, y) for x, y = 0, 8, 16, ...; and exactly the pixels of
      the lines from (x, 0) to (W - x, H) and (0, y) to (W, H - y) drawn
      with Bresenham's rule, end points included.
"""
import sys


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b'P6' and fields[3] == b'255', path
    w, h = int(fields[1]), int(fields[2])
    px = data[pos + 1:]
    return w, h, [tuple(px[3 * i:3 * i + 3]) for i in range(w * h)]


def brick(w, h):
    white = [[False] * w for _ in range(h)]
    for band, y in enumerate(range(0, h, 20)):
        for x in range(w):
            white[y][x] = True
        for x in range(30 if band & 1 else 10, w, 40):
            for yy in range(y, min(y + 21, h)):
                white[yy][x] = True
    out = sys.stdout.buffer
    out.write(b'P6\n%d %d\n255\n' % (w, h))
    out.write(bytes(255 if white[y][x] else 0 for y in range(h) for x in range(w) for _ in range(3)))


def line(x0, y0, x1, y1):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        yield x0, y0
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def warp(root, picture):
    W, H, got = read_ppm(root)
    w, h, pic = read_ppm(picture)
    x0, y0 = (W - w) // 2, (H - h) // 2
    inside = lambda x, y: x0 <= x < x0 + w and y0 <= y < y0 + h
    bad = [(x, y) for y in range(h) for x in range(w) if got[(y + y0) * W + x + x0] != pic[y * w + x]]
    if bad:
        return 'picture: %d pixels differ, first at %s' % (len(bad), bad[0])
    want = set()
    for x in range(0, W, 8):
        want.update(line(x, 0, W - x, H))
    for y in range(0, H, 8):
        want.update(line(0, y, W, H - y))
    want = {(x, y) for x, y in want if 0 <= x < W and 0 <= y < H and not inside(x, y)}
    white = set()
    for y in range(H):
        for x in range(W):
            if inside(x, y):
                continue
            c = got[y * W + x]
            if c == (255, 255, 255):
                white.add((x, y))
            elif c != (0, 0, 0):
                return 'colour %s at %d,%d' % (c, x, y)
    for p in [(x, 0) for x in range(0, W, 8)] + [(0, y) for y in range(0, H, 8)]:
        if not inside(*p) and p not in white:
            return 'no line starts at %d,%d' % p
    off = len(white ^ want)
    if off:
        return 'lines: %d of %d pixels differ' % (off, len(want))
    return None


if __name__ == '__main__':
    if sys.argv[1] == 'brick':
        brick(int(sys.argv[2]), int(sys.argv[3]))
    else:
        why = warp(sys.argv[2], sys.argv[3])
        if why:
            print(why)
            sys.exit(1)
