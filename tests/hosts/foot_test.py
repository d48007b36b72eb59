#!/usr/bin/env python3
"""Runs landscape in a real foot on Wayland, in a sway session of its own (sway's headless
back end, wayland_session.py), types keys with wtype and compares grim screenshots of the
sixel picture with landscape-render's PNG of the command the program prints on its way out:
pixel for pixel (to within the 1 % steps of sixel colours) at the scale the program sent,
again after c, and still there after Esc; the terminal's modes (stty -g) are the same after
the program as before it, and its last bytes show the cursor again. The program runs under
script(1), whose copy of its output holds the images sent: a screenshot is taken once the
window shows the last of them whole.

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
from xterm_test import (SEED, decoded_sixel, end_line, image_match, last_sixel,  # noqa: E402
                        render, wait_for_image)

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
        inner = (f"stty -g > '{self.work}/before'; '{program}' 2> '{self.work}/err'; "
                 f"echo \\$? > '{self.work}/code.tmp'; stty -g > '{self.work}/after'; "
                 f"mv '{self.work}/code.tmp' '{self.work}/code'")
        with open(script, "w") as f:
            f.write(f"""unset COLORTERM LANDSCAPE_COLOURS LANDSCAPE_TERMINAL TMUX
export LANDSCAPE_DISPLAY=terminal LANDSCAPE_SEED={SEED}
script -q -f -c "{inner}" '{self.work}/log'
sleep 600
""")
        self.process = session.popen(["foot", "--config", config, "sh", script],
                                     env=session.env(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.view = wait_for_view(session, self.process)

    def key(self, *arguments):
        self.session.type(*arguments)

    def screenshot(self):
        """The window's pixels as (width, height, bytes of r, g, b)."""
        view = self.session.view_of(self.process)
        return self.session.shot(view["rect"]) if view else None


    def close(self):
        self.process.kill()
        self.process.wait()


def sent_scale(term, since):
    """The scale of the picture's sixel image, once one is whole in the output after the
    beep."""
    def scale():
        written = term.log_since(since)
        image = last_sixel(written) if b"\a" in written else None
        return decoded_sixel(image, term.work)[0] // 640 if image else None
    return wait_for("a sixel picture after the beep", scale)


def check_foot(work, program, renderer):
    session = Session({"landscape": program},
                      shared=[os.path.join(os.path.dirname(program), "SVGA256.BGI")])
    term = None
    try:
        term = Foot(session, session.programs["landscape"])
        wait_for("the title", lambda: b"\x1b[2J" in term.log_since(0))
        before = term.log_size()
        term.key("x")
        scale = sent_scale(term, before)
        first = wait_for_image("the first picture", term, before, scale, after_beep=True)
        before_recolour = term.log_size()
        term.key("c")
        second = wait_for_image("the recoloured picture", term, before_recolour, scale)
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
        for name, shot in (("foot-first", first), ("foot-recoloured", second),
                           ("foot-after-esc", after)):
            with open(os.path.join(keep, name + ".ppm"), "wb") as f:
                f.write(b"P6 %d %d 255\n" % shot[:2] + shot[2])
    failures = []
    print(f"foot window {first[0]} x {first[1]}, the picture sent at {scale}x")
    for shot, png, name in ((first, pngs[0], "first"), (second, pngs[1], "recoloured"),
                            (after, pngs[1], "after Esc")):
        match = image_match(shot, png, scale)
        print(f"{name}: {match:.1%} of the pixels are the PNG's at {scale}x")
        if match < 0.95:
            failures.append(f"the {name} picture shows {match:.1%} of the PNG's pixels")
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
