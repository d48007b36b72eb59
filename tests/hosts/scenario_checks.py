"""What the scenario scripts of the hosts share: a check that fails the case, a wait that
polls for a condition, the end of a program with its exit code, and the skip when a tool is
missing."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77  # the exit code that CTest reads as a skipped test
# Deadlines for what takes milliseconds on an idle machine: generous, so that a loaded one
# (two cores, the sanitizer build) passes too. Every wait polls for its condition.
DEADLINE_S = 90
POLL_S = 0.05


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, seconds=DEADLINE_S, seen=None):
    """Polls until the predicate holds and returns what it gave; fails when the deadline
    passes first, with what seen() says was there last."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(POLL_S)
    raise Failure("timed out waiting for " + what + (f"; last seen: {seen()}" if seen else ""))


def wait_for_end(process, seconds=DEADLINE_S):
    """The exit code of `process`; kills it and fails when it is still running at the
    deadline."""
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise Failure(f"the program still ran {seconds} s later") from None


def expect_end(process, expected, what, seconds=DEADLINE_S):
    """Waits for `process` to end with the exit code expected; when it ends with another,
    the failure shows the end of what it wrote to standard error."""
    try:
        code = wait_for_end(process, seconds)
    except Failure as failure:
        raise Failure(f"{what}: {failure}") from None
    if code != expected:
        errors = process.stderr.read().strip()
        raise Failure(f"{what} ended the program with exit code {code}, not {expected}: "
                      + errors[-3000:])


def missing_tools(tools):
    """The tools of the list that are not on the PATH."""
    return [tool for tool in tools if shutil.which(tool) is None]


def run_in_scratch(tools, check_scenario, *arguments):
    """Exits 77 when a tool is missing; else runs check_scenario(folder, *arguments) in a
    scratch folder, prints each failure it returns or raises, and exits 1 if there was one."""
    missing = missing_tools(tools)
    if missing:
        print(", ".join(missing) + " not installed")
        sys.exit(SKIPPED)
    # Each line as it is printed: a test killed at its time limit still shows how far it got.
    sys.stdout.reconfigure(line_buffering=True)
    with tempfile.TemporaryDirectory() as work:
        try:
            failures = check_scenario(work, *arguments)
        except Failure as failure:
            failures = [str(failure)]
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


class TerminalLog:
    """What a terminal under test wrote, kept in the file `log` of its work folder
    (`self.work`)."""

    def log_size(self):
        path = os.path.join(self.work, "log")
        return os.path.getsize(path) if os.path.exists(path) else 0

    def log_since(self, offset):
        path = os.path.join(self.work, "log")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            f.seek(offset)
            return f.read()
