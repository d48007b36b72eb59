#!/usr/bin/env python3
"""Runs the real programs with their standard descriptors in odd states: standard input a
non-blocking pipe that a parent shares, descriptors 0, 1 or 2 closed while landscape-render
writes a trace and pictures, and a terminal of 65535 x 65535 cells. Each case has its
decided outcome.

  descriptor_states_test.py LANDSCAPE LANDSCAPE_RENDER REPOSITORY_ROOT
"""
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

LANDSCAPE, RENDER, ROOT = (os.path.abspath(argument) for argument in sys.argv[1:4])
# Generous: the machine may be loaded, and the sanitizer build is slow.
DEADLINE_S = 120
ESC = b"\x1b"


class Failure(Exception):
    pass


def wait_until(condition, what):
    deadline = time.monotonic() + DEADLINE_S
    while not condition():
        if time.monotonic() > deadline:
            raise Failure("timed out waiting until " + what)
        time.sleep(0.01)


def process_state(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def headless_environment():
    environment = dict(os.environ, LANDSCAPE_DISPLAY="headless")
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    return environment


def nonblocking_input(scratch):
    """The headless host waits on a non-blocking pipe for the next key (in poll) instead of
    taking its first EAGAIN as the end of input: it ends only after the Esc."""
    read_end, write_end = os.pipe()
    os.set_blocking(read_end, False)  # the open file the child shares
    program = subprocess.Popen([LANDSCAPE], stdin=read_end, stdout=subprocess.DEVNULL,
                               cwd=scratch, env=headless_environment())
    os.close(read_end)
    try:
        def unread():
            return struct.unpack("i", fcntl.ioctl(write_end, termios.FIONREAD, b"\0" * 4))[0]

        for key in (b"x", b"n"):
            os.write(write_end, key)
            wait_until(lambda: unread() == 0 or program.poll() is not None, "the key is read")
            # Headless, the program sleeps only where it waits for input.
            wait_until(lambda: program.poll() is not None or process_state(program.pid) == "S",
                       "the program waits or ends")
            if program.poll() is not None:
                raise Failure(f"ended with {program.returncode} while the input was still open")
        os.write(write_end, ESC)
        code = program.wait(DEADLINE_S)
        if code != 0:
            raise Failure(f"exit code {code} after Esc, want 0")
    finally:
        os.close(write_end)
        if program.poll() is None:
            program.kill()
            program.wait()


def render(scratch, name, closed, arguments):
    """landscape-render in a folder of its own with these descriptors closed; returns its
    exit code, its trace and its pictures."""
    folder = os.path.join(scratch, name)
    os.mkdir(folder)
    shutil.copy(os.path.join(ROOT, "SVGA256.BGI"), folder)

    def close_descriptors():
        for fd in closed:
            os.close(fd)

    code = subprocess.run([RENDER, "--trace", "trace.txt"] + arguments, cwd=folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, preexec_fn=close_descriptors,
                          timeout=DEADLINE_S).returncode
    files = {}
    for entry in sorted(os.listdir(folder)):
        if entry != "SVGA256.BGI":
            with open(os.path.join(folder, entry), "rb") as contents:
                files[entry] = contents.read()
    return code, files


def closed_descriptors(closed, arguments):
    def case(scratch):
        """Nothing meant for standard output or error lands in the trace or a picture: the
        run makes the same files as one with every descriptor open."""
        want = render(scratch, "open", [], arguments)
        got = render(scratch, "closed", closed, arguments)
        if got[0] != want[0]:
            raise Failure(f"exit code {got[0]}, want {want[0]}")
        if sorted(got[1]) != sorted(want[1]):
            raise Failure(f"files {sorted(got[1])}, want {sorted(want[1])}")
        for name in want[1]:
            if got[1][name] != want[1][name]:
                raise Failure(f"{name} differs from the run with every descriptor open")
    return case


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def huge_terminal(scratch):
    """A terminal of 65535 x 65535 cells gets a picture of at most the screen's 640 x 480
    pixels (640 columns, 240 rows) in a black space of at most 1024 x 512 cells, not one
    sized to the terminal."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 65535, 65535, 0, 0))
    environment = dict(os.environ, LANDSCAPE_DISPLAY="terminal", TERM="xterm-256color")
    program = subprocess.Popen([LANDSCAPE], stdin=slave, stdout=slave, stderr=slave,
                               cwd=scratch, env=environment, start_new_session=True)
    os.close(slave)
    output = bytearray()
    # A picture sized to the terminal would take gigabytes: stop it long before that.
    memory_guard_kib = 2 * 1024 * 1024

    def read_until(condition, what):
        deadline = time.monotonic() + DEADLINE_S
        while not condition():
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for " + what)
            if resident_kib(program.pid) > memory_guard_kib:
                raise Failure("the program grew beyond 2 GiB")
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    output.extend(os.read(master, 1 << 16))
                except OSError:
                    raise Failure("the terminal closed early; exit code "
                                  f"{program.wait(DEADLINE_S)}")

    try:
        # The text screen is drawn with the cursor shown at its end.
        read_until(lambda: b"\x1b[?25h" in output, "the title")
        os.write(master, b"x")
        read_until(lambda: b"\a" in output, "the beep of the first picture")
        os.write(master, ESC)
        # Read to the end, so that the program never waits on a full terminal.
        deadline = time.monotonic() + DEADLINE_S
        while program.poll() is None and time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    output.extend(os.read(master, 1 << 16))
                except OSError:
                    break
        code = program.wait(DEADLINE_S)
    finally:
        os.close(master)
        if program.poll() is None:
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
    if code != 0:
        raise Failure(f"exit code {code}, want 0")
    places = [(int(row), int(column))
              for row, column in re.findall(rb"\x1b\[(\d+);(\d+)H", bytes(output))]
    rows = max(row for row, _ in places)
    columns = max(column for _, column in places)
    # Every row of the space is written whole: the last row is row 512.
    if rows != 512 or columns > 1024:
        raise Failure(f"cells up to row {rows} and column {columns}, want row 512 and "
                      "no column past 1024")


CASES = [
    ("headless, standard input a non-blocking pipe", nonblocking_input),
    ("render, standard input closed", closed_descriptors([0], ["--seed", "7", "--count", "2"])),
    ("render, standard output closed", closed_descriptors([1], ["--seed", "7", "--count", "2"])),
    ("render, standard error closed, a picture that cannot be written",
     closed_descriptors([2], ["--seed", "7", "--out", "missing/p%d.png"])),
    ("render, all three closed", closed_descriptors([0, 1, 2], ["--seed", "7", "--count", "2"])),
    ("terminal of 65535 x 65535", huge_terminal),
]


def main():
    failures = 0
    for name, case in CASES:
        scratch = tempfile.mkdtemp()
        try:
            shutil.copy(os.path.join(ROOT, "SVGA256.BGI"), scratch)
            case(scratch)
            print(f"ok   {name}")
        except (Failure, subprocess.TimeoutExpired) as failure:
            print(f"FAIL {name}: {failure}")
            failures += 1
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print(f"{failures} descriptor cases failed")
        sys.exit(1)


main()
