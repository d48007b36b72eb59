"""Xvfb on a free display number, for the tests that drive the window host."""
import os
import subprocess


def start_xvfb(size="1600x1200"):
    """Starts Xvfb with a screen of `size` ("WxH") on a display number it chooses itself;
    returns the server and the display's name (":N"), or the server and None when it did
    not start."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    return server, ":" + number if number else None
