#!/usr/bin/env python3
"""quorv.compat against the packages it stands in for: the time of the same call on the same array.

Each row times one call of emcee's or pymbar's function and of quorv.compat's
on the same series, alternately (peer, quorv, peer, quorv, ...) after a first
call of each, and prints the median time of each, their ratio, and the
largest relative difference of the answers (t0 for detect_equilibration).
The series are AR(1), x(k) = rho*x(k-1) + e(k) with rho = 0.9 (tau = 19),
from a fixed seed; detect_equilibration's carry a transient, a tenth of the
series drifting down from 5 standard deviations. The random-walk row is the
worst case of the direct sums: no window is found before a large part of n,
so quorv sums that many lags where emcee's FFT costs O(n log n) whatever.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/compare_compat.py [--rounds R] [--quick]
quorv must be importable (pip install it, or PYTHONPATH=build/python).
"""
import argparse
import logging
import os
import platform
import statistics
import time

for thread_variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(thread_variable, "1")

import numpy as np  # noqa: E402
from emcee import autocorr  # noqa: E402
from pymbar import timeseries  # noqa: E402
from scipy import signal  # noqa: E402

from quorv.compat import emcee as q_emcee  # noqa: E402
from quorv.compat import pymbar as q_pymbar  # noqa: E402

logging.getLogger("emcee").setLevel(logging.ERROR)
logging.getLogger("quorv").setLevel(logging.ERROR)


def ar1(n, rho, seed, walkers=None):
    noise = np.random.default_rng(seed).standard_normal(n if walkers is None else (n, walkers))
    return signal.lfilter([1.0], [1.0, -rho], noise, axis=0)


def with_transient(n, seed):
    x = ar1(n, 0.9, seed)
    x[: n // 10] += 5 * np.std(x) * np.linspace(1, 0, n // 10)
    return x


def call_times(call, rounds):
    """The seconds of `rounds` calls, one after another."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return times


def alternated(peer, ours, rounds):
    """Median seconds of each, timed in turn after one call of each."""
    peer_result, our_result = peer(), ours()
    peer_times, our_times = [], []
    for _ in range(rounds):
        peer_times += call_times(peer, 1)
        our_times += call_times(ours, 1)
    return statistics.median(peer_times), statistics.median(our_times), peer_result, our_result


def relative_difference(a, b):
    a, b = np.atleast_1d(np.asarray(a, dtype=float)), np.atleast_1d(np.asarray(b, dtype=float))
    return float(np.max(np.abs(a - b) / np.abs(a)))


def rows(quick):
    sizes = (10**5,) if quick else (10**5, 10**6)
    for n in sizes:
        for walkers in (1, 32):
            x = ar1(n, 0.9, 1, None if walkers == 1 else walkers)
            yield (
                f"integrated_time, n = {n:.0e}, {walkers} walker{'s' if walkers > 1 else ''}",
                lambda x=x: autocorr.integrated_time(x, quiet=True),
                lambda x=x: q_emcee.integrated_time(x, quiet=True),
                relative_difference,
            )
    walk = np.cumsum(np.random.default_rng(2).standard_normal(10**5))
    yield (
        "integrated_time, random walk, n = 1e+05",
        lambda: autocorr.integrated_time(walk, quiet=True),
        lambda: q_emcee.integrated_time(walk, quiet=True),
        relative_difference,
    )
    for n in sizes:
        x = ar1(n, 0.9, 3)
        yield (
            f"statistical_inefficiency, n = {n:.0e}",
            lambda x=x: timeseries.statisticalInefficiency(x),
            lambda x=x: q_pymbar.statistical_inefficiency(x),
            relative_difference,
        )
    x = with_transient(5000, 4)
    yield (
        "detect_equilibration, N = 5000, nskip = 1",
        lambda: timeseries.detectEquilibration(x, nskip=1),
        lambda: q_pymbar.detect_equilibration(x, nskip=1),
        lambda a, b: "same t0, g, Neff" if tuple(a) == tuple(b) else f"{a} against {b}",
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--rounds", type=int, default=5, help="calls of each, alternated (default 5)")
    parser.add_argument("--quick", action="store_true", help="n = 10^5 only, 3 rounds")
    args = parser.parse_args()
    rounds = 3 if args.quick else args.rounds

    cpu = next(
        (
            line.split(":", 1)[1].strip()
            for line in open("/proc/cpuinfo")
            if line.startswith("model name")
        ),
        "?",
    )
    print(
        f"{cpu}, {os.cpu_count()} cores; Python {platform.python_version()}, numpy {np.__version__}; "
        f"median of {rounds} alternated calls each\n"
    )
    print("| call | peer [ms] | quorv.compat [ms] | ratio | answers |")
    print("|---|---:|---:|---:|---|")
    for name, peer, ours, agreement in rows(args.quick):
        peer_time, our_time, peer_result, our_result = alternated(peer, ours, rounds)
        difference = agreement(peer_result, our_result)
        shown = f"{difference:.1e} relative" if isinstance(difference, float) else difference
        ratio = peer_time / our_time
        ratio = f"{ratio:.1f}" if ratio >= 1 else f"{ratio:.2f}"
        times = f"{1e3 * peer_time:.2f} | {1e3 * our_time:.3f}"
        print(f"| {name} | {times} | {ratio} | {shown} |", flush=True)

    print("\n| call, quorv.compat alone | [ms] | t0 |")
    print("|---|---:|---:|")
    x = with_transient(10**5, 5)
    for fast in (True, False):
        result = q_pymbar.detect_equilibration(x, fast=fast)
        call = lambda: q_pymbar.detect_equilibration(x, fast=fast)  # noqa: E731
        seconds = statistics.median(call_times(call, rounds))
        name = f"detect_equilibration, N = 1e+05, nskip = 1, fast = {fast}"
        print(f"| {name} | {1e3 * seconds:.1f} | {result[0]} |")


if __name__ == "__main__":
    main()
