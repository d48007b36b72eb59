"""A Wayland session of its own for the tests that drive the hosts on Wayland: sway's headless
back end (software rendering, no input devices), its tree read with swaymsg, keys typed with
wtype, screenshots taken with grim.

sway refuses to run as root, so when the tests run as root (as CI does) sway and every client
run as the user `nobody`, with a runtime folder (0700) and a home of their own and copies of
the programs that user can read. One wtype stays on the seat as its keyboard the whole
session long, as a desktop's keyboard does; each key typed comes from a wtype of its own.
"""
import json
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time

from scenario_checks import DEADLINE_S, POLL_S, Failure, check, missing_tools, wait_for

TOOLS = ["sway", "swaymsg", "grim", "wtype"]
OUTPUT_W, OUTPUT_H = 1600, 1200
UNPRIVILEGED_USER = "nobody"
# The seat's keyboard of the session: a wtype that waits an hour before it ends.
KEYBOARD = ["wtype", "-s", "3600000"]
# Floating windows keep the size they ask for, as on a desktop; no borders, no bar.
CONFIG = f"""output HEADLESS-1 resolution {OUTPUT_W}x{OUTPUT_H} position 0 0
default_border none
default_floating_border none
focus_follows_mouse no
xwayland disable
for_window [app_id="landscape"] floating enable
"""


def why_not_usable():
    """Why no session can be had here (a tool missing, no user to run sway as), or None."""
    missing = missing_tools(TOOLS)
    if missing:
        return "missing " + ", ".join(missing) + " (scripts/setup installs them)"
    if os.geteuid() == 0:
        try:
            user = pwd.getpwnam(UNPRIVILEGED_USER)
        except KeyError:
            return f"running as root, and there is no user {UNPRIVILEGED_USER} to run sway as"
        if user.pw_uid == 0:
            return f"the user {UNPRIVILEGED_USER} is root here"
    return None


