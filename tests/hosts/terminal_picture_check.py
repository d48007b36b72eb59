#!/usr/bin/env python3
"""Checks that a terminal shows an indexed PNG of the screen as the terminal host draws it in
24-bit colour: the top and bottom halves of every cell of the picture (a half block in its
foreground and background colours, or a blank in its background colour) are the averages of
the screen pixels they cover.

  terminal_picture_check.py <pane capture with colours (tmux capture-pane -e)> <PNG>

The picture is taken as the last run of lines that start with cells of a picture.
"""
import sys

from indexed_png import read_indexed_png
from pane_cells import halves, picture_cells, read_pane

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
    height, width = 2 * len(cells), len(cells[0])
    mismatches = 0
    for row, line in enumerate(cells):
        if len(line) != width:
            print(f"row {row + 1}: {len(line)} cells, not {width}")
            return 1
        for column, (top, bottom) in enumerate(line):
            x0, x1 = column * SCREEN_W // width, (column + 1) * SCREEN_W // width
            averages = []
            for y in (2 * row, 2 * row + 1):
                y0, y1 = y * SCREEN_H // height, (y + 1) * SCREEN_H // height
                averages.append(average(palette, rows, x0, max(x1, x0 + 1), y0, max(y1, y0 + 1)))
            if (top, bottom) != tuple(averages):
                if mismatches < 5:
                    print(f"cell {column + 1},{row + 1}: shows {top} over {bottom},"
                          f" the PNG gives {averages[0]} over {averages[1]}")
                mismatches += 1
    if mismatches:
        print(f"{mismatches} of {width * len(cells)} cells differ")
        return 1
    print(f"all {width * len(cells)} cells match")
    return 0


if __name__ == "__main__":
    sys.exit(main())
