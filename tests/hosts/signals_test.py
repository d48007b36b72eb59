#!/usr/bin/env python3
"""Signals and stalled peers, on the real landscape: each class of cases is a table, each
case with the outcome decided for it.

  signals_test.py <class> <landscape>

Classes:
  job-control     the terminal host stopped (SIGTSTP, SIGSTOP) and continued, on a
                  pseudo-terminal
  inherited       signals ignored at start-up stay ignored: terminal and headless hosts
  fatal           every signal that ends the terminal host: its exit code, modes restored
  stalled         a terminal that stopped reading: a signal ends the program, at its deadline
  stalled-window  an X server that accepts the connection and never answers: the same
  window          the window host under Xvfb: ignored signals stay ignored; Xvfb stopped, a
                  signal ends the program, at its deadline (needs Xvfb and xdotool; else 77)
  nonblocking     a terminal left non-blocking still gets every byte of every frame (needs
                  tmux; else 77)

Run from the folder of the driver file.
"""
import fcntl
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from pane_cells import picture_cells, read_pane
from scenario_checks import SKIPPED, Failure, check, wait_for, wait_for_end
from virtual_display import display_environment, landscape_windows, start_xvfb

TITLE = b"RANDOM LANDSCAPE GENERATOR"
# The blocks of a picture's cells: the upper half block, and in the dithered colours also the
# lower half block and the full block.
BLOCKS = [block.encode() for block in "\u2580\u2584\u2588"]
ERASE = re.compile(rb"\x1b\[([0-9]+)X")
CLEAR = b"\x1b[H\x1b[2J"
SHOW_CURSOR = b"\x1b[?25h"
# A stalled program that a signal ends goes within half a second of it (the signals'
# deadline; each case prints how long it took). The check allows far more, so that a loaded
# machine passes too; a program that does not end at all still fails it.
STALLED_END_SECONDS = 10.0


def cells_drawn(written):
    """The cells of a picture that the terminal host's output after the title draws: blocks,
    blanks written as spaces and blanks erased."""
    return (sum(written.count(block) for block in BLOCKS) + written.count(b" ") +
            sum(int(count) for count in ERASE.findall(written)))


