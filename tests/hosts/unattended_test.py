#!/usr/bin/env python3
"""Unattended use under a virtual X display (Xvfb, no window manager): the screensaver on
the root window and in a window made here, full screen, and Alt+Enter. What is shown is
compared, on a grid of samples, with landscape-render's picture of the same seed and keys
scaled to where it must be (output pixels that lie wholly inside one screen pixel; those on
a border are blended by sharp scaling), and the bars around it must be black.

  unattended_test.py <scenario> <landscape> <landscape-render>

Scenarios: root, root-recolour, no-black-between, window-id, input-only, fullscreen-fit,
fullscreen-integer, alt-enter. Exits 77
(skipped) when Xvfb, xdotool or ImageMagick is missing. LANDSCAPE_TEST_SHOTS=<folder> keeps
the screenshots there.
"""
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from scenario_checks import (DEADLINE_S, SKIPPED, Failure, check, expect_end, missing_tools,
                             wait_for_end)
from virtual_display import display_environment, start_xvfb, wait_for_window

SCREEN_W, SCREEN_H = 640, 480
DISPLAY_SIZE = (1920, 1200)
SEED = "31"
SAMPLE_STEP = 7  # every 7th output pixel across and down


def rgb_of(path):
    """The image at `path` as (width, height, bytes of RGB triples)."""
    width, height = map(int, subprocess.run(["identify", "-format", "%w %h", path],
                                            capture_output=True, text=True,
                                            check=True).stdout.split())
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True).stdout
    return width, height, data


def render_references(render, folder, keys):
    """landscape-render's pictures for the seed and keys, one a key, as Reference objects."""
    pattern = os.path.join(folder, f"reference-{SEED}-{keys}-%d.png")
    subprocess.run([render, "--seed", SEED, "--keys", keys, "--out", pattern], check=True,
                   capture_output=True)
    return [Reference(pattern % number) for number in range(1, len(keys) + 1)]


class Reference:
    """A picture of landscape-render, as RGB."""

    def __init__(self, path):
        width, height, self.data = rgb_of(path)
        check((width, height) == (SCREEN_W, SCREEN_H), "landscape-render's picture is not 640 x 480")

    def at(self, x, y):
        i = 3 * (y * SCREEN_W + x)
        return tuple(self.data[i:i + 3])


def inside_one(output, start, length, size):
    """Whether output position `output` of a scaled axis (from `start`, `length` long,
    showing `size` screen pixels) lies wholly inside one screen pixel; one on a border is
    blended by sharp scaling."""
    begin = (output - start) * size
    end = begin + size
    return begin // length == (end - 1) // length


