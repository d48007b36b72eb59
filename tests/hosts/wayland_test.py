#!/usr/bin/env python3
"""Drives the window host on Wayland, natively, in a sway session of its own (sway's
headless back end, wayland_session.py): types keys with wtype, reads the window's title,
place and full screen from sway's tree, takes screenshots with grim and checks what the
window shows and how the program ends.

  wayland_test.py <scenario> <landscape> <landscape-render>

Scenarios:
  window          with only WAYLAND_DISPLAY set: the title, a picture, the recolour, Ctrl+S
                  saving what landscape-render makes of the file's text chunks, the title in
                  sway's tree naming the picture, Alt+Enter to full screen, Esc (exit 0)
  keyboard-gone   the program opened on a seat whose last used keyboard has gone while
                  another stays (the focus and modifiers come before any keymap), and while
                  a virtual keyboard holds a key: it runs, draws and ends with Esc
  both-displays   with DISPLAY (an Xvfb) and WAYLAND_DISPLAY set: the window opens on Wayland
Exits 77 (skipped) when sway, swaymsg, grim or wtype is missing or no user can run sway.
LANDSCAPE_TEST_SHOTS=<folder> keeps the screenshots there (PPM files).
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from indexed_png import png_texts  # noqa: E402
from scenario_checks import SKIPPED, Failure, check, expect_end, wait_for  # noqa: E402
from scenario_checks import missing_tools  # noqa: E402
from virtual_display import start_xvfb  # noqa: E402
from wayland_session import OUTPUT_H, OUTPUT_W, Session, how_it_ended  # noqa: E402
from wayland_session import wait_for_view  # noqa: E402
from wayland_session import why_not_usable  # noqa: E402
from window_test import (GREY, SCALE, SCREEN_H, SCREEN_W, WINDOW_H, WINDOW_W,  # noqa: E402
                         Picture, check_end_line, check_picture, check_same_shapes,
                         check_title, picture_finished, saved_files, shown_picture)

SEED = "2026"


class Program:
    """landscape in the session, with its window in sway's tree."""

    def __init__(self, session, shots, arguments=(), **settings):
        self.session, self.shots = session, shots
        env = session.env(LANDSCAPE_DISPLAY="window", LANDSCAPE_SEED=SEED, **settings)
        # The libraries under SDL keep memory to the end (see display_environment).
        options = os.environ.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=0"
        self.process = session.popen([session.programs["landscape"], *arguments], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.view = wait_for_view(session, self.process)

    def current_view(self):
        view = self.session.view_of(self.process)
        if view is None and self.process.poll() is not None:
            raise Failure(f"the program ended ({how_it_ended(self.process)})")
        check(view, "the window is gone from sway's tree")
        return view

    def name(self):
        return self.current_view()["name"]

    def key(self, *arguments):
        self.session.type(*arguments)

    def shot(self, name):
        width, height, data = wait_for("a screenshot", lambda: self.session.shot(
            self.current_view()["rect"]))
        path = os.path.join(self.shots, name + ".ppm")
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (width, height) + data)
        return Picture.of_pixels(path, width, height, data)

    def check_end(self, what, expected=0):
        expect_end(self.process, expected, what)
        check(self.session.view_of(self.process) is None, f"the window stayed after {what}")


def title_shown(program, name="title"):
    shot = program.shot(name)
    return shot if GREY in shot.colours() else None


def pictures_folder(session):
    """~/Pictures of the session's user, where Ctrl+S saves."""
    pictures = os.path.join(session.home, "Pictures")
    os.mkdir(pictures)
    if session.user:
        os.chown(pictures, *session.user)
    return pictures


def same_picture_in_full_screen(windowed, full):
    """Whether the full-screen shot shows the windowed picture's screen pixels filling the
    output (4:3, so without bars), each 2.5 output pixels wide: the output pixel at the
    middle of each screen pixel is that pixel's colour."""
    if (full.width, full.height) != (OUTPUT_W, OUTPUT_H):
        return False
    across, down = OUTPUT_W / SCREEN_W, OUTPUT_H / SCREEN_H
    return all(full.at(int((x + 0.5) * across), int((y + 0.5) * down)) ==
               windowed.at(SCALE * x, SCALE * y)
               for y in range(0, SCREEN_H, 3) for x in range(0, SCREEN_W, 3))


