#!/usr/bin/env python3
"""quorv -r on Ornstein-Uhlenbeck series at uneven spacing against the exact effective number of points.

An Ornstein-Uhlenbeck process of unit variance and correlation time tau = 10
is sampled at times t(1) < ... < t(n) and stepped exactly over each gap:

    x(t + d) = x(t)*exp(-d/tau) + sqrt(1 - exp(-2*d/tau))*xi,   xi ~ N(0, 1),

x(t(1)) drawn from the stationary law. The variance of the mean of such a
sample is (1/n^2) * sum_i sum_j exp(-|t(i) - t(j)|/tau), so the exact
effective number of points is

    Neff_exact = n^2 / sum_i sum_j exp(-|t(i) - t(j)|/tau),

summed here in O(n) on the sorted times: sum_j exp(-|t(i) - t(j)|/tau) is
F(i) + B(i) - 1, with F(i) = 1 + exp(-(t(i) - t(i-1))/tau)*F(i-1) the pass
forward and B(i) = 1 + exp(-(t(i+1) - t(i))/tau)*B(i+1) the pass backward.

Three kinds of gaps, all of mean 1:
  uniform      drawn uniformly from 0.5 ... 1.5;
  exponential  drawn from the exponential law of mean 1 (Poisson sampling);
  clustered    with probability 0.9 exponential of mean 0.1, otherwise
               exponential of mean 9.1: bursts of about ten points.

For each kind, each n and each replica it calls quorv.summarize_uneven_series
twice on the same arrays: with the default bins (2/3 of the smallest spacing
wide, as quorv -r) and with bin_width equal to the series' own mean spacing
(t(n) - t(1))/(n - 1), as quorv --bin-width=DT -r. With --before PROGRAM it
also runs an earlier quorv program's -r on the series' text (the figures
printed before Neff and the error became nan for an unresolved cut-off).

Printed as Markdown: per kind, n and estimator, the share of replicas whose
cut-off is unresolved (resolved False: Neff and the error nan); over the
others the mean of Neff/Neff_exact with its standard error, the scatter (the
standard deviation of that ratio) and the coverage (the share of replicas
whose error bar holds the true mean 0; 68.3 % for an exact one-sigma bar);
then the median time per call on one series; last, per kind and n, the
mean of sum_i 1/W(i) over Neff_exact when every W(i) is summed with the
exact correlation over all pairs (the bias of the weights' definition
alone, without binning, smoothing or cut-off).

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/uneven_comparison.py [--replicas R] [--workers W]
       [--sizes N ...] [--before PROGRAM] [--quick]
quorv must be importable (pip install it, or PYTHONPATH=build/python).
"""
import argparse
import math
import multiprocessing
import os
import platform
import re
import statistics
import subprocess
import sys
import time

for thread_variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(thread_variable, "1")  # one core per worker process

import numpy as np  # noqa: E402

import quorv  # noqa: E402

TAU = 10.0
KINDS = ("uniform", "exponential", "clustered")
SIZES = (10_000, 30_000, 100_000)
ESTIMATORS = ("default", "bin width = mean gap")
SUMMARY = re.compile(r"^# N: \d+, Neff: (\S+), corrected error: (\S+),", re.M)


def gaps(rng, kind, count):
    if kind == "uniform":
        return rng.uniform(0.5, 1.5, count)
    if kind == "exponential":
        return rng.exponential(1.0, count)
    short = rng.random(count) < 0.9
    return np.where(short, rng.exponential(0.1, count), rng.exponential(9.1, count))


def ornstein_uhlenbeck(rng, gap):
    """The process at the times 0, gap[0], gap[0] + gap[1], ..., stepped exactly."""
    decay = np.exp(-gap / TAU).tolist()
    spread = np.sqrt(-np.expm1(-2 * gap / TAU)).tolist()
    noise = rng.standard_normal(len(gap) + 1).tolist()
    x = [noise[0]]
    for a, s, xi in zip(decay, spread, noise[1:]):
        x.append(x[-1] * a + s * xi)
    return np.array(x)


def exact_effective_points(t):
    """Neff_exact, and sum_i 1/W(i) with W(i) = sum_j exp(-|t(i) - t(j)|/tau):
    quorv's weights with the exact correlation at every lag and no cut-off."""
    decay = np.exp(-np.diff(t) / TAU).tolist()
    n = len(t)
    forward = [1.0] * n
    for k in range(1, n):
        forward[k] = 1.0 + decay[k - 1] * forward[k - 1]
    backward = [1.0] * n
    for k in range(n - 2, -1, -1):
        backward[k] = 1.0 + decay[k] * backward[k + 1]
    weights = [f + b - 1.0 for f, b in zip(forward, backward)]
    return n * n / math.fsum(weights), math.fsum(1.0 / w for w in weights)


def series(kind, n, replica):
    rng = np.random.default_rng([replica, n, KINDS.index(kind)])
    gap = gaps(rng, kind, n - 1)
    t = np.concatenate([[0.0], np.cumsum(gap)])
    return t, ornstein_uhlenbeck(rng, gap)


def before(program, t, y):
    """Neff and the corrected error that an earlier quorv program prints for -r."""
    text = "".join(f"{a!r} {b!r}\n" for a, b in zip(t.tolist(), y.tolist()))
    done = subprocess.run([program, "-r"], input=text, capture_output=True, text=True, check=True)
    neff, error = SUMMARY.search(done.stdout).groups()
    return float(neff), float(error)


