#!/usr/bin/env python3
"""Checks that a terminal shows an indexed PNG of the screen as the terminal host draws it in
24-bit colour: every half-block cell's foreground and background are the averages of the
screen pixels it covers.

  terminal_picture_check.py <pane capture with colours (tmux capture-pane -e)> <PNG>

The picture is taken as the last run of rows of half blocks in the capture.
"""
import re
import struct
import sys
import zlib

SCREEN_W, SCREEN_H = 640, 480
HALF_BLOCK = "\u2580"


def read_png(path):
    """The palette (8-bit RGB triples) and the rows of indices of an 8-bit indexed PNG."""
    with open(path, "rb") as png:
        data = png.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    position, palette, compressed = 8, [], b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            assert (width, height, depth, colour_type) == (SCREEN_W, SCREEN_H, 8, 3), body
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            compressed += body
    raw = zlib.decompress(compressed)
    rows, previous = [], bytearray(SCREEN_W)
    for y in range(SCREEN_H):
        start = y * (SCREEN_W + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + SCREEN_W])
        for x in range(SCREEN_W):
            left = line[x - 1] if x > 0 else 0
            up = previous[x]
            corner = previous[x - 1] if x > 0 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                nearest = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + nearest) & 0xFF
        rows.append(bytes(line))
        previous = line
    return palette, rows


def average(palette, rows, x0, x1, y0, y1):
    sums = [0, 0, 0]
    for y in range(y0, y1):
        for x in range(x0, x1):
            for component in range(3):
                sums[component] += palette[rows[y][x]][component]
    count = (x1 - x0) * (y1 - y0)
    return tuple((value + count // 2) // count for value in sums)


def read_cells(capture):
    """Each line of half blocks as a list of (foreground, background) colours."""
    lines, foreground, background = [], None, None
    for text in capture.splitlines():
        cells = []
        for code, character in re.findall(r"\x1b\[([0-9;]*)m|(.)", text):
            if character:
                if character == HALF_BLOCK:
                    cells.append((foreground, background))
                continue
            numbers = [int(n) for n in code.split(";") if n] or [0]
            i = 0
            while i < len(numbers):
                if numbers[i] in (38, 48) and numbers[i + 1] == 2:
                    colour = tuple(numbers[i + 2:i + 5])
                    if numbers[i] == 38:
                        foreground = colour
                    else:
                        background = colour
                    i += 5
                    continue
                if numbers[i] in (0, 39):
                    foreground = None
                if numbers[i] in (0, 49):
                    background = None
                i += 1
        lines.append(cells)
    runs, run = [], []
    for cells in lines + [[]]:
        if cells:
            run.append(cells)
        elif run:
            runs.append(run)
            run = []
    if not runs:
        raise SystemExit("no half blocks in the capture")
    return runs[-1]


def main():
    with open(sys.argv[1], encoding="utf-8") as capture:
        cells = read_cells(capture.read())
    palette, rows = read_png(sys.argv[2])
    height, width = 2 * len(cells), len(cells[0])
    mismatches = 0
    for row, line in enumerate(cells):
        if len(line) != width:
            print(f"row {row + 1}: {len(line)} cells, not {width}")
            return 1
        for column, (foreground, background) in enumerate(line):
            x0, x1 = column * SCREEN_W // width, (column + 1) * SCREEN_W // width
            halves = []
            for y in (2 * row, 2 * row + 1):
                y0, y1 = y * SCREEN_H // height, (y + 1) * SCREEN_H // height
                halves.append(average(palette, rows, x0, max(x1, x0 + 1), y0, max(y1, y0 + 1)))
            if (foreground, background) != tuple(halves):
                if mismatches < 5:
                    print(f"cell {column + 1},{row + 1}: shows {foreground} over {background},"
                          f" the PNG gives {halves[0]} over {halves[1]}")
                mismatches += 1
    if mismatches:
        print(f"{mismatches} of {width * len(cells)} cells differ")
        return 1
    print(f"all {width * len(cells)} cells match")
    return 0


if __name__ == "__main__":
    sys.exit(main())