def scenario_window(session, programs, shots):
    pictures = pictures_folder(session)
    program = Program(session, shots)
    check(program.view.get("shell") == "xdg_shell",
          f"the window is not a native Wayland one: {program.view.get('shell')}")
    check(program.view["app_id"] == "landscape", f"app_id {program.view['app_id']!r}")
    size = (program.view["rect"]["width"], program.view["rect"]["height"])
    check(size == (WINDOW_W, WINDOW_H), f"the window is {size}")
    check(program.name() == "landscape", f"the title is {program.name()!r}")
    check_title(wait_for("the title", lambda: title_shown(program)))
    program.key("x")
    first = picture_finished(program, "picture")
    check_picture(first)
    program.key("c")
    recoloured = wait_for("new colours", lambda: (
        lambda p: p if shown_picture(p) and p.data != first.data else None)(
        program.shot("recoloured")))
    check_picture(recoloured)
    check_same_shapes(first, recoloured)

    program.key("-M", "ctrl", "s", "-m", "ctrl")
    saved = wait_for("the screenshot", lambda: saved_files(pictures))
    check(len(saved) == 1, f"files saved: {saved}")
    path = os.path.join(pictures, saved[0])
    wait_for("the note naming the file", lambda: program.name() == f"landscape - saved {path}")
    texts = png_texts(path)
    check(texts.get("Picture") == "2", f"the recolour is picture 2, not {texts}")
    again = os.path.join(session.work, "again-%d.png")
    subprocess.run([programs["landscape-render"], "--seed", texts["Seed"], "--title-draws",
                    texts["Title draws"], "--keys", texts["Keys"], "--out", again], check=True,
                   capture_output=True)
    with open(path, "rb") as shot, open(again % 2, "rb") as rendered:
        check(shot.read() == rendered.read(),
              f"{path} differs from what landscape-render makes of {texts}")
    named = (f"landscape - seed {texts['Seed']}, title draws {texts['Title draws']}, "
             "picture 2")
    wait_for("the picture's name in sway's tree", lambda: program.name() == named,
             seen=program.name)

    program.key("-M", "alt", "-k", "Return", "-m", "alt")
    wait_for("full screen", lambda: program.current_view().get("fullscreen_mode") == 1 and (
        program.current_view()["rect"]["width"], program.current_view()["rect"]["height"]) ==
        (OUTPUT_W, OUTPUT_H), seen=lambda: program.current_view()["rect"])
    wait_for("the picture in full screen", lambda: same_picture_in_full_screen(
        recoloured, program.shot("full-screen")))
    program.key("-k", "Escape")
    program.check_end("Esc")
    check_end_line(program, 2)


def scenario_keyboard_gone(session, programs, shots):
    del programs
    # A keyboard that comes and goes with no window to type into: sway then has no keyboard
    # in use, while the session's keyboard stays on the seat.
    session.type("x")
    program = Program(session, shots)
    wait_for("the title", lambda: title_shown(program))
    program.key("x")
    check_picture(picture_finished(program, "after-keyboard-gone"))
    program.key("-k", "Escape")
    program.check_end("Esc on a seat whose keyboard had gone")

    # A virtual keyboard that holds a key while the window opens: the key comes with the
    # window's focus, before the modifiers that name the layout.
    holder = session.popen(["wtype", "-P", "x", "-s", "3600000"], env=session.env())
    try:
        wait_for("the holding keyboard on the seat", lambda: session.keyboard_count() >= 2)
        program = Program(session, shots)
        wait_for("the window shown", lambda: len(program.shot("held").colours()) > 1)
    finally:
        holder.terminate()
        holder.wait()
    program.key("y")
    check_picture(picture_finished(program, "after-held-key"))
    program.key("-k", "Escape")
    program.check_end("Esc after a held key")


def scenario_both_displays(session, programs, shots):
    del programs
    server, name = start_xvfb()
    try:
        check(name, "Xvfb did not start")
        program = Program(session, shots, DISPLAY=name)
        check(program.view.get("shell") == "xdg_shell",
              f"with DISPLAY set too the window is {program.view.get('shell')}, not Wayland's")
        if not missing_tools(["xdotool"]):
            on_x = subprocess.run(["xdotool", "search", "--name", "^landscape"],
                                  env=dict(os.environ, DISPLAY=name), capture_output=True,
                                  text=True).stdout.split()
            check(not on_x, "a window opened on the X display too")
        program.key("x")
        picture_finished(program, "both-displays")
        program.key("-k", "Escape")
        program.check_end("Esc")
    finally:
        server.terminate()
        server.wait()


SCENARIOS = {"window": scenario_window, "keyboard-gone": scenario_keyboard_gone,
             "both-displays": scenario_both_displays}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in SCENARIOS:
        print(__doc__)
        return 2
    sys.stdout.reconfigure(line_buffering=True)
    tools = ["Xvfb"] if sys.argv[1] == "both-displays" else []
    reason = why_not_usable() or (
        "missing " + ", ".join(missing_tools(tools)) if missing_tools(tools) else None)
    if reason:
        print("skipped: " + reason)
        return SKIPPED
    landscape, render = (os.path.abspath(path) for path in sys.argv[2:])
    driver = os.path.join(os.path.dirname(landscape), "SVGA256.BGI")
    keep = os.environ.get("LANDSCAPE_TEST_SHOTS")
    shots = keep or tempfile.mkdtemp(prefix="landscape-wayland-shots-")
    os.makedirs(shots, exist_ok=True)
    try:
        session = Session({"landscape": landscape}, shared=[driver])
    except Failure as failure:
        print("skipped: no sway session here: " + str(failure))
        return SKIPPED
    try:
        SCENARIOS[sys.argv[1]](session, {"landscape-render": render}, shots)
    except Failure as failure:
        print("FAILED: " + str(failure))
        print("screenshots: " + shots)
        print("sway's log ends: " + session.sway_log()[-800:])
        return 1
    finally:
        session.close()
    if keep:
        print("screenshots: " + shots)
    else:
        shutil.rmtree(shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())