def one_replica(task):
    kind, n, replica, program = task
    t, y = series(kind, n, replica)
    mean = float(np.mean(y))
    width = (t[-1] - t[0]) / (n - 1)
    exact, exact_weights = exact_effective_points(t)
    row = {"exact": exact, "exact weights": exact_weights, "mean": mean}
    for name, bin_width in zip(ESTIMATORS, (None, width)):
        u = quorv.summarize_uneven_series(t, y, bin_width)
        row[name] = (u.resolved, u.effective_points, u.corrected_error, u.cutoff * u.lag_bin_width)
    if program:
        neff, error = before(program, t, y)
        row["before"] = (True, neff, error, math.nan)
    return kind, n, row


def median_time(call, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def summary_rows(results, estimators):
    lines = [
        "| gaps | n | estimator | unresolved | exact Neff (mean) | Neff/exact | scatter | coverage | J·dt (median) |",
        "|---|---:|---|---:|---:|---:|---:|---:|---:|",
    ]
    for (kind, n), rows in results.items():
        exact = statistics.fmean(r["exact"] for r in rows)
        for name in estimators:
            resolved = [r for r in rows if r[name][0]]
            unresolved = 100 * (len(rows) - len(resolved)) / len(rows)
            if not resolved:
                lines.append(f"| {kind} | {n} | {name} | {unresolved:.1f} % | {exact:.0f} | – | – | – | – |")
                continue
            ratio = [r[name][1] / r["exact"] for r in resolved]
            bias = f"{100 * (statistics.fmean(ratio) - 1):+.1f}"
            scatter = "–"
            if len(ratio) > 1:
                spread = statistics.stdev(ratio)
                bias += f" ± {100 * spread / math.sqrt(len(ratio)):.1f}"
                scatter = f"{100 * spread:.1f} %"
            covered = 100 * statistics.fmean(abs(r["mean"]) <= r[name][2] for r in resolved)
            reach = statistics.median(r[name][3] for r in resolved)
            reach = "–" if math.isnan(reach) else f"{reach:.1f}"
            lines.append(
                f"| {kind} | {n} | {name} | {unresolved:.1f} % | {exact:.0f} | {bias} % | "
                f"{scatter} | {covered:.1f} % | {reach} |"
            )
    return lines


def definition_rows(results):
    lines = ["| gaps | n | exact Neff (mean) | Σ 1/W(i), exact ρ, no cut-off: against the exact Neff |",
             "|---|---:|---:|---:|"]
    for (kind, n), rows in results.items():
        exact = statistics.fmean(r["exact"] for r in rows)
        ratio = statistics.fmean(r["exact weights"] / r["exact"] for r in rows)
        lines.append(f"| {kind} | {n} | {exact:.0f} | {100 * (ratio - 1):+.1f} % |")
    return lines


def timing_rows(sizes):
    lines = ["| gaps | n | default ms | bin width = mean gap ms |", "|---|---:|---:|---:|"]
    for kind in KINDS:
        for n in sizes:
            t, y = series(kind, n, 0)
            width = (t[-1] - t[0]) / (n - 1)
            repeats = 5 if n >= 100_000 else 20
            default = median_time(lambda: quorv.summarize_uneven_series(t, y), repeats)
            chosen = median_time(lambda: quorv.summarize_uneven_series(t, y, width), repeats)
            lines.append(f"| {kind} | {n} | {1e3 * default:.2f} | {1e3 * chosen:.1f} |")
    return lines


def machine():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as info:
            model = next(line.split(":", 1)[1].strip() for line in info if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return (f"processor: {model}, {os.cpu_count()} logical cores; Python {platform.python_version()}, "
            f"numpy {np.__version__}, quorv {quorv.__version__}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--replicas", type=int, default=200)
    parser.add_argument("--workers", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--sizes", type=int, nargs="+", default=list(SIZES))
    parser.add_argument("--before", metavar="PROGRAM", help="an earlier quorv program to run -r with")
    parser.add_argument("--quick", action="store_true", help="n = 10^4 only, 20 replicas")
    args = parser.parse_args()
    if args.quick:
        args.sizes, args.replicas = [10_000], 20

    print(machine())
    print()
    print("## Time per call (median, in-process, replica 0)")
    print()
    print("\n".join(timing_rows(args.sizes)))
    print()

    tasks = [(kind, n, replica, args.before) for kind in KINDS for n in args.sizes
             for replica in range(args.replicas)]
    start = time.perf_counter()
    results = {(kind, n): [] for kind in KINDS for n in args.sizes}
    with multiprocessing.Pool(args.workers) as pool:
        for kind, n, row in pool.imap_unordered(one_replica, tasks, chunksize=4):
            results[(kind, n)].append(row)
    elapsed = time.perf_counter() - start
    estimators = ESTIMATORS + (("before",) if args.before else ())
    print(f"## Neff against the exact value, {args.replicas} replicas")
    print()
    print("\n".join(summary_rows(results, estimators)))
    print()
    print(f"({args.workers} worker processes, {elapsed:.0f} s)")
    print()
    print("## The weights' definition with the exact correlation")
    print()
    print("\n".join(definition_rows(results)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
