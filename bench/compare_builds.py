#!/usr/bin/env python3
"""Two or more builds of the tree side by side, in one run: each round measures every build
in turn (every other round in the reverse order), pinned to one core, and the tables give
the medians over the rounds, so that the machine's drift falls on all builds alike.

  bench/compare_builds.py [--rounds N] [--core C] [--chromium-rounds N] [--bound-only]
                          [--page-pairs] TREE...

Each TREE is a source tree with its release build in build/ and, optionally, its browser
build in build-web/. Measured per picture, seed 7, pictures 2-21 (the time of 21 pictures
less the time of one, over 20):
  - landscape-render end to end, PNG files included (processor time of the process, both
    threads, and wall time), and what a one-picture run pays besides its picture;
  - the native picture_dump (drawing only, no PNG) and the browser build's under node;
  - the drawing calls of seed 14 through peer_bench: ours, cairo, the write-replay bound,
    and ours against the bound in alternating pairs (the median per-pair ratio and its
    quartiles, which the drift between benchmarks does not move);
  - the page in headless Chromium (bench/page_bench.mjs), when every tree has build-web/.
With --bound-only, each round runs only peer_bench's pairs of ours and the write replay, a
few seconds a tree, so that the trees alternate quickly (a TREE then needs no more than
build/bench/peer_bench); the per-round ratios of every tree's figure to the first tree's
come last.
With --page-pairs, each round times, for every tree, landscape-render end to end (processor
time per picture, as above) and one link of the page (bench/page_bench.mjs, kept open on the
same core) back to back, then the native picture_dump and node's the same way (pictures
2-121, on processor time, so that what Chromium still does on the core after a link does not
fall on them), each pair in the reverse order every other round; it gives the median of the rounds'
own ratios, the page over landscape-render and node over native, with their quartiles (a TREE
then needs build/ and build-web/).
For every pair of trees, the median over the rounds of each round's ratio of the later tree's
per-picture time to the earlier's (end to end and drawing only) follows the tables.
Run it from a tree's root (the driver file is read from the current directory).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SEED = 7
PICTURES = 21
# The drawing's pairs dump as many pictures as a page link draws: node's start, some 200 ms
# that varies by tens of milliseconds, then falls on 120 pictures instead of 20.
DUMP_PICTURES = 121


def run(command, core, out=subprocess.DEVNULL):
    """Runs the command pinned to `core`; returns (wall seconds, processor seconds)."""
    start = time.perf_counter()
    process = subprocess.Popen(["taskset", "-c", str(core)] + command, stdout=out,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    stderr = process.stderr.read().decode()
    process.stderr.close()
    if process.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({process.returncode}): {stderr}")
    return wall, usage.ru_utime + usage.ru_stime


def per_picture(one, many, pictures=PICTURES):
    """Per picture from the runs of one picture and of `pictures` pictures, and the rest of the
    one-picture run."""
    each = (many - one) / (pictures - 1)
    return each, one - each


def render_command(tree, count, folder):
    return [f"{tree}/build/landscape-render", "--seed", str(SEED), "--count", str(count),
            "--out", f"{folder}/picture-%d.png"]


def dump_command(program, count):
    keys = "x" * count
    if program.endswith(".js"):
        return ["node", "--no-experimental-fetch", program, str(SEED), "1", keys, os.devnull]
    return [program, str(SEED), "1", keys, os.devnull]


PEER_FIGURES = {
    "ours": r"BM_PictureThroughOurCalls_median\s+([\d.]+) ms",
    "cairo": r"BM_PictureThroughCairo_median\s+([\d.]+) ms",
    "cairo_png": r"BM_PictureThroughCairoToPng_median\s+([\d.]+) ms",
    "ours_png": r"BM_PictureThroughOurCallsToPng_median\s+([\d.]+) ms",
    "writes": r"BM_PictureAsWritesOnly_median\s+([\d.]+) ms",
    "paired": r"ratio ours/write-replay in pairs: ([\d.]+)",
    "paired_q1": r"ratio ours/write-replay in pairs: [\d.]+ \(quartiles ([\d.]+)",
    "paired_q3": r"ratio ours/write-replay in pairs: [\d.]+ \(quartiles [\d.]+-([\d.]+)",
    "paired_ours": r"ratio ours/write-replay in pairs: .*, ours ([\d.]+) ms",
    "paired_writes": r"ratio ours/write-replay in pairs: .*, write replay ([\d.]+) ms",
}


def peer_figures(tree, core, arguments=()):
    with tempfile.TemporaryFile() as out:
        run([f"{tree}/build/bench/peer_bench", *arguments], core, out)
        out.seek(0)
        text = out.read().decode()
    found = {}
    for name, pattern in PEER_FIGURES.items():
        match = re.search(pattern, text)
        if match:
            found[name] = float(match.group(1))
    return found


def measure_peer(tree, core, figures, arguments=()):
    for name, value in peer_figures(tree, core, arguments).items():
        figures.setdefault(f"peer_{name}", []).append(value)


def measure_bound_round(tree, core, figures):
    measure_peer(tree, core, figures, ["--benchmark_filter=OursAgainstWriteReplay"])


def quartiles(values):
    """The median of the values and their first and third quartiles."""
    first, middle, third = statistics.quantiles(values, n=4, method="inclusive")
    return middle, first, third


def print_round_ratios(trees, figures, name):
    """Each tree's figure over the first tree's, round by round: median and quartiles."""
    base = figures[trees[0]].get(name, [])
    for tree in trees[1:]:
        ratios = [mine / theirs for mine, theirs in zip(figures[tree].get(name, []), base)]
        if len(ratios) >= 2:
            middle, first, third = quartiles(ratios)
            print(f"{os.path.basename(tree)} / {os.path.basename(trees[0])}, {name} round by "
                  f"round: {middle:.3f} (quartiles {first:.3f}-{third:.3f})")


def measure_round(tree, core, folder, figures):
    for count in (1, PICTURES):
        wall, cpu = run(render_command(tree, count, folder), core)
        figures.setdefault(f"render_wall_{count}", []).append(wall)
        figures.setdefault(f"render_cpu_{count}", []).append(cpu)
    _, cpu = run([f"{tree}/build/landscape-render", "--version"], core)
    figures.setdefault("version_cpu", []).append(cpu)
    programs = {"native": f"{tree}/build/tests/web/picture_dump",
                "node": f"{tree}/build-web/web/tests/picture_dump.js"}
    for name, program in programs.items():
        if not os.path.exists(program):
            continue
        for count in (1, PICTURES):
            wall, _ = run(dump_command(program, count), core)
            figures.setdefault(f"{name}_wall_{count}", []).append(wall)
    measure_peer(tree, core, figures)


def time_per_picture(command_of_count, core, clock, pictures=PICTURES):
    """Seconds per picture from a one-picture and a `pictures`-picture run of the command;
    clock 0 is wall time, 1 processor time."""
    one, many = (run(command_of_count(count), core)[clock] for count in (1, pictures))
    return per_picture(one, many, pictures)[0]


class PageLinks:
    """bench/page_bench.mjs kept open on the core, timing one link of a web build on request."""

    def __init__(self, webs, core):
        here = os.path.dirname(os.path.abspath(__file__))
        self.process = subprocess.Popen(
            ["taskset", "-c", str(core), "node", f"{here}/page_bench.mjs", "--on-request",
             *webs], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def time_link(self, index):
        """Seconds per picture of one link of web build `index`."""
        try:
            self.process.stdin.write(f"{index}\n")
            self.process.stdin.flush()
            answer = self.process.stdout.readline()
        except BrokenPipeError:
            answer = ""
        if not answer:
            sys.exit(f"page_bench.mjs stopped ({self.process.wait()})")
        return float(answer) / 1000

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def time_pair(first, second, reverse):
    """Runs the two timings back to back, the second first when `reverse`; returns both."""
    if reverse:
        later = second()
        return first(), later
    earlier = first()
    return earlier, second()


def measure_page_pairs(tree, index, core, folder, links, reverse, figures):
    """One round of the page against landscape-render and node against native picture_dump."""
    render, page = time_pair(
        lambda: time_per_picture(lambda count: render_command(tree, count, folder), core, 1),
        lambda: links.time_link(index), reverse)
    native, node = time_pair(
        lambda: time_per_picture(
            lambda count: dump_command(f"{tree}/build/tests/web/picture_dump", count), core, 1,
            DUMP_PICTURES),
        lambda: time_per_picture(
            lambda count: dump_command(f"{tree}/build-web/web/tests/picture_dump.js", count),
            core, 1, DUMP_PICTURES), reverse)
    for name, value in (("render", render), ("page", page), ("native", native), ("node", node),
                        ("page_over_render", page / render), ("node_over_native", node / native)):
        figures.setdefault(name, []).append(value)


def print_page_pairs(trees, figures):
    for tree in trees:
        f = figures[tree]
        for ratio, later, earlier, label in (
                ("page_over_render", "page", "render", "the page / landscape-render end to end"),
                ("node_over_native", "node", "native", "node / native picture_dump")):
            middle, low, high = quartiles(f[ratio])
            print(f"{os.path.basename(tree)}: {label}, median of the rounds' ratios "
                  f"{middle:.3f} (quartiles {low:.3f}-{high:.3f}); medians "
                  f"{median(f[later]) * 1000:.2f} and {median(f[earlier]) * 1000:.2f} ms; "
                  "rounds " + " ".join(f"{value:.2f}" for value in f[ratio]))
    for name in ("page_over_render", "node_over_native"):
        print_round_ratios(trees, figures, name)


def run_page_pairs(trees, options, folder, figures):
    """Every round: every tree's pairs, the trees and each pair's order reversed every other
    round. One link per tree first, untimed, so that no timed link compiles the module."""
    links = PageLinks([f"{tree}/build-web" for tree in trees], options.core)
    try:
        for index in range(len(trees)):
            links.time_link(index)
        for round_number in range(options.rounds):
            reverse = round_number % 2 == 1
            order = list(enumerate(trees))
            for index, tree in reversed(order) if reverse else order:
                measure_page_pairs(tree, index, options.core, folder, links, reverse,
                                   figures[tree])
            print(f"round {round_number + 1} of {options.rounds} done", file=sys.stderr)
    finally:
        links.close()
    print_page_pairs(trees, figures)


def round_ratios(figures, tree, base):
    """Each round's per-picture time of `tree` over that of `base`, for the end-to-end and
    drawing-only figures: the median of these is what the machine's drift affects least."""
    ratios = {}
    for kind in ("render_cpu", "native_wall", "node_wall"):
        if f"{kind}_1" not in figures[tree] or f"{kind}_1" not in figures[base]:
            continue
        def each(tree_figures):
            return [(many - one) / (PICTURES - 1) for one, many in
                    zip(tree_figures[f"{kind}_1"], tree_figures[f"{kind}_{PICTURES}"])]
        ratios[kind] = [a / b for a, b in zip(each(figures[tree]), each(figures[base]))]
    return ratios


