"""Xvfb on a free display number, the environment of a program drawn on it, and the landscape
window found there, for the tests that drive the window host."""
import os
import subprocess
import time

from scenario_checks import DEADLINE_S, Failure, POLL_S

# The window's title: "landscape", or "landscape - " and the picture it names.
WINDOW_TITLE = "^landscape( - .*)?$"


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


def display_environment(name, **settings):
    """This process's environment with DISPLAY set to `name` and no WAYLAND_DISPLAY (which the
    program would prefer), the settings added and the leak check off: the X, D-Bus and GL
    libraries under SDL keep memory to the end and unload some of it before the sanitizer's
    leak check can name it. Memory errors are still caught; the program's own leaks are the
    headless tests' to find."""
    environment = dict(os.environ, DISPLAY=name, **settings)
    environment.pop("WAYLAND_DISPLAY", None)
    options = environment.get("ASAN_OPTIONS", "")
    environment["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=0"
    return environment


def landscape_windows(environment):
    """The ids of the windows with the program's title on the display."""
    return subprocess.run(["xdotool", "search", "--name", WINDOW_TITLE], env=environment,
                          capture_output=True, text=True).stdout.split()


def focused(environment, window):
    try:
        return subprocess.run(["xdotool", "windowfocus", "--sync", window], env=environment,
                              capture_output=True, timeout=10).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def wait_for_window(environment, process, seconds=DEADLINE_S):
    """The id of the program's window, once it has the focus; fails when the program ends
    first (with what it wrote to standard error) or no window opens in time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise Failure(f"the program ended with {process.returncode} before its window "
                          "opened: " + process.stderr.read()[-2000:])
        found = landscape_windows(environment)
        # The window may be made again while the program starts (SDL does so for some
        # renderers): a window that is gone by the time it is focused is looked for again.
        if found and focused(environment, found[0]) and found[0] in landscape_windows(environment):
            return found[0]
        time.sleep(POLL_S)
    raise Failure("no window opened")