def process_state(pid):
    """The state letter of /proc/<pid>/stat (R, S, T, Z, ...), None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


def ignored_signals(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("SigIgn:"):
                mask = int(line.split()[1], 16)
                return {n for n in range(1, 65) if mask & (1 << (n - 1))}
    return set()


def blocked_writing_output(pid):
    """Whether the process sleeps in a call on file descriptor 1 (a write: it polls and
    reads only other descriptors)."""
    try:
        with open(f"/proc/{pid}/syscall") as call:
            fields = call.read().split()
    except OSError:
        return False
    return process_state(pid) == "S" and len(fields) > 1 and fields[1] == "0x1"


def pending_signals(pid):
    """The signals sent to the process that no handler has taken yet."""
    pending = set()
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(("SigPnd:", "ShdPnd:")):
                    mask = int(line.split()[1], 16)
                    pending |= {n for n in range(1, 65) if mask & (1 << (n - 1))}
    except FileNotFoundError:
        pass
    return pending


def send_in_turn(pid, signals):
    """Sends each signal once the one before it was taken: signals pending together reach
    their handlers in no order the sender chose."""
    for sent in signals:
        try:
            os.kill(pid, sent)
        except ProcessLookupError:
            raise Failure(f"ended before {signal.Signals(sent).name}") from None
        wait_for(f"{signal.Signals(sent).name} taken", lambda: sent not in pending_signals(pid))


def raw(modes):
    return modes[3] & (termios.ICANON | termios.ECHO) == 0


class PtyProgram:
    """landscape on the terminal host on a pseudo-terminal of its own, in a process group
    of its own in the foreground, as an interactive shell starts it (so that SIGTSTP really
    stops it). A reader thread keeps what it writes unless reading is paused."""

    def __init__(self, landscape, columns=80, rows=25, ignored=(), extra_env=None):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.modes_before = termios.tcgetattr(self.slave)
        env = dict(os.environ, LANDSCAPE_DISPLAY="terminal", COLORTERM="truecolor")
        env.update(extra_env or {})
        pid_read, pid_write = os.pipe()
        status_read, status_write = os.pipe()
        self.leader = os.fork()
        if self.leader == 0:
            self._lead(landscape, env, ignored, pid_write, status_write)
        os.close(pid_write)
        os.close(status_write)
        self.status_pipe = status_read
        with os.fdopen(pid_read) as announced:
            self.pid = int(announced.read() or 0)
        check(self.pid > 0, "the program did not start")
        self.output = bytearray()
        self.lock = threading.Lock()
        self.reading = threading.Event()
        self.reading.set()
        self.stopped = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.status = None

    def _lead(self, landscape, env, ignored, pid_write, status_write):
        """The session leader: the terminal's controlling process, the program's parent."""
        try:
            os.close(self.master)
            os.setsid()
            fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(self.slave, fd)
            signal.signal(signal.SIGTTOU, signal.SIG_IGN)
            child = os.fork()
            if child == 0:
                os.setpgid(0, 0)
                os.tcsetpgrp(0, os.getpgrp())
                for number in range(1, signal.NSIG):
                    if number in (signal.SIGKILL, signal.SIGSTOP):
                        continue
                    try:
                        signal.signal(number, signal.SIG_IGN if number in ignored else signal.SIG_DFL)
                    except (OSError, ValueError):
                        pass
                os.execve(landscape, [landscape], env)
            os.write(pid_write, str(child).encode())
            os.close(pid_write)
            _, status = os.waitpid(child, 0)
            os.write(status_write, str(status).encode())
        finally:
            os._exit(0)

    def _read(self):
        while not self.stopped:
            if not self.reading.wait(0.05):
                continue
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            with self.lock:
                self.output += data

    def mark(self):
        with self.lock:
            return len(self.output)

    def since(self, mark):
        with self.lock:
            return bytes(self.output[mark:])

    def type(self, keys):
        os.write(self.master, keys)

    def modes(self):
        return termios.tcgetattr(self.slave)

    def wait_for_title(self, mark=0):
        wait_for("the title", lambda: TITLE in self.since(mark) and raw(self.modes()))

    def wait_for_picture(self, mark, columns=61, rows=23):
        wait_for("a whole picture", lambda: cells_drawn(self.since(mark)) >= columns * rows)

    def reach(self, moment):
        """Waits for the title and, for the moment "picture", types the key that draws the
        first picture and waits until it is shown."""
        self.wait_for_title()
        if moment == "picture":
            mark = self.mark()
            self.type(b"x")
            self.wait_for_picture(mark)

    def exit_code(self, seconds=20):
        """The program's exit code (negative: ended by that signal)."""
        if self.status is None:
            ready, _, _ = select.select([self.status_pipe], [], [], seconds)
            check(ready, "the program did not end")
            self.status = os.waitstatus_to_exitcode(int(os.read(self.status_pipe, 64)))
        return self.status

    def close(self):
        if self.status is None and process_state(self.pid) is not None:
            os.kill(self.pid, signal.SIGKILL)
            os.kill(self.pid, signal.SIGCONT)
        self.stopped = True
        self.reading.set()
        self.reader.join()
        os.waitpid(self.leader, 0)
        for fd in (self.master, self.slave, self.status_pipe):
            os.close(fd)


def run_cases(name, cases, run):
    failures = []
    for case in cases:
        try:
            run(*case)
            print(f"ok: {name}: {case[0]}")
        except Failure as failure:
            failures.append(f"{name}: {case[0]}: {failure}")
            print("FAILED: " + failures[-1])
    return failures


def expect_restored(program, code):
    got = program.exit_code()
    check(got == code, f"exit code {got}, not {code}")
    check(program.modes() == program.modes_before, "the terminal's modes were not restored")


# --- job control -------------------------------------------------------------------------

def job_control_case(name, landscape, moment, stop_signal):
    del name
    program = PtyProgram(landscape)
    try:
        program.reach(moment)
        mark = program.mark()
        os.kill(program.pid, stop_signal)
        wait_for("the stop", lambda: process_state(program.pid) == "T")
        if stop_signal == signal.SIGTSTP:
            check(program.modes() == program.modes_before,
                  "the terminal's modes were not restored while stopped")
            wait_for("the cursor shown while stopped",
                     lambda: SHOW_CURSOR in program.since(mark))
        mark = program.mark()
        os.kill(program.pid, signal.SIGCONT)
        wait_for("raw mode again", lambda: raw(program.modes()))
        if moment == "title":
            wait_for("the title repainted",
                     lambda: CLEAR in program.since(mark) and TITLE in program.since(mark))
        else:
            wait_for("the whole picture repainted",
                     lambda: CLEAR in program.since(mark) and
                     cells_drawn(program.since(mark)) >= 61 * 23)
        check(process_state(program.pid) in ("R", "S"), "not running after SIGCONT")
        program.type(b"x\x1b")
        expect_restored(program, 0)
    finally:
        program.close()


