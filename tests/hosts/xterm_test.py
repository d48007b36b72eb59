"""Runs landscape in a real xterm on Xvfb, types keys through XTEST (xterm ignores synthetic
key events), and compares screenshots of the picture with landscape-render's PNG of the
command the program prints on its way out. A scenario per run:

  palette    LANDSCAPE_COLOURS=palette: every cell shows the DAC colour of its index; after c
             the new colours with no cell written again; after Esc the palette entries are
             xterm's own again.
  questions  TERM=xterm-256color without COLORTERM: the colours the questions chose keep
             the picture's colours (at least 40 of them, on average within CIE76 4).
  sixel      xterm -ti vt340, TERM=xterm-256color: the picture as a sixel image that fills
             the space above the two free rows at 4:3, in its middle, black around it, each
             pixel the PNG's picture scaled into it (to within the 1 % steps of sixel
             colours); after c the new colours; after Esc the picture stays.
  resize     the sixel picture again after each resize of the window: larger once it grows
             (1400 x 1050), smaller once it shrinks; after Esc the last one stays.
  big        a stock xterm -ti vt340 of 1600 x 1003 pixels, whose largest image is 1000 x
             1000: the picture at least 900 pixels wide in a screenshot of the whole screen.
  colours    TERM=xterm-256color without COLORTERM, the picture of a fixed seed and key: in
             256 and 16 colours (dithered to the entries xterm answers) and the picture left
             behind after Esc in palette mode look like the 24-bit picture, blurred over
             about a cell: within CIE76 5, 15 and 12.

The cells scenarios also check that the half-block picture keeps 4:3 on screen with the
cells' size and sits in the middle of its space, black around it. A screenshot of a sixel
image is taken once the window shows, whole, the last image in xterm's log of the output,
where the cursor was placed before it.

Usage: xterm_test.py SCENARIO <landscape> <landscape-render>, from the folder of the driver
file. Prints the figures it measures; exit code 77 when xterm or Xvfb is missing.
"""
import math
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from indexed_png import read_indexed_png  # noqa: E402
from scenario_checks import SKIPPED, TerminalLog, run_in_scratch, wait_for  # noqa: E402
from virtual_display import start_xvfb  # noqa: E402

COLUMNS, ROWS = 80, 25
SCREEN = (1920, 1200)
SEED = 4242
ENTRY_ASKED = 17  # an entry the picture uses; xterm's own colour of it is #00005f
STEADY_S = 1.0


LINEAR = [c / 255 / 12.92 if c / 255 <= 0.04045 else ((c / 255 + 0.055) / 1.055) ** 2.4
          for c in range(256)]


def lab_of_linear(colour):
    r, g, b = colour
    x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116

    return (116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z)))


def lab(colour):
    """CIELAB of an (r, g, b) colour of 0-255 components."""
    return lab_of_linear(tuple(LINEAR[c] for c in colour))


def difference(first, second):
    return sum((a - b) ** 2 for a, b in zip(first, second)) ** 0.5


