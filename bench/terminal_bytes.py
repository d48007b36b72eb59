"""Bytes per picture on a real pseudo-terminal, in every mode of the terminal host: landscape
runs with LANDSCAPE_TERMINAL and LANDSCAPE_COLOURS forcing the mode, on a pty of the size
given (cells of 8 x 16 pixels unless --cell says otherwise, set with TIOCSWINSZ), and counts
everything it writes from the end of the title to the way out: the picture while it is
drawn, the beep and the finished picture. An Esc sent after the beep ends the run once the
picture is shown. Prints the median of --runs runs per mode, and the time the bytes take at
1 Mbit/s.

With --largest WxH the program asks its questions (24-bit colour from COLORTERM) and the
pty answers as xterm -ti vt340 does: sixel among its attributes, W x H the largest image
(xterm's own is 1000 x 1000); the images are then sized as in that xterm.

Usage: terminal_bytes.py <landscape> [--size 200x60] [--cell 8x16] [--runs 5]
           [--seed 7] [--title-draws 1] [--keys x] [--modes 24bit,256,...]
           [--largest 1000x1000]
from the folder of the driver file.
"""
import argparse
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import termios

SHOW_CURSOR = b"\x1b[?25h"  # the end of the title's write
# The way out resets the colours (after a palette picture is drawn again in fixed colours,
# which counts), and nothing after it does.
RESET_COLOURS = b"\x1b[0m"
BELL = b"\a"

# Mode name: LANDSCAPE_TERMINAL, LANDSCAPE_COLOURS.
MODES = {
    "24bit": ("cells", "24bit"),
    "256": ("cells", "256"),
    "16": ("cells", "16"),
    "palette": ("cells", "palette"),
    "sixel": ("sixel", "24bit"),
    "kitty": ("kitty", "24bit"),
}


DEVICE_ATTRIBUTES_QUESTION = b"\x1b[c"


def picture_bytes(landscape, mode, size, cell, program_arguments, largest=None):
    """The bytes written from the end of the title to the way out."""
    images, colours = MODES[mode]
    columns, rows = size
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ,
                struct.pack("HHHH", rows, columns, columns * cell[0], rows * cell[1]))
    env = dict(os.environ, LANDSCAPE_DISPLAY="terminal", TERM="xterm-256color",
               LANDSCAPE_TERMINAL=images, LANDSCAPE_COLOURS=colours)
    for name in ("COLORTERM", "TMUX", "DISPLAY", "WAYLAND_DISPLAY", "LANDSCAPE_SEED"):
        env.pop(name, None)
    answers = None
    if largest:
        # The questions go out and are answered: the largest image, then DA1 with sixel.
        del env["LANDSCAPE_COLOURS"]
        env["COLORTERM"] = "truecolor"
        answers = (f"\x1b[?2;0;{largest[0]};{largest[1]}S".encode() + b"\x1b[?63;4;22c")
    program = subprocess.Popen([landscape] + program_arguments, stdin=terminal, stdout=terminal,
                               stderr=terminal, env=env, start_new_session=True)
    os.close(terminal)
    output = b""
    escaped = False
    try:
        while True:
            ready, _, _ = select.select([controller], [], [], 30)
            if not ready:
                raise RuntimeError(f"{mode}: no output for 30 s")
            try:
                chunk = os.read(controller, 1 << 16)
            except OSError:  # the program is gone and the pty closed
                break
            if not chunk:
                break
            output += chunk
            if answers and DEVICE_ATTRIBUTES_QUESTION in output:
                os.write(controller, answers)
                answers = None
            title_end = output.find(SHOW_CURSOR)
            if not escaped and title_end >= 0 and BELL in output[title_end:]:
                os.write(controller, b"\x1b")
                escaped = True
    finally:
        program.wait()
        os.close(controller)
    start = output.find(SHOW_CURSOR) + len(SHOW_CURSOR)
    end = output.rfind(RESET_COLOURS)
    if start < len(SHOW_CURSOR) or end < start:
        raise RuntimeError(f"{mode}: no title or no way out in {len(output)} bytes")
    return end - start


def pair(text):
    first, second = text.split("x")
    return int(first), int(second)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("landscape")
    parser.add_argument("--size", type=pair, default=(200, 60))
    parser.add_argument("--cell", type=pair, default=(8, 16))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", default="7")
    parser.add_argument("--title-draws", default="1")
    parser.add_argument("--keys", default="x")
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--largest", type=pair)
    arguments = parser.parse_args()
    program_arguments = ["--seed", arguments.seed, "--title-draws", arguments.title_draws,
                         "--keys", arguments.keys]
    largest = (f", largest image {arguments.largest[0]} x {arguments.largest[1]}"
               if arguments.largest else "")
    print(f"{arguments.size[0]} x {arguments.size[1]} cells of {arguments.cell[0]} x "
          f"{arguments.cell[1]}{largest}, landscape {' '.join(program_arguments)}; median of "
          f"{arguments.runs}")
    print(f"{'mode':8} {'bytes':>9} {'min':>9} {'max':>9} {'1 Mbit/s':>9}")
    for mode in arguments.modes.split(","):
        sizes = [picture_bytes(arguments.landscape, mode, arguments.size, arguments.cell,
                               program_arguments, arguments.largest)
                 for _ in range(arguments.runs)]
        median = statistics.median(sizes)
        print(f"{mode:8} {median:9,.0f} {min(sizes):9,} {max(sizes):9,} "
              f"{median * 8 / 1e6:8.2f}s")


if __name__ == "__main__":
    main()
