#!/usr/bin/env python3
"""The include check refuses what the layers forbid: each case copies the project's include
order into a small tree of its own, adds one include and expects the check's verdict."""

import pathlib
import shutil
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("include_order.py")
ROOT = pathlib.Path(sys.argv[1]).resolve()

# The files of the small tree, each one include or none.
TREE = {
    "platform/screen.h": None,
    "scene/sky.cpp": "platform/screen.h",
    "shell/shell.cpp": "scene/sky.h",
    "scene/sky.h": None,
    "hosts/common/pacing.h": None,
    "hosts/terminal/terminal.h": "hosts/common/pacing.h",
    "hosts/terminal/terminal.cpp": "hosts/terminal/detail/terminal_keys.h",
    "hosts/terminal/detail/terminal_keys.h": None,
    "hosts/window/window.h": None,
    "hosts/select.cpp": "hosts/terminal/terminal.h",
    "main.cpp": "hosts/select.h",
    "hosts/select.h": None,
}

# (what, the file that includes, what it includes, whether the check passes)
CASES = [
    ("the tree as it is", None, None, True),
    ("a program chooses a host by its face", "main.cpp", "hosts/terminal/terminal.h", True),
    ("the drawing includes a host", "scene/sky.cpp", "hosts/terminal/terminal.h", False),
    ("the shell includes a shared host part", "shell/shell.cpp", "hosts/common/pacing.h", False),
    ("a host includes the shell", "hosts/select.cpp", "scene/sky.h", False),
    ("a program includes a host's detail", "main.cpp", "hosts/terminal/detail/terminal_keys.h",
     False),
    ("another host includes a detail", "hosts/window/window.h",
     "hosts/terminal/detail/terminal_keys.h", False),
    ("one host includes another", "hosts/window/window.h", "hosts/terminal/terminal.h", False),
    ("a shared part includes a host", "hosts/common/pacing.h", "hosts/window/window.h", False),
]


def Write(tree, path, included):
    file = tree / path
    file.parent.mkdir(parents=True, exist_ok=True)
    with file.open("a", encoding="utf-8") as out:
        out.write(f'#include "{included}"\n' if included else "\n")


def Verdict(includer, included):
    with tempfile.TemporaryDirectory() as scratch:
        tree = pathlib.Path(scratch)
        (tree / "docs").mkdir()
        shutil.copy(ROOT / "docs" / "ARCHITECTURE.md", tree / "docs")
        for path, target in TREE.items():
            Write(tree, path, target)
        if includer:
            Write(tree, includer, included)
        check = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
        return check.returncode == 0, check.stdout


def main():
    failures = 0
    for what, includer, included, passes in CASES:
        passed, output = Verdict(includer, included)
        if passed != passes:
            failures += 1
            print(f"FAIL {what}: the check {'passed' if passed else 'failed'}\n{output}")
        else:
            print(f"ok   {what}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