class Xterm(TerminalLog):
    def __init__(self, work, environment, program, arguments=(), geometry=(COLUMNS, ROWS),
                 font_size=8, program_arguments=""):
        self.work = work
        self.server, self.display = start_xvfb("x".join(str(v) for v in SCREEN))
        if self.display is None:
            print("Xvfb did not start")
            sys.exit(SKIPPED)
        self.env = dict(os.environ, DISPLAY=self.display)
        script = os.path.join(work, "run.sh")
        settings = " ".join(f"{name}='{value}'" for name, value in environment.items())
        # After the program: ask one palette entry of xterm, in raw mode, into a file.
        with open(script, "w") as f:
            f.write(f"""unset COLORTERM LANDSCAPE_COLOURS TMUX
export {settings} LANDSCAPE_DISPLAY=terminal LANDSCAPE_SEED={SEED}
'{program}' {program_arguments} 2> '{work}/err'
echo $? > '{work}/code.tmp'; mv '{work}/code.tmp' '{work}/code'
stty raw -echo
printf '\\033]4;{ENTRY_ASKED};?\\033\\\\'
dd bs=1 count=26 of='{work}/entry' 2> /dev/null
stty sane
sleep 600
""")
        self.xterm = subprocess.Popen(
            ["xterm", *arguments, "-geometry", f"{geometry[0]}x{geometry[1]}", "-b", "0",
             "-bw", "0", "-fa", "DejaVu Sans Mono:antialias=false", "-fs", str(font_size),
             "-l", "-lf",
             os.path.join(work, "log"), "-e", "sh", script],
            env=self.env, cwd=os.getcwd(), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.window = wait_for("the xterm window", self.find_window)
        width, height = self.size()
        self.cell = (width // geometry[0], height // geometry[1])

    def find_window(self):
        result = subprocess.run(["xdotool", "search", "--pid", str(self.xterm.pid)],
                                env=self.env, capture_output=True, text=True)
        windows = result.stdout.split()
        return windows[-1] if windows else None

    def key(self, name):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                       check=True)
        subprocess.run(["xdotool", "key", name], env=self.env, check=True)

    def geometry(self):
        """The window's place on the screen and its size in pixels: x, y, width, height."""
        geometry = subprocess.run(["xdotool", "getwindowgeometry", self.window], env=self.env,
                                  capture_output=True, text=True).stdout
        place = geometry.split("Position:")[1].split()[0]
        size = geometry.split("Geometry:")[1].split()[0]
        return (*(int(v) for v in place.split(",")), *(int(v) for v in size.split("x")))

    def size(self):
        """The window's width and height in pixels."""
        return self.geometry()[2:]

    def screenshot(self):
        """The window's pixels as (width, height, bytes of r, g, b)."""
        width, height = self.size()
        path = os.path.join(self.work, "shot.rgb")
        subprocess.run(["import", "-window", self.window, "-depth", "8", "rgb:" + path],
                       env=self.env, check=True, capture_output=True)
        with open(path, "rb") as f:
            data = f.read()
        if len(data) != width * height * 3:
            return None
        return width, height, data

    def root_screenshot(self):
        """The whole screen, as `import -window root` takes it, cut to the window at the
        display's top left: (width, height, bytes of r, g, b)."""
        x, y, width, height = self.geometry()
        result = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                env=self.env, capture_output=True, check=True)
        pitch = SCREEN[0] * 3
        rows = (result.stdout[(y + row) * pitch + x * 3:(y + row) * pitch + (x + width) * 3]
                for row in range(height))
        return width, height, b"".join(rows)

    def close(self):
        self.xterm.kill()
        self.server.kill()
        self.xterm.wait()
        self.server.wait()


def cell_colours(shot, columns=COLUMNS, rows=ROWS):
    """The colours of each cell's top and bottom half, sampled at their middles:
    {(column, half-row): (r, g, b)}."""
    width, height, data = shot
    cell_width, cell_height = width // columns, height // rows
    colours = {}
    for row in range(rows):
        for column in range(columns):
            for half in (0, 1):
                x = column * cell_width + cell_width // 2
                y = row * cell_height + (cell_height * (1 + 2 * half)) // 4
                i = (y * width + x) * 3
                colours[(column, 2 * row + half)] = tuple(data[i:i + 3])
    return colours