def scenario_job_control(landscape):
    cases = [("SIGTSTP on the title: restored, then raw and repainted", "title", signal.SIGTSTP),
             ("SIGTSTP on a picture: restored, then raw and repainted", "picture",
              signal.SIGTSTP),
             ("SIGSTOP on a picture: repainted after SIGCONT", "picture", signal.SIGSTOP)]
    return run_cases("job control", cases,
                     lambda name, moment, sent: job_control_case(name, landscape, moment, sent))


# --- inherited dispositions --------------------------------------------------------------

def inherited_terminal(landscape, ignored):
    program = PtyProgram(landscape, ignored=(ignored,))
    try:
        program.wait_for_title()
        check(ignored in ignored_signals(program.pid), "no longer ignored")
        os.kill(program.pid, ignored)
        program.type(b"x\x1b")
        expect_restored(program, 0)
    finally:
        program.close()


def inherited_headless(landscape, ignored):
    def ignore():
        signal.signal(ignored, signal.SIG_IGN)

    process = subprocess.Popen([landscape], env=dict(os.environ, LANDSCAPE_DISPLAY="headless"),
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               preexec_fn=ignore)
    try:
        check(ignored in ignored_signals(process.pid), "no longer ignored")
        os.kill(process.pid, ignored)
        process.stdin.write(b"x\x1b")
        process.stdin.close()
        code = process.wait(20)
        check(code == 0, f"exit code {code}, not 0")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def scenario_inherited(landscape):
    cases = [("terminal, SIGHUP ignored", inherited_terminal, signal.SIGHUP),
             ("terminal, SIGINT ignored", inherited_terminal, signal.SIGINT),
             ("terminal, SIGQUIT ignored", inherited_terminal, signal.SIGQUIT),
             ("headless, SIGHUP ignored", inherited_headless, signal.SIGHUP),
             ("headless, SIGINT ignored", inherited_headless, signal.SIGINT)]
    return run_cases("inherited", cases, lambda name, run, sent: run(landscape, sent))


class VirtualDisplay:
    """Xvfb on a free display number."""

    def __init__(self):
        self.server, name = start_xvfb()
        check(name, "Xvfb did not start")
        self.env = display_environment(name, LANDSCAPE_DISPLAY="window",
                                       SDL_AUDIODRIVER="dummy")

    def window_open(self):
        return bool(landscape_windows(self.env))

    def close(self):
        self.server.kill()
        self.server.wait()


def window_program(display, ignored=()):
    def prepare():
        for number in ignored:
            signal.signal(number, signal.SIG_IGN)

    process = subprocess.Popen(["landscape"], executable=window_program.landscape,
                               env=display.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, preexec_fn=prepare)
    wait_for("the window", lambda: process.poll() is not None or display.window_open())
    check(process.poll() is None, f"ended before its window opened: {process.returncode}")
    return process


def timed_end(process, seconds):
    """The exit code and how long after this call the process ended."""
    started = time.monotonic()
    code = wait_for_end(process, seconds)
    return code, time.monotonic() - started


def inherited_window(display, ignored):
    process = window_program(display, ignored=(ignored,))
    try:
        check(ignored in ignored_signals(process.pid), "no longer ignored")
        # Signals are taken in the order of their numbers: a caught SIGHUP or SIGINT would
        # decide the exit code before SIGTERM.
        os.kill(process.pid, ignored)
        os.kill(process.pid, signal.SIGTERM)
        code, _ = timed_end(process, 20)
        check(code == 143, f"exit code {code}, not 143 of the SIGTERM after it")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def window_stalled_server(display, sent, code):
    process = window_program(display)
    stopped = False
    try:
        display.server.send_signal(signal.SIGSTOP)
        stopped = True
        # Moving the window needs the server: the host is soon stuck in a call to it.
        os.kill(process.pid, sent)
        got, seconds = timed_end(process, 20)
        print(f"  ended {seconds:.3f} s after the signal")
        check(got == code, f"exit code {got}, not {code}")
        check(seconds < STALLED_END_SECONDS, f"ended {seconds:.2f} s after the signal")
    finally:
        if stopped:
            display.server.send_signal(signal.SIGCONT)
        if process.poll() is None:
            process.kill()
            process.wait()