class Session:
    """A sway of its own with its seat's keyboard; the programs given are copied where the
    session's user can run them (`programs` maps a name to its path; `shared` names files
    copied beside them, such as the driver file)."""

    def __init__(self, programs, shared=(), config=CONFIG):
        self.work = tempfile.mkdtemp(prefix="landscape-wayland-")
        os.chmod(self.work, 0o755)
        self.user = None
        if os.geteuid() == 0:
            entry = pwd.getpwnam(UNPRIVILEGED_USER)
            self.user = (entry.pw_uid, entry.pw_gid)
        self.runtime = self.folder("runtime", 0o700)
        self.home = self.folder("home", 0o755)
        self.bin = self.folder("bin", 0o755)
        self.programs = {}
        for name, path in programs.items():
            self.programs[name] = os.path.join(self.bin, os.path.basename(path))
            shutil.copy(path, self.programs[name])
            os.chmod(self.programs[name], 0o755)
        for path in shared:
            shutil.copy(path, self.bin)
            os.chmod(os.path.join(self.bin, os.path.basename(path)), 0o644)
        config_path = os.path.join(self.work, "sway.conf")
        with open(config_path, "w") as f:
            f.write(config)
        os.chmod(config_path, 0o644)
        self.socket = os.path.join(self.runtime, "sway-ipc.sock")
        self.base_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                         "XDG_RUNTIME_DIR": self.runtime, "SWAYSOCK": self.socket,
                         "LANG": "C.UTF-8"}
        self.log = open(os.path.join(self.work, "sway.log"), "w+")
        self.sway = self.popen(["sway", "-c", config_path], stdout=self.log, stderr=self.log,
                               env=dict(self.base_env, WLR_BACKENDS="headless",
                                        WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman"))
        self.keyboard = None
        self.display = None
        try:
            self.display = wait_for("sway's Wayland socket", self.wayland_socket,
                                    seen=self.sway_log)
            wait_for("sway's answers", lambda: self.msg("-t", "get_version", check_result=False))
            self.keyboard = self.popen(KEYBOARD, env=self.env())
            wait_for("the seat's keyboard", lambda: self.keyboard_count() >= 1)
        except Failure:
            self.close()
            raise

    def folder(self, name, mode):
        path = os.path.join(self.work, name)
        os.mkdir(path, mode)
        os.chmod(path, mode)
        if self.user:
            os.chown(path, *self.user)
        return path

    def popen(self, command, **options):
        """A process of the session's user, in its home unless told otherwise."""
        options.setdefault("cwd", self.home)
        if self.user:
            options.update(user=self.user[0], group=self.user[1], extra_groups=[])
        return subprocess.Popen(command, **options)

    def env(self, **settings):
        """The environment of a client: only WAYLAND_DISPLAY announces a display."""
        return dict(self.base_env, WAYLAND_DISPLAY=self.display or "", **settings)

    def run(self, command, check_result=True, text=True):
        process = self.popen(command, env=self.env(), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=text)
        try:
            out, err = process.communicate(timeout=DEADLINE_S)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise Failure(f"{' '.join(command)} did not end") from None
        if check_result and process.returncode != 0:
            raise Failure(f"{' '.join(command)} failed: {err.strip() if text else err!r}")
        return out if process.returncode == 0 else None

    def sway_log(self):
        self.log.flush()
        with open(self.log.name) as log:
            return log.read()[-2000:]

    def wayland_socket(self):
        if self.sway.poll() is not None:
            raise Failure(f"sway ended with {self.sway.returncode}: {self.sway_log()}")
        names = [name for name in os.listdir(self.runtime)
                 if name.startswith("wayland-") and not name.endswith(".lock")]
        return names[0] if names and os.path.exists(self.socket) else None

    def msg(self, *arguments, check_result=True):
        return self.run(["swaymsg", *arguments], check_result=check_result)

    def keyboard_count(self):
        """How many keyboards the seats have."""
        seats = json.loads(self.msg("-t", "get_seats"))
        return sum(device.get("type") == "keyboard" for seat in seats
                   for device in seat.get("devices", []))

    def type(self, *arguments):
        """Types through a wtype of its own: `wtype x`, `-M ctrl s -m ctrl`, `-k Escape`."""
        self.run(["wtype", *arguments])

    def views(self):
        """The windows in sway's tree, tiled, floating or in full screen."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.msg("-t", "get_tree")))
        return found

    def view_of(self, process):
        """The window of `process` in sway's tree, or None."""
        return next((view for view in self.views() if view["pid"] == process.pid), None)

    def shot(self, rect=None):
        """The output's pixels, or those of `rect` (sway's {x, y, width, height}), as
        (width, height, bytes of r, g, b); None when grim gives none."""
        command = ["grim", "-t", "ppm"]
        if rect:
            command += ["-g", f"{rect['x']},{rect['y']} {rect['width']}x{rect['height']}"]
        data = self.run(command + ["-"], check_result=False, text=False)
        return parse_ppm(data) if data else None

    def close(self):
        for process in (self.keyboard, self.sway):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)


def parse_ppm(data):
    """A binary PPM (P6, 8 bits) as (width, height, bytes of r, g, b)."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    check(fields[0] == b"P6" and fields[3] == b"255", f"not an 8-bit PPM: {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    check(len(pixels) == width * height * 3, "a PPM cut short")
    return width, height, pixels


def how_it_ended(process):
    """The exit code of an ended process, or the signal that killed it."""
    code = process.returncode
    return f"signal {signal.Signals(-code).name}" if code < 0 else f"exit code {code}"


def wait_for_view(session, process, seconds=DEADLINE_S):
    """The window of `process` in sway's tree, once there and focused; fails when the
    program ends first, with what it wrote to standard error."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            errors = process.stderr.read()[-2000:] if process.stderr else ""
            raise Failure(f"the program ended ({how_it_ended(process)}) before its window "
                          f"opened: {errors}")
        view = session.view_of(process)
        if view and view.get("focused"):
            return view
        time.sleep(POLL_S)
    raise Failure("no window opened")
