#!/usr/bin/env python3
"""Drives the window host under a virtual X display (Xvfb): types keys with xdotool, takes
screenshots with ImageMagick's import and checks what the window shows and how the program
ends.

  window_test.py <scenario> <landscape> <window_probe> <close_window>

Scenarios: landscape, screenshot, named, close, destroyed, signals, no-window, probe,
failed-save, minimum-size, pointer, resize, laptop, history, recolour. Exits 77 (skipped) when Xvfb, xdotool, xprop or ImageMagick is missing. LANDSCAPE_TEST_SHOTS=<folder> keeps the screenshots there.
"""
import collections
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from indexed_png import png_texts
from scenario_checks import DEADLINE_S, SKIPPED, Failure, check, expect_end, missing_tools
from scenario_checks import wait_for, wait_for_end
from virtual_display import display_environment, start_xvfb, wait_for_window

SCREEN_W, SCREEN_H = 640, 480
SCALE = 2  # the virtual desktop has room for twice the screen's size
WINDOW_W, WINDOW_H = SCREEN_W * SCALE, SCREEN_H * SCALE
STRIP_ROWS = 9  # the progress strip at the top of the picture
TEXT_LINES = 400  # the text screen's lines, stretched to the 480 rows of the 4:3 area
GREY = (170, 170, 170)
# The landscape runs start from this seed. The title still draws one value each time it looks
# for a key, so the pictures depend on when the key comes: the checks below hold for every
# picture.
SEED = "2026"


Programs = collections.namedtuple("Programs", "landscape probe close_window")


class Display:
    """A virtual X display of its own, on a free display number."""

    def __init__(self, size="1600x1200"):
        self.server, self.name = start_xvfb(size)
        check(self.name, "Xvfb did not start")
        self.env = display_environment(self.name, LANDSCAPE_DISPLAY="window",
                                       LANDSCAPE_SEED=SEED)
        # No sound device here: the tone must be silent, not a failure.
        self.env.pop("SDL_AUDIODRIVER", None)

    def close(self):
        self.server.terminate()
        self.server.wait()

    def run(self, *command, check_result=True):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True)
        if check_result and result.returncode != 0:
            raise Failure(f"{' '.join(command)} failed: {result.stderr.strip()}")
        return result.stdout

    def windows_named(self, name):
        """The windows whose title is `name`, alone or before " - " and what it names."""
        tree = self.run("xwininfo", "-root", "-tree")
        return [line for line in tree.splitlines()
                if f'"{name}"' in line or f'"{name} - ' in line]


