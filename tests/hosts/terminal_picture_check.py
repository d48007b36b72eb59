#!/usr/bin/env python3
"""Checks that a terminal shows an indexed PNG of the screen as the terminal host draws it in
24-bit colour: the top and bottom halves of every cell of the picture (a half block in its
foreground and background colours, or a blank in its background colour) are the averages of
the screen pixels they cover, and the halves around it in its space are black.

  terminal_picture_check.py <pane capture with colours (tmux capture-pane -e)> <PNG>

The space is taken as the last run of lines that start with cells of a picture, and the
picture in it where the host puts it with cells of 8 x 16 pixels (1 to 2, as a terminal that
does not say its cells' size is taken to have).
"""
import sys

from indexed_png import read_indexed_png
from pane_cells import halves, picture_cells, read_pane
from xterm_test import place_cells

CELL = (8, 16)

SCREEN_W, SCREEN_H = 640, 480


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
    """Each line of picture cells as a list of their (top, bottom) colours: the last run of
    lines that hold them."""
    lines = [[halves(cell) for cell in line[:picture_cells(line)]] for line in read_pane(capture)]
    runs, run = [], []
    for cells in lines + [[]]:
        if cells:
            run.append(cells)
        elif run:
            runs.append(run)
            run = []
    if not runs:
        raise SystemExit("no picture cells in the capture")
    return runs[-1]


def main():
    with open(sys.argv[1], encoding="utf-8") as capture:
        cells = read_cells(capture.read())
    palette, rows = read_png(sys.argv[2])
    columns = len(cells[0])
    (width, height), (left, top), _ = place_cells(columns, len(cells) + 2, CELL)
    mismatches = 0
    for row, line in enumerate(cells):
        if len(line) != columns:
            print(f"row {row + 1}: {len(line)} cells, not {columns}")
            return 1
        for column, shown in enumerate(line):
            x = column - left
            wanted = []
            for y in (2 * row - top, 2 * row + 1 - top):
                if not (0 <= x < width and 0 <= y < height):
                    wanted.append((0, 0, 0))
                    continue
                x0, x1 = x * SCREEN_W // width, (x + 1) * SCREEN_W // width
                y0, y1 = y * SCREEN_H // height, (y + 1) * SCREEN_H // height
                wanted.append(average(palette, rows, x0, max(x1, x0 + 1), y0, max(y1, y0 + 1)))
            if shown != tuple(wanted):
                if mismatches < 5:
                    print(f"cell {column + 1},{row + 1}: shows {shown[0]} over {shown[1]},"
                          f" the PNG gives {wanted[0]} over {wanted[1]}")
                mismatches += 1
    if mismatches:
        print(f"{mismatches} of {columns * len(cells)} cells differ")
        return 1
    print(f"all {columns * len(cells)} cells match: a picture of {width} x {height} half "
          f"blocks from column {left + 1}, half-row {top + 1}, black around it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