def scenario_window(landscape):
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return None
    window_program.landscape = landscape
    display = VirtualDisplay()
    try:
        cases = [("window, SIGHUP ignored", signal.SIGHUP),
                 ("window, SIGINT ignored", signal.SIGINT),
                 ("window, SIGQUIT ignored", signal.SIGQUIT)]
        failures = run_cases("inherited", cases,
                             lambda name, sent: inherited_window(display, sent))
        stalled = [("window, X server stopped, SIGTERM: 143", signal.SIGTERM, 143)]
        failures += run_cases("stalled", stalled,
                              lambda name, sent, code: window_stalled_server(display, sent, code))
        return failures
    finally:
        display.close()


# --- fatal signals on the terminal host --------------------------------------------------

def fatal_case(landscape, sent, moment):
    program = PtyProgram(landscape)
    try:
        program.reach(moment)
        mark = program.mark()
        os.kill(program.pid, sent)
        expect_restored(program, 128 + sent)
        wait_for("the cursor shown", lambda: SHOW_CURSOR in program.since(mark))
    finally:
        program.close()


def scenario_fatal(landscape):
    cases = []
    for index, sent in enumerate((signal.SIGQUIT, signal.SIGPIPE, signal.SIGUSR1,
                                  signal.SIGUSR2, signal.SIGALRM, signal.SIGINT,
                                  signal.SIGTERM, signal.SIGHUP)):
        moment = ("title", "picture")[index % 2]
        cases.append((f"{sent.name} on the {moment}: {128 + sent}", sent, moment))
    return run_cases("fatal", cases,
                     lambda name, sent, moment: fatal_case(landscape, sent, moment))


# --- stalled peers -----------------------------------------------------------------------

class SilentXServer:
    """Listens as X display :N (an abstract socket, and the lock file that keeps X servers
    off the number), accepts one connection and never answers."""

    def __init__(self):
        self.lock = None
        for number in range(700, 800):
            lock = f"/tmp/.X{number}-lock"
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            # As X servers write it, so that one can tell a lock left behind.
            os.write(fd, b"%10d\n" % os.getpid())
            os.close(fd)
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                listener.bind(f"\0/tmp/.X11-unix/X{number}")
            except OSError:
                listener.close()
                os.unlink(lock)
                continue
            listener.listen(1)
            self.lock, self.listener, self.display = lock, listener, f":{number}"
            return
        raise Failure("no free X display number")

    def accept(self):
        """Waits for the client and for its first request bytes."""
        self.listener.settimeout(20)
        try:
            self.connection, _ = self.listener.accept()
            self.connection.settimeout(20)
            check(self.connection.recv(64), "the client sent nothing")
        except socket.timeout:
            raise Failure("no client came") from None

    def close(self):
        if hasattr(self, "connection"):
            self.connection.close()
        self.listener.close()
        os.unlink(self.lock)


