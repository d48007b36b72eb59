#!/usr/bin/env python3
"""Runs landscape in a real foot on Wayland, in a sway session of its own (sway's headless
back end, wayland_session.py), types keys with wtype and compares grim screenshots of the
sixel picture with landscape-render's PNG of the command the program prints on its way out:
pixel for pixel (to within the 1 % steps of sixel colours) at the scale the program sent,
again after c, and still there after Esc; the terminal's modes (stty -g) are the same after
the program as before it, and its last bytes show the cursor again. The program runs under
script(1), whose copy of its output holds the images sent: a screenshot is taken once the
window shows the last of them whole. The first picture is named on the command line, so that
every run compares the same images (a typed x would take the title's wait, which varies, into
its seed); c and Esc are typed. The picture fills the space above the two free rows at
4:3, in its middle, with black around it.

Usage: foot_test.py <landscape> <landscape-render>. Prints the figures it measures; exit code
77 when foot, sway, grim, wtype or script is missing, or no user can run sway.
LANDSCAPE_TEST_SHOTS=<folder> keeps the screenshots there (PPM files).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scenario_checks import SKIPPED, TerminalLog, Failure, run_in_scratch, wait_for  # noqa: E402
from wayland_session import Session, wait_for_view, why_not_usable  # noqa: E402
from xterm_test import (SEED, end_line, image_failures, render, wait_for_image,  # noqa: E402
                        xterm_space)

SHOW_CURSOR = b"\x1b[?25h"
FOOT_CONFIG = """font=DejaVu Sans Mono:size=10
pad=0x0
"""


class Foot(TerminalLog):
    """foot in the session, running the program under script(1)."""

    def __init__(self, session, program):
        self.session = session
        self.work = session.folder("foot", 0o755)
        config = os.path.join(self.work, "foot.ini")
        with open(config, "w") as f:
            f.write(FOOT_CONFIG)
        script = os.path.join(self.work, "run.sh")
        # The program starts once the window has its tiled size, which the test reads then.
        inner = (f"while [ ! -e '{self.work}/go' ]; do sleep 0.05; done; "
                 f"stty -g > '{self.work}/before'; stty size > '{self.work}/size'; "
                 f"'{program}' --seed {SEED} --title-draws 1 --keys x 2> '{self.work}/err'; "
                 f"echo \\$? > '{self.work}/code.tmp'; stty -g > '{self.work}/after'; "
                 f"mv '{self.work}/code.tmp' '{self.work}/code'")
        with open(script, "w") as f:
            f.write(f"""unset COLORTERM LANDSCAPE_COLOURS LANDSCAPE_TERMINAL TMUX
export LANDSCAPE_DISPLAY=terminal
script -q -f -c "{inner}" '{self.work}/log'
sleep 600
""")
        self.process = session.popen(["foot", "--config", config, "sh", script],
                                     env=session.env(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.view = wait_for_view(session, self.process)
        open(os.path.join(self.work, "go"), "w").close()
        self.cell = wait_for("the terminal's cell size", self.cell_size)

    def cell_size(self):
        """The pixels of a cell: the window's size over the rows and columns stty reports
        (no padding, so what is left over is less than a cell)."""
        path = os.path.join(self.work, "size")
        view = self.session.view_of(self.process)
        if not view or not os.path.exists(path):
            return None
        with open(path) as f:
            numbers = f.read().split()
        if len(numbers) != 2:
            return None
        rows, columns = int(numbers[0]), int(numbers[1])
        return view["rect"]["width"] // columns, view["rect"]["height"] // rows

    def key(self, *arguments):
        self.session.type(*arguments)

    def screenshot(self):
        """The window's pixels as (width, height, bytes of r, g, b)."""
        view = self.session.view_of(self.process)
        return self.session.shot(view["rect"]) if view else None

    def close(self):
        self.process.kill()
        self.process.wait()


def check_foot(work, program, renderer):
    session = Session({"landscape": program},
                      shared=[os.path.join(os.path.dirname(program), "SVGA256.BGI")])
    term = None
    try:
        term = Foot(session, session.programs["landscape"])
        first = wait_for_image("the first picture", term, 0, after_beep=True)
        before_recolour = term.log_size()
        term.key("c")
        second = wait_for_image("the recoloured picture", term, before_recolour)
        written = term.log_since(before_recolour)
        term.key("-k", "Escape")
        command = end_line(term.work)
        after = term.screenshot()
        tail = term.log_since(before_recolour + len(written))
        with open(os.path.join(term.work, "code")) as f:
            code = f.read().strip()
        with open(os.path.join(term.work, "before")) as f, \
                open(os.path.join(term.work, "after")) as g:
            modes_before, modes_after = f.read(), g.read()
        pngs = render(work, renderer, command)
    finally:
        if term:
            term.close()
        session.close()
    keep = os.environ.get("LANDSCAPE_TEST_SHOTS")
    if keep:
        os.makedirs(keep, exist_ok=True)
        for name, shot in (("foot-first", first.shot), ("foot-recoloured", second.shot),
                           ("foot-after-esc", after)):
            with open(os.path.join(keep, name + ".ppm"), "wb") as f:
                f.write(b"P6 %d %d 255\n" % shot[:2] + shot[2])
    print(f"foot window {first.shot[0]} x {first.shot[1]}, cells of {term.cell[0]} x "
          f"{term.cell[1]} pixels")
    space = xterm_space(term)
    failures = image_failures([("first", first, first.shot)], pngs[0], space)
    failures += image_failures([("recoloured", second, second.shot),
                                ("after Esc", second, after)], pngs[1], space)
    if b"\x1bP" not in written:
        failures.append("the recolour sent no sixel image")
    if code != "0":
        failures.append(f"the program ended with exit code {code}")
    if modes_before != modes_after:
        failures.append("the terminal's modes are not restored:\n" + modes_before + "\n" +
                        modes_after)
    if SHOW_CURSOR not in tail:
        failures.append(f"the cursor is not shown again at the end: {tail[-200:]!r}")
    return failures


def main():
    reason = why_not_usable()
    if reason:
        print("skipped: " + reason)
        sys.exit(SKIPPED)
    program, renderer = sys.argv[1], sys.argv[2]
    try:
        run_in_scratch(["foot", "script"], check_foot, os.path.abspath(program),
                       os.path.abspath(renderer))
    except Failure as failure:
        print("FAIL: " + str(failure))
        sys.exit(1)


if __name__ == "__main__":
    main()
