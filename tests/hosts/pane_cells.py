#!/usr/bin/env python3
"""The cells of a tmux pane captured with its colours (tmux capture-pane -e), as the terminal
host's pictures show in them: a cell of a picture is a half block, its halves in the
foreground and background colours (the upper half block) or the other way round (the lower
one), a full block in the foreground colour, or a blank in a background colour, which shows
that colour in both halves. Colours are (red, green, blue) for 24-bit colours, a palette number,
or None for the terminal's own.

  pane_cells.py rows      each line: the picture cells it starts with, and all its cells
  pane_cells.py top-dark  exit code 0 when the top halves of the first line's picture cells
                          are all dark (each component at most 26), 1 when not or none
  pane_cells.py black-sides ROW LEFT RIGHT
                          exit code 0 when the first LEFT and the last RIGHT cells of line
                          ROW (from 1) are black in both halves and those between are not
                          all black, 1 when not

The capture comes on standard input.
"""
import re
import sys

HALF_BLOCK = "\u2580"
# The dithered colours write these too, where they save colour codes.
LOWER_HALF_BLOCK = "\u2584"
FULL_BLOCK = "\u2588"
DARK = 26


def read_pane(capture):
    """Each line as a list of its cells: (character, foreground, background). tmux writes a
    colour where it changes, so colours carry over from one line to the next."""
    lines = []
    foreground = background = None
    for text in capture.splitlines():
        cells = []
        for code, character in re.findall(r"\x1b\[([0-9;:]*)m|(.)", text):
            if character:
                cells.append((character, foreground, background))
                continue
            numbers = [int(n) for n in re.split("[;:]", code) if n] or [0]
            i = 0
            while i < len(numbers):
                number = numbers[i]
                if number in (38, 48) and i + 1 < len(numbers):
                    if numbers[i + 1] == 2:
                        colour, i = tuple(numbers[i + 2:i + 5]), i + 5
                    else:
                        colour, i = numbers[i + 2], i + 3
                    if number == 38:
                        foreground = colour
                    else:
                        background = colour
                    continue
                if 30 <= number <= 37 or 90 <= number <= 97:
                    foreground = number % 10 + (8 if number >= 90 else 0)
                elif 40 <= number <= 47 or 100 <= number <= 107:
                    background = number % 10 + (8 if number >= 100 else 0)
                if number in (0, 39):
                    foreground = None
                if number in (0, 49):
                    background = None
                i += 1
        lines.append(cells)
    return lines


def halves(cell):
    """The colours of a picture cell's top and bottom halves; None for another cell."""
    character, foreground, background = cell
    if character == HALF_BLOCK:
        return foreground, background
    if character == LOWER_HALF_BLOCK:
        return background, foreground
    if character == FULL_BLOCK:
        return foreground, foreground
    if character == " " and background is not None:
        return background, background
    return None


def picture_cells(line):
    """How many picture cells the line starts with."""
    count = 0
    while count < len(line) and halves(line[count]) is not None:
        count += 1
    return count


def main():
    lines = read_pane(sys.stdin.read())
    if sys.argv[1:] == ["rows"]:
        for line in lines:
            print(picture_cells(line), len(line))
        return 0
    if sys.argv[1:] == ["top-dark"]:
        first = lines[0] if lines else []
        tops = [halves(cell)[0] for cell in first[:picture_cells(first)]]
        dark = all(isinstance(top, tuple) and max(top) <= DARK for top in tops)
        return 0 if tops and dark else 1
    if sys.argv[1:2] == ["black-sides"] and len(sys.argv) == 5:
        row, left, right = (int(value) for value in sys.argv[2:])
        first = lines[row - 1] if len(lines) >= row else []
        sides = first[:left] + first[len(first) - right:]
        between = first[left:len(first) - right]
        black = ((0, 0, 0), (0, 0, 0))
        return 0 if (len(first) > left + right and all(halves(cell) == black for cell in sides)
                     and any(halves(cell) != black for cell in between)) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
