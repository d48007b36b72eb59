"""landscape-render --wallpaper on real desktops and on recording fakes of their tools:
  x11     a bare X server (Xvfb): the root window shows the file, the root's _XROOTPMAP_ID and
          ESETROOT_PMAP_ID name its pixmap, the line's command makes the file again, and the
          folder keeps the last five
  sway    sway's headless back end, as an ordinary user with a runtime folder of its own: a
          screenshot with no window open shows the file
  gnome   GNOME's settings in a key file (GSETTINGS_BACKEND=keyfile): picture-uri and
          picture-uri-dark name the file, and no other setting changes
  fakes   KDE Plasma, XFCE, Cinnamon and MATE through fakes of their tools on PATH that record
          their arguments; a tool that fails and a session with no desktop are one line, exit 1
Each case writes into folders whose names hold a space, quotes and $(...), which reach every
tool as they are. Exit code 77 (skipped) where a tool a case needs is missing.
  wallpaper_desktops_test.py CASE LANDSCAPE_RENDER DRIVER_FILE [SCREENSHOTS_FOLDER]"""
import json
import os
import pwd
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hosts"))
from scenario_checks import (DEADLINE_S, SKIPPED, Failure, check, missing_tools,  # noqa: E402
                             wait_for)
from virtual_display import start_xvfb  # noqa: E402

# A folder name that a shell, sway's command parser or a URI would take for syntax.
AWKWARD = "data dir;it's $(touch pwned)"
# sway expands the file's name as a shell's word (command substitution included): names with
# quotes, backslashes, $ or ` are refused before they reach it, and others pass quoted.
AWKWARD_FOR_SWAY = "data dir;one,two [x] *"
UNPRIVILEGED_USER = "nobody"


def rgb_bytes(path):
    """The picture at `path` (a PNG or another format ImageMagick reads) as raw RGB bytes."""
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def sanitizer_settings(leaks=True):
    """The sanitizers' settings of this process, for the programs run with an environment of
    their own; without the leak check where the X libraries keep memory to the end."""
    settings = {name: os.environ[name] for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS")
                if name in os.environ}
    if not leaks:
        options = settings.get("ASAN_OPTIONS", "")
        settings["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=0"
    return settings


def run(command, env, cwd=None, user=None):
    options = {}
    if user:
        options.update(user=user[0], group=user[1], extra_groups=[])
    return subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=DEADLINE_S, **options)


def wallpaper_of(result, folder):
    """The file the one line of a successful run names, checked to lie in `folder`."""
    check(result.returncode == 0,
          f"exit code {result.returncode}: {result.stderr.strip()} {result.stdout.strip()}")
    lines = result.stdout.splitlines()
    check(len(lines) == 1 and result.stderr == "",
          f"not one line: {result.stdout!r} {result.stderr!r}")
    name, _, rest = lines[0].partition(".png: the wallpaper of ")
    check(rest, f"the line names no wallpaper: {lines[0]}")
    path = name + ".png"
    check(os.path.dirname(path) == folder, f"{path} is not in {folder}")
    check(os.path.isfile(path), f"{path} is not there")
    return path, lines[0]


def made_again(line, render, driver, work):
    """Runs the command of the line in a scratch folder; the file it writes last."""
    command = shlex.split(line.partition("made again by: ")[2])
    check(command[:1] == ["landscape-render"], f"no command in: {line}")
    folder = tempfile.mkdtemp(dir=work)
    shutil.copy(driver, folder)
    subprocess.run([render] + command[1:], cwd=folder, check=True, capture_output=True)
    written = sorted(name for name in os.listdir(folder) if name.endswith(".png"))
    return os.path.join(folder, written[-1])


def keep_screenshot(shots, name, path):
    if shots:
        os.makedirs(shots, exist_ok=True)
        shutil.copy(path, os.path.join(shots, name))