def place_cells(columns, rows, cell):
    """Where the half-block picture goes, as the host lays it out: in the space of the cells
    above the two free rows, as large as it fits at 4:3 on screen with cells of `cell`
    pixels (a half block is a cell's width and half its height), at most 640 x 480, in the
    middle. ((width, height), (left, top), (space width, space height)), in half blocks."""
    cell_width, cell_height = cell
    space = (columns, 2 * (rows - 2))
    most_width, most_height = min(space[0], 640), min(space[1], 480)
    width = max(1, min(most_width, 2 * most_height * cell_height // (3 * cell_width)))
    height = max(1, min(most_height,
                        (3 * width * cell_width + cell_height) // (2 * cell_height)))
    return (width, height), ((space[0] - width) // 2, (space[1] - height) // 2), space


def framed_cells(colours, layout):
    """The half-cells of the picture by their place in it, and the colours of the half-cells
    of its space around it."""
    (width, height), (left, top), (_, space_height) = layout
    picture, around = {}, []
    for (x, y), colour in colours.items():
        if left <= x < left + width and top <= y < top + height:
            picture[(x - left, y - top)] = colour
        elif y < space_height:
            around.append(colour)
    return picture, around


def cells_failures(shown, layout, cell, name):
    """Prints the picture's size on screen; the failures of a picture off 4:3 or with cells
    around it in the space that are not black."""
    (width, height), (left, top), _ = layout
    aspect = width * cell[0] / (height * cell[1] / 2)
    not_black = sum(colour != (0, 0, 0) for colour in framed_cells(shown, layout)[1])
    print(f"{name}: {width} x {height} half blocks from column {left + 1}, half-row "
          f"{top + 1}, {width * cell[0]} x {height * cell[1] / 2:g} pixels (4:3 is 1.333, "
          f"this {aspect:.3f}); {not_black} half-cells around it not black")
    failures = []
    if abs(aspect - 4 / 3) > 4 / 3 * (1 / width + 1 / height):
        failures.append(f"the {name} picture is {aspect:.3f} wide to 1 high, not 4:3")
    if not_black:
        failures.append(f"{not_black} half-cells around the {name} picture are not black")
    return failures


def finished_picture(term, last, unlike=None):
    """The cells once the picture is drawn (the beep is in the output since the key was
    typed; a recolour, other than `unlike`, has no beep), shown and unchanged for longer
    than the beep, which shows the picture still black."""
    if unlike is None and b"\a" not in term.log_since(last["since"]):
        return None
    shot = term.screenshot()
    if shot is None:
        return None
    colours = cell_colours(shot)
    if colours == unlike or last.get("colours") != colours:
        last["colours"], last["at"] = colours, time.monotonic()
        return None
    return colours if time.monotonic() - last["at"] > STEADY_S else None


def render(work, renderer, command):
    """The PNG files of landscape-render for the printed command line."""
    arguments = command.split("landscape-render ", 1)[1].strip()
    out = os.path.join(work, "picture-%d.png")
    subprocess.run(f"'{renderer}' {arguments} --out '{out}'", shell=True, check=True,
                   capture_output=True)
    return [os.path.join(work, f"picture-{n}.png") for n in (1, 2)]


def majority(indices, x, y, size):
    """The index that covers most of half-block pixel (x, y), the smaller on a tie."""
    width, height = size
    left, right = x * 640 // width, max(x * 640 // width + 1, (x + 1) * 640 // width)
    top, bottom = y * 480 // height, max(y * 480 // height + 1, (y + 1) * 480 // height)
    counts = {}
    for row in range(top, bottom):
        for index in indices[row * 640 + left:row * 640 + right]:
            counts[index] = counts.get(index, 0) + 1
    return min(counts, key=lambda index: (-counts[index], index))


def measure(shown, png):
    """Distinct colours of the picture's cells, and their mean CIE76 difference to the
    nearest colour of the picture."""
    _, _, indices, palette = read_indexed_png(png)
    used = {palette[i] for i in set(indices)}
    used_lab = [lab(c) for c in used]
    total, cache = 0.0, {}
    for colour in shown.values():
        if colour not in cache:
            mine = lab(colour)
            cache[colour] = min(difference(mine, other) for other in used_lab)
        total += cache[colour]
    return len(set(shown.values())), total / len(shown)


def end_line(work):
    return wait_for("the end line", lambda: next(
        (line for line in open(os.path.join(work, "err")) if "landscape-render" in line), None)
        if os.path.exists(os.path.join(work, "code")) else None)


def check_palette(work, program, renderer):
    # Cells of 8 x 17 pixels: the picture takes more columns than at 1 to 2 to keep 4:3.
    term = Xterm(work, {"TERM": "xterm-256color", "LANDSCAPE_COLOURS": "palette"}, program,
                 font_size=10)
    try:
        wait_for("the title", lambda: term.log_size() > 0)
        last = {"since": term.log_size()}
        term.key("x")
        first = wait_for("the first picture", lambda: finished_picture(term, last))
        before_recolour = term.log_size()
        last = {"since": before_recolour}
        term.key("c")
        second = wait_for("the recoloured picture",
                          lambda: finished_picture(term, last, unlike=first))
        written = term.log_since(before_recolour)
        term.key("Escape")
        command = end_line(work)
        entry = wait_for("the palette entry asked after the end", lambda: open(
            os.path.join(work, "entry"), "rb").read() if os.path.exists(
            os.path.join(work, "entry")) and os.path.getsize(os.path.join(work, "entry")) >= 20
            else None)
    finally:
        term.close()
    layout = place_cells(COLUMNS, ROWS, term.cell)
    size = layout[0]
    failures = []
    pngs = render(work, renderer, command)
    for shown, png, name in ((first, pngs[0], "first"), (second, pngs[1], "recoloured")):
        _, _, indices, palette = read_indexed_png(png)
        wrong = 0
        cells = framed_cells(shown, layout)[0]
        for (x, y), colour in cells.items():
            if colour != palette[majority(indices, x, y, size)]:
                wrong += 1
        print(f"{name}: {len(cells)} half-cells, {wrong} not the DAC colour of their index")
        if wrong > 0:
            failures.append(f"{wrong} half-cells of the {name} picture are not their colour")
        failures += cells_failures(shown, layout, term.cell, name)
    # Cells are half blocks, and blanks as spaces or erased.
    cell_bytes = (sum(written.count(block.encode()) for block in "\u2580\u2584\u2588") +
                  written.count(b" ") +
                  len(re.findall(rb"\x1b\[[0-9]*X", written)))
    print(f"recolour: {len(written)} bytes written, {cell_bytes} cells")
    if cell_bytes or len(written) > 8000 or b"\x1b]4;" not in written:
        failures.append(f"the recolour wrote {cell_bytes} cells in {len(written)} bytes")
    print(f"entry {ENTRY_ASKED} after Esc: {entry!r}")
    if b"rgb:0000/0000/5f5f" not in entry:
        failures.append(f"entry {ENTRY_ASKED} is not xterm's own after the end: {entry!r}")
    return failures


def check_questions(work, program, renderer):
    term = Xterm(work, {"TERM": "xterm-256color"}, program)
    try:
        wait_for("the title", lambda: term.log_size() > 0)
        last = {"since": term.log_size()}
        term.key("x")
        shown = wait_for("the picture", lambda: finished_picture(term, last))
        term.key("Escape")
        command = end_line(work)
    finally:
        term.close()
    png = render(work, renderer, command)[0]
    layout = place_cells(COLUMNS, ROWS, term.cell)
    distinct, mean = measure(framed_cells(shown, layout)[0], png)
    print(f"TERM=xterm-256color, no COLORTERM: {distinct} distinct colours, mean CIE76 "
          f"{mean:.1f} from the picture's colours")
    failures = cells_failures(shown, layout, term.cell, "picture")
    if distinct < 40:
        failures.append(f"only {distinct} distinct colours")
    if mean > 4:
        failures.append(f"a mean CIE76 difference of {mean:.1f}")
    return failures


SIXEL_START = re.compile(rb"\x1bP[0-9;]*q")


def last_sixel(written):
    """The last sixel sequence in `written`, DCS to ST (other DCS strings, such as the
    questions of the start, left out); None until its ST is there."""
    starts = list(SIXEL_START.finditer(written))
    at = starts[-1].start() if starts else -1
    end = written.find(b"\x1b\\", at)
    return written[at:end + 2] if at >= 0 and end >= 0 else None


def sixel_numbers(body, at):
    """The numbers separated by ';' that start at body[at], and where they end."""
    end = at
    while end < len(body) and (body[end] in b";" or 48 <= body[end] <= 57):
        end += 1
    return [int(n or 0) for n in body[at:end].split(b";")], end


def decoded_sixel(sequence, _work):
    """The picture of a sixel sequence with raster attributes and RGB registers, as this
    program writes them: (width, height, an (r, g, b) a pixel, None where no sixel is set)."""
    body = sequence[sequence.index(b"q") + 1:-2]
    colours, registers = [], {}
    register = x = band = width = 0
    at = 0
    while at < len(body):
        char = body[at]
        if char == ord('"'):
            (_, _, width, height), at = sixel_numbers(body, at + 1)
            colours = [None] * (width * height)
            continue
        if char == ord("#"):
            numbers, at = sixel_numbers(body, at + 1)
            register = numbers[0]
            if len(numbers) == 5:
                registers[register] = tuple(round(p * 255 / 100) for p in numbers[2:])
            continue
        count = 1
        if char == ord("!"):
            (count,), at = sixel_numbers(body, at + 1)
            char = body[at]
        at += 1
        if char == ord("$"):
            x = 0
        elif char == ord("-"):
            x, band = 0, band + 1
        elif 63 <= char <= 126:
            for row in range(6):
                y = band * 6 + row
                if (char - 63) >> row & 1 and y < height:
                    start = y * width + x
                    colours[start:start + count] = [registers[register]] * count
            x += count
    return width, height, colours


def cropped_sixel(picture):
    """A decoded sixel image as the picture it shows and the clear margins before it:
    (width, height, colours, left, top)."""
    width, height, colours = picture
    top = next((y for y in range(height)
                if any(c is not None for c in colours[y * width:(y + 1) * width])), 0)
    row = colours[top * width:(top + 1) * width]
    left = next((x for x, c in enumerate(row) if c is not None), 0)
    inner = [c for y in range(top, height) for c in colours[y * width + left:(y + 1) * width]]
    return width - left, height - top, inner, left, top


def decoded_sixel_picture(sequence, work):
    return cropped_sixel(decoded_sixel(sequence, work))


CURSOR_PLACE = re.compile(rb"\x1b\[(\d+);(\d+)H$")


def image_cell(written, image):
    """The cell (column, row) where the last `image` in `written` starts: the cursor is
    placed there just before it."""
    at = written.rfind(image)
    found = CURSOR_PLACE.search(written[max(at - 16, 0):at])
    return (int(found.group(2)), int(found.group(1))) if found else (1, 1)


class SentImage:
    """The last image sent, as the terminal shows it: its picture (width, height, an
    (r, g, b) a pixel), where it starts in the window, the screenshot that shows it, how
    much of it the screenshot shows, and the terminal's cell size."""

    def __init__(self, picture, origin, shot, match, cell):
        self.picture, self.origin, self.shot, self.match = picture, origin, shot, match
        self.cell = cell


class ShownImage:
    """A wait for the window to show, whole, the last image the program sent since `since`
    in the log (found by last_image, decoded by decode into its picture and margins), of a
    size that `accept(width, height)` takes; says what it saw last. The image starts at its
    cell's corner, `largest_offset` pixels at most from where the cells are taken to be."""

    def __init__(self, term, since, accept, formats, largest_offset=3, after_beep=False):
        self.term, self.since, self.accept = term, since, accept
        self.last_image, self.decode = formats
        self.largest_offset, self.after_beep = largest_offset, after_beep
        self.seen = "no image sent yet"
        self.decoded = {}

    def __call__(self):
        written = self.term.log_since(self.since)
        if self.after_beep and b"\a" not in written:
            self.seen = "no beep yet"
            return None
        image = self.last_image(written)
        if image is None:
            self.seen = "no whole image sent yet"
            return None
        if image not in self.decoded:
            self.decoded = {image: self.decode(image, self.term.work)}
        width, height, colours, left, top = self.decoded[image]
        size = f"{width} x {height}"
        if not self.accept(width, height):
            self.seen = f"the last image sent is {size}"
            return None
        column, row = image_cell(written, image)
        cell_width, cell_height = self.term.cell
        origin = ((column - 1) * cell_width + left, (row - 1) * cell_height + top)
        shot = self.term.screenshot()
        if shot is None:
            self.seen = "no screenshot"
            return None
        picture = (width, height, colours)
        offset = best_offset(shot, picture, origin, self.largest_offset)
        origin = (origin[0] + offset[0], origin[1] + offset[1])
        match = picture_match(shot, picture, origin, step=7)
        self.seen = (f"a {shot[0]} x {shot[1]} window showing {match:.1%} of the {size} image "
                     f"sent at {origin[0]}, {origin[1]}")
        return SentImage(picture, origin, shot, match, self.term.cell) if match >= 0.95 else None


def wait_for_image(what, term, since, accept=lambda width, height: True,
                   formats=(last_sixel, decoded_sixel_picture), **options):
    """The image sent since `since` once the window shows it whole."""
    shown = ShownImage(term, since, accept, formats, **options)
    return wait_for(what, shown, seen=lambda: shown.seen)


def png_picture(png):
    """The pixels of a PNG file as (width, height, an (r, g, b) a pixel, row after row)."""
    width, height, indices, palette = read_indexed_png(png)
    return width, height, [palette[i] for i in indices]


def close(shown, wanted):
    """Whether a colour is within 2 of another in each component, as sixel's 1 % steps
    give it."""
    return wanted is not None and all(abs(a - b) <= 2 for a, b in zip(shown, wanted))


def picture_match(shot, picture, origin, step=1):
    """The share of the picture's pixels (width, height, colours) that the screenshot shows
    from `origin` on, each component within 2 of 255, counted on every `step`-th."""
    width, height, data = shot
    picture_width, picture_height, colours = picture
    x0, y0 = origin
    if x0 < 0 or y0 < 0 or width < x0 + picture_width or height < y0 + picture_height:
        return 0.0
    same = total = 0
    for y in range(0, picture_height, step):
        row = (y + y0) * width + x0
        for x in range(0, picture_width, step):
            i = (row + x) * 3
            total += 1
            same += close(data[i:i + 3], colours[y * picture_width + x])
    return same / total


def best_offset(shot, picture, origin, largest_offset, step=29):
    """The offset, up to `largest_offset` pixels right and down of `origin`, at which the
    screenshot shows most of the picture, counted on every `step`-th pixel."""
    offsets = [(dx, dy) for dx in range(largest_offset + 1) for dy in range(largest_offset + 1)]
    return max(offsets, key=lambda offset: picture_match(
        shot, picture, (origin[0] + offset[0], origin[1] + offset[1]), step))


def covered(length, size):
    """For each of `length` output pixels of an axis that shows `size` picture pixels: the
    first and the last picture pixel it covers."""
    return [(o * size // length, min(((o + 1) * size - 1) // length, size - 1))
            for o in range(length)]


# Sixel shows a mix that looks like one of the picture's own colours (within 2.3 CIE76) in the
# register of the nearest colour it keeps, which may lie a little outside the mixed colours.
LOOKS_LIKE_A_MIX = 2 * 2.3


def among_mixes(shown, colours):
    """Whether a colour is a mix of `colours`: each component within 2 of their range
    (sixel's 1 % steps), or within LOOKS_LIKE_A_MIX of the nearest colour in their ranges."""
    lows = [min(c[k] for c in colours) for k in range(3)]
    highs = [max(c[k] for c in colours) for k in range(3)]
    if all(low - 2 <= v <= high + 2 for v, low, high in zip(shown, lows, highs)):
        return True
    nearest = [min(max(v, low), high) for v, low, high in zip(shown, lows, highs)]
    return difference(lab(shown), lab(nearest)) < LOOKS_LIKE_A_MIX


def scaled_match(picture, png, step=3):
    """How much of the picture (width, height, colours) shows the PNG's picture scaled into
    it, counted on every `step`-th row and column: the share of its pixels inside one PNG
    pixel that show it, each component within 2 (sixel's 1 % steps), and the share of all
    its pixels among the mixes of the PNG pixels they cover (up to four on an edge, which
    sharp scaling mixes)."""
    width, height, colours = picture
    png_width, png_height, png_colours = png
    columns, rows = covered(width, png_width), covered(height, png_height)
    inside = inside_same = same = total = 0
    for y in range(0, height, step):
        top, bottom = rows[y]
        for x in range(0, width, step):
            left, right = columns[x]
            block = [png_colours[j * png_width + i] for j in (top, bottom) for i in (left, right)]
            shown = colours[y * width + x]
            total += 1
            within = among_mixes(shown, block)
            same += within
            if top == bottom and left == right:
                inside += 1
                inside_same += within
    return inside_same / inside if inside else 1.0, same / total


def black_around(shot, image, space, step=3):
    """The share of the pixels of the picture's space (width, height, from the window's top
    left) around the image that are black, counted on every `step`-th row and column."""
    width, _, data = shot
    (x0, y0), (picture_width, picture_height) = image.origin, image.picture[:2]
    black = total = 0
    for y in range(0, space[1], step):
        for x in range(0, space[0], step):
            if x0 <= x < x0 + picture_width and y0 <= y < y0 + picture_height:
                continue
            i = (y * width + x) * 3
            total += 1
            black += data[i:i + 3] == b"\0\0\0"
    return black / total if total else 1.0


def image_failures(shots, png, space_of=None):
    """Prints what each shown image (name, SentImage, screenshot) is: its size, where it
    sits, how much of it the screenshot shows, how much of it is the PNG's picture scaled
    into it and, with `space_of(shot)` the picture's space in the window, how much of the
    space around it is black; the failures of those that show less than 99 % or are not the
    PNG's picture scaled (99.5 % of the pixels inside a PNG pixel, 98 % of all), of an image
    off 4:3, and of one off the middle of its space by more than a cell."""
    failures = []
    picture = png_picture(png)
    for name, image, shot in shots:
        width, height = image.picture[:2]
        match = picture_match(shot, image.picture, image.origin, step=2)
        inside, scaled = scaled_match(image.picture, picture)
        line = (f"{name} ({shot[0]} x {shot[1]}): a {width} x {height} image at "
                f"{image.origin[0]}, {image.origin[1]}; {match:.1%} of it on the screen, "
                f"{inside:.2%} of its pixels inside a PNG pixel that pixel's colour and "
                f"{scaled:.1%} of all within the colours they cover")
        if space_of:
            space = space_of(shot)
            black = black_around(shot, image, space)
            line += f", {black:.2%} of the {space[0]} x {space[1]} space around it black"
            gaps = (image.origin[0], space[0] - image.origin[0] - width,
                    image.origin[1], space[1] - image.origin[1] - height)
            line += f", gaps {gaps[0]} / {gaps[1]} / {gaps[2]} / {gaps[3]}"
            if black < 0.99:
                failures.append(f"{black:.1%} of the space around the {name} image is black")
            # A margin left out puts the image at its cell's edge: off by less than a cell.
            if (abs(gaps[0] - gaps[1]) > 2 * image.cell[0] or
                    abs(gaps[2] - gaps[3]) > 2 * image.cell[1]):
                failures.append(f"the {name} image is off the middle: gaps {gaps}")
        print(line)
        if match < 0.99:
            failures.append(f"the screen shows {match:.1%} of the {name} image")
        if inside < 0.995 or scaled < 0.98:
            failures.append(f"the {name} image is not the PNG's picture scaled: {inside:.2%} "
                            f"of its pixels inside one, {scaled:.1%} of all")
        if abs(height - width * 3 // 4) > 1:
            failures.append(f"the {name} image of {width} x {height} is not 4:3")
    return failures


def xterm_space(term):
    """The picture's space in an xterm window: every column, the rows above the two free."""
    def space(shot):
        return shot[0] // term.cell[0] * term.cell[0], (shot[1] // term.cell[1] - 2) * term.cell[1]
    return space


def sixel_shots(term, work, steps):
    """Types x, waits for the first image, then for each step (name, action, accept) does
    the action and waits for the image it brings; Esc, and the screenshot after it. The
    shots (name, SentImage, screenshot), the command printed at the end and what the last
    step wrote."""
    shots = []
    wait_for("the title", lambda: term.log_size() > 0)
    before = term.log_size()
    term.key("x")
    image = wait_for_image("the first picture", term, before, after_beep=True)
    shots.append(("first", image, image.shot))
    for name, action, accept in steps:
        before = term.log_size()
        action()
        image = wait_for_image(f"the {name} picture", term, before, accept)
        shots.append((name, image, image.shot))
    written = term.log_since(before)
    term.key("Escape")
    command = end_line(work)
    shots.append(("after Esc", image, term.screenshot()))
    return shots, command, written


def check_sixel(work, program, renderer):
    term = Xterm(work, {"TERM": "xterm-256color"}, program, arguments=("-ti", "vt340"),
                 geometry=(100, 40), font_size=10)
    try:
        shots, command, written = sixel_shots(
            term, work, [("recoloured", lambda: term.key("c"), lambda width, height: True)])
    finally:
        term.close()
    pngs = render(work, renderer, command)
    failures = image_failures(shots[:1], pngs[0], xterm_space(term))
    failures += image_failures(shots[1:], pngs[1], xterm_space(term))
    print(f"recolour: {len(written)} bytes written")
    if b"\x1bP" not in written:
        failures.append("the recolour sent no sixel image")
    return failures


def check_resize(work, program, renderer):
    # xterm's largest sixel image is 1000 x 1000 unless told otherwise.
    term = Xterm(work, {"TERM": "xterm-256color"}, program,
                 arguments=("-ti", "vt340", "-xrm", "XTerm*maxGraphicSize: 1600x1200"),
                 geometry=(100, 40), font_size=10)

    def resize(size):
        return lambda: subprocess.run(["xdotool", "windowsize", term.window, str(size[0]),
                                       str(size[1])], env=term.env, check=True)
    try:
        shots, command, _ = sixel_shots(term, work, [
            ("grown", resize((1400, 1150)), lambda width, height: width > 1280),
            ("shrunk", resize((900, 700)), lambda width, height: width < 900)])
    finally:
        term.close()
    return image_failures(shots, render(work, renderer, command)[0], xterm_space(term))


def check_big(work, program, renderer):
    # A stock xterm of 1600 x 1003 pixels: its largest image, 1000 x 1000, caps the picture.
    term = Xterm(work, {"TERM": "xterm-256color"}, program, arguments=("-ti", "vt340"),
                 geometry=(200, 59), font_size=10)
    try:
        shots, command, _ = sixel_shots(term, work, [])
        # The screen of the display, as `import -window root` takes it, cut to the window.
        root = term.root_screenshot()
    finally:
        term.close()
    shots.append(("whole screen", shots[-1][1], root))
    failures = image_failures(shots, render(work, renderer, command)[0], xterm_space(term))
    space = xterm_space(term)(root)
    left, right, top, bottom = non_black_box(root, space)
    measured, sent = right - left + 1, shots[0][1].picture[0]
    print(f"whole screen: the picture spans columns {left} to {right} ({measured} pixels) "
          f"and rows {top} to {bottom} of the {space[0]} x {space[1]} space")
    if min(measured, sent) < 900 or abs(measured - sent) > 1:
        failures.append(f"the screen shows the picture {measured} pixels wide, the image sent "
                        f"is {sent}: not both at least 900")
    return failures


def non_black_box(shot, space):
    """The columns and rows of the space (from the top left of the shot) that hold a pixel
    other than black: first and last column, first and last row."""
    width, _, data = shot
    columns, rows = [], []
    for y in range(space[1]):
        row = data[y * width * 3:(y * width + space[0]) * 3]
        stripped = row.rstrip(b"\0")
        if not stripped:
            continue
        rows.append(y)
        columns += [(len(row) - len(row.lstrip(b"\0"))) // 3, (len(stripped) - 1) // 3]
    return min(columns), max(columns), min(rows), max(rows)


# The picture of the colour figures: a dark sky from purple to red over dark hills, the kind
# of picture that the 256 and 16 colours lost.
PICTURE_ARGUMENTS = "--seed 1 --title-draws 1 --keys x"
def half_cells(shot, width, height, left=0, top_half=0):
    """The average colour, in linear light, of each half cell of the picture's `width` x
    `height` half-block pixels from column `left` and half row `top_half` of the
    screenshot: [row][column]."""
    shot_width, shot_height, data = shot
    cell_width, cell_height = shot_width // COLUMNS, shot_height // ROWS
    halves = []
    for y in range(top_half, top_half + height):
        top = y // 2 * cell_height + (y % 2) * (cell_height // 2)
        bottom = y // 2 * cell_height + (cell_height // 2 if y % 2 == 0 else cell_height)
        row = []
        for x in range(left, left + width):
            sums = [0.0, 0.0, 0.0]
            for py in range(top, bottom):
                start = (py * shot_width + x * cell_width) * 3
                pixels = data[start:start + cell_width * 3]
                for component in range(3):
                    sums[component] += sum(LINEAR[v] for v in pixels[component::3])
            count = (bottom - top) * cell_width
            row.append(tuple(s / count for s in sums))
        halves.append(row)
    return halves


def blurred(halves, sigma=1.0):
    """The half cells blurred over about a cell: a Gaussian of one half cell (half a cell's
    height, a cell's width), in linear light, as colours mix from afar."""
    radius = 3
    weights = [math.exp(-i * i / (2 * sigma * sigma)) for i in range(-radius, radius + 1)]
    height, width = len(halves), len(halves[0])

    def one_way(grid, across):
        result = []
        for y in range(height):
            row = []
            for x in range(width):
                total, weight_sum = [0.0, 0.0, 0.0], 0.0
                for i in range(-radius, radius + 1):
                    xx, yy = (x + i, y) if across else (x, y + i)
                    if 0 <= xx < width and 0 <= yy < height:
                        weight = weights[i + radius]
                        weight_sum += weight
                        for component in range(3):
                            total[component] += weight * grid[yy][xx][component]
                row.append(tuple(t / weight_sum for t in total))
            result.append(row)
        return result

    return one_way(one_way(halves, True), False)


def blurred_difference(shot, reference):
    """The mean CIE76 difference between the picture of the screenshot and of the reference,
    both blurred over about a cell."""
    cell = (shot[0] // COLUMNS, shot[1] // ROWS)
    (width, height), (left, top), _ = place_cells(COLUMNS, ROWS, cell)
    shown, wanted = (blurred(half_cells(s, width, height, left, top)) for s in (shot, reference))
    total = 0.0
    for shown_row, wanted_row in zip(shown, wanted):
        for a, b in zip(shown_row, wanted_row):
            total += difference(lab_of_linear(a), lab_of_linear(b))
    return total / (width * height)


def steady_shot(term, since, last):
    """The screenshot once the beep is in the output since `since` and the window has not
    changed for longer than the beep, which shows the picture still black."""
    if b"\a" not in term.log_since(since):
        return None
    shot = term.screenshot()
    if shot is None:
        return None
    if last.get("shot") != shot:
        last["shot"], last["at"] = shot, time.monotonic()
        return None
    return shot if time.monotonic() - last["at"] > STEADY_S else None


def picture_shot(work, program, environment, after_esc=False):
    """The screenshot of the picture of PICTURE_ARGUMENTS in xterm, or of what stays of it
    after Esc, above the end line."""
    term = Xterm(work, dict({"TERM": "xterm-256color"}, **environment), program,
                 program_arguments=PICTURE_ARGUMENTS)
    try:
        last = {}
        shot = wait_for("the picture", lambda: steady_shot(term, 0, last))
        if after_esc:
            term.key("Escape")
            end_line(work)
            last = {}
            shot = wait_for("the picture left behind", lambda: steady_shot(term, 0, last))
        return shot
    finally:
        term.close()
        for name in ("code", "err", "entry", "log"):
            path = os.path.join(work, name)
            if os.path.exists(path):
                os.remove(path)


def check_colours(work, program, _renderer):
    reference = picture_shot(work, program, {})
    failures = []
    for name, environment, after_esc, bound in (
            ("256 colours", {"LANDSCAPE_COLOURS": "256"}, False, 5),
            ("16 colours", {"LANDSCAPE_COLOURS": "16"}, False, 15),
            ("palette, left behind after Esc", {"LANDSCAPE_COLOURS": "palette"}, True, 12)):
        shown = blurred_difference(picture_shot(work, program, environment, after_esc),
                                   reference)
        print(f"{name}: blurred CIE76 {shown:.2f} from the 24-bit picture (at most {bound})")
        if shown > bound:
            failures.append(f"{name}: a blurred CIE76 difference of {shown:.2f}")
    return failures


def main():
    scenario, program, renderer = sys.argv[1], sys.argv[2], sys.argv[3]
    checks = {"palette": check_palette, "questions": check_questions, "sixel": check_sixel,
              "resize": check_resize, "colours": check_colours, "big": check_big}
    run_in_scratch(["xterm", "Xvfb", "xdotool", "import"], checks[scenario],
                   os.path.abspath(program), os.path.abspath(renderer))


if __name__ == "__main__":
    main()
