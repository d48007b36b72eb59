"""Runs landscape in a real xterm on Xvfb, types keys through XTEST (xterm ignores synthetic
key events), and compares screenshots of the picture with landscape-render's PNG of the
command the program prints on its way out. A scenario per run:

  palette    LANDSCAPE_COLOURS=palette: every cell shows the DAC colour of its index; after c
             the new colours with no cell written again; after Esc the palette entries are
             xterm's own again.
  questions  TERM=xterm-256color without COLORTERM: the colours the questions chose keep
             the picture's colours (at least 40 of them, on average within CIE76 4).
  sixel      xterm -ti vt340, TERM=xterm-256color: the picture as a sixel image, pixel for
             pixel the PNG (to within the 1 % steps of sixel colours) over at least 640 x 480
             screen pixels; after c the new colours; after Esc the picture stays.
  resize     the sixel picture again after each resize of the window: at 2x once it fits,
             at 1x again once it does not; after Esc the last one stays.
  colours    TERM=xterm-256color without COLORTERM, the picture of a fixed seed and key: in
             256 and 16 colours (dithered to the entries xterm answers) and the picture left
             behind after Esc in palette mode look like the 24-bit picture, blurred over
             about a cell: within CIE76 5, 15 and 12.

A screenshot of a sixel image is taken once the window shows, whole, the last image in
xterm's log of the output.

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
SEED = 4242
ENTRY_ASKED = 17  # an entry the picture uses; xterm's own colour of it is #00005f
STEADY_S = 1.0


def lab(colour):
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (linear(c) for c in colour)
    x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116

    return (116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z)))


def difference(first, second):
    return sum((a - b) ** 2 for a, b in zip(first, second)) ** 0.5


class Xterm(TerminalLog):
    def __init__(self, work, environment, program, arguments=(), geometry=(COLUMNS, ROWS),
                 font_size=8, program_arguments=""):
        self.work = work
        self.server, self.display = start_xvfb()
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
            ["xterm", *arguments, "-geometry", f"{geometry[0]}x{geometry[1]}", "-b", "0", "-fa",
             "DejaVu Sans Mono:antialias=false", "-fs", str(font_size), "-l", "-lf",
             os.path.join(work, "log"), "-e", "sh", script],
            env=self.env, cwd=os.getcwd(), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.window = wait_for("the xterm window", self.find_window)

    def find_window(self):
        result = subprocess.run(["xdotool", "search", "--pid", str(self.xterm.pid)],
                                env=self.env, capture_output=True, text=True)
        windows = result.stdout.split()
        return windows[-1] if windows else None

    def key(self, name):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                       check=True)
        subprocess.run(["xdotool", "key", name], env=self.env, check=True)

    def screenshot(self):
        """The window's pixels as (width, height, bytes of r, g, b)."""
        geometry = subprocess.run(["xdotool", "getwindowgeometry", self.window], env=self.env,
                                  capture_output=True, text=True).stdout
        size = geometry.split("Geometry:")[1].split()[0]
        width, height = (int(v) for v in size.split("x"))
        path = os.path.join(self.work, "shot.rgb")
        subprocess.run(["import", "-window", self.window, "-depth", "8", "rgb:" + path],
                       env=self.env, check=True, capture_output=True)
        with open(path, "rb") as f:
            data = f.read()
        if len(data) != width * height * 3:
            return None
        return width, height, data


    def close(self):
        self.xterm.kill()
        self.server.kill()
        self.xterm.wait()
        self.server.wait()


def cell_colours(shot):
    """The colours of each cell's top and bottom half, sampled at their middles:
    {(column, half-row): (r, g, b)}."""
    width, height, data = shot
    cell_width, cell_height = width // COLUMNS, height // ROWS
    colours = {}
    for row in range(ROWS):
        for column in range(COLUMNS):
            for half in (0, 1):
                x = column * cell_width + cell_width // 2
                y = row * cell_height + (cell_height * (1 + 2 * half)) // 4
                i = (y * width + x) * 3
                colours[(column, 2 * row + half)] = tuple(data[i:i + 3])
    return colours


def picture_area(colours, width, height):
    return {place: colour for place, colour in colours.items()
            if place[0] < width and place[1] < height}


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