def check_x11(work, render, driver, shots):
    if missing_tools(["Xvfb", "xprop", "import", "convert"]):
        return SKIPPED
    server, display = start_xvfb("1366x768")
    try:
        check(display is not None, "Xvfb did not start")
        data = os.path.join(work, AWKWARD)
        folder = os.path.join(data, "landscape")
        env = {"PATH": os.environ["PATH"], "HOME": os.path.join(work, "home"),
               "XDG_DATA_HOME": data, "DISPLAY": display, **sanitizer_settings(leaks=False)}
        pixmaps = []
        files = []
        for seed, fit in ((3, "cover"), (11, "contain"), (12, "cover"), (13, "cover"),
                          (14, "cover"), (15, "cover")):
            result = run([render, "--wallpaper", "--seed", str(seed), "--fit", fit], env, cwd=work)
            path, line = wallpaper_of(result, folder)
            files.append(path)
            check(png_size(path) == (1366, 768),
                  f"{path} is {png_size(path)}, not the screen's size")
            check("at 1366x768 (the X screen's root window)" in line, line)
            properties = run(["xprop", "-root", "_XROOTPMAP_ID", "ESETROOT_PMAP_ID"], env).stdout
            ids = [text.split("#")[-1].strip() for text in properties.splitlines()]
            check(len(ids) == 2 and ids[0] == ids[1] and ids[0].startswith("0x"),
                  f"the root's pixmap properties: {properties}")
            pixmaps.append(ids[0])
            shot = os.path.join(work, f"root-{seed}.png")
            subprocess.run(["import", "-display", display, "-window", "root", shot], check=True)
            check(rgb_bytes(shot) == rgb_bytes(path), f"the root window does not show {path}")
            keep_screenshot(shots, f"x11-seed-{seed}-{fit}.png", shot)
            if seed == 3:
                again = made_again(line, render, driver, work)
                with open(again, "rb") as a, open(path, "rb") as b:
                    check(a.read() == b.read(), f"{line} does not make {path} again")
        check(len(set(pixmaps)) > 1, f"every run left the same pixmap: {pixmaps}")
        kept = sorted(os.listdir(folder))
        check(kept == sorted(os.path.basename(path) for path in files[1:]),
              f"the folder keeps {kept}, not the last five of {files}")
        check(not os.path.exists(os.path.join(work, "pwned")), "the folder's name was run")
    finally:
        server.terminate()
        server.wait()
    return 0


def check_sway(work, render, driver, shots):
    if missing_tools(["sway", "grim", "swaybg", "convert"]):
        return SKIPPED
    user = None
    if os.geteuid() == 0:
        try:
            entry = pwd.getpwnam(UNPRIVILEGED_USER)
        except KeyError:
            print(f"running as root with no user {UNPRIVILEGED_USER} to run sway as")
            return SKIPPED
        user = (entry.pw_uid, entry.pw_gid)
    os.chmod(work, 0o755)

    def folder(name, mode):
        path = os.path.join(work, name)
        os.makedirs(path, mode)
        os.chmod(path, mode)
        if user:
            os.chown(path, *user)
        return path

    runtime = folder("runtime", 0o700)
    home = folder("home", 0o755)
    data = folder(AWKWARD_FOR_SWAY, 0o755)
    refused = folder(AWKWARD, 0o755)
    programs = folder("bin", 0o755)
    for path in (render, driver):
        shutil.copy(path, programs)
        os.chmod(os.path.join(programs, os.path.basename(path)), 0o755)
    config = os.path.join(work, "sway.conf")
    with open(config, "w") as out:
        out.write("output HEADLESS-1 resolution 1280x800 position 0 0\nxwayland disable\n")
    os.chmod(config, 0o644)
    socket = os.path.join(runtime, "sway-ipc.sock")
    env = {"PATH": os.environ["PATH"], "HOME": home, "XDG_RUNTIME_DIR": runtime,
           "SWAYSOCK": socket, "XDG_DATA_HOME": data, "XDG_CURRENT_DESKTOP": "sway",
           **sanitizer_settings()}
    log = open(os.path.join(work, "sway.log"), "w+")
    options = {"user": user[0], "group": user[1], "extra_groups": []} if user else {}
    sway = subprocess.Popen(["sway", "-c", config], stdout=log, stderr=log, cwd=home,
                            env=dict(env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                                     WLR_RENDERER="pixman"), **options)

    def sway_log():
        log.flush()
        with open(log.name) as text:
            return text.read()[-2000:]

    def wayland_display():
        if sway.poll() is not None:
            raise Failure(f"sway ended with {sway.returncode}: {sway_log()}")
        names = [name for name in os.listdir(runtime)
                 if name.startswith("wayland-") and not name.endswith(".lock")]
        return names[0] if names and os.path.exists(socket) else None

    try:
        env["WAYLAND_DISPLAY"] = wait_for("sway's sockets", wayland_display, seen=sway_log)
        program = os.path.join(programs, os.path.basename(render))
        result = run([program, "--wallpaper", "--seed", "4"], dict(env, XDG_DATA_HOME=refused),
                     cwd=home, user=user)
        errors = result.stderr.splitlines()
        check(result.returncode == 1 and len(errors) == 1 and
              "cannot set the wallpaper: sway's command language cannot name the file" in errors[0]
              and os.path.isfile(errors[0].partition("; the picture is ")[2]),
              f"a name sway would expand: {result.returncode} {result.stderr!r}")
        result = run([program, "--wallpaper", "--seed", "3"], env, cwd=home, user=user)
        path, line = wallpaper_of(result, os.path.join(data, "landscape"))
        check(png_size(path) == (1280, 800), f"{path} is {png_size(path)}")
        check("the wallpaper of sway at 1280x800 (sway's largest output)" in line, line)
        expected = rgb_bytes(path)
        shot = os.path.join(home, "screen.png")

        def shows_the_file():
            taken = run(["grim", shot], env, cwd=home, user=user)
            return taken.returncode == 0 and rgb_bytes(shot) == expected

        wait_for("a screenshot that shows the wallpaper", shows_the_file,
                 seen=lambda: sway_log())
        keep_screenshot(shots, "sway-seed-3.png", shot)
        outputs = json.loads(run(["swaymsg", "-t", "get_tree"], env, user=user).stdout)
        windows = [node for node in outputs.get("nodes", [])
                   for node in node.get("nodes", []) if node.get("nodes")]
        check(not windows, f"windows are open: {windows}")
        check(not os.path.exists(os.path.join(home, "pwned")), "the folder's name was run")
    finally:
        sway.terminate()
        sway.wait()
        log.close()
    return 0


