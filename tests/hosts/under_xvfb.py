"""Runs a command with DISPLAY set to a virtual X display of its own; exit code 77 (skip)
where Xvfb is missing or does not start."""
import os
import shutil
import subprocess
import sys

from virtual_display import start_xvfb


def main():
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed")
        return 77
    server, display = start_xvfb()
    try:
        if display is None:
            print("Xvfb did not start")
            return 77
        environment = dict(os.environ, DISPLAY=display)
        environment.pop("WAYLAND_DISPLAY", None)
        # The display's libraries (D-Bus, under SDL) keep memory to the end of the process:
        # leaks in the program's own code are the headless tests' to find.
        options = environment.get("ASAN_OPTIONS", "")
        environment["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=0"
        return subprocess.run(sys.argv[1:], env=environment, check=False).returncode
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
