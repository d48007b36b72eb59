#!/usr/bin/env python3
"""Checks that every include of the program's sources runs downwards: between folders in the
order that docs/ARCHITECTURE.md draws (its "Include order" block), and between files without
a loop (a file and its header count as one unit, so a loop through two units is an include
from a lower unit back up to a higher one); a header is implemented beside it; and the files
of a `detail/` folder are included only from the folder that holds it. Exits 1 naming each
include that breaks a rule."""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".cpp", ".h"}


def LayerOrder(architecture):
    """The folders of the include order block and, for each, the folders below it. Each line
    of the block is a chain from low to high, its layers joined by "->"; the folders of one
    layer stand side by side (they include each other not at all). A folder lies below
    another when a chain leads from it up to the other."""
    text = architecture.read_text(encoding="utf-8")
    block = re.search(r"Include order.*?```\n(.*?)```", text, re.DOTALL)
    if block is None:
        sys.exit(f"{architecture}: no 'Include order' block")
    above = {}
    for line in block.group(1).splitlines():
        layers = [layer.split() for layer in line.split("->") if layer.split()]
        for layer in layers:
            for folder in layer:
                above.setdefault(folder, set())
        for lower, higher in zip(layers, layers[1:]):
            for folder in lower:
                above[folder].update(higher)
    below = {folder: set() for folder in above}
    for folder in above:
        reached, todo = set(), list(above[folder])
        while todo:
            next_folder = todo.pop()
            if next_folder not in reached:
                reached.add(next_folder)
                todo.extend(above[next_folder])
        for higher in reached:
            below[higher].add(folder)
    return below


def FolderOf(path, below):
    """The deepest listed folder (or file) that holds `path`; None for paths outside."""
    best = None
    for folder in below:
        if path == folder or path.startswith(folder.rstrip("/") + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def PrivateTo(path):
    """The folder whose `detail/` holds `path`, or None for a file that is no one's detail."""
    parts = pathlib.PurePosixPath(path).parts
    if "detail" not in parts[:-1]:
        return None
    return "/".join(parts[: parts.index("detail")])


def Includes(root, sources):
    """Every include of a project file, as (includer, included) relative paths."""
    edges = []
    for source in sources:
        text = (root / source).read_text(encoding="utf-8", errors="replace")
        for included in INCLUDE.findall(text):
            if (root / included).is_file():
                edges.append((source, included))
    return edges


def Unit(path):
    return str(pathlib.PurePosixPath(path).with_suffix(""))


def UnitLoops(edges):
    """The includes that close a loop between units (each loop reported once, by the include
    found last on a depth-first walk: the one that runs back up)."""
    graph = {}
    for includer, included in edges:
        a, b = Unit(includer), Unit(included)
        if a != b:
            graph.setdefault(a, set()).add(b)
    back = []
    state = {}

    def Visit(unit, trail):
        state[unit] = "open"
        for next_unit in sorted(graph.get(unit, ())):
            if state.get(next_unit) == "open":
                loop = trail[trail.index(next_unit):] + [unit, next_unit]
                back.append(" -> ".join(dict.fromkeys(loop)) + " -> " + next_unit)
            elif next_unit not in state:
                Visit(next_unit, trail + [unit])
        state[unit] = "done"

    for unit in sorted(graph):
        if unit not in state:
            Visit(unit, [])
    return back


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    below = LayerOrder(root / "docs" / "ARCHITECTURE.md")
    sources = sorted(
        str(path.relative_to(root))
        for path in root.rglob("*")
        if path.suffix in SOURCE_SUFFIXES
        and FolderOf(str(path.relative_to(root)), below) is not None
        and not any(part.startswith("build") for part in path.relative_to(root).parts)
    )
    if not sources:
        sys.exit(f"{root}: no sources in the listed folders")
    edges = Includes(root, sources)
    problems = []
    for includer, included in edges:
        lower, higher = FolderOf(included, below), FolderOf(includer, below)
        if lower is None:
            continue
        owner = PrivateTo(included)
        if owner is not None and not includer.startswith(owner + "/"):
            problems.append(f"{includer} includes {included}: a detail of {owner}")
        elif lower != higher and lower not in below[higher]:
            problems.append(f"{includer} includes {included}: {lower} is not below {higher}")
        elif Unit(includer).split("/")[-1] == Unit(included).split("/")[-1] and lower != higher:
            problems.append(f"{includer} implements {included} of another folder")
    problems += [f"loop of includes: {loop}" for loop in UnitLoops(edges)]
    for problem in problems:
        print(problem)
    print(f"{len(edges)} includes between {len(sources)} files, {len(problems)} running back up")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