def check_gnome(work, render, driver, shots):
    if missing_tools(["gsettings"]):
        return SKIPPED
    env = {"PATH": os.environ["PATH"], "HOME": os.path.join(work, "home"),
           "XDG_CONFIG_HOME": os.path.join(work, "config"), "GSETTINGS_BACKEND": "keyfile",
           "XDG_DATA_HOME": os.path.join(work, AWKWARD), "XDG_CURRENT_DESKTOP": "ubuntu:GNOME",
           **sanitizer_settings()}
    schemas = run(["gsettings", "list-schemas"], env).stdout.split()
    if "org.gnome.desktop.background" not in schemas:
        print("no org.gnome.desktop.background (gsettings-desktop-schemas)")
        return SKIPPED
    before = run(["gsettings", "list-recursively"], env).stdout.splitlines()
    result = run([render, "--wallpaper", "--seed", "3", "--size", "1366x768"], env, cwd=work)
    path, line = wallpaper_of(result, os.path.join(work, AWKWARD, "landscape"))
    check("the wallpaper of GNOME at 1366x768 (--size)" in line, line)
    uri = ("'file://" + os.path.join(work, "data%20dir%3Bit%27s%20%24%28touch%20pwned%29",
                                     "landscape", os.path.basename(path)) + "'")
    for key in ("picture-uri", "picture-uri-dark"):
        shown = run(["gsettings", "get", "org.gnome.desktop.background", key], env).stdout.strip()
        check(shown == uri, f"{key} is {shown}, not {uri}")
    after = run(["gsettings", "list-recursively"], env).stdout.splitlines()
    changed = sorted(set(before) ^ set(after))
    check(all(entry.startswith("org.gnome.desktop.background picture-uri") for entry in changed),
          f"other settings changed: {changed}")
    check(len(changed) == 4, f"the two keys did not both change: {changed}")
    keep_screenshot(shots, "gnome-file.png", path)
    return 0


FAKE = """#!/bin/sh
# Records its arguments, one a line as Python's repr, then answers as the real tool would.
python3 -c 'import sys; print(repr(sys.argv[1:]))' "$@" >> "$FAKE_LOG.$(basename "$0")"
case "$(basename "$0") $1" in
  "xfconf-query -c")
    [ "$3" = "-l" ] && printf '%s\\n' /backdrop/screen0/monitor0/workspace0/color-style \\
      /backdrop/screen0/monitor0/workspace0/last-image \\
      /backdrop/screen0/monitorVirtual-1/workspace0/last-image ;;
esac
[ -n "$FAKE_FAILS" ] && { echo "$FAKE_FAILS" >&2; exit 3; }
exit 0
"""


