"""What a step back costs: the time from Alt+Left (xterm's ESC [ 1 ; 3 D) on picture N to the
beep of picture N - 1, which the new run makes again silently up to its last key and then
draws. On a pseudo-terminal of 80 x 25 in 24-bit colour; the median of 5 runs for each N.

Usage: step_latency.py <landscape>, from the folder of the driver file.
"""
import os
import pty
import select
import statistics
import subprocess
import sys
import time

BELL = b"\a"
ALT_LEFT = b"\x1b[1;3D"
PICTURES = (2, 10, 50, 200)
RUNS = 5


def read_until_bell(controller):
    while True:
        ready, _, _ = select.select([controller], [], [], 30)
        if not ready:
            raise RuntimeError("no beep within 30 s")
        if BELL in os.read(controller, 65536):
            return


def step_back_seconds(landscape, pictures):
    controller, terminal = pty.openpty()
    env = dict(os.environ, LANDSCAPE_DISPLAY="terminal", TERM="xterm-256color",
               LANDSCAPE_COLOURS="24bit", LANDSCAPE_TERMINAL="cells")
    keys = "x" + "n" * (pictures - 1)
    program = subprocess.Popen([landscape, "--seed", "1", "--keys", keys], stdin=terminal,
                               stdout=terminal, stderr=subprocess.DEVNULL, env=env,
                               start_new_session=True)
    os.close(terminal)
    try:
        read_until_bell(controller)
        began = time.monotonic()
        os.write(controller, ALT_LEFT)
        read_until_bell(controller)
        return time.monotonic() - began
    finally:
        program.kill()
        program.wait()
        os.close(controller)


def main():
    landscape = os.path.abspath(sys.argv[1])
    for pictures in PICTURES:
        times = [step_back_seconds(landscape, pictures) for _ in range(RUNS)]
        print(f"Alt+Left on picture {pictures}: picture {pictures - 1} beeps after "
              f"{statistics.median(times) * 1000:.0f} ms (median of {RUNS})")


if __name__ == "__main__":
    main()