def stalled_x_server(landscape, signals, code):
    server = SilentXServer()
    env = dict(os.environ, DISPLAY=server.display, LANDSCAPE_DISPLAY="window",
               ASAN_OPTIONS="detect_leaks=0")
    process = subprocess.Popen([landscape], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        server.accept()
        started = time.monotonic()
        send_in_turn(process.pid, signals)
        got, _ = timed_end(process, 20)
        seconds = time.monotonic() - started
        print(f"  ended {seconds:.3f} s after the first signal")
        check(got == code, f"exit code {got}, not {code}")
        check(seconds < STALLED_END_SECONDS, f"ended {seconds:.2f} s after the signal")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        server.close()


def stalled_terminal(landscape, signals, code):
    # A large terminal, so that one picture is more than the terminal's buffers hold.
    program = PtyProgram(landscape, columns=200, rows=60)
    try:
        program.wait_for_title()
        program.reading.clear()
        program.type(b"x" + b"n" * 20)
        wait_for("the program blocked writing", lambda: blocked_writing_output(program.pid))
        started = time.monotonic()
        send_in_turn(program.pid, signals)
        got = program.exit_code()
        seconds = time.monotonic() - started
        print(f"  ended {seconds:.3f} s after the first signal")
        check(got == code, f"exit code {got}, not {code}")
        check(seconds < STALLED_END_SECONDS, f"ended {seconds:.2f} s after the signal")
        check(program.modes() == program.modes_before, "the terminal's modes were not restored")
    finally:
        program.close()


def scenario_stalled(landscape):
    cases = [("terminal not read, SIGTERM: 143", [signal.SIGTERM], 143),
             ("terminal not read, SIGHUP: 129", [signal.SIGHUP], 129)]
    return run_cases("stalled", cases,
                     lambda name, signals, code: stalled_terminal(landscape, signals, code))


def scenario_stalled_window(landscape):
    # The first signal decides the exit code; the second ends the program at once.
    cases = [("silent X server, SIGTERM: 143", [signal.SIGTERM], 143),
             ("silent X server, SIGINT: 130", [signal.SIGINT], 130),
             ("silent X server, SIGHUP: 129", [signal.SIGHUP], 129),
             ("silent X server, SIGTERM twice: 143", [signal.SIGTERM, signal.SIGTERM], 143),
             ("silent X server, SIGINT then SIGTERM: 130", [signal.SIGINT, signal.SIGTERM],
              130)]
    return run_cases("stalled", cases,
                     lambda name, signals, code: stalled_x_server(landscape, signals, code))


# --- a terminal left non-blocking -----------------------------------------------------

class TmuxPane:
    """A tmux server of its own with one pane of columns x rows running `command`; the
    pane stays after the command ends."""

    created = 0

    def __init__(self, command, columns, rows):
        # A server of its own for each pane: the last one may still be on its way out.
        TmuxPane.created += 1
        self.socket = f"landscape-signals-{os.getpid()}-{TmuxPane.created}"
        self.tmux("new-session", "-d", "-x", str(columns), "-y", str(rows), "-s", "test",
                  "-c", os.getcwd(), command + "; sleep 600")

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *arguments],
                              capture_output=True, text=True).stdout

    def lines(self):
        return self.tmux("capture-pane", "-p", "-t", "test").split("\n")

    def cells(self):
        """Each line's cells with their colours."""
        return read_pane(self.tmux("capture-pane", "-p", "-e", "-t", "test"))

    def close(self):
        self.tmux("kill-server")


def nonblocking_case(landscape, columns, rows, keys):
    work = tempfile.mkdtemp(prefix="landscape-signals-")
    code_file = os.path.join(work, "code")
    make_nonblocking = ("import fcntl, os; "
                        "fcntl.fcntl(1, fcntl.F_SETFL, fcntl.fcntl(1, fcntl.F_GETFL) | os.O_NONBLOCK)")
    command = (f"{sys.executable} -c '{make_nonblocking}'; "
               f"LANDSCAPE_DISPLAY=terminal COLORTERM=truecolor {landscape}; "
               f"echo $? > {code_file}")
    pane = TmuxPane(command, columns, rows)
    # The picture and the black around it fill every row above the two free ones.
    space_rows = rows - 2
    try:
        wait_for("the title", lambda: any(TITLE.decode() in line for line in pane.lines()))
        pane.tmux("send-keys", "-t", "test", *keys)
        # Every frame's bytes arrive: the last picture is whole, each cell a half block or a
        # blank in a colour.
        def picture_whole():
            lines = pane.cells()
            return len(lines) > space_rows and all(
                picture_cells(line) == len(line) == columns for line in lines[:space_rows])
        wait_for("the whole picture", picture_whole)
        pane.tmux("send-keys", "-t", "test", "Escape")
        wait_for("the end", lambda: os.path.exists(code_file) and open(code_file).read().strip())
        with open(code_file) as written:
            code = written.read().strip()
        check(code == "0", f"exit code {code}, not 0")
    finally:
        pane.close()
        shutil.rmtree(work)


def scenario_nonblocking(landscape):
    if shutil.which("tmux") is None:
        print("skipped: tmux is not installed")
        return None
    cases = [("200 x 60, one picture", 200, 60, ["x"]),
             ("200 x 60, a recolour and two more pictures", 200, 60, ["x", "c", "n", "n"])]
    return run_cases("nonblocking", cases,
                     lambda name, columns, rows, keys: nonblocking_case(landscape, columns,
                                                                        rows, keys))


SCENARIOS = {"job-control": scenario_job_control, "inherited": scenario_inherited,
             "fatal": scenario_fatal, "stalled": scenario_stalled,
             "stalled-window": scenario_stalled_window, "window": scenario_window,
             "nonblocking": scenario_nonblocking}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in SCENARIOS:
        print(__doc__)
        return 2
    failures = SCENARIOS[sys.argv[1]](os.path.abspath(sys.argv[2]))
    if failures is None:
        return SKIPPED
    print(f"{len(failures)} failed" if failures else "all cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
