#!/usr/bin/env python3
"""The colour-cycling slideshow on the terminal host, in a pseudo-terminal of 200 x 60 whose
palette the program loads (LANDSCAPE_COLOURS=palette): the landscape stays, and each step
writes only the palette entries that changed, one OSC 4 each and a cursor hide, under 4 KB;
the end line names the picture as the first key followed by one c per step.

  terminal_recolour_test.py <landscape>

Run from the folder of the driver file.
"""
import fcntl
import os
import re
import struct
import subprocess
import sys
import termios
import threading

from scenario_checks import Failure, check, expect_end, wait_for

COLUMNS, ROWS = 200, 60
SEED = "3"
# Esc comes once this many writes of entries alone followed the picture: its reveal and the
# last frames of its drawing may be such writes too, so the end line tells how many of them
# were steps.
WRITES = 5
MAX_STEP_BYTES = 4096
HALF_BLOCK = "\u2580".encode()
HIDE_CURSOR = b"\x1b[?25l"
# What the way out begins with: the terminal's own palette entries put back.
PALETTE_RESTORE = b"\x1b]104"
ENTRY = rb"\x1b\]4;\d{1,3};rgb:[0-9a-f]{2}/[0-9a-f]{2}/[0-9a-f]{2}\x1b\\"
ENTRIES_ALONE = re.compile(rb"(?:" + ENTRY + rb")+" + re.escape(HIDE_CURSOR))


class PtyRun:
    """landscape on a pseudo-terminal of its own; a thread keeps all it writes there."""

    def __init__(self, landscape, arguments, env):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([landscape, *arguments], stdin=slave, stdout=slave,
                                        stderr=subprocess.PIPE, env=env, text=True,
                                        start_new_session=True,
                                        preexec_fn=controlling_terminal)
        os.close(slave)
        self.output = bytearray()
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data

    def written(self):
        with self.lock:
            return bytes(self.output)

    def type(self, keys):
        os.write(self.master, keys)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(5)
        os.close(self.master)


def steps_written(output):
    """The writes after the picture's last half-block that end with a cursor hide."""
    after = output[output.rfind(HALF_BLOCK) + len(HALF_BLOCK):]
    writes = after.split(HIDE_CURSOR)
    return [write + HIDE_CURSOR for write in writes[:-1]]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    env = dict(os.environ, LANDSCAPE_DISPLAY="terminal", LANDSCAPE_COLOURS="palette",
               LANDSCAPE_TERMINAL="cells", TERM="xterm-256color")
    run = PtyRun(os.path.abspath(sys.argv[1]),
                 ["--seed", SEED, "--keys", "x", "--every", "0.5", "--recolour"], env)
    try:
        wait_for(f"{WRITES} writes of entries after the picture",
                 lambda: len(steps_written(run.written())) >= WRITES)
        # The way out repaints the picture in fixed colours before it puts the palette back,
        # so the steps are read from what came before the Esc.
        before_esc = run.written()
        run.type(b"\x1b")
        expect_end(run.process, 0, "Esc")
        output = run.written()
        check(PALETTE_RESTORE in output, "the palette entries were not put back")
        end_line = run.process.stderr.read().strip()
        found = re.fullmatch(r"landscape: picture (\d+) is made again by: landscape-render "
                             rf"--seed {SEED} --title-draws 1 --keys 'x(c+)<Esc>'", end_line)
        check(found, f"not the end line of x and colour steps: {end_line!r}")
        steps = int(found.group(1)) - 1
        check(steps == len(found.group(2)), f"{steps} steps in the end line: {end_line!r}")
        # The last writes before the Esc are the steps, one each; one more step may have come
        # between the copy and the Esc.
        writes = steps_written(before_esc)
        check(len(writes) >= steps - 1,
              f"{len(writes)} writes after the picture for {steps} steps")
        steps = min(steps, len(writes))
        for number, write in enumerate(writes, 1):
            check(ENTRIES_ALONE.fullmatch(write),
                  f"write {number} after the picture is more than palette entries: "
                  f"{write[:200]!r}")
        sizes = [len(write) for write in writes[-steps:]]
        print(f"bytes per step at {COLUMNS} x {ROWS}, seed {SEED}: {sizes}")
        check(max(sizes) < MAX_STEP_BYTES, f"a step wrote {max(sizes)} bytes")
    except Failure as failure:
        print("FAILED: " + str(failure))
        return 1
    finally:
        run.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
