#!/usr/bin/env python3
"""Two builds of landscape-render in turn on one core, the order swapped every other round:
the processor time of `--seed 7 --count 101` (both threads), and the median, lowest and
highest of the rounds' ratios of the second build's time to the first's. Quicker than
compare_builds.py, for a change that moves the whole picture by a few percent.

Usage: bench/alternate_render.py OLD NEW [--rounds 15] [--core 12]
Files go to a folder under TMPDIR (use /dev/shm to keep the disk out of the figures)."""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_builds import run  # noqa: E402


def processor_seconds(renderer, core, folder):
    return run([renderer, "--seed", "7", "--count", "101", "--out",
                os.path.join(folder, "p-%03d.png")], core)[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--core", type=int, default=12)
    arguments = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="alternate-")
    try:
        ratios = []
        for round_number in range(arguments.rounds):
            order = [arguments.old, arguments.new]
            if round_number % 2:
                order.reverse()
            seconds = {build: processor_seconds(build, arguments.core, folder) for build in order}
            ratios.append(seconds[arguments.new] / seconds[arguments.old])
    finally:
        shutil.rmtree(folder)
    print(f"new / old, {arguments.rounds} rounds: median {statistics.median(ratios):.3f} "
          f"(lowest {min(ratios):.3f}, highest {max(ratios):.3f})")


if __name__ == "__main__":
    main()
