"""The start-up cost of the terminal questions: the time from starting landscape on a
pseudo-terminal to its title, on a terminal that answers at once (one round trip) and on one
that answers nothing (the 0.3 s deadline), and with LANDSCAPE_COLOURS set (no questions).
Prints the median of 9 starts each.

Usage: probe_startup.py <landscape>, from the folder of the driver file.
"""
import os
import pty
import select
import statistics
import subprocess
import sys
import time

TITLE = b"RANDOM LANDSCAPE GENERATOR"
DA1_REPLY = b"\x1b[?65;1;9c"


def start_to_title(landscape, answer, environment):
    controller, terminal = pty.openpty()
    env = dict(os.environ, LANDSCAPE_DISPLAY="terminal", TERM="xterm-256color", **environment)
    env.pop("COLORTERM", None)
    env.pop("TMUX", None)
    began = time.monotonic()
    program = subprocess.Popen([landscape], stdin=terminal, stdout=terminal, stderr=terminal,
                               env=env, start_new_session=True)
    os.close(terminal)
    seen = b""
    try:
        while TITLE not in seen:
            ready, _, _ = select.select([controller], [], [], 10)
            if not ready:
                raise RuntimeError("no title within 10 s")
            chunk = os.read(controller, 65536)
            if answer and b"\x1b[c" in chunk:
                os.write(controller, DA1_REPLY)
            seen += chunk
        return time.monotonic() - began
    finally:
        program.kill()
        program.wait()
        os.close(controller)


def main():
    landscape = sys.argv[1]
    cases = [("answers (DA1 at once)", True, {}), ("answers nothing", False, {}),
             ("LANDSCAPE_COLOURS=palette, no questions", False, {"LANDSCAPE_COLOURS": "palette"})]
    for name, answer, environment in cases:
        times = [start_to_title(landscape, answer, environment) for _ in range(9)]
        print(f"{name}: start to title {statistics.median(times) * 1000:.0f} ms (median of 9)")


if __name__ == "__main__":
    main()
