#!/usr/bin/env python3
"""Checks that a terminal shows an indexed PNG of the screen as the terminal host draws it in
24-bit colour: every half-block cell's foreground and background are the averages of the
screen pixels it covers.

  terminal_picture_check.py <pane capture with colours (tmux capture-pane -e)> <PNG>

The picture is taken as the last run of rows of half blocks in the capture.
"""
import re
import sys

from indexed_png import read_indexed_png

SCREEN_W, SCREEN_H = 640, 480
HALF_BLOCK = "\u2580"


def read_png(path):
    """The palette (8-bit RGB triples) and the rows of indices of a screen-sized PNG."""
    image = read_indexed_png(path)
    assert (image.width, image.height) == (SCREEN_W, SCREEN_H), (image.width, image.height)
    rows = [image.indices[y * SCREEN_W:(y + 1) * SCREEN_W] for y in range(SCREEN_H)]
    return image.palette, rows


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
