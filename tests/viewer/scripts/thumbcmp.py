#!/usr/bin/env python3
"""Compares a thumbnail file's pixels with a rectangle of a window dump.

thumbcmp.py WINDOW.ppm THUMB X Y TOL
The thumbnail is "P7 332" text lines up to "#END_OF_COMMENTS", a size line
and w*h 3-3-2 codes; code c is red (c>>5)*255//7, green ((c>>2)&7)*255//7,
blue (c&3)*255//3. The window's pixels at X,Y (w x h) must match each within
TOL per channel. Prints the largest difference; exit 1 on a mismatch.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
from rootpattern import read_ppm  # noqa: E402  (one P6 reader for the tests)


def read_thumb(path):
    data = open(path, "rb").read()
    lines, pos = [], 0
    while True:
        end = data.index(b"\n", pos)
        line = data[pos:end]
        pos = end + 1
        lines.append(line)
        if line.startswith(b"#END_OF_COMMENTS"):
            break
    assert lines[0].startswith(b"P7 332")
    end = data.index(b"\n", pos)
    w, h, m = (int(v) for v in data[pos:end].split())
    assert m == 255
    return w, h, data[end + 1:end + 1 + w * h]


def main():
    win, thumb, x0, y0, tol = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    ww, wh, pix = read_ppm(win)  # pixels as (r, g, b) tuples
    tw, th, codes = read_thumb(thumb)
    assert x0 >= 0 and y0 >= 0 and x0 + tw <= ww and y0 + th <= wh, "thumbnail outside the window"
    worst = 0
    for y in range(th):
        for x in range(tw):
            c = codes[y * tw + x]
            want = ((c >> 5) * 255 // 7, ((c >> 2) & 7) * 255 // 7, (c & 3) * 255 // 3)
            got = pix[(y0 + y) * ww + x0 + x]
            worst = max(worst, max(abs(a - b) for a, b in zip(want, got)))
    print("largest difference", worst)
    sys.exit(0 if worst <= tol else 1)


main()
