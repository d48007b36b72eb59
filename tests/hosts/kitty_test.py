"""Runs landscape in a real kitty on Xvfb (software OpenGL), types keys through XTEST, and
compares screenshots of the kitty image with landscape-render's PNG of the command the
program prints on its way out: the picture filling the space above the two free rows at
4:3 in a window of 100 x 40 cells, each pixel the PNG's picture scaled into it; at least 900
pixels wide once the window grows to 1600 x 1000; still there after Esc. The program runs
under script(1), whose copy of its output holds the images sent: a screenshot is taken once
the window shows the last of them whole, at the size awaited.

Usage: kitty_test.py <landscape> <landscape-render>, from the folder of the driver file.
Prints the figures it measures; exit code 77 when kitty, Xvfb or a tool is missing.
"""
import base64
import os
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scenario_checks import SKIPPED, TerminalLog, run_in_scratch, wait_for  # noqa: E402
from virtual_display import start_xvfb  # noqa: E402
from indexed_png import png_chunks, read_rgb_png  # noqa: E402
from xterm_test import (SEED, end_line, image_failures, non_black_box,  # noqa: E402
                        png_picture, render, wait_for_image)

SCREEN = (1600, 1200)
KITTY_IMAGE = b"\x1b_Ga=T"
KITTY_COMMAND, KITTY_END = b"\x1b_G", b"\x1b\\"
# kitty centres its cells of 8 x 17 in the window: up to half a cell above and left of them.
KITTY_CELL = (8, 17)
KITTY_PADDING = 9


class Kitty(TerminalLog):
    def __init__(self, work, program):
        self.work = work
        self.server, self.display = start_xvfb("x".join(str(v) for v in SCREEN))
        if self.display is None:
            print("Xvfb did not start")
            sys.exit(SKIPPED)
        self.env = dict(os.environ, DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1")
        script = os.path.join(work, "run.sh")
        with open(script, "w") as f:
            f.write(f"""unset COLORTERM LANDSCAPE_COLOURS LANDSCAPE_TERMINAL TMUX
export LANDSCAPE_DISPLAY=terminal LANDSCAPE_SEED={SEED}
script -q -f -c "'{program}' 2> '{work}/err'" '{work}/log'
echo $? > '{work}/code.tmp'; mv '{work}/code.tmp' '{work}/code'
sleep 600
""")
        self.kitty = subprocess.Popen(
            ["kitty", "--config", "NONE", "-o", "font_size=10", "-o",
             "initial_window_width=100c", "-o", "initial_window_height=40c", "-o",
             "remember_window_size=no", "sh", script],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_for("the kitty window", self.find_window)
        self.cell = KITTY_CELL

    def find_window(self):
        result = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.kitty.pid)],
            env=self.env, capture_output=True, text=True)
        windows = result.stdout.split()
        return windows[0] if windows else None

    def key(self, name):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                       check=True)
        subprocess.run(["xdotool", "key", name], env=self.env, check=True)

    def resize(self, width, height):
        subprocess.run(["xdotool", "windowsize", self.window, str(width), str(height)],
                       env=self.env, check=True)

    def screenshot(self):
        """The window's pixels as (width, height, bytes of r, g, b). kitty draws with OpenGL,
        so the window is cut out of the whole screen, where it sits at the top left."""
        geometry = subprocess.run(["xdotool", "getwindowgeometry", self.window], env=self.env,
                                  capture_output=True, text=True).stdout
        size = geometry.split("Geometry:")[1].split()[0]
        width, height = (int(v) for v in size.split("x"))
        result = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                env=self.env, capture_output=True, timeout=60)
        if len(result.stdout) != SCREEN[0] * SCREEN[1] * 3:
            return None
        rows = (result.stdout[y * SCREEN[0] * 3:(y * SCREEN[0] + width) * 3]
                for y in range(min(height, SCREEN[1])))
        return width, height, b"".join(rows)


    def close(self):
        self.kitty.kill()
        self.server.kill()
        self.kitty.wait()
        self.server.wait()