def mismatch(shot, reference, fit):
    """Where the shot (width, height, data) differs from the reference scaled into `fit`
    (x, y, width, height) with black around it; None when it does not. Output pixels on a
    border between two screen pixels are left out."""
    width, height, data = shot
    fx, fy, fw, fh = fit
    for y in range(0, height, SAMPLE_STEP):
        for x in range(0, width, SAMPLE_STEP):
            i = 3 * (y * width + x)
            got = tuple(data[i:i + 3])
            inside = fx <= x < fx + fw and fy <= y < fy + fh
            if inside and not (inside_one(x, fx, fw, SCREEN_W) and inside_one(y, fy, fh, SCREEN_H)):
                continue
            want = (reference.at((x - fx) * SCREEN_W // fw, (y - fy) * SCREEN_H // fh)
                    if inside else (0, 0, 0))
            if got != want:
                return f"({x}, {y}) is {got}, not {want}"
    return None


def blended_columns(shot, reference, fit):
    """How many sampled output pixels on a border between two different screen pixels
    across show neither of them: the blend of sharp scaling."""
    width, height, data = shot
    fx, fy, fw, fh = fit
    count = 0
    for y in range(fy, fy + fh, SAMPLE_STEP):
        if not inside_one(y, fy, fh, SCREEN_H):
            continue
        row = (y - fy) * SCREEN_H // fh
        for x in range(fx, fx + fw):
            if inside_one(x, fx, fw, SCREEN_W):
                continue
            column = (x - fx) * SCREEN_W // fw
            left, right = reference.at(column, row), reference.at(column + 1, row)
            i = 3 * (y * width + x)
            if left != right and tuple(data[i:i + 3]) not in (left, right):
                count += 1
    return count


class Session:
    def __init__(self, landscape, render, shots):
        self.server, self.name = start_xvfb(f"{DISPLAY_SIZE[0]}x{DISPLAY_SIZE[1]}")
        check(self.name, "Xvfb did not start")
        self.landscape = landscape
        self.render = render
        self.shots = shots
        self.env = display_environment(self.name, LANDSCAPE_DISPLAY="window")
        self.env.pop("SDL_AUDIODRIVER", None)
        self.env.pop("XSCREENSAVER_WINDOW", None)
        self.shot_count = 0
        self.scenario = ""

    def close(self):
        self.server.terminate()
        self.server.wait()

    def start(self, *arguments):
        return subprocess.Popen([self.landscape, "--seed", SEED, *arguments], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def shot(self, window="root"):
        self.shot_count += 1
        path = os.path.join(self.shots, f"{self.scenario}-{self.shot_count}.png")
        subprocess.run(["import", "-window", window, path], env=self.env, check=True,
                       capture_output=True)
        return rgb_of(path)

    def reference(self, keys):
        """landscape-render's last picture for the keys."""
        return render_references(self.render, self.shots, keys)[-1]

    def wait_for_picture(self, reference, fit, process, window="root"):
        """Waits until the window shows the reference in `fit` and returns the shot; fails
        with the last difference when it never does."""
        return self.wait_for_one_of([reference], fit, process, window)[1]

    def wait_for_one_of(self, references, fit, process, window="root"):
        """Waits until the window shows one of the references in `fit`; returns its index
        and the shot, or fails with the last difference when none shows."""
        deadline = time.monotonic() + DEADLINE_S
        difference = "nothing shown"
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise Failure(f"landscape ended with {process.returncode}: " +
                              process.stderr.read()[-2000:])
            shot = self.shot(window)
            for index, reference in enumerate(references):
                difference = mismatch(shot, reference, fit)
                if difference is None:
                    return index, shot
            time.sleep(0.2)
        raise Failure("the expected picture never showed: " + difference)

    def key(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "30", *names], env=self.env, check=True)

    def wait_for_window(self, process):
        return wait_for_window(self.env, process)


FULL_FIT = (160, 0, 1600, 1200)
FULL_INTEGER = (320, 120, 1280, 960)


def scenario_root(session):
    """The slideshow on the root window: no title, a picture within seconds, then a later
    one without a key, each one that landscape-render makes with a key per step (a loaded
    machine may take a screenshot after a step or two more); SIGTERM ends it with 143."""
    steps = render_references(session.render, session.shots, "n" * 60)
    process = session.start("--root", "--every", "1")
    first, _ = session.wait_for_one_of(steps, FULL_FIT, process)
    session.wait_for_one_of(steps[first + 1:], FULL_FIT, process)
    process.send_signal(signal.SIGTERM)
    expect_end(process, 143, "SIGTERM")


def scenario_root_recolour(session):
    """--root --recolour: the screensaver keeps its first landscape and gives it new colours
    at each step, each picture the one landscape-render makes with a c per step."""
    steps = render_references(session.render, session.shots, "x" + "c" * 60)
    process = session.start("--root", "--recolour", "--every", "1")
    first, _ = session.wait_for_one_of(steps, FULL_FIT, process)
    session.wait_for_one_of(steps[first + 1:], FULL_FIT, process)
    process.send_signal(signal.SIGTERM)
    expect_end(process, 143, "SIGTERM")


class RootColumn:
    """One column of the root window read straight from the X server, fast enough to sample
    a slideshow's every change."""

    def __init__(self, display_name, x, height):
        self.x_lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x_lib.XOpenDisplay.restype = ctypes.c_void_p
        self.x_lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x_lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x_lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x_lib.XGetImage.restype = ctypes.c_void_p
        self.x_lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                         ctypes.c_ulong, ctypes.c_int]
        self.x_lib.XGetPixel.restype = ctypes.c_ulong
        self.x_lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x_lib.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x_lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x_lib.XOpenDisplay(display_name.encode())
        check(self.display, "cannot open the display")
        self.root = self.x_lib.XDefaultRootWindow(self.display)
        self.column = x
        self.height = height

    def pixels(self):
        z_pixmap, all_planes = 2, 0xFFFFFFFF
        image = self.x_lib.XGetImage(self.display, self.root, self.column, 0, 1, self.height,
                                     all_planes, z_pixmap)
        check(image, "XGetImage failed")
        try:
            return tuple(self.x_lib.XGetPixel(image, 0, y) & 0xFFFFFF
                         for y in range(0, self.height, 4))
        finally:
            self.x_lib.XDestroyImage(image)

    def close(self):
        self.x_lib.XCloseDisplay(self.display)


