#!/usr/bin/env python3
"""The terminal host on a pseudo-terminal whose answers no sound terminal gives: cells of
100000 or 2147483647 pixels, a window of 65535 x 65535 cells or of 65535 pixels, a string of
a megabyte, answers in their 8-bit forms. The answers are typed before the program starts
(the pseudo-terminal is raw, so they wait whole in its input), so they are there however
late the questions come. Each case must stay within its bounds of memory and image size,
take no answer for a key, and end at Esc with exit code 0 and the modes as before.

  terminal_answers_test.py <landscape>

Run from the folder of the driver file.
"""
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import threading
import time
import tty

from scenario_checks import DEADLINE_S, POLL_S, Failure, check

TITLE = b"RANDOM LANDSCAPE GENERATOR"
HALF_BLOCK = "\u2580".encode()
# The raster size of a sixel image: the start of what the host sends for one.
SIXEL_IMAGE = re.compile(rb'\x1bP0;1;0q"1;1;(\d+);(\d+)')
SIXEL_DA1 = b"\x1b[?62;4c"
# The image of every case: the picture filled at 4:3 into the bound of 4096 x 4096 pixels.
BOUNDED_IMAGE = (4096, 3072)
# A program that sized its image by these answers took gigabytes within seconds: it is
# stopped long before that. A sound run stays far below (figures in each case's line).
MEMORY_GUARD_KIB = 1024 * 1024
PEAK_LIMIT_KIB = 512 * 1024


def memory_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return 0


class AnsweredProgram:
    """landscape on a raw pseudo-terminal of `columns` x `rows` cells (and `pixels`, the
    kernel's window size in pixels), with `answers` typed before it starts by a writer
    thread (a long string waits for the program to read it). A reader thread keeps all it
    writes."""

    def __init__(self, landscape, answers, columns=80, rows=25, pixels=(0, 0), env=None):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, pixels[0], pixels[1]))
        tty.setraw(self.slave)
        self.modes_before = termios.tcgetattr(self.slave)
        self.output = bytearray()
        self.lock = threading.Lock()
        self.stopped = False
        self.writer = threading.Thread(target=os.write, args=(self.master, answers), daemon=True)
        self.writer.start()
        environment = dict(os.environ, LANDSCAPE_DISPLAY="terminal", TERM="xterm-256color",
                           COLORTERM="truecolor", **(env or {}))
        environment.pop("TMUX", None)
        self.process = subprocess.Popen([landscape], stdin=self.slave, stdout=self.slave,
                                        stderr=self.slave, env=environment,
                                        start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while not self.stopped:
            ready, _, _ = select.select([self.master], [], [], POLL_S)
            if not ready:
                continue
            try:
                data = os.read(self.master, 1 << 16)
            except OSError:
                return
            with self.lock:
                self.output += data

    def since(self, mark=0):
        with self.lock:
            return bytes(self.output[mark:])

    def mark(self):
        with self.lock:
            return len(self.output)

    def type(self, keys):
        os.write(self.master, keys)

    def unread_input(self):
        """The bytes typed that the program has not read yet."""
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.TIOCINQ, b"\0" * 4))[0]

    def wait_for(self, what, predicate):
        """Polls the predicate until it holds; fails at the deadline, when the program ends
        or when it grows past the memory guard."""
        deadline = time.monotonic() + DEADLINE_S
        while time.monotonic() < deadline:
            result = predicate()
            if result:
                return result
            if self.process.poll() is not None:
                raise Failure(f"ended with {self.process.returncode} waiting for {what}")
            resident = memory_kib(self.process.pid, "VmRSS")
            if resident > MEMORY_GUARD_KIB:
                raise Failure(f"grew to {resident // 1024} MiB waiting for {what}")
            time.sleep(POLL_S)
        raise Failure("timed out waiting for " + what)

    def wait_for_title(self):
        self.wait_for("the title", lambda: TITLE in self.since())

    def stays_on_title(self):
        """Once every byte typed is read, the title is still shown: a screen redrawn on
        SIGWINCH is the title again, not a picture."""
        self.wait_for("every typed byte read",
                      lambda: not self.writer.is_alive() and self.unread_input() == 0)
        mark = self.mark()
        os.kill(self.process.pid, signal.SIGWINCH)
        self.wait_for("the screen redrawn",
                      lambda: TITLE in self.since(mark) or HALF_BLOCK in self.since(mark))
        check(TITLE in self.since(mark) and HALF_BLOCK not in self.since(mark),
              "the title was left: answers were taken for keys")

    def image_after_key(self, key=b"x"):
        """Types a key on the title and waits for the whole sixel image of the picture; its
        width and height."""
        mark = self.mark()
        self.type(key)

        def whole_image():
            found = SIXEL_IMAGE.search(self.since(mark))
            return found and b"\x1b\\" in self.since(mark)[found.end():] and found
        found = self.wait_for("the picture's sixel image", whole_image)
        return int(found.group(1)), int(found.group(2))

    def end_with_escape(self, on_title=False):
        """Esc ends the program with exit code 0 and the modes as before (on the title a key
        first, since there Esc too starts the picture); the peak memory in KiB."""
        peak = memory_kib(self.process.pid, "VmHWM")
        self.type(b"x\x1b" if on_title else b"\x1b")
        try:
            code = self.process.wait(DEADLINE_S)
        except subprocess.TimeoutExpired:
            raise Failure("Esc did not end the program") from None
        check(code == 0, f"exit code {code}, not 0")
        check(termios.tcgetattr(self.slave) == self.modes_before, "modes not restored")
        return peak

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stopped = True
        self.reader.join()
        # A writer still blocked on a full input gets an error once the other end closes.
        os.close(self.slave)
        self.writer.join(5)
        os.close(self.master)