class Program:
    """A program on the display with its window."""

    def __init__(self, display, command, shots):
        self.display = display
        self.shots = shots
        self.process = subprocess.Popen(command, env=display.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.window = wait_for_window(display.env, self.process)

    def size(self):
        info = self.display.run("xwininfo", "-id", self.window)
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        return int(fields["Width"]), int(fields["Height"])

    def name(self):
        return self.display.run("xdotool", "getwindowname", self.window).strip()

    def key(self, *names):
        self.display.run("xdotool", "key", "--delay", "30", *names)

    def shot(self, name):
        path = os.path.join(self.shots, name + ".png")
        self.display.run("import", "-window", self.window, path)
        return Picture(path)

    def check_end(self, what, expected=0):
        expect_end(self.process, expected, what)

    def wait_for_end(self, seconds=DEADLINE_S):
        return wait_for_end(self.process, seconds)


class Picture:
    """A screenshot of the window as rows of RGB triples."""

    def __init__(self, path):
        self.path = path
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        self.width, self.height = map(int, subprocess.run(
            ["identify", "-format", "%w %h", path], capture_output=True, text=True,
            check=True).stdout.split())
        self.data = raw

    @classmethod
    def of_pixels(cls, path, width, height, data):
        """A screenshot taken as (width, height, bytes of r, g, b), saved at `path`."""
        picture = cls.__new__(cls)
        picture.path, picture.width, picture.height, picture.data = path, width, height, data
        return picture

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def screen_pixels(self):
        """The 640 x 480 screen pixels, one sample per scaled pixel."""
        return [self.at(x * SCALE, y * SCALE) for y in range(SCREEN_H) for x in range(SCREEN_W)]

    def colours(self, top=0):
        pixels = self.screen_pixels()
        return set(pixels[top * SCREEN_W:])


def check_title(picture):
    check((picture.width, picture.height) == (WINDOW_W, WINDOW_H),
          f"the title is {picture.width} x {picture.height}, not {WINDOW_W} x {WINDOW_H}")
    check(picture.colours() <= {(0, 0, 0), GREY}, "the title screen is not grey on black")
    pixels = picture.screen_pixels()

    def text_row(row):
        """The screen rows that show the upper 14 lines of a text row's cells."""
        lines = [y for y in range(SCREEN_H) if (y * TEXT_LINES // SCREEN_H) // 16 == row - 1
                 and (y * TEXT_LINES // SCREEN_H) % 16 < 14]
        return [pixels[y * SCREEN_W:(y + 1) * SCREEN_W] for y in lines]

    def lit_columns(row):
        return {x for line in text_row(row) for x, p in enumerate(line) if p == GREY}

    for row, length in ((10, 26), (12, 74), (25, 23)):
        lit = lit_columns(row)
        check(lit, f"no text on row {row}")
        first_cell = (80 - length) // 2 - 1
        check(min(lit) // 8 == first_cell and max(lit) // 8 == first_cell + length - 1,
              f"the text of row {row} is not centred: columns {min(lit)}-{max(lit)}")
    for row in (1, 5, 11, 20):
        check(not lit_columns(row), f"text on row {row}, which the title leaves blank")


def shown_picture(picture):
    """Whether the window shows a finished picture: the title is gone, the strip is black and
    something below it is not. While a picture is drawn its colours are black, and from the
    sky's first band on the progress bar lights the strip; the sky is never black once the
    colours are there."""
    colours = picture.colours()
    if GREY in colours and colours <= {(0, 0, 0), GREY}:
        return False
    pixels = picture.screen_pixels()
    if any(p != (0, 0, 0) for p in pixels[:STRIP_ROWS * SCREEN_W]):
        return False
    return any(p != (0, 0, 0) for p in pixels[STRIP_ROWS * SCREEN_W:])


def picture_finished(program, name, previous=None):
    """The finished picture, once two screenshots in a row show the same one (and it is not
    `previous`, the picture shown before the key)."""
    last = [None]

    def finished():
        shot = program.shot(name)
        if not shown_picture(shot) or (previous is not None and shot.data == previous.data):
            last[0] = None
            return None
        if last[0] is not None and last[0].data == shot.data:
            return shot
        last[0] = shot
        return None
    return wait_for("the picture", finished)


def check_picture(picture):
    """What every picture shows, whatever its seed and colours: the black strip, at most the
    palette's 256 colours, and each screen pixel as a block of SCALE x SCALE window pixels."""
    strip = picture.screen_pixels()[:STRIP_ROWS * SCREEN_W]
    check(all(p == (0, 0, 0) for p in strip), "the strip at the top is not black")
    colours = picture.colours(top=STRIP_ROWS)
    check(len(colours) <= 256, f"{len(colours)} colours, more than the palette has")
    for y in range(0, SCREEN_H, 3):
        for x in range(0, SCREEN_W, 3):
            block = {picture.at(x * SCALE + dx, y * SCALE + dy)
                     for dx in range(SCALE) for dy in range(SCALE)}
            check(len(block) == 1, f"screen pixel ({x}, {y}) is not one colour in the window")


def check_same_shapes(before, after):
    """Recolouring keeps every region: a pixel's palette entry decides its colour in both
    pictures, so there are at most 256 different (before, after) pairs. Another picture, or
    this one moved by a pixel, gives many more."""
    pairs = set(zip(before.screen_pixels(), after.screen_pixels()))
    check(len(pairs) <= 256, f"regions changed their shape on recolouring ({len(pairs)} "
          "colour pairs for at most 256 palette entries)")
    check(before.data != after.data, "c changed no colour")


def scenario_landscape(display, programs, shots):
    program = Program(display, [programs.landscape], shots)
    check(program.size() == (WINDOW_W, WINDOW_H), f"the window is {program.size()}")
    title = wait_for("the title", lambda: (lambda p: p if GREY in p.colours() else None)(
        program.shot("title")))
    check_title(title)
    started = time.monotonic()
    program.key("x")
    first = picture_finished(program, "picture")
    print(f"key to finished picture, seen in the window: {time.monotonic() - started:.2f} s "
          f"(seed {SEED}, includes two screenshots)")
    check_picture(first)
    program.key("c")
    # New colours, the same regions; a recolour draws nothing, so the first change is it.
    recoloured = wait_for("new colours", lambda: (
        lambda p: p if shown_picture(p) and p.data != first.data else None)(
        program.shot("recoloured")))
    check_picture(recoloured)
    check_same_shapes(first, recoloured)
    program.key("F2")  # 0 and 60: two new pictures, the second is shown
    second = picture_finished(program, "next", previous=recoloured)
    check_picture(second)
    program.key("Escape")
    program.check_end("Esc")
    check(not display.windows_named("landscape"), "the window stayed open after Esc")
    check_end_line(program, 4)


def scenario_close(display, programs, shots):
    for moment in ("title", "drawing"):
        program = Program(display, [programs.landscape], shots)
        if moment == "drawing":
            program.key("x", "y", "z")
        display.run(programs.close_window, program.window)
        code = program.wait_for_end()
        check(code == 0, f"closing the window at the {moment} gave exit code {code}")
        check(not display.windows_named("landscape"), "the window stayed open")


def destroy_window(display, window):
    """Destroys a window from another client, as a session's cleanup may."""
    x_lib = ctypes.CDLL(ctypes.util.find_library("X11"))
    x_lib.XOpenDisplay.restype = ctypes.c_void_p
    x_lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x_lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x_lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x_lib.XOpenDisplay(display.name.encode())
    check(connection, "cannot open the display")
    x_lib.XDestroyWindow(connection, int(window, 0))
    x_lib.XCloseDisplay(connection)


def scenario_destroyed(display, programs, shots):
    """A window destroyed by another client ends the program as a closed one does: exit
    code 0 and the end line, at the title and at a picture."""
    for moment in ("title", "picture"):
        program = Program(display, [programs.landscape], shots)
        if moment == "picture":
            program.key("x")
            wait_for("the picture", lambda: len(program.shot("destroyed").colours()) > 2)
        destroy_window(display, program.window)
        code = program.wait_for_end()
        check(code == 0, f"destroying the window at the {moment} gave exit code {code}")
        if moment == "picture":
            check_end_line(program, 1)


def scenario_laptop(display, programs, shots):
    """On a 1366 x 768 screen the window opens as large as fits at 4:3, not at 640 x 480."""
    program = Program(display, [programs.landscape], shots)
    width, height = program.size()
    check(width >= 900 and width * 3 == height * 4 and height <= 768,
          f"the window is {width} x {height}")
    program.key("x")
    wait_for("the picture", lambda: len(program.shot("laptop").colours()) > 2)
    program.key("Escape")
    program.check_end("Esc")


def scenario_signals(display, programs, shots):
    for sent, expected, moment in ((signal.SIGINT, 130, "title"),
                                   (signal.SIGTERM, 143, "picture")):
        program = Program(display, [programs.landscape], shots)
        if moment == "picture":
            program.key("x")
            picture_finished(program, "signalled")
        program.process.send_signal(sent)
        code = program.wait_for_end()
        check(code == expected, f"{sent.name} gave exit code {code}, not {expected}")


def display_without_server():
    """A display name that no server has: the tests run in parallel, so the number of a
    server just closed may already belong to another test's."""
    for number in range(5000, 6000):
        if not (os.path.exists(f"/tmp/.X{number}-lock")
                or os.path.exists(f"/tmp/.X11-unix/X{number}")):
            return f":{number}"
    raise Failure("no free display number")


def scenario_no_window(display, programs, shots):
    del shots
    # A display announced, but no server behind it.
    env = dict(display.env, DISPLAY=display_without_server())
    result = subprocess.run([programs.landscape], env=env,
                            capture_output=True, text=True, timeout=DEADLINE_S)
    check(result.returncode == 1, f"exit code {result.returncode} without a window")
    lines = result.stderr.splitlines()
    check(len(lines) == 1 and lines[0].startswith("landscape: "),
          f"not a one-line error: {result.stderr!r}")


def scenario_probe(display, programs, shots):
    program = Program(display, [programs.probe], shots)
    # The probe's two sets of DAC colours as the window shows them, widened to 8 bits:
    # (63, 0, 0), (0, 63, 0), (0, 0, 63), (32, 32, 32), (1, 40, 63), then
    # (0, 0, 63), (63, 63, 0), (1, 1, 1), (63, 0, 63), (20, 10, 5).
    first = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (130, 130, 130), (4, 162, 255)]
    second = [(0, 0, 255), (255, 255, 0), (4, 4, 4), (255, 0, 255), (81, 40, 20)]

    def ellipse_distance(x, y):
        return ((x - 320) / 100) ** 2 + ((y - 240) / 60) ** 2

    def region(x, y):  # the palette entry the probe draws at a screen pixel, less 1
        return 4 if ellipse_distance(x, y) < 1 else x // 160

    # Points on a grid, none on the ellipse's outline, whose pixels the rasterizer decides.
    probe_points = [(x, y) for x in range(0, 640, 37) for y in range(0, 480, 29)
                    if abs(ellipse_distance(x, y) - 1) > 0.15]
    for name, colours, keys in (("probe", first, ()), ("probe-c", second, ("c",)),
                                ("probe-cc", first, ("c",))):
        if keys:
            program.key(*keys)
        top_left = colours[0]
        picture = wait_for("the probe's colours", lambda: (
            lambda p: p if p.at(0, 0) == top_left else None)(program.shot(name)))
        for x, y in probe_points:
            expected = colours[region(x, y)]
            for dx in range(SCALE):
                for dy in range(SCALE):
                    got = picture.at(x * SCALE + dx, y * SCALE + dy)
                    check(got == expected, f"{name}: pixel ({x}, {y}) is {got}, not {expected}")
    # Every key arrives as the codes the PC BIOS gives; modifiers alone give nothing and
    # Alt+Enter is no key.
    typed = [("a", [97]), ("shift+c", [67]), ("F1", [0, 59]), ("F12", [0, 134]),
             ("Home", [0, 71]), ("Delete", [0, 83]), ("Return", [13]), ("BackSpace", [8]),
             ("Tab", [9]), ("ctrl+a", [1]), ("ctrl+z", [26]), ("alt+q", [0, 16]),
             ("shift", []), ("ctrl", []), ("alt", []), ("alt+Return", []), ("shift+2", [64]),
             ("Escape", [27])]
    for keys, _ in typed:
        program.key(keys)
    code = program.wait_for_end()
    expected = ["99", "99"] + [str(c) for _, codes in typed for c in codes]
    got = program.process.stdout.read().split()
    check(got == expected, f"key codes {got}, expected {expected}")
    check(code == 0, f"the probe ended with {code}")


def check_end_line(program, pictures, command=None):
    """Standard error holds only the end line: the picture on the screen when the program
    ended, and (when given) the command that makes it again."""
    errors = program.process.stderr.read()
    lines = errors.splitlines()
    start = f"landscape: picture {pictures} is made again by: landscape-render --seed "
    check(len(lines) == 1 and lines[0].startswith(start), f"not the end line: {errors!r}")
    if command is not None:
        check(lines[0] == f"landscape: picture {pictures} is made again by: {command}",
              f"the end line names another command: {lines[0]!r}")


def scenario_screenshot(display, programs, shots):
    """PrintScreen saves the picture into the pictures folder that user-dirs.dirs names, as
    the PNG that landscape-render makes from the seed, title draws and keys in its chunks;
    on the title it saves nothing."""
    work = tempfile.mkdtemp(prefix="landscape-screenshot-")
    try:
        home, config = os.path.join(work, "home"), os.path.join(work, "config")
        pictures = os.path.join(home, "Bilder")
        os.makedirs(pictures)
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
            dirs.write('# written by xdg-user-dirs-update\nXDG_PICTURES_DIR="$HOME/Bilder"\n')
        display.env.update(HOME=home, XDG_CONFIG_HOME=config)
        program = Program(display, [programs.landscape], shots)
        name = lambda: display.run("xdotool", "getwindowname", program.window).strip()
        wait_for("the title", lambda: GREY in program.shot("title").colours())
        program.key("Print")
        wait_for("the note on the title", lambda: "nothing saved" in name())
        check(os.listdir(pictures) == [], "PrintScreen on the title saved a file")
        program.key("x")
        first = picture_finished(program, "picture")
        program.key("c")
        wait_for("the recolour", lambda: program.shot("recoloured").data != first.data)
        program.key("Print")
        saved = wait_for("the screenshot", lambda: saved_files(pictures))
        check(len(saved) == 1, f"files saved: {saved}")
        path = os.path.join(pictures, saved[0])
        wait_for("the note naming the file", lambda: path in name())
        texts = png_texts(path)
        check(texts.get("Picture") == "2", f"the recolour is picture 2, not {texts}")
        again = os.path.join(work, "again-%d.png")
        render = os.path.join(os.path.dirname(programs.landscape), "landscape-render")
        subprocess.run([render, "--seed", texts["Seed"], "--title-draws", texts["Title draws"],
                        "--keys", texts["Keys"], "--out", again], check=True,
                       capture_output=True)
        with open(path, "rb") as shot, open(again % 2, "rb") as rendered:
            check(shot.read() == rendered.read(),
                  f"{path} differs from what landscape-render makes of {texts}")
        from_file = os.path.join(work, "from.png")
        subprocess.run([render, "--from", path, "--out", from_file], check=True,
                       capture_output=True)
        with open(path, "rb") as shot, open(from_file, "rb") as rendered:
            check(shot.read() == rendered.read(), f"landscape-render --from {path} differs")
        program.key("Escape")
        program.check_end("Esc")
        check_end_line(program, 2)
    finally:
        shutil.rmtree(work)


def saved_files(pictures):
    """The PNG files in the pictures folder; each is written under a temporary name first."""
    return [name for name in os.listdir(pictures) if name.endswith(".png")]


def pictures_folder(display, work):
    """A pictures folder of its own for the program, named by user-dirs.dirs."""
    home, config = os.path.join(work, "home"), os.path.join(work, "config")
    pictures = os.path.join(home, "Pictures")
    os.makedirs(pictures)
    os.makedirs(config)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_PICTURES_DIR="$HOME/Pictures"\n')
    display.env.update(HOME=home, XDG_CONFIG_HOME=config)
    return pictures


def notice_shown(shot):
    """Whether the full-screen notice is over the window's top left corner: grey text on
    black, in the bar above the picture."""
    corner = {shot.at(x, y) for y in range(48) for x in range(160)}
    return GREY in corner and corner <= {GREY, (0, 0, 0)}


def scenario_named(display, programs, shots):
    """landscape started at a picture by the options that name it (--seed winning over
    LANDSCAPE_SEED): the title names that picture, and Ctrl+S saves it as landscape-render
    writes it, byte for byte, in full screen too, where a notice tells of it for a moment
    and stays out of the file. Esc ends with the end line. A window manager (openbox) draws
    the title bar and makes full screen, as on a desktop."""
    work = tempfile.mkdtemp(prefix="landscape-named-")
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=display.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in display.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check_result=False))
        pictures = pictures_folder(display, work)
        arguments = ["--seed", "1234", "--title-draws", "41", "--keys", "xccc"]
        render = os.path.join(os.path.dirname(programs.landscape), "landscape-render")
        again = os.path.join(work, "again-%d.png")
        subprocess.run([render, *arguments, "--out", again], check=True, capture_output=True)
        with open(again % 4, "rb") as rendered:
            expected = rendered.read()
        program = Program(display, [programs.landscape, *arguments], shots)
        named = "landscape - seed 1234, title draws 41, picture 4"
        wait_for("the picture's name in the title", lambda: program.name() == named)
        picture_finished(program, "named")

        def saved_anew(before, what):
            program.key("ctrl+s")
            files = wait_for(what, lambda: sorted(set(saved_files(pictures)) - before))
            check(len(files) == 1, f"{what}: files saved {files}")
            path = os.path.join(pictures, files[0])
            with open(path, "rb") as saved:
                check(saved.read() == expected,
                      f"{what}: {path} differs from landscape-render's picture 4")
            return path

        path = saved_anew(set(), "the screenshot")
        wait_for("the note naming the file", lambda: program.name() == f"landscape - saved {path}")
        wait_for("the picture's name back in the title", lambda: program.name() == named)
        program.key("alt+Return")
        wait_for("full screen", lambda: program.size() == (1600, 1200))
        wait_for("the picture in full screen",
                 lambda: program.shot("full-screen").at(800, 600) != (0, 0, 0))
        path = saved_anew(set(saved_files(pictures)), "the screenshot in full screen")
        wait_for("the notice", lambda: notice_shown(program.shot("notice")))
        wait_for("the notice gone", lambda: not notice_shown(program.shot("notice-gone")))
        program.key("Escape")
        program.check_end("Esc")
        check_end_line(program, 4,
                       "landscape-render --seed 1234 --title-draws 41 --keys 'xccc<Esc>'")
    finally:
        manager.terminate()
        manager.wait()
        shutil.rmtree(work)


def scenario_failed_save(display, programs, shots):
    """A screenshot that cannot be written is named in the window title and on standard
    error, and the program goes on. The pictures folder is /proc, where no one, not even
    root, can make a file."""
    work = tempfile.mkdtemp(prefix="landscape-failed-save-")
    try:
        config = os.path.join(work, "config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_PICTURES_DIR="/proc"\n')
        display.env.update(HOME=work, XDG_CONFIG_HOME=config)
        program = Program(display, [programs.landscape], shots)
        name = lambda: display.run("xdotool", "getwindowname", program.window).strip()
        program.key("x")
        first = picture_finished(program, "picture")
        program.key("Print")
        wait_for("the failure in the title", lambda: "cannot save the picture" in name())
        program.key("c")  # the program goes on: the recolour comes
        wait_for("the recolour", lambda: program.shot("recoloured").data != first.data)
        program.key("Escape")
        program.check_end("Esc")
        errors = program.process.stderr.read()
        check("landscape: cannot save the picture: " in errors and "/proc/" in errors,
              f"standard error does not name the failed file: {errors!r}")
    finally:
        shutil.rmtree(work)


def scenario_minimum_size(display, programs, shots):
    """The window asks for at least the screen's size. Xvfb has no window manager to hold a
    window to that, so after a resize below it the program must simply go on."""
    program = Program(display, [programs.landscape], shots)
    # The window is mapped before the host is ready; the hint comes once the host is.
    wanted = f"program specified minimum size: {SCREEN_W} by {SCREEN_H}"
    wait_for(f"a minimum size of {SCREEN_W} x {SCREEN_H} in the window's hints",
             lambda: wanted in display.run("xprop", "-id", program.window, "WM_NORMAL_HINTS"))
    display.run("xdotool", "windowsize", program.window, "300", "200")
    wait_for("the smaller window", lambda: program.size() != (WINDOW_W, WINDOW_H))
    program.key("x")
    wait_for("a picture in the small window",
             lambda: len(program.shot("small").colours()) > 2)
    program.key("Escape")
    program.check_end("Esc")


def fit_picture(width, height):
    """Where the window shows the screen: a whole multiple of it from twice its size on,
    below that the largest 4:3 rectangle; centred, black around it."""
    scale = min(width // SCREEN_W, height // SCREEN_H)
    fit_w, fit_h = SCREEN_W * scale, SCREEN_H * scale
    if scale < 2:
        fit_w = min(width, height * SCREEN_W // SCREEN_H)
        fit_h = fit_w * SCREEN_H // SCREEN_W
    return (width - fit_w) // 2, (height - fit_h) // 2, fit_w, fit_h


def shows_scaled(shot, screen, size):
    """Whether the shot is the window at `size` showing the screen pixels `screen` scaled
    nearest-neighbour into its rectangle, with black bars around it (every third pixel)."""
    if (shot.width, shot.height) != size:
        return False
    left, top, fit_w, fit_h = fit_picture(*size)
    for y in range(0, shot.height, 3):
        for x in range(0, shot.width, 3):
            inside = left <= x < left + fit_w and top <= y < top + fit_h
            expected = (screen[(y - top) * SCREEN_H // fit_h * SCREEN_W +
                               (x - left) * SCREEN_W // fit_w] if inside else (0, 0, 0))
            if shot.at(x, y) != expected:
                return False
    return True


def scenario_resize(display, programs, shots):
    """After a resize the window shows the same picture at its new size: scaled by a
    fraction, with bars at the sides, and back at twice the size."""
    program = Program(display, [programs.landscape], shots)
    program.key("x")
    screen = picture_finished(program, "picture").screen_pixels()
    for size in ((1000, 750), (1400, 960), (WINDOW_W, WINDOW_H)):
        display.run("xdotool", "windowsize", program.window, str(size[0]), str(size[1]))
        wait_for(f"the picture at {size[0]} x {size[1]}",
                 lambda: shows_scaled(program.shot(f"resized-{size[0]}"), screen, size))
    program.key("Escape")
    program.check_end("Esc")


def scenario_history(display, programs, shots):
    """Alt+Left and Alt+Right step back and forward through the pictures as a browser goes
    through its pages: each shows the picture it steps to again, the title naming it; a key
    typed there drops the pictures ahead. Neither is a key of the program: on the title, on
    the first picture and on the newest they do nothing, and the end line holds no trace of
    them. Ctrl+S saves the picture stepped to, as landscape-render makes it."""
    work = tempfile.mkdtemp(prefix="landscape-history-")
    try:
        history_steps(display, programs, shots, work)
    finally:
        shutil.rmtree(work)


def history_steps(display, programs, shots, work):
    saved_pictures = pictures_folder(display, work)
    program = Program(display, [programs.landscape], shots)
    wait_for("the title", lambda: GREY in program.shot("title").colours())
    program.key("alt+Left", "alt+Right")
    check(GREY in program.shot("still-title").colours(), "a step left the title")
    program.key("x")
    named = lambda number: lambda: (lambda name: name if name.endswith(f", picture {number}")
                                    else None)(program.name())
    prefix = wait_for("the first picture's name", named(1))[:-len("1")]
    pictures = {1: picture_finished(program, "picture-1")}
    for number in (2, 3):
        program.key("n")
        pictures[number] = picture_finished(program, f"picture-{number}",
                                            previous=pictures[number - 1])
        check(program.name() == prefix + str(number), f"the title is {program.name()!r}")

    def shows(number, what):
        wait_for(f"{what}: picture {number} in the title", lambda: program.name() == prefix + str(number))
        wait_for(f"{what}: picture {number} on the screen",
                 lambda: program.shot(f"{what}-{number}").data == pictures[number].data)

    program.key("alt+Left")
    shows(2, "back")
    program.key("ctrl+s")
    saved = wait_for("the screenshot", lambda: os.listdir(saved_pictures))
    path = os.path.join(saved_pictures, saved[0])
    texts = png_texts(path)
    check(texts.get("Picture") == "2" and texts.get("Keys") == "xn",
          f"the picture stepped back to is saved as {texts}")
    again = os.path.join(work, "again-%d.png")
    render = os.path.join(os.path.dirname(programs.landscape), "landscape-render")
    subprocess.run([render, "--seed", texts["Seed"], "--title-draws", texts["Title draws"],
                    "--keys", texts["Keys"], "--out", again], check=True, capture_output=True)
    with open(path, "rb") as shot, open(again % 2, "rb") as rendered:
        check(shot.read() == rendered.read(), f"{path} is not landscape-render's picture 2")
    program.key("alt+Left")
    shows(1, "back")
    program.key("alt+Left")  # nothing before the first picture
    program.key("alt+Right")
    shows(2, "forward")
    program.key("c")  # a key there drops picture 3
    recoloured = picture_finished(program, "recoloured", previous=pictures[2])
    check(recoloured.data != pictures[3].data, "c showed the old picture 3")
    check_same_shapes(pictures[2], recoloured)
    check(program.name() == prefix + "3", f"the recolour is named {program.name()!r}")
    pictures[3] = recoloured
    program.key("alt+Right")  # the newest picture: nothing after it
    program.key("alt+Left")
    shows(2, "back-again")
    program.key("alt+Right")
    shows(3, "forward-again")
    program.key("Escape")
    program.check_end("Esc")
    errors = program.process.stderr.read()
    check(errors.startswith("landscape: picture 3 is made again by: landscape-render --seed ")
          and errors.rstrip().endswith(" --keys 'xnc<Esc>'") and errors.count("\n") == 1,
          f"not the end line of picture 3 after x n c: {errors!r}")


def scenario_recolour(display, programs, shots):
    """The colour-cycling slideshow: the landscape stays and gets new colours every half
    second, each step the key c in the record, so that Ctrl+S saves a picture whose chunks
    landscape-render makes again byte for byte, and the end line names x and the steps."""
    work = tempfile.mkdtemp(prefix="landscape-recolour-")
    try:
        pictures = pictures_folder(display, work)
        program = Program(display, [programs.landscape, "--every", "0.5", "--recolour"], shots)
        wait_for("the title", lambda: GREY in program.shot("title").colours())
        program.key("x")
        shown = [picture_finished(program, "picture")]
        for step in range(1, 3):
            shown.append(wait_for(f"step {step}", lambda: (
                lambda p: p if shown_picture(p) and p.data != shown[-1].data else None)(
                program.shot(f"step-{step}"))))
            check_same_shapes(shown[0], shown[-1])
        program.key("ctrl+s")
        saved = wait_for("the screenshot", lambda: os.listdir(pictures))
        path = os.path.join(pictures, saved[0])
        texts = png_texts(path)
        keys = texts.get("Keys", "")
        check(len(keys) >= 3 and keys == "x" + "c" * (len(keys) - 1)
              and texts.get("Picture") == str(len(keys)),
              f"the saved picture is not x and colour steps: {texts}")
        again = os.path.join(work, "again-%d.png")
        render = os.path.join(os.path.dirname(programs.landscape), "landscape-render")
        subprocess.run([render, "--seed", texts["Seed"], "--title-draws", texts["Title draws"],
                        "--keys", keys, "--out", again], check=True, capture_output=True)
        with open(path, "rb") as shot, open(again % len(keys), "rb") as rendered:
            check(shot.read() == rendered.read(),
                  f"{path} differs from what landscape-render makes of {texts}")
        program.key("Escape")
        program.check_end("Esc")
        errors = program.process.stderr.read()
        check(re.fullmatch(r"landscape: picture \d+ is made again by: landscape-render --seed "
                           r"\d+ --title-draws \d+ --keys 'x(c+)<Esc>'\n", errors),
              f"not the end line of x and colour steps: {errors!r}")
    finally:
        shutil.rmtree(work)


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def pointer_visible(display):
    """Whether the pointer's current image (XFixes) has any pixel that is not transparent."""
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.name.encode())
    check(connection, "cannot open the display for the pointer's image")
    try:
        image = xfixes.XFixesGetCursorImage(connection)
        check(image, "no pointer image")
        try:
            count = image.contents.width * image.contents.height
            return any((image.contents.pixels[i] >> 24) & 0xFF for i in range(count))
        finally:
            x11.XFree(image)
    finally:
        x11.XCloseDisplay(connection)


def scenario_pointer(display, programs, shots):
    """The pointer shows while it moves over the window, hides after a moment without
    movement, and stays hidden in full screen however it moves."""
    program = Program(display, [programs.landscape], shots)
    steps = iter(range(10**6))

    def move():  # a pointer movement inside the window, a pixel away from the last
        offset = next(steps) % 2
        display.run("xdotool", "mousemove", "--window", program.window,
                    str(100 + offset), str(100 + offset))

    # Each try moves first: on a slow machine the moment may pass before the image is read.
    wait_for("the pointer shown while moving", lambda: (move(), pointer_visible(display))[1])
    wait_for("the pointer hidden without movement", lambda: not pointer_visible(display))
    wait_for("the pointer shown again", lambda: (move(), pointer_visible(display))[1])
    program.key("alt+Return")
    wait_for("the pointer hidden in full screen",
             lambda: (move(), not pointer_visible(display))[1])
    for _ in range(5):
        move()
        check(not pointer_visible(display), "the pointer showed in full screen")
    program.key("alt+Return")
    wait_for("the pointer shown after full screen", lambda: (move(), pointer_visible(display))[1])
    # On the title every key starts the pictures; a signal ends the program here.
    program.process.send_signal(signal.SIGTERM)
    code = program.wait_for_end()
    check(code == 143, f"SIGTERM ended the program with exit code {code}")


SCENARIOS = {"landscape": scenario_landscape, "screenshot": scenario_screenshot,
             "named": scenario_named, "close": scenario_close,
             "signals": scenario_signals, "no-window": scenario_no_window,
             "probe": scenario_probe, "failed-save": scenario_failed_save,
             "minimum-size": scenario_minimum_size, "pointer": scenario_pointer,
             "resize": scenario_resize, "destroyed": scenario_destroyed,
             "laptop": scenario_laptop, "history": scenario_history,
             "recolour": scenario_recolour}
# The screen of a scenario's display, where it is not the desktop of 1600 x 1200.
DISPLAY_SIZES = {"laptop": "1366x768"}


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in SCENARIOS:
        print(__doc__)
        return 2
    tools = ["Xvfb", "xdotool", "xwininfo", "xprop", "import", "convert", "identify"]
    if sys.argv[1] == "named":
        tools.append("openbox")
    missing = missing_tools(tools)
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/setup installs them)")
        return SKIPPED
    keep = os.environ.get("LANDSCAPE_TEST_SHOTS")
    shots = keep or tempfile.mkdtemp(prefix="landscape-window-")
    if keep:
        os.makedirs(keep, exist_ok=True)
    display = Display(DISPLAY_SIZES.get(sys.argv[1], "1600x1200"))
    try:
        programs = Programs(*(os.path.abspath(path) for path in sys.argv[2:]))
        SCENARIOS[sys.argv[1]](display, programs, shots)
    except Failure as failure:
        print("FAILED: " + str(failure))
        print("screenshots: " + shots)
        return 1
    finally:
        display.close()
    if keep:
        print("screenshots: " + shots)
    else:
        shutil.rmtree(shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())