def sent_image(written):
    """The format of the last kitty image in `written` (f=100: PNG, f=24: RGB) and its
    bytes, as a note on its screenshot."""
    keys, _, end = image_pieces(written)
    return f", sent as f={keys[b'f'].decode()} in {end - written.rfind(KITTY_IMAGE)} bytes,"


def image_pieces(written):
    """The keys and the data of the last image command in `written`, its pieces joined, and
    where its last piece ends; None until that piece (m=0, or no m) is there."""
    at = written.rfind(KITTY_IMAGE)
    if at < 0:
        return None
    keys, pieces = None, []
    while written.startswith(KITTY_COMMAND, at):
        end = written.find(KITTY_END, at)
        if end < 0:
            return None
        control, _, piece = written[at + len(KITTY_COMMAND):end].partition(b";")
        fields = dict(field.split(b"=", 1) for field in control.split(b","))
        keys = keys or fields
        pieces.append(piece)
        at = end + len(KITTY_END)
        if fields.get(b"m", b"0") == b"0":
            return keys, base64.b64decode(b"".join(pieces)), at
    return None


def last_kitty_image(written):
    """The last image command in `written`, all its pieces; None until the last is there."""
    pieces = image_pieces(written)
    return written[written.rfind(KITTY_IMAGE):pieces[2]] if pieces else None


def decoded_kitty_image(image, work):
    """The picture of an image command and its offsets into its first cell, as (width,
    height, an (r, g, b) a pixel, left, top): a PNG (f=100) of palette indices or of RGB
    pixels, or zlib-compressed RGB (f=24, o=z)."""
    keys, data, _ = image_pieces(image)
    left, top = int(keys.get(b"X", b"0")), int(keys.get(b"Y", b"0"))
    if keys[b"f"] == b"100":
        path = os.path.join(work, "sent.png")
        with open(path, "wb") as f:
            f.write(data)
        indexed = dict(png_chunks(path))[b"IHDR"][9] == 3
        return (*(png_picture(path) if indexed else read_rgb_png(path)), left, top)
    rgb = zlib.decompress(data)
    colours = list(zip(rgb[0::3], rgb[1::3], rgb[2::3]))
    return int(keys[b"s"]), int(keys[b"v"]), colours, left, top


def wait_for_kitty_image(what, term, since, accept=lambda width, height: True,
                         after_beep=False):
    """The image sent since `since` once the window shows it whole."""
    return wait_for_image(what, term, since, accept, (last_kitty_image, decoded_kitty_image),
                          largest_offset=KITTY_PADDING, after_beep=after_beep)


def check_kitty(work, program, renderer):
    term = Kitty(work, program)
    shots = []
    try:
        wait_for("the title", lambda: b"\x1b[2J" in term.log_since(0))
        before = term.log_size()
        term.key("x")
        image = wait_for_kitty_image("the first picture", term, before, after_beep=True)
        shots.append(("first" + sent_image(term.log_since(before)), image, image.shot))
        before = term.log_size()
        term.resize(1600, 1000)
        image = wait_for_kitty_image("the picture in the grown window", term, before,
                                     lambda width, height: width > 1000)
        shots.append(("grown" + sent_image(term.log_since(before)), image, image.shot))
        term.key("Escape")
        command = end_line(work)
        shots.append(("after Esc", image, term.screenshot()))
    finally:
        term.close()
    failures = image_failures(shots, render(work, renderer, command)[0])
    # kitty's own background is black too: the picture is what is not black.
    grown = shots[1][2]
    left, right, top, bottom = non_black_box(grown, (grown[0], grown[1] - 2 * KITTY_CELL[1]))
    print(f"grown: the picture spans columns {left} to {right} ({right - left + 1} pixels) "
          f"and rows {top} to {bottom} of the {grown[0]} x {grown[1]} window")
    if right - left + 1 < 900:
        failures.append(f"the grown picture is {right - left + 1} pixels wide, not 900")
    return failures


def main():
    program, renderer = sys.argv[1], sys.argv[2]
    run_in_scratch(["kitty", "Xvfb", "xdotool", "import", "script"], check_kitty,
                   os.path.abspath(program), os.path.abspath(renderer))


if __name__ == "__main__":
    main()