def bounded_image(landscape, answers, **terminal):
    """The picture's image is the bounded one and memory stays low; Esc still ends it."""
    program = AnsweredProgram(landscape, answers, **terminal)
    try:
        program.wait_for_title()
        size = program.image_after_key()
        check(size == BOUNDED_IMAGE, f"an image of {size[0]} x {size[1]}, not "
                                     f"{BOUNDED_IMAGE[0]} x {BOUNDED_IMAGE[1]}")
        peak = program.end_with_escape()
        check(peak < PEAK_LIMIT_KIB, f"peak memory {peak // 1024} MiB")
        return f"image {size[0]} x {size[1]}, peak memory {peak // 1024} MiB"
    finally:
        program.close()


def no_keys_from_answers(landscape, answers, then_sixel):
    """The answers give no key: the title stays; with `then_sixel` the answers were read
    (sixel chosen) and a key draws the picture as an image."""
    program = AnsweredProgram(landscape, answers)
    try:
        program.wait_for_title()
        program.stays_on_title()
        detail = "title kept"
        if then_sixel:
            width, height = program.image_after_key()
            detail += f", sixel image of {width} x {height}"
        program.end_with_escape(on_title=not then_sixel)
        return detail
    finally:
        program.close()


def typed_character_is_a_key(landscape, character):
    """A typed character whose UTF-8 holds a byte of the C1 range leaves the title."""
    program = AnsweredProgram(landscape, b"\x1b[?62c")
    try:
        program.wait_for_title()
        mark = program.mark()
        program.type(character.encode())
        # Runs of one colour go out as blanks, but every row of a picture ends in a half block.
        program.wait_for("a picture after the key",
                         lambda: program.since(mark).count(HALF_BLOCK) >= 23)
        program.end_with_escape()
        return "a picture drawn"
    finally:
        program.close()


CASES = [
    ("cells of 100000 x 100000 pixels, sixel",
     lambda l: bounded_image(l, b"\x1b[6;100000;100000t" + SIXEL_DA1)),
    ("cells of 2147483647 pixels, sixel",
     lambda l: bounded_image(l, b"\x1b[6;2147483647;2147483647t" + SIXEL_DA1, columns=120,
                             rows=40)),
    ("sixel forced on 65535 x 65535 cells",
     lambda l: bounded_image(l, b"\x1b[?62c", columns=65535, rows=65535,
                             env={"LANDSCAPE_TERMINAL": "sixel"})),
    ("a window of 65535 x 65535 pixels, sixel",
     lambda l: bounded_image(l, SIXEL_DA1, pixels=(65535, 65535))),
    ("a string of a megabyte before the answers",
     lambda l: no_keys_from_answers(l, b"\x1bP" + b"x" * (1 << 20) + b"\x1b\\" + SIXEL_DA1,
                                    False)),
    ("answers in 8-bit forms",
     lambda l: no_keys_from_answers(l, b"\x9b6;16;8t\x9b?62;4c", True)),
    ("a typed character with a C1-range byte", lambda l: typed_character_is_a_key(l, "\u015b")),
]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    landscape = os.path.abspath(sys.argv[1])
    failures = 0
    for name, run in CASES:
        try:
            print(f"ok: {name}: {run(landscape)}", flush=True)
        except Failure as failure:
            failures += 1
            print(f"FAILED: {name}: {failure}", flush=True)
    print(f"{failures} failed" if failures else "all cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
