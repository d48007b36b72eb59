#!/usr/bin/env python3
"""Seed ranges of landscape-render, two builds side by side: pictures per second of
--seed 1-SEEDS with --jobs 1 (pinned to one core) and with --jobs N (on N cores), the
processor time per picture of all the processes (which load on the machine does not
change), the scaling from one job to N as the median of each round's ratio, and the time
to the first file of a million-seed range. The builds take turns in every round, so both
see the same load; the medians of the rounds are printed as a Markdown table.

Run from the repository root (the driver file lies there), e.g.
  bench/range_bench.py /tmp/old/build/landscape-render build/landscape-render
Options: --rounds R (default 5), --seeds S (default 2000), --jobs N (default 15),
--first-core C (default 0: cores C ... C+N-1). Files go to a folder under TMPDIR (use
/dev/shm to keep the disk out of the figures)."""

import argparse
import os
import resource
import shutil
import signal
import statistics
import subprocess
import tempfile
import time


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def range_figures(program, seeds, jobs, cores, scratch):
    """Pictures per second and processor milliseconds per picture (all processes)."""
    folder = tempfile.mkdtemp(dir=scratch)
    cpu = children_cpu_seconds()
    start = time.perf_counter()
    subprocess.run(
        ["taskset", "-c", cores, program, "--seed", f"1-{seeds}", "--jobs", str(jobs),
         "--out", os.path.join(folder, "p-%06d.png")],
        check=True, stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    cpu = children_cpu_seconds() - cpu
    shutil.rmtree(folder)
    return seeds / seconds, cpu * 1000 / seeds


def first_picture_seconds(program, cores, scratch):
    folder = tempfile.mkdtemp(dir=scratch)
    first = os.path.join(folder, "p-0000001.png")
    start = time.perf_counter()
    process = subprocess.Popen(
        ["taskset", "-c", cores, program, "--seed", "1-1000000",
         "--out", os.path.join(folder, "p-%07d.png")],
        stdout=subprocess.DEVNULL)
    while not os.path.exists(first):
        time.sleep(0.0005)
    seconds = time.perf_counter() - start
    process.send_signal(signal.SIGTERM)
    process.wait()
    shutil.rmtree(folder)
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seeds", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=15)
    parser.add_argument("--first-core", type=int, default=0)
    options = parser.parse_args()
    one_core = str(options.first_core)
    all_cores = f"{options.first_core}-{options.first_core + options.jobs - 1}"
    programs = {"before": os.path.realpath(options.before), "after": os.path.realpath(options.after)}
    figures = {(name, figure): [] for name in programs
               for figure in ("one", "many", "one cpu", "many cpu", "first")}
    scratch = tempfile.mkdtemp(prefix="range-bench-")
    try:
        for _ in range(options.rounds):
            for name, program in programs.items():
                for figure, jobs, cores in (("one", 1, one_core), ("many", options.jobs, all_cores)):
                    rate, cpu = range_figures(program, options.seeds, jobs, cores, scratch)
                    figures[name, figure].append(rate)
                    figures[name, figure + " cpu"].append(cpu)
                figures[name, "first"].append(first_picture_seconds(program, all_cores, scratch))
    finally:
        shutil.rmtree(scratch)
    median = {key: statistics.median(values) for key, values in figures.items()}
    print(f"medians of {options.rounds} alternating rounds, --seed 1-{options.seeds}\n")
    print(f"| figure | before | after | after / before |")
    print("|---|---|---|---|")
    rows = [
        ("pictures per second, --jobs 1, one core", "one", "{:.1f}"),
        (f"pictures per second, --jobs {options.jobs}, {options.jobs} cores", "many", "{:.1f}"),
        ("processor ms per picture, --jobs 1", "one cpu", "{:.2f}"),
        (f"processor ms per picture, --jobs {options.jobs}", "many cpu", "{:.2f}"),
    ]
    for label, figure, form in rows:
        before, after = median["before", figure], median["after", figure]
        print(f"| {label} | {form.format(before)} | {form.format(after)} | {after / before:.2f}x |")
    # Each round's own ratio: the machine's speed drifts between rounds more than within one.
    scaling = {name: statistics.median(many / one for many, one in
                                       zip(figures[name, "many"], figures[name, "one"]))
               for name in programs}
    print(f"| --jobs {options.jobs} / --jobs 1, the median of the rounds' ratios | "
          f"{scaling['before']:.2f}x | {scaling['after']:.2f}x | |")
    first = {name: median[name, "first"] * 1000 for name in programs}
    print(f"| first file of --seed 1-1000000, ms | {first['before']:.1f} | {first['after']:.1f} | "
          f"{first['after'] / first['before']:.2f}x |")


if __name__ == "__main__":
    main()