def median(values):
    return statistics.median(values) if values else float("nan")


def summarise(figures):
    """The medians over the rounds, per picture in milliseconds."""
    m = {name: median(values) for name, values in figures.items()}
    result = {}
    for kind in ("render_cpu", "render_wall", "native_wall", "node_wall"):
        if f"{kind}_1" in m:
            each, rest = per_picture(m[f"{kind}_1"], m[f"{kind}_{PICTURES}"])
            result[kind] = each * 1000
            result[kind + "_start"] = rest * 1000
    if "version_cpu" in m:
        result["version_cpu"] = m["version_cpu"] * 1000
    for name in PEER_FIGURES:
        if f"peer_{name}" in m:
            result[f"peer_{name}"] = m[f"peer_{name}"]
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--core", type=int, default=3)
    parser.add_argument("--chromium-rounds", type=int, default=9)
    parser.add_argument("--bound-only", action="store_true")
    parser.add_argument("--page-pairs", action="store_true")
    parser.add_argument("trees", nargs="+")
    options = parser.parse_args()
    if options.page_pairs and options.rounds < 2:
        parser.error("--page-pairs needs at least 2 rounds for its quartiles")
    trees = [os.path.abspath(tree) for tree in options.trees]
    figures = {tree: {} for tree in trees}
    folder = tempfile.mkdtemp(prefix="landscape-compare-", dir="/dev/shm")
    if options.page_pairs:
        try:
            run_page_pairs(trees, options, folder, figures)
        finally:
            shutil.rmtree(folder)
        return
    try:
        for round_number in range(options.rounds):
            order = trees if round_number % 2 == 0 else list(reversed(trees))
            for tree in order:
                if options.bound_only:
                    measure_bound_round(tree, options.core, figures[tree])
                else:
                    measure_round(tree, options.core, folder, figures[tree])
            print(f"round {round_number + 1} of {options.rounds} done", file=sys.stderr)
    finally:
        shutil.rmtree(folder)
    results = {tree: summarise(figures[tree]) for tree in trees}
    rows = [
        ("landscape-render per picture, processor (ms)", "render_cpu"),
        ("landscape-render per picture, wall (ms)", "render_wall"),
        ("one-picture run besides its picture, processor (ms)", "render_cpu_start"),
        ("landscape-render --version, processor (ms)", "version_cpu"),
        ("drawing only (picture_dump), native, wall (ms)", "native_wall"),
        ("drawing only (picture_dump), node, wall (ms)", "node_wall"),
        ("peer_bench: our drawing calls (ms)", "peer_ours"),
        ("peer_bench: cairo, the same calls (ms)", "peer_cairo"),
        ("peer_bench: write-replay bound (ms)", "peer_writes"),
        ("peer_bench: ours and the PNG file (ms)", "peer_ours_png"),
        ("peer_bench: cairo and its PNG file (ms)", "peer_cairo_png"),
        ("peer_bench: ours/write-replay in pairs, median", "peer_paired"),
        ("peer_bench: the same, first quartile", "peer_paired_q1"),
        ("peer_bench: the same, third quartile", "peer_paired_q3"),
        ("peer_bench: in pairs, our drawing calls (ms, processor)", "peer_paired_ours"),
        ("peer_bench: in pairs, the write replay (ms, processor)", "peer_paired_writes"),
    ]
    print("| figure | " + " | ".join(os.path.basename(tree) for tree in trees) + " |")
    print("|---|" + "---|" * len(trees))
    for label, key in rows:
        if all(key not in results[tree] for tree in trees):
            continue
        cells = [f"{results[tree].get(key, float('nan')):.3f}" for tree in trees]
        print(f"| {label} | " + " | ".join(cells) + " |")
    for tree in trees:
        r = results[tree]
        print(f"{tree}:")
        if "peer_writes" in r:
            print(f"  ours/write-replay, the two benchmarks' medians: "
                  f"{r['peer_ours'] / r['peer_writes']:.2f}")
        if "node_wall" in r:
            print(f"  node/native {r['node_wall'] / r['native_wall']:.2f}")
        if "peer_paired" in figures[tree]:
            rounds = ", ".join(f"{value:.3f}" for value in figures[tree]["peer_paired"])
            print(f"  ours/write-replay in pairs, round by round: {rounds}")
        if "peer_cairo_png" in r:
            print(f"  cairo with its PNG / ours with ours: "
                  f"{r['peer_cairo_png'] / r['peer_ours_png']:.1f}")
    print_round_ratios(trees, figures, "peer_paired")
    for later, tree in enumerate(trees[1:], start=1):
        for base in trees[:later]:
            for kind, ratios in round_ratios(figures, tree, base).items():
                if len(ratios) < 2:
                    continue
                middle, low, high = quartiles(ratios)
                print(f"{os.path.basename(tree)} / {os.path.basename(base)}, {kind}: median of "
                      f"the rounds' ratios {middle:.3f} (quartiles {low:.3f}-{high:.3f})")
    webs = [f"{tree}/build-web" for tree in trees]
    if options.bound_only:
        return
    if options.chromium_rounds > 0 and all(os.path.exists(f"{web}/landscape.wasm") for web in webs):
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run(["taskset", "-c", str(options.core), "node", f"{here}/page_bench.mjs",
                        str(options.chromium_rounds)] + webs, check=True)
        for web in webs:
            sizes = {name: os.path.getsize(f"{web}/{name}") for name in ("landscape.wasm",
                                                                           "landscape.js")}
            print(f"{web}: " + ", ".join(f"{name} {size} bytes" for name, size in sizes.items()))


if __name__ == "__main__":
    main()
