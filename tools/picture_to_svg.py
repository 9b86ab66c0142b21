#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draw a screen picture (tests/golden/*.txt) as an SVG of 80x25 cells in
the VGA text palette, the way a terminal shows it."""
import sys
from html import escape

PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
           "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
           "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"]
CELL_W, CELL_H, FONT = 9, 18, 15


def read_picture(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    text = lines[2:27]
    fg = lines[28:53]
    bg = lines[54:79]
    return text, fg, bg


def main(src, dst):
    text, fg, bg = read_picture(src)
    width, height = 80 * CELL_W, 25 * CELL_H
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="DejaVu Sans Mono, monospace" '
           f'font-size="{FONT}">']
    for r in range(25):
        c = 0
        while c < 80:  # one rectangle per run of the same background
            start, colour = c, bg[r][c]
            while c < 80 and bg[r][c] == colour:
                c += 1
            out.append(f'<rect x="{start * CELL_W}" y="{r * CELL_H}" width="{(c - start) * CELL_W}" '
                       f'height="{CELL_H}" fill="{PALETTE[int(colour, 16)]}"/>')
        for c, ch in enumerate(text[r]):
            if ch != " " and fg[r][c] != ".":
                out.append(f'<text x="{c * CELL_W}" y="{r * CELL_H + 14}" '
                           f'fill="{PALETTE[int(fg[r][c], 16)]}">{escape(ch)}</text>')
    out.append("</svg>")
    open(dst, "w", encoding="utf-8").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
