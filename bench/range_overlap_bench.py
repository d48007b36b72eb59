#!/usr/bin/env python3
"""Whether a seed range keeps its spare cores busy: pictures per second of
--seed 1-N --jobs 1 against --seed 1 --count N on the same cores (the range's worker draws
the next seed while the last one's file is encoded, as a run of many pictures does), and of
--seed 1-M with --jobs J against --jobs 1 on J cores (and against --jobs 1 on one core). Each build takes its turn in every
round, each figure alternating with the one it is compared to; prints, per build, the median
of the rounds' ratios and their spread (lowest-highest), and the median rates.

Run from the repository root (the driver file lies there), e.g.
  bench/range_overlap_bench.py build/landscape-render
  bench/range_overlap_bench.py /tmp/old/build/landscape-render build/landscape-render
Options: --rounds R (default 9), --pictures N (default 400), --cores C (default 0-3) for the
first pair; --seeds M (default 2000), --all-cores (default: every core this process may
use) for the second. Files go to a folder under TMPDIR (use /dev/shm to keep the disk out of
the figures)."""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def rate(program, cores, arguments, pictures, scratch):
    """Pictures per second of one run, its files written into a fresh folder."""
    folder = tempfile.mkdtemp(dir=scratch)
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", cores, program, *arguments,
                    "--out", os.path.join(folder, "p-%07d.png")],
                   check=True, stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    shutil.rmtree(folder)
    return pictures / seconds


def core_list(cores):
    return ",".join(str(core) for core in sorted(cores))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--pictures", type=int, default=400)
    parser.add_argument("--cores", default="0-3")
    parser.add_argument("--seeds", type=int, default=2000)
    parser.add_argument("--all-cores", default=core_list(os.sched_getaffinity(0)))
    options = parser.parse_args()
    all_count = int(subprocess.run(["taskset", "-c", options.all_cores, "nproc"], check=True,
                                   capture_output=True, text=True).stdout)
    first_core = subprocess.run(["taskset", "-c", options.all_cores, "sh", "-c", "taskset -pc $$"],
                                check=True, capture_output=True, text=True).stdout
    first_core = first_core.split(":")[-1].strip().split(",")[0].split("-")[0]
    n, m = options.pictures, options.seeds
    runs = {
        "count": (options.cores, ["--seed", "1", "--count", str(n)], n),
        "range": (options.cores, ["--seed", f"1-{n}", "--jobs", "1"], n),
        "one job": (options.all_cores, ["--seed", f"1-{m}", "--jobs", "1"], m),
        "one job, one core": (first_core, ["--seed", f"1-{m}", "--jobs", "1"], m),
        "all jobs": (options.all_cores, ["--seed", f"1-{m}", "--jobs", str(all_count)], m),
    }
    programs = [os.path.realpath(program) for program in options.programs]
    rates = {(program, name): [] for program in programs for name in runs}
    scratch = tempfile.mkdtemp(prefix="range-overlap-")
    try:
        for _ in range(options.rounds):
            for program in programs:
                for name, (cores, arguments, pictures) in runs.items():
                    rates[program, name].append(rate(program, cores, arguments, pictures, scratch))
    finally:
        shutil.rmtree(scratch)

    def spread(values):
        return f"{statistics.median(values):.3f} ({min(values):.3f}-{max(values):.3f})"

    print(f"{options.rounds} alternating rounds; --count and the range of {n} on cores "
          f"{options.cores}, --seed 1-{m} on {all_count} cores ({options.all_cores})\n")
    print(f"| build | --seed 1-{n} --jobs 1 / --count {n} | --jobs {all_count} / --jobs 1 | "
          f"--jobs {all_count} / --jobs 1 on one core | pictures/s: --count | range --jobs 1 | "
          f"--jobs 1, {all_count} cores | --jobs 1, one core | --jobs {all_count} |")
    print("|---|---|---|---|---|---|---|---|---|")
    for program in programs:
        r = {name: rates[program, name] for name in runs}
        overlap = [a / b for a, b in zip(r["range"], r["count"])]
        scaling = [a / b for a, b in zip(r["all jobs"], r["one job"])]
        scaling_one_core = [a / b for a, b in zip(r["all jobs"], r["one job, one core"])]
        medians = " | ".join(
            f"{statistics.median(r[name]):.1f}"
            for name in ("count", "range", "one job", "one job, one core", "all jobs"))
        print(f"| {program} | {spread(overlap)} | {spread(scaling)} | {spread(scaling_one_core)} "
              f"| {medians} |")


if __name__ == "__main__":
    main()