def fit_picture():
    half_rows = 2 * (ROWS - 2)
    width = min(COLUMNS, half_rows * 4 // 3)
    height = min(half_rows, (width * 3 + 2) // 4)
    return width, height - height % 2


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
    term = Xterm(work, {"TERM": "xterm-256color", "LANDSCAPE_COLOURS": "palette"}, program)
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
    size = fit_picture()
    failures = []
    for shown, png, name in ((first, None, "first"), (second, None, "recoloured")):
        pngs = render(work, renderer, command)
        png = pngs[0] if name == "first" else pngs[1]
        _, _, indices, palette = read_indexed_png(png)
        wrong = 0
        cells = picture_area(shown, *size)
        for (x, y), colour in cells.items():
            if colour != palette[majority(indices, x, y, size)]:
                wrong += 1
        print(f"{name}: {len(cells)} half-cells, {wrong} not the DAC colour of their index")
        if wrong > 0:
            failures.append(f"{wrong} half-cells of the {name} picture are not their colour")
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
    distinct, mean = measure(picture_area(shown, *fit_picture()), png)
    print(f"TERM=xterm-256color, no COLORTERM: {distinct} distinct colours, mean CIE76 "
          f"{mean:.1f} from the picture's colours")
    failures = []
    if distinct < 40:
        failures.append(f"only {distinct} distinct colours")
    if mean > 4:
        failures.append(f"a mean CIE76 difference of {mean:.1f}")
    return failures


def last_sixel(written):
    """The last sixel sequence in `written`, DCS to ST; None until its ST is there."""
    at = written.rfind(b"\x1bP")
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


class ShownImage:
    """A wait for the window to show, whole, the last image the program sent since `since`
    in the log (found by last_image, decoded by decode), at `scale` times the screen's size;
    says what it saw last."""

    def __init__(self, term, since, scale, formats, largest_offset=3, after_beep=False):
        self.term, self.since, self.scale = term, since, scale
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
        picture = self.decoded[image]
        size = f"{picture[0]} x {picture[1]}"
        if (picture[0], picture[1]) != (640 * self.scale, 480 * self.scale):
            self.seen = f"the last image sent is {size}, not {self.scale}x"
            return None
        shot = self.term.screenshot()
        if shot is None:
            self.seen = "no screenshot"
            return None
        match = picture_match(shot, picture, 1, self.largest_offset, search_step=29, step=7)
        self.seen = (f"a {shot[0]} x {shot[1]} window showing {match:.1%} of the {size} image "
                     "sent")
        return shot if match >= 0.95 else None


def wait_for_image(what, term, since, scale, formats=(last_sixel, decoded_sixel), **options):
    """The screenshot once the window shows the last image sent since `since` whole."""
    shown = ShownImage(term, since, scale, formats, **options)
    return wait_for(what, shown, seen=lambda: shown.seen)


def png_picture(png):
    """The pixels of a PNG file as (width, height, an (r, g, b) a pixel, row after row)."""
    width, height, indices, palette = read_indexed_png(png)
    return width, height, [palette[i] for i in indices]


def picture_match(shot, picture, scale=1, largest_offset=3, search_step=7, step=1):
    """The share of the picture's pixels (width, height, colours), each `scale` x `scale`
    screen pixels, that the screenshot shows at its top left, each component within 2 of 255
    (sixel colours come in steps of 1 %): at the best offset up to `largest_offset` pixels
    on every `search_step`-th screen pixel, then counted on every `step`-th."""
    width, height, data = shot
    picture_width, picture_height, colours = picture
    if width < picture_width * scale or height < picture_height * scale:
        return 0.0

    def share(dx, dy, step):
        same = total = 0
        for y in range(0, picture_height * scale, step):
            row = (y + dy) * width
            for x in range(0, picture_width * scale, step):
                i = (row + x + dx) * 3
                shown = data[i:i + 3]
                wanted = colours[y // scale * picture_width + x // scale]
                total += 1
                same += wanted is not None and all(abs(a - b) <= 2 for a, b in zip(shown, wanted))
        return same / total

    offsets = [(dx, dy) for dx in range(largest_offset + 1) for dy in range(largest_offset + 1)
               if width >= picture_width * scale + dx and height >= picture_height * scale + dy]
    dx, dy = max(offsets, key=lambda offset: share(*offset, search_step))
    return share(dx, dy, step)


def image_match(shot, png, scale=1, largest_offset=3):
    """picture_match of the PNG file's picture, counted on every pixel."""
    return picture_match(shot, png_picture(png), scale, largest_offset)


def scaled_picture_failures(shots, png, largest_offset=3):
    """Prints how much of the PNG each screenshot (name, scale, shot, note) shows at its
    scale; the failures of those that show less than 95 %."""
    failures = []
    for name, scale, shot, note in shots:
        match = image_match(shot, png, scale, largest_offset)
        print(f"{name} ({shot[0]} x {shot[1]}): {match:.1%} of the pixels are the PNG's at "
              f"{scale}x{note}")
        if match < 0.95:
            failures.append(f"the {name} picture shows {match:.1%} of the PNG's pixels at "
                            f"{scale}x")
    return failures


def check_sixel(work, program, renderer):
    term = Xterm(work, {"TERM": "xterm-256color"}, program, arguments=("-ti", "vt340"),
                 geometry=(100, 40), font_size=10)
    try:
        wait_for("the title", lambda: term.log_size() > 0)
        before = term.log_size()
        term.key("x")
        first = wait_for_image("the first picture", term, before, 1, after_beep=True)
        before_recolour = term.log_size()
        term.key("c")
        second = wait_for_image("the recoloured picture", term, before_recolour, 1)
        written = term.log_since(before_recolour)
        term.key("Escape")
        command = end_line(work)
        after = term.screenshot()
    finally:
        term.close()
    failures = []
    pngs = render(work, renderer, command)
    for shot, png, name in ((first, pngs[0], "first"), (second, pngs[1], "recoloured"),
                            (after, pngs[1], "after Esc")):
        match = image_match(shot, png)
        print(f"{name}: {match:.1%} of the 640 x 480 pixels are the PNG's")
        if match < 0.95:
            failures.append(f"the {name} picture shows {match:.1%} of the PNG's pixels")
    print(f"recolour: {len(written)} bytes written")
    if b"\x1bP" not in written:
        failures.append("the recolour sent no sixel image")
    return failures


def check_resize(work, program, renderer):
    # xterm's largest sixel image is 1000 x 1000 unless told otherwise.
    term = Xterm(work, {"TERM": "xterm-256color"}, program,
                 arguments=("-ti", "vt340", "-xrm", "XTerm*maxGraphicSize: 1600x1200"),
                 geometry=(100, 40), font_size=10)
    shots = []
    try:
        wait_for("the title", lambda: term.log_size() > 0)
        before = term.log_size()
        term.key("x")
        shots.append(("first", 1, wait_for_image("the first picture", term, before, 1,
                                                 after_beep=True), ""))
        for name, scale, size in (("grown", 2, (1400, 1150)), ("shrunk", 1, (900, 700))):
            before = term.log_size()
            subprocess.run(["xdotool", "windowsize", term.window, str(size[0]), str(size[1])],
                           env=term.env, check=True)
            shots.append((name, scale, wait_for_image(f"the {name} window's picture", term,
                                                      before, scale), ""))
        term.key("Escape")
        command = end_line(work)
        shots.append(("after Esc", 1, term.screenshot(), ""))
    finally:
        term.close()
    return scaled_picture_failures(shots, render(work, renderer, command)[0])


# The picture of the colour figures: a dark sky from purple to red over dark hills, the kind
# of picture that the 256 and 16 colours lost.
PICTURE_ARGUMENTS = "--seed 1 --title-draws 1 --keys x"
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


def half_cells(shot, width, height):
    """The average colour, in linear light, of each half cell of the picture's `width` x
    `height` half-block pixels at the top left of the screenshot: [row][column]."""
    shot_width, shot_height, data = shot
    cell_width, cell_height = shot_width // COLUMNS, shot_height // ROWS
    halves = []
    for y in range(height):
        top = y // 2 * cell_height + (y % 2) * (cell_height // 2)
        bottom = y // 2 * cell_height + (cell_height // 2 if y % 2 == 0 else cell_height)
        row = []
        for x in range(width):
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
    width, height = fit_picture()
    shown, wanted = (blurred(half_cells(s, width, height)) for s in (shot, reference))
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
              "resize": check_resize, "colours": check_colours}
    run_in_scratch(["xterm", "Xvfb", "xdotool", "import"], checks[scenario],
                   os.path.abspath(program), os.path.abspath(renderer))


if __name__ == "__main__":
    main()
