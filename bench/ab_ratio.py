"""Whole-run A/B ratio: runs program A and program B alternately (order of
each pair at random), pinned to one core, stdin from a file and stdout to
/dev/null, and gives the ratio of mean wall times B/A with a 95 % paired
bootstrap interval.  A ratio above 1 means A is faster.

  /usr/bin/python3 bench/ab_ratio.py --core N --runs R --warmup W \
      --input FILE -- PROGRAM_A PROGRAM_B OPTION...
"""
import argparse
import os
import random
import time

import numpy as np


def least_loaded_core(seconds=1.0):
    def snapshot():
        cores = {}
        with open("/proc/stat") as stat:
            for line in stat:
                if line.startswith("cpu") and line[3] != " ":
                    fields = line.split()
                    ticks = list(map(int, fields[1:]))
                    cores[int(fields[0][3:])] = (sum(ticks), ticks[3] + ticks[4])
        return cores

    before = snapshot()
    time.sleep(seconds)
    after = snapshot()
    busy = {c: 1 - (after[c][1] - before[c][1]) / max(1, after[c][0] - before[c][0])
            for c in before if c in os.sched_getaffinity(0)}
    return min(busy, key=busy.get), busy


def run_once(argv, input_path):
    """Wall seconds of one run, from spawn to reaped exit, and its CPU seconds
    (user + system)."""
    with open(input_path, "rb") as stdin, open(os.devnull, "wb") as stdout:
        actions = [(os.POSIX_SPAWN_DUP2, stdin.fileno(), 0),
                   (os.POSIX_SPAWN_DUP2, stdout.fileno(), 1)]
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(argv)} < {input_path} failed")
    return wall, usage.ru_utime + usage.ru_stime


def paired_bootstrap(a, b, resamples=20000, seed=1):
    rng = np.random.default_rng(seed)
    picks = rng.integers(0, len(a), size=(resamples, len(a)))
    ratios = b[picks].mean(axis=1) / a[picks].mean(axis=1)
    return np.percentile(ratios, [2.5, 97.5])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--core", type=int, default=-1, help="-1: the least loaded")
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--warmup", type=int, default=5)
    parser.add_argument("--input", required=True)
    parser.add_argument("--label", default="")
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("options", nargs="*")
    args = parser.parse_args()

    core = args.core
    if core < 0:
        core, _ = least_loaded_core()
    os.sched_setaffinity(0, {core})  # as taskset -c core; children inherit it
    programs = {"A": [args.a, *args.options], "B": [args.b, *args.options]}
    for _ in range(args.warmup):
        for argv in programs.values():
            run_once(argv, args.input)
    times = {"A": [], "B": []}
    cpu = {"A": [], "B": []}
    order = random.Random(7)
    for _ in range(args.runs):
        pair = ["A", "B"]
        order.shuffle(pair)
        for name in pair:
            wall, used = run_once(programs[name], args.input)
            times[name].append(wall)
            cpu[name].append(used)
    a, b = np.array(times["A"]), np.array(times["B"])
    low, high = paired_bootstrap(a, b)
    cpu_a, cpu_b = np.array(cpu["A"]), np.array(cpu["B"])
    cpu_low, cpu_high = paired_bootstrap(cpu_a, cpu_b)
    print(f"{args.label or ' '.join(args.options)}: core {core}, {args.runs} runs each, "
          f"A {a.mean() * 1e3:.2f} ± {a.std(ddof=1) * 1e3:.2f} ms (min {a.min() * 1e3:.2f}), "
          f"B {b.mean() * 1e3:.2f} ± {b.std(ddof=1) * 1e3:.2f} ms (min {b.min() * 1e3:.2f}), "
          f"B/A {b.mean() / a.mean():.3f} [{low:.3f}, {high:.3f}], "
          f"median B/A {np.median(b) / np.median(a):.3f}; "
          f"CPU time B/A {cpu_b.mean() / cpu_a.mean():.3f} [{cpu_low:.3f}, {cpu_high:.3f}]",
          flush=True)


if __name__ == "__main__":
    main()