def scenario_no_black_between(session):
    """With the one-dash options every hack takes, each new landscape replaces the last one
    directly: a column of the root window sampled as fast as the server answers is never
    black from the first picture on, over several changes."""
    steps = render_references(session.render, session.shots, "n" * 60)
    column = FULL_FIT[0] + FULL_FIT[2] // 2
    check(all(any(step.at(SCREEN_W // 2, y) != (0, 0, 0) for y in range(SCREEN_H))
              for step in steps), "a picture of the seed has a black middle column")
    process = session.start("-root", "-every", "0.5")
    session.wait_for_one_of(steps, FULL_FIT, process)
    sampler = RootColumn(session.name, column, DISPLAY_SIZE[1])
    try:
        seen, black = set(), 0
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline or len(seen) < 3:
            check(time.monotonic() < deadline + DEADLINE_S, "the pictures stopped changing")
            pixels = sampler.pixels()
            seen.add(pixels)
            black += not any(pixels)
    finally:
        sampler.close()
    check(black == 0, f"{black} black samples between {len(seen)} pictures")
    process.send_signal(signal.SIGTERM)
    expect_end(process, 143, "SIGTERM")


class XWindow:
    """A window of our own through Xlib, as a screensaver makes one."""

    def __init__(self, display_name, width, height, input_only=False):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                               ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        self.x.XCreateWindow.restype = ctypes.c_ulong
        self.x.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                         ctypes.c_uint, ctypes.c_int, ctypes.c_uint,
                                         ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        for name in ("XMapWindow", "XDestroyWindow"):
            getattr(self.x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display_name.encode())
        check(self.display, "cannot open the display for a window of our own")
        root = self.x.XDefaultRootWindow(self.display)
        if input_only:
            # Class InputOnly (2), depth and visual copied from the parent, no attributes.
            self.id = self.x.XCreateWindow(self.display, root, 50, 40, width, height, 0, 0, 2,
                                           None, 0, None)
        else:
            # A white background, so that what landscape leaves undrawn shows.
            self.id = self.x.XCreateSimpleWindow(self.display, root, 50, 40, width, height, 0,
                                                 0, 0xFFFFFF)
        self.x.XMapWindow(self.display, self.id)
        self.x.XSync(self.display, 0)

    def destroy(self):
        self.x.XDestroyWindow(self.display, self.id)
        self.x.XSync(self.display, 0)

    def close(self):
        self.x.XCloseDisplay(self.display)


def scenario_window_id(session):
    """A window made here is filled at 4:3 with black bars (here 900 x 600: bars left and
    right); destroying it ends the program with exit code 0."""
    window = XWindow(session.name, 900, 600)
    try:
        process = session.start("--window-id", hex(window.id), "--keys", "x")
        session.wait_for_picture(session.reference("x"), (50, 0, 800, 600), process,
                                 window=str(window.id))
        window.destroy()
        expect_end(process, 0, "destroying the window")
    finally:
        window.close()


def scenario_input_only(session):
    """An InputOnly window cannot be drawn into: one line naming it, exit code 1."""
    window = XWindow(session.name, 300, 200, input_only=True)
    try:
        process = session.start("--window-id", hex(window.id))
        code = wait_for_end(process)
        errors = process.stderr.read()
        want = (f"landscape: cannot draw the screensaver: window {hex(window.id)} is InputOnly, "
                "it cannot be drawn into\n")
        check(code == 1 and errors == want, f"exit code {code} and standard error {errors!r}")
    finally:
        window.close()


def full_screen_shot(session, *scale):
    process = session.start("--fullscreen", *scale, "--keys", "x")
    fit = FULL_INTEGER if scale == ("--scale", "integer") else FULL_FIT
    reference = session.reference("x")
    shot = session.wait_for_picture(reference, fit, process)
    process.terminate()
    expect_end(process, 143, "SIGTERM")
    return shot, reference, fit


def scenario_fullscreen_fit(session):
    """With --scale fit and without --scale, full screen fills the screen's height, scaled
    sharply: pixels on the borders of screen pixels are blended."""
    for scale in (("--scale", "fit"), ()):
        shot, reference, fit = full_screen_shot(session, *scale)
        check(blended_columns(shot, reference, fit) > 0,
              f"full screen {' '.join(scale)} is not scaled sharply")


def scenario_fullscreen_integer(session):
    """--scale integer: twice the size, centred, every pixel 2 x 2."""
    full_screen_shot(session, "--scale", "integer")


def scenario_alt_enter(session):
    """With no window manager, Alt+Enter gives a picture that fills the screen's height, and
    a second Alt+Enter the window as it was."""
    process = session.start("--keys", "x")
    session.wait_for_window(process)
    window_fit = (320, 120, 1280, 960)  # the window, centred at twice the screen's size
    session.wait_for_picture(session.reference("x"), window_fit, process)
    session.key("alt+Return")
    session.wait_for_picture(session.reference("x"), FULL_FIT, process)
    session.key("alt+Return")
    session.wait_for_picture(session.reference("x"), window_fit, process)
    session.key("Escape")
    expect_end(process, 0, "Esc")


SCENARIOS = {
    "root": scenario_root,
    "root-recolour": scenario_root_recolour,
    "no-black-between": scenario_no_black_between,
    "window-id": scenario_window_id,
    "input-only": scenario_input_only,
    "fullscreen-fit": scenario_fullscreen_fit,
    "fullscreen-integer": scenario_fullscreen_integer,
    "alt-enter": scenario_alt_enter,
}


def main():
    scenario, landscape, render = sys.argv[1:4]
    missing = missing_tools(["Xvfb", "xdotool", "import", "convert", "identify"])
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIPPED
    kept = os.environ.get("LANDSCAPE_TEST_SHOTS")
    shots = kept or tempfile.mkdtemp()
    session = Session(os.path.abspath(landscape), os.path.abspath(render), shots)
    session.scenario = scenario
    try:
        SCENARIOS[scenario](session)
    except Failure as failure:
        print(f"{scenario}: {failure}")
        return 1
    finally:
        session.close()
        if not kept:
            shutil.rmtree(shots, ignore_errors=True)
    print(f"{scenario}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