def check_fakes(work, render, driver, shots):
    fakes = os.path.join(work, "fakes")
    os.mkdir(fakes)
    for tool in ("plasma-apply-wallpaperimage", "xfconf-query", "gsettings"):
        with open(os.path.join(fakes, tool), "w") as script:
            script.write(FAKE)
        os.chmod(os.path.join(fakes, tool), 0o755)
    data = os.path.join(work, AWKWARD)
    folder = os.path.join(data, "landscape")
    log = os.path.join(work, "log")
    base = {"PATH": fakes + ":" + os.environ["PATH"], "HOME": os.path.join(work, "home"),
            "XDG_DATA_HOME": data, "FAKE_LOG": log, **sanitizer_settings()}
    uri_folder = "file://" + os.path.join(work, "data%20dir%3Bit%27s%20%24%28touch%20pwned%29",
                                          "landscape")

    def recorded(tool):
        with open(f"{log}.{tool}") as lines:
            calls = [eval(line) for line in lines]  # noqa: S307 - the fakes' own repr lines
        os.remove(f"{log}.{tool}")
        return calls

    cases = [
        ("KDE", "KDE Plasma", "plasma-apply-wallpaperimage", lambda f: [[f]]),
        ("XFCE", "XFCE", "xfconf-query", lambda f: [
            ["-c", "xfce4-desktop", "-l"],
            ["-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitor0/workspace0/last-image",
             "-s", f],
            ["-c", "xfce4-desktop", "-p",
             "/backdrop/screen0/monitorVirtual-1/workspace0/last-image", "-s", f]]),
        ("X-Cinnamon", "Cinnamon", "gsettings", lambda f: [
            ["set", "org.cinnamon.desktop.background", "picture-uri",
             f"'{uri_folder}/{os.path.basename(f)}'"]]),
        ("MATE", "MATE", "gsettings", lambda f: [
            ["set", "org.mate.background", "picture-filename",
             "'" + f.replace("'", "\\'") + "'"]]),
    ]
    for desktop, name, tool, expected in cases:
        env = dict(base, XDG_CURRENT_DESKTOP=desktop)
        result = run([render, "--wallpaper", "--seed", "8"], env, cwd=work)
        path, line = wallpaper_of(result, folder)
        check(f"the wallpaper of {name} at 1920x1080 (the default)" in line, line)
        calls = recorded(tool)
        check(calls == expected(path), f"{tool} was called with {calls}, not {expected(path)}")
        keep_screenshot(shots, f"{tool}-{desktop}-file.png", path)
        # A tool that fails is one line naming the file, exit code 1.
        result = run([render, "--wallpaper", "--seed", "8"], dict(env, FAKE_FAILS="refused"),
                     cwd=work)
        recorded(tool)
        errors = result.stderr.splitlines()
        check(result.returncode == 1 and result.stdout == "" and len(errors) == 1 and
              "cannot set the wallpaper: " in errors[0] and "exit code 3: refused" in errors[0] and
              errors[0].endswith("; the picture is " + folder + "/" +
                                 errors[0].rpartition("/")[2]),
              f"a failing {tool}: {result.returncode} {result.stderr!r}")
    # No desktop at all: the file is written and named.
    result = run([render, "--wallpaper", "--seed", "8"], base, cwd=work)
    errors = result.stderr.splitlines()
    check(result.returncode == 1 and len(errors) == 1 and
          "cannot set the wallpaper: no desktop" in errors[0] and
          os.path.isfile(errors[0].partition("; the picture is ")[2]),
          f"no desktop: {result.returncode} {result.stderr!r}")
    check(not os.path.exists(os.path.join(work, "pwned")), "the folder's name was run")
    check(len(os.listdir(folder)) == 5, f"the folder keeps {sorted(os.listdir(folder))}")
    return 0


CASES = {"x11": check_x11, "sway": check_sway, "gnome": check_gnome, "fakes": check_fakes}


def main():
    case, render, driver = sys.argv[1:4]
    shots = sys.argv[4] if len(sys.argv) > 4 else os.environ.get("LANDSCAPE_SCREENSHOTS")
    sys.stdout.reconfigure(line_buffering=True)
    with tempfile.TemporaryDirectory() as work:
        try:
            status = CASES[case](work, os.path.abspath(render), os.path.abspath(driver), shots)
        except Failure as failure:
            print(f"FAIL {case}: {failure}")
            return 1
    print(f"{case}: skipped" if status == SKIPPED else f"{case}: passed")
    return status


if __name__ == "__main__":
    sys.exit(main())
